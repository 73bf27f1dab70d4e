#include "core/error.hpp"

#include <nlohmann/json.hpp>

namespace zelvorin::db {

DbError::DbError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {
  shown_ = kind_ == Kind::Sqlite ? "veritabanı hatası: " + detail_ : detail_;
}

DbError DbError::sqlite(std::string library_message) {
  return DbError(Kind::Sqlite, std::move(library_message));
}

DbError DbError::message(std::string text) { return DbError(Kind::Message, std::move(text)); }

std::string DbError::debug_string() const {
  return (kind_ == Kind::Sqlite ? "Sqlite(" : "Message(") + detail_ + ")";
}

DbError message_error(std::string_view text) { return DbError::message(std::string(text)); }

DbError io_error(const std::error_code& error) {
  return DbError::message("dosya hatası: " + error.message());
}

DbError line_amount_overflow_error() { return message_error("satır tutarı taştı"); }
DbError vat_rate_overflow_error() { return message_error("kdv oranı taştı"); }
DbError vat_amount_overflow_error() { return message_error("kdv tutarı taştı"); }
DbError vat_total_overflow_error() { return message_error("kdv toplamı taştı"); }
DbError vat_net_overflow_error() { return message_error("kdv neti taştı"); }
DbError stock_overflow_error() { return message_error("stok taştı"); }
DbError recipe_quantity_overflow_error() { return message_error("reçete miktarı taştı"); }
DbError refund_amount_overflow_error() { return message_error("iade tutarı taştı"); }
DbError collected_amount_overflow_error() { return message_error("tahsilat tutarı taştı"); }

DbError invalid_backup_error(const DbError&) {
  return message_error("bu dosya sağlam bir Zelvorin yedeği değil");
}
DbError transfer_write_error(const std::error_code&) {
  return message_error("aktarım dosyası yazılamadı");
}
DbError transfer_corrupt_error(const std::exception&) {
  return message_error("aktarım dosyası bozuk");
}

DbError missing_ingredient_error(const nlohmann::json& line) {
  auto text_of = [&line](const char* key) -> std::string {
    if (!line.is_object()) return {};
    auto it = line.find(key);
    return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  return DbError::message(text_of("name") + " (" + text_of("unit") + ") bu şubede yok, önce ekle");
}

}  // namespace zelvorin::db
