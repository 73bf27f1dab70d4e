// Error texts and the closed-order label.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "money/closed_order_label.hpp"

namespace zelvorin {
namespace {

TEST(DbErrorText, SqliteIsPrefixedMessageIsShownAsIs) {
  EXPECT_STREQ(db::DbError::sqlite("disk I/O error").what(), "veritabanı hatası: disk I/O error");
  // debug_string tells the two origins apart, which what() does by the prefix alone.
  EXPECT_EQ(db::DbError::sqlite("x").debug_string(), "Sqlite(x)");
  EXPECT_STREQ(db::refused_error("stok yetersiz").what(), "stok yetersiz");
  EXPECT_EQ(db::refused_error("y").debug_string(), "Message(y)");
  EXPECT_STREQ(db::io_error(std::make_error_code(std::errc::permission_denied)).what(),
               "dosya hatası: Permission denied");
  // The reason that SQLite gave is replaced by one fixed text.
  EXPECT_STREQ(db::invalid_backup_error(db::DbError::sqlite("file is not a database")).what(),
               "bu dosya sağlam bir Zelvorin yedeği değil");
}

TEST(DbErrorText, MissingIngredientKeepsEmptyPlaces) {
  using nlohmann::json;
  EXPECT_STREQ(db::missing_ingredient_error(json{{"name", "Süt"}, {"unit", "ml"}}).what(),
               "Süt (ml) bu şubede yok, önce ekle");
  // A unit that is not a string leaves its place empty; it is neither converted to "5" nor
  // refused. An array has neither field, so both places stay empty below.
  EXPECT_STREQ(db::missing_ingredient_error(json{{"name", "Un"}, {"unit", 5}}).what(),
               "Un () bu şubede yok, önce ekle");
  EXPECT_STREQ(db::missing_ingredient_error(json::array()).what(), " () bu şubede yok, önce ekle");
}

TEST(ClosedOrderLabel, FallsBackInOrder) {
  EXPECT_EQ(db::closed_order_label("Salon", "Masa 3", 7, 41), "Salon \u00b7 Masa 3");
  EXPECT_EQ(db::closed_order_label(std::nullopt, "Masa 3", 7, 41), "Masa 3");
  // Without a table name the zone is dropped as well and the table's number is used, giving "Masa
  // 7"; with no table at all the order's number remains, giving "Adisyon 41".
  EXPECT_EQ(db::closed_order_label("Salon", std::nullopt, 7, 41), "Masa 7");
  EXPECT_EQ(db::closed_order_label("Salon", std::nullopt, std::nullopt, 41), "Adisyon 41");
}

}  // namespace
}  // namespace zelvorin
