/*
 * Builds the errors of the database layer, with the text for the user fixed at construction. Two
 * paths lead to the private constructor: DbError::sqlite for failures with a library message, and
 * make_error, which the kind factories call directly and the fixed-text and composed factories
 * reach through one of those. The factories only return the error; throwing it is left to the
 * caller. Kind, code and bare detail are stored beside the shown text, so callers can branch
 * without reading the Turkish.
 */
#include "core/error.hpp"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

namespace zelvorin::db {

DbError::DbError(Kind kind, std::string detail, bool from_sqlite, int sqlite_code)
    : kind_(kind),
      from_sqlite_(from_sqlite),
      sqlite_code_(sqlite_code),
      detail_(std::move(detail)) {
  // Reads the member, since the parameter has already been moved from. The joined text is stored
  // so that what() can return a pointer into the error itself and allocate nothing in a noexcept
  // function.
  shown_ = from_sqlite_ ? "veritabanı hatası: " + detail_ : detail_;
}

DbError DbError::sqlite(std::string library_message, int result_code) {
  // The low byte of an extended code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is 5,
  // SQLITE_BUSY, so it becomes Busy. The default 0 ends as Database.
  const int primary = result_code & 0xff;
  const Kind kind =
      primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? Kind::Busy : Kind::Database;
  return DbError(kind, std::move(library_message), true, result_code);
}

std::string DbError::debug_string() const {
  return (from_sqlite_ ? "Sqlite(" : "Message(") + detail_ + ")";
}

std::string_view kind_name(DbError::Kind kind) {
  switch (kind) {
    case DbError::Kind::NotFound:
      return "NotFound";
    case DbError::Kind::Denied:
      return "Denied";
    case DbError::Kind::InvalidInput:
      return "InvalidInput";
    case DbError::Kind::Pin:
      return "Pin";
    case DbError::Kind::Inactive:
      return "Inactive";
    case DbError::Kind::RuleRefused:
      return "RuleRefused";
    case DbError::Kind::Busy:
      return "Busy";
    case DbError::Kind::Database:
      return "Database";
    case DbError::Kind::File:
      return "File";
  }
  // Reached only by a value outside the enumeration; with no default label, the compiler can warn
  // when a new kind has no case.
  return "?";
}

DbError make_error(DbError::Kind kind, std::string_view text) {
  return DbError(kind, std::string(text), false, 0);
}

DbError not_found_error(std::string_view text) { return make_error(DbError::Kind::NotFound, text); }
DbError denied_error(std::string_view text) { return make_error(DbError::Kind::Denied, text); }
DbError invalid_input_error(std::string_view text) {
  return make_error(DbError::Kind::InvalidInput, text);
}
DbError pin_error(std::string_view text) { return make_error(DbError::Kind::Pin, text); }
DbError inactive_error(std::string_view text) { return make_error(DbError::Kind::Inactive, text); }
DbError refused_error(std::string_view text) {
  return make_error(DbError::Kind::RuleRefused, text);
}
DbError busy_error(std::string_view text) { return make_error(DbError::Kind::Busy, text); }
DbError database_error(std::string_view text) { return make_error(DbError::Kind::Database, text); }
DbError file_error(std::string_view text) { return make_error(DbError::Kind::File, text); }

DbError io_error(const std::error_code& error) {
  return file_error("dosya hatası: " + error.message());
}

DbError line_amount_overflow_error() { return invalid_input_error("satır tutarı taştı"); }
DbError vat_rate_overflow_error() { return invalid_input_error("kdv oranı taştı"); }
DbError vat_amount_overflow_error() { return invalid_input_error("kdv tutarı taştı"); }
DbError vat_total_overflow_error() { return invalid_input_error("kdv toplamı taştı"); }
DbError vat_net_overflow_error() { return invalid_input_error("kdv neti taştı"); }
DbError stock_overflow_error() { return invalid_input_error("stok taştı"); }
DbError recipe_quantity_overflow_error() { return invalid_input_error("reçete miktarı taştı"); }
DbError refund_amount_overflow_error() { return invalid_input_error("iade tutarı taştı"); }
DbError collected_amount_overflow_error() { return invalid_input_error("tahsilat tutarı taştı"); }

DbError invalid_backup_error(const DbError&) { return invalid_backup_error(); }
DbError invalid_backup_error() {
  return invalid_input_error("bu dosya sağlam bir Zelvorin yedeği değil");
}
DbError transfer_write_error(const std::error_code&) {
  return file_error("aktarım dosyası yazılamadı");
}
DbError transfer_corrupt_error() { return invalid_input_error("aktarım dosyası bozuk"); }

DbError missing_ingredient_error(const nlohmann::json& line) {
  auto text_of = [&line](const char* key) -> std::string {
    if (!line.is_object()) return {};
    auto it = line.find(key);
    // The end test must come before the dereference, and the type test before get, which throws on
    // a number. A line with name "Un" and unit 5 gives "Un () bu şubede yok, önce ekle".
    return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  return not_found_error(text_of("name") + " (" + text_of("unit") + ") bu şubede yok, önce ekle");
}

}  // namespace zelvorin::db
