#pragma once
// DbError is the one error of every database-layer operation. Its what() is the exact text that
// the desktop window and the LAN client show the user. Operations throw it; the command surface
// turns it into an answer. It never breaks the Database lock (see database.hpp).

#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <system_error>

namespace zelvorin::db {

class DbError : public std::exception {
 public:
  enum class Kind { Sqlite, Message };

  // A failure reported by the SQLite library; shown as "veritabanı hatası: " + message.
  static DbError sqlite(std::string library_message);
  // A Turkish text for the user, shown exactly as given.
  static DbError message(std::string text);

  Kind kind() const noexcept { return kind_; }
  // The text without the "veritabanı hatası: " prefix: the library's message or the Turkish text.
  const std::string& detail() const noexcept { return detail_; }
  const char* what() const noexcept override { return shown_.c_str(); }
  // Diagnostic form naming the variant, e.g. Message("stok yetersiz").
  std::string debug_string() const;

 private:
  DbError(Kind kind, std::string detail);
  Kind kind_;
  std::string detail_;
  std::string shown_;
};

// Turkish texts that more than one area raises.
inline constexpr std::string_view kLockBroken = "veritabanı kilidi bozuk";

DbError message_error(std::string_view text);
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
// The three below drop the lower-level error that caused them.
DbError invalid_backup_error(const DbError& cause);
DbError transfer_write_error(const std::error_code& cause);
DbError transfer_corrupt_error(const std::exception& cause);

// "{name} ({unit}) bu şubede yok, önce ekle" for a received transfer line; a key that is absent
// or not a text leaves its place empty.
DbError missing_ingredient_error(const nlohmann::json& line);

}  // namespace zelvorin::db
