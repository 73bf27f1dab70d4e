/*
 * Wraps SQLite connections and prepared statements, turning library failures into DbError.
 * Connection::prepare() takes a compiled statement out of the cache or compiles it, and lends it
 * to a Statement; the caller binds, steps and reads columns, and the Statement's destructor resets
 * it and gives it back under its SQL text. A Statement points at its Connection, so it must be
 * gone before that Connection is moved or destroyed. Bind indexes start at 1, column indexes at 0.
 */
#include "core/connection.hpp"

namespace zelvorin::db {

std::string_view column_type_name(ColumnType type) {
  switch (type) {
    case ColumnType::Integer:
      return "INTEGER";
    case ColumnType::Real:
      return "REAL";
    case ColumnType::Text:
      return "TEXT";
    case ColumnType::Blob:
      return "BLOB";
    case ColumnType::Null:
      return "NULL";
  }
  return "NULL";
}

// ---- Statement ----

Statement::Statement(Connection& connection, sqlite3_stmt* stmt, std::string sql)
    : connection_(&connection), stmt_(stmt), sql_(std::move(sql)) {}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), stmt_(other.stmt_), sql_(std::move(other.sql_)) {
  // Leaves the source empty, so that only one of the two objects gives the statement back.
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  // The reset ends an unfinished read, which would otherwise keep its transaction open. It does
  // not clear bindings, so they are cleared separately, or the next user of this SQL would inherit
  // the old values.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  connection_->give_back(std::move(sql_), stmt_);
}

void Statement::bind_int64(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) throw connection_->last_error();
}

void Statement::bind_text(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes the library copy the text, so the caller's view need not outlive this
  // call.
  if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    throw connection_->last_error();
  }
}

void Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) throw connection_->last_error();
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The error is copied before the reset, because the library keeps only the latest call's
  // message; the reset makes the statement usable again.
  DbError error = connection_->last_error();
  sqlite3_reset(stmt_);
  throw error;
}

// Discards any rows. The count is that of the latest INSERT, UPDATE or DELETE on the connection,
// so after a statement of another kind it still describes an earlier change.
int Statement::run() {
  while (step()) {
  }
  return sqlite3_changes(connection_->raw());
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int col) const {
  const char* name = sqlite3_column_name(stmt_, col);
  return name ? name : "";
}

// Meant to be asked before the value is read in another type, since a conversion by the library
// makes the reported type undefined.
ColumnType Statement::column_type(int col) const {
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER:
      return ColumnType::Integer;
    case SQLITE_FLOAT:
      return ColumnType::Real;
    case SQLITE_TEXT:
      return ColumnType::Text;
    case SQLITE_BLOB:
      return ColumnType::Blob;
    default:
      return ColumnType::Null;
  }
}

// Always throws, which is why opt_int64() needs no return after it. A null in column 2 named
// `note` read as text gives "invalid column type NULL at index 2 (note), expected TEXT".
void Statement::fail_type(int col, ColumnType expected) const {
  throw DbError::sqlite("invalid column type " + std::string(column_type_name(column_type(col))) +
                        " at index " + std::to_string(col) + " (" + column_name(col) +
                        "), expected " + std::string(column_type_name(expected)));
}

// The integer reads take the column's value once and ask it its type and number, which costs one
// library call with its checks instead of two: the long report reads make millions of them. The
// connection has no library mutex and is used by one thread at a time, which is what reading an
// unprotected value needs.
std::int64_t Statement::int64(int col) const {
  sqlite3_value* value = sqlite3_column_value(stmt_, col);
  if (sqlite3_value_type(value) != SQLITE_INTEGER) fail_type(col, ColumnType::Integer);
  return sqlite3_value_int64(value);
}

std::string Statement::text(int col) const {
  if (column_type(col) != ColumnType::Text) fail_type(col, ColumnType::Text);
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  // The length comes from the library and not from a terminator, so text with embedded zero bytes
  // is kept whole.
  return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::optional<std::int64_t> Statement::opt_int64(int col) const {
  sqlite3_value* value = sqlite3_column_value(stmt_, col);
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      return std::nullopt;
    case SQLITE_INTEGER:
      return sqlite3_value_int64(value);
    default:
      fail_type(col, ColumnType::Integer);
  }
}

std::optional<std::string> Statement::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

// ---- Connection ----

bool apply_sqlite_process_settings() noexcept {
  // The library accepts this setting only before it is initialised, and answers with an error
  // afterwards. Turning the memory statistics off spares allocations their shared accounting.
  return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}

bool configure_sqlite_process() noexcept {
  // The static runs the setting once, even when threads arrive together; later calls repeat the
  // first answer and do not try again on an initialised library.
  static const bool applied = apply_sqlite_process_settings();
  return applied;
}

namespace {

sqlite3* open_with_flags(const std::string& path, int flags) {
  configure_sqlite_process();
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle: its message is read first, then it is closed.
    // Closing a null handle does nothing.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw DbError::sqlite(message, rc);
  }
  sqlite3_extended_result_codes(db, 1);
  return db;
}

}  // namespace

Connection Connection::open(const std::string& path) {
  return Connection(open_with_flags(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
}

Connection Connection::open_read_only(const std::string& path) {
  return Connection(open_with_flags(path, SQLITE_OPEN_READONLY));
}

Connection::Connection(Connection&& other) noexcept
    : db_(other.db_),
      changes_at_begin_(other.changes_at_begin_),
      shared_read_(other.shared_read_),
      cache_(std::move(other.cache_)) {
  // The emptied source then has nothing to finalize or close in its destructor.
  other.db_ = nullptr;
  other.cache_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = other.db_;
    changes_at_begin_ = other.changes_at_begin_;
    shared_read_ = other.shared_read_;
    cache_ = std::move(other.cache_);
    other.db_ = nullptr;
    other.cache_.clear();
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
  // Cached statements go before the handle, because SQLite keeps a closed connection alive while
  // any of its statements remain. A second call finds nothing left to do.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Statement Connection::prepare(std::string_view sql) {
  std::string key(sql);
  if (auto it = cache_.find(key); it != cache_.end()) {
    sqlite3_stmt* stmt = it->second;
    // Taken out of the cache while in use, so a second prepare() of the same text compiles its own
    // statement and does not disturb this one's rows.
    cache_.erase(it);
    return Statement(*this, stmt, std::move(key));
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(db_, key.data(), static_cast<int>(key.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
  if (rc != SQLITE_OK) throw last_error();
  // Text that is empty or holds only a comment compiles without error to no statement.
  if (stmt == nullptr) throw DbError::sqlite("boş SQL ifadesi");
  // Only one statement may stand in the text; anything after it is refused.
  for (; tail != nullptr && *tail != '\0'; ++tail) {
    if (*tail != ' ' && *tail != '\n' && *tail != '\t' && *tail != '\r' && *tail != ';') {
      // No Statement owns it yet, so it must be finalized here. "SELECT 1; " passes, but "SELECT
      // 1; -- x" is refused, as a trailing comment is not skipped.
      sqlite3_finalize(stmt);
      throw DbError::sqlite("multiple statements provided");
    }
  }
  return Statement(*this, stmt, std::move(key));
}

void Connection::give_back(std::string sql, sqlite3_stmt* stmt) {
  cache_.emplace(std::move(sql), stmt);
}

// Runs several statements in turn and stops at the first failure; what ran before it stays in
// effect unless the caller has a transaction to roll back.
void Connection::execute_script(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string error = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw DbError::sqlite(error, rc);
  }
}

// Asks the library and keeps no flag, since some errors make SQLite roll back by itself.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

// With 12 noted at the begin, one inserted row makes the count 13 and the answer false; a negative
// note also gives false.
bool Connection::holds_unchanged_write_lock() const {
  // The count only grows, so a count equal to the one noted when Transaction last began a
  // transaction means no row has changed since; a transaction begun otherwise began after that,
  // so it has changed nothing either.
  return sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE && changes_at_begin_ >= 0 &&
         sqlite3_total_changes64(db_) == changes_at_begin_;
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

// Describes the connection's latest library call, so it must be taken straight after the one that
// failed.
DbError Connection::last_error() const {
  return DbError::sqlite(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

DbError Connection::no_row_error() { return DbError::sqlite("Query returned no rows"); }

}  // namespace zelvorin::db
