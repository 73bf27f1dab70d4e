#pragma once
// DbError is the one error of every database-layer operation. Its what() is the exact text that
// the desktop window and the LAN client show the user; its kind says what went wrong, so that
// code which must tell failures apart asks the kind and never reads the text. Operations throw
// it; the command surface turns it into an answer. It never breaks the Database lock (see
// database.hpp).
//
// A failure is made through one of the kind factories below, each taking the text as it is
// shown. scripts/error_texts.mjs collects every text given to them under src/, and a test walks
// that collection, so a text is written where it is raised (or as a constant), not assembled
// out of sight of the collector.

#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <system_error>

namespace zelvorin::db {

class DbError : public std::exception {
 public:
  enum class Kind {
    // The record, file or action asked for does not exist.
    NotFound,
    // The acting member has no right to the action.
    Denied,
    // The request itself is unusable: a missing, empty, malformed or out-of-range value, or an
    // amount too large to add up.
    InvalidInput,
    // A failure about a PIN: none given where one is needed (also "log in with your PIN
    // first"), a malformed or wrong one, one already in use, or the PIN key itself. Every such
    // text names the PIN, and these are the failures that the LAN limiter counts as attempts.
    Pin,
    // The member acting or approving is deactivated; the LAN limiter counts these too.
    Inactive,
    // A well-formed request that a business rule refuses in the present state.
    RuleRefused,
    // The database is in use and the work may be tried again shortly.
    Busy,
    // The database failed: SQLite reported it (shown as "veritabanı hatası: " + its message),
    // or the file or the program's hold on it is not as it must be.
    Database,
    // The file system, the network or another service of the system failed.
    File,
  };

  // A failure reported by the SQLite library; shown as "veritabanı hatası: " + message. With the
  // library's (extended) result code, a busy or locked database is of the kind Busy.
  static DbError sqlite(std::string library_message, int result_code = 0);

  Kind kind() const noexcept { return kind_; }
  // The library's extended result code for a failure reported by SQLite; 0 for the others.
  int sqlite_code() const noexcept { return sqlite_code_; }
  // The text without the "veritabanı hatası: " prefix: the library's message or the Turkish text.
  const std::string& detail() const noexcept { return detail_; }
  const char* what() const noexcept override { return shown_.c_str(); }
  // Diagnostic form naming where the failure came from, e.g. Message(stok yetersiz) or
  // Sqlite(disk I/O error).
  std::string debug_string() const;

 private:
  friend DbError make_error(Kind kind, std::string_view text);
  DbError(Kind kind, std::string detail, bool from_sqlite, int sqlite_code);
  Kind kind_;
  bool from_sqlite_;
  int sqlite_code_;
  std::string detail_;
  std::string shown_;
};

// The name of a kind as written in the enumeration, for diagnostics and tests.
std::string_view kind_name(DbError::Kind kind);

// The kind factories: a Turkish text for the user, shown exactly as given.
DbError not_found_error(std::string_view text);
DbError denied_error(std::string_view text);
DbError invalid_input_error(std::string_view text);
DbError pin_error(std::string_view text);
DbError inactive_error(std::string_view text);
DbError refused_error(std::string_view text);
DbError busy_error(std::string_view text);
DbError database_error(std::string_view text);
DbError file_error(std::string_view text);

// Turkish texts that more than one area raises.
inline constexpr std::string_view kLockBroken = "veritabanı kilidi bozuk";

// "dosya hatası: " + the system's message; the error itself is dropped.
DbError io_error(const std::error_code& error);

DbError line_amount_overflow_error();
DbError vat_rate_overflow_error();
DbError vat_amount_overflow_error();
DbError vat_total_overflow_error();
DbError vat_net_overflow_error();
DbError stock_overflow_error();
DbError recipe_quantity_overflow_error();
DbError refund_amount_overflow_error();
DbError collected_amount_overflow_error();
// A file offered as a backup that is none; the first form drops the lower-level error that
// caused the refusal, the second is for a file that merely fails a test.
DbError invalid_backup_error(const DbError& cause);
DbError invalid_backup_error();
// A branch transfer file that could not be written; the system's error is dropped.
DbError transfer_write_error(const std::error_code& cause);
// A branch transfer file that is no JSON. The reader of shared files already answers such a text
// with no document, so there is no parse error left to drop.
DbError transfer_corrupt_error();

// "{name} ({unit}) bu şubede yok, önce ekle" for a received transfer line; a key that is absent
// or not a text leaves its place empty.
DbError missing_ingredient_error(const nlohmann::json& line);

}  // namespace zelvorin::db
