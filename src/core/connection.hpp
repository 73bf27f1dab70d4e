#pragma once
// Connection owns one SQLite connection and caches its prepared statements; Statement is one
// prepared statement checked out of that cache. The typed reads are strict: a column of another
// type, a NULL where a value is required, or a single-row query that finds no row all fail with
// a DbError of kind Sqlite, so a wrong schema never turns silently into a zero.
//
// A Connection is used by one thread at a time; the Database handle (database.hpp) provides the
// lock for shared ones. SQL is always our own fixed text with ?1-style parameters.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace zelvorin::db {

class Connection;

enum class ColumnType { Integer, Real, Text, Blob, Null };
std::string_view column_type_name(ColumnType type);

class Statement {
 public:
  Statement(Connection& connection, sqlite3_stmt* stmt, std::string sql);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as ?1, ?2 ... in the SQL.
  template <class T>
  Statement& bind(int index, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
      bind_int64(index, value ? 1 : 0);
    } else if constexpr (std::is_integral_v<T>) {
      bind_int64(index, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_same_v<T, std::nullopt_t> || std::is_same_v<T, std::nullptr_t>) {
      bind_null(index);
    } else if constexpr (is_optional<T>::value) {
      if (value) {
        bind(index, *value);
      } else {
        bind_null(index);
      }
    } else {
      bind_text(index, std::string_view(value));
    }
    return *this;
  }
  template <class... Args>
  Statement& bind_all(const Args&... args) {
    int index = 1;
    (bind(index++, args), ...);
    return *this;
  }

  // Advances to the next row; false when the statement is done.
  bool step();
  // Runs the statement to its end and answers the number of rows it changed.
  int run();

  int column_count() const;
  std::string column_name(int col) const;
  ColumnType column_type(int col) const;
  bool is_null(int col) const { return column_type(col) == ColumnType::Null; }

  std::int64_t int64(int col) const;
  std::string text(int col) const;
  std::optional<std::int64_t> opt_int64(int col) const;
  std::optional<std::string> opt_text(int col) const;
  // An integer flag column read as a boolean (non-zero is true).
  bool flag(int col) const { return int64(col) != 0; }

 private:
  template <class T>
  struct is_optional : std::false_type {};
  template <class T>
  struct is_optional<std::optional<T>> : std::true_type {};

  void bind_int64(int index, std::int64_t value);
  void bind_text(int index, std::string_view value);
  void bind_null(int index);
  [[noreturn]] void fail_type(int col, ColumnType expected) const;

  Connection* connection_;
  sqlite3_stmt* stmt_;
  std::string sql_;
};

// The process-wide SQLite settings, made once before the first connection opens: the library's
// allocation statistics, which cost a lock and a size lookup on every allocation (this SQLite has
// no lookaside memory, so every statement's step allocates), are switched off, as nothing here
// reads them. Answers whether they were applied: SQLite refuses them once it has started, for
// example when a library in the process opened a database first, and everything then runs as
// before. The program calls it at its start, before the window exists; every opening calls it too.
bool configure_sqlite_process() noexcept;

// Asks SQLite for the process-wide settings now: true when it took them, false when it refused
// them (it has started). Never aborts; configure_sqlite_process asks once and keeps the answer.
bool apply_sqlite_process_settings() noexcept;

class Connection {
 public:
  // Opens read-write, creating the file when absent, accepting URI file names and without the
  // library's own per-connection mutex. The caller configures it (see open.hpp).
  static Connection open(const std::string& path);
  // Opens read-only an existing file, accepting URI file names and without the library's own
  // per-connection mutex: a write through it fails, and the file is never created.
  static Connection open_read_only(const std::string& path);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  ~Connection();

  Statement prepare(std::string_view sql);

  // Runs a script of our own fixed statements, one after another.
  void execute_script(std::string_view sql);

  // Runs one statement to its end; answers the number of changed rows.
  template <class... Args>
  int execute(std::string_view sql, const Args&... args) {
    return prepare(sql).bind_all(args...).run();
  }

  // Single-row queries: the first column of the first row. No row fails with SQLite's no-row
  // failure; a NULL or another type fails as a column of the wrong type.
  template <class... Args>
  std::int64_t query_int64(std::string_view sql, const Args&... args) {
    auto stmt = prepare(sql);
    stmt.bind_all(args...);
    if (!stmt.step()) throw no_row_error();
    return stmt.int64(0);
  }
  template <class... Args>
  std::string query_text(std::string_view sql, const Args&... args) {
    auto stmt = prepare(sql);
    stmt.bind_all(args...);
    if (!stmt.step()) throw no_row_error();
    return stmt.text(0);
  }
  // As query_int64, but no row answers nothing.
  template <class... Args>
  std::optional<std::int64_t> query_optional_int64(std::string_view sql, const Args&... args) {
    auto stmt = prepare(sql);
    stmt.bind_all(args...);
    if (!stmt.step()) return std::nullopt;
    return stmt.int64(0);
  }
  // Calls row(stmt) for every row.
  template <class F, class... Args>
  void for_each_row(std::string_view sql, F&& row, const Args&... args) {
    auto stmt = prepare(sql);
    stmt.bind_all(args...);
    while (stmt.step()) row(static_cast<const Statement&>(stmt));
  }

  bool in_transaction() const;
  // Whether the connection is in a transaction begun through Transaction that holds the write
  // lock and has changed no row so far. Then no commit can come between, and any other connection
  // that begins to read now sees exactly what this one sees.
  bool holds_unchanged_write_lock() const;
  std::int64_t last_insert_rowid() const;
  sqlite3* raw() const { return db_; }

  DbError last_error() const;
  static DbError no_row_error();

 private:
  friend class Statement;
  friend class Transaction;
  friend class ReservedReader;
  explicit Connection(sqlite3* db) : db_(db) {}
  void give_back(std::string sql, sqlite3_stmt* stmt);
  void close() noexcept;

  sqlite3* db_ = nullptr;
  // The connection's count of changed rows when Transaction last began one; -1 before any.
  std::int64_t changes_at_begin_ = -1;
  // Set while a read transaction begun for several reads is under way (ReservedReader): a
  // ReadScope begun meanwhile is part of it instead of beginning its own.
  bool shared_read_ = false;
  std::unordered_multimap<std::string, sqlite3_stmt*> cache_;
};

}  // namespace zelvorin::db
