#include "core/transaction.hpp"

namespace zelvorin::db {

Transaction::Transaction(Connection& connection, Begin begin) : connection_(&connection) {
  connection.execute_script(begin == Begin::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  connection.changes_at_begin_ = sqlite3_total_changes64(connection.raw());
}

Transaction::~Transaction() {
  if (done_ || !connection_->in_transaction()) return;
  try {
    connection_->execute_script("ROLLBACK");
  } catch (...) {
    // A failed rollback leaves nothing to report from a destructor; SQLite ends the transaction
    // itself when the connection closes.
  }
}

void Transaction::commit() {
  done_ = true;
  try {
    connection_->execute_script("COMMIT");
  } catch (const DbError&) {
    if (connection_->in_transaction()) {
      try {
        connection_->execute_script("ROLLBACK");
      } catch (const DbError&) {
      }
    }
    throw;
  }
}

}  // namespace zelvorin::db
