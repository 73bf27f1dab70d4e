// The shared single-row lookups, on a fresh database with the demonstration menu.

#include "core/lookups.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace zelvorin {
namespace {

class LookupsTest : public testing::DbTest {
 protected:
  // Adds a product to category 1, which the demonstration menu has to supply. An empty code marks
  // a product without one. The id is read straight after the insert, before another insert on this
  // connection can replace it.
  std::int64_t add_product(const char* name, const char* code, int active = 1) {
    conn().execute(
        "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active, external_code) "
        "VALUES (1, ?1, 100, 10, ?2, ?3)",
        name, active, code);
    return conn().last_insert_rowid();
  }
};

TEST_F(LookupsTest, MatchProductPrefersTheCodeThenTheUncodedNewerNamesake) {
  const auto older_named = add_product("Tost", "");
  const auto coded = add_product("Karışık", "A1");
  // The name alone would lead to the other product, so this shows that the code decides first.
  EXPECT_EQ(delivery::match_product(conn(), "A1", "Tost"), coded);
  EXPECT_EQ(delivery::match_product(conn(), "", "Tost"), older_named);

  // Two products share a name, the older with a code and the newer without; a delivery line that
  // carries no code gets the newer one.
  const auto coded_x = add_product("Sandviç", "X");
  const auto uncoded = add_product("Sandviç", "");
  EXPECT_GT(uncoded, coded_x);
  EXPECT_EQ(delivery::match_product(conn(), "", "Sandviç"), uncoded);

  add_product("Pasif", "P9", 0);
  // An inactive product is found neither by its code nor by its name, though both match.
  EXPECT_EQ(delivery::match_product(conn(), "P9", "Pasif"), std::nullopt);
}

TEST_F(LookupsTest, DeliveryOrderNumbersAreKeptPerChannel) {
  // The delivery names order 1, which is the id that the first order of a fresh database receives.
  conn().execute_script(
      "INSERT INTO orders (status, total_kurus, paid_kurus, created_at, order_type) "
      "VALUES ('OPEN', 0, 0, 0, 'TAKEAWAY');"
      "INSERT INTO deliveries (order_id, channel, external_no, name, status, created_at) "
      "VALUES (1, 'YEMEK', '77', 'Ali', 'NEW', 0);");
  EXPECT_EQ(delivery::find_order_by_external_no(conn(), "YEMEK", "77"), 1);
  EXPECT_EQ(delivery::find_order_by_external_no(conn(), "GETIR", "77"), std::nullopt);
}

// The same modifier name is found through Latte and not through Brownie, so a match depends on the
// groups linked to the product's category and not on the modifier's existence.
TEST_F(LookupsTest, MatchModifierLooksInTheCategorysGroups) {
  const auto latte = conn().query_int64("SELECT id FROM products WHERE name = 'Latte'");
  const auto oat = conn().query_int64("SELECT id FROM modifiers WHERE name = 'Yulaf Sütü'");
  EXPECT_EQ(delivery::match_modifier(conn(), latte, "Yulaf Sütü"), oat);
  const auto brownie = conn().query_int64("SELECT id FROM products WHERE name = 'Brownie'");
  EXPECT_EQ(delivery::match_modifier(conn(), brownie, "Yulaf Sütü"), std::nullopt);
}

TEST_F(LookupsTest, CountsAndStock) {
  EXPECT_EQ(restore::count_active_admins(conn()), 1);
  conn().execute("UPDATE staff SET is_active = 0 WHERE role = 'ADMIN'");
  EXPECT_EQ(restore::count_active_admins(conn()), 0);

  conn().execute("INSERT INTO ingredients (name, unit, stock_qty) VALUES ('Süt', 'ml', 180)");
  EXPECT_EQ(recipe::ingredient_stock(conn(), conn().last_insert_rowid()), 180);
  // A missing ingredient gives an empty optional, which keeps it apart from one whose stock is 0.
  EXPECT_EQ(recipe::ingredient_stock(conn(), 999), std::nullopt);

  conn().execute(
      "INSERT INTO transfers (id, direction, branch, lines, created_at) "
      "VALUES ('t-1', 'OUT', 'Kadıköy', '[]', 0)");
  // A transfer that went out under this id does not count as received; turning its direction to IN
  // makes the count 1.
  EXPECT_EQ(stockplan::transfer_already_received(conn(), "t-1"), 0);
  conn().execute("UPDATE transfers SET direction = 'IN' WHERE id = 't-1'");
  EXPECT_EQ(stockplan::transfer_already_received(conn(), "t-1"), 1);
}

}  // namespace
}  // namespace zelvorin
