#include "core/transaction.hpp"

namespace zelvorin::db {

Transaction::Transaction(Connection& connection, Begin begin) : connection_(&connection) {
  if (begin == Begin::Deferred && connection.shared_read_ && connection.in_transaction()) {
    joined_ = true;
    return;
  }
  // The statements of a transaction come from the connection's cache instead of being compiled
  // anew for every command.
  connection.execute(begin == Begin::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  connection.changes_at_begin_ = sqlite3_total_changes64(connection.raw());
}

Transaction::~Transaction() {
  if (joined_ || done_ || !connection_->in_transaction()) return;
  try {
    connection_->execute("ROLLBACK");
  } catch (...) {
    // A failed rollback leaves nothing to report from a destructor; SQLite ends the transaction
    // itself when the connection closes.
  }
}

void Transaction::commit() {
  done_ = true;
  if (joined_) return;
  try {
    connection_->execute("COMMIT");
  } catch (const DbError&) {
    if (connection_->in_transaction()) {
      try {
        connection_->execute("ROLLBACK");
      } catch (const DbError&) {
      }
    }
    throw;
  }
}

}  // namespace zelvorin::db
