// Minimum stock levels and the stock-level list, on a fresh seeded database whose demonstration
// products are all untracked, so only the items a test adds are listed.

#include "stock/stock_levels.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace zelvorin {
namespace {

// Checks how products and ingredients are merged into one stock-level list, and how their minimum
// levels are stored. The helpers insert rows with stock and minimum set directly; get_stock_levels
// then marks the low ones and sorts them ahead of the rest, with a lower-cased name key deciding
// within each group. The two sort functions are also called by themselves, without the database.
// The setter is checked by reading the column back, after accepted and refused calls alike.
class AlertsTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    admin_ = cafe().admin.id;
  }

  // The arguments are bound as active and then tracked, the reverse of the parameter order,
  // because the placeholders follow the column order in the SQL.
  std::int64_t add_product(const char* name, std::int64_t stock_qty, std::int64_t min_qty,
                           bool track_stock = true, bool active = true) {
    conn().execute(
        "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active, track_stock,\n"
        "stock_qty, min_qty) VALUES ((SELECT MIN(id) FROM categories), ?1, 1000, 10, ?2, ?3, ?4, "
        "?5)",
        name, active, track_stock, stock_qty, min_qty);
    return conn().last_insert_rowid();
  }
  // The unit is fixed to 'kg', which tells an ingredient row from a product row, whose unit is
  // listed as "adet".
  std::int64_t add_ingredient(const char* name, std::int64_t stock_qty, std::int64_t min_qty,
                              bool active = true) {
    conn().execute(
        "INSERT INTO ingredients (name, unit, stock_qty, min_qty, is_active)\n"
        "VALUES (?1, 'kg', ?2, ?3, ?4)",
        name, stock_qty, min_qty, active);
    return conn().last_insert_rowid();
  }
  // Keeps the list's order, so a comparison checks sorting and filtering together.
  std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (const db::StockLevel& level : alerts::get_stock_levels(conn(), admin_)) {
      names.push_back(level.name);
    }
    return names;
  }

  std::int64_t admin_ = 0;
};

// The names are added out of order and alternate between products and ingredients, so neither
// insertion order nor kind can produce the expected list.
TEST_F(AlertsTest, LowRowsFirstThenNamesByRootLowerCase) {
  add_product("Çay", 50, 10);
  add_ingredient("ayran", 9, 0);
  // Stock 3 is within the minimum of 5, so this row leads the list although its key "su" would
  // place it near the end.
  add_product("Su", 3, 5);  // low
  add_ingredient("Bira", 20, 10);
  // Lower-cased by the Turkish rules, "Irmak" would become "ırmak" and sort after "jale".
  add_product("jale", 1, 0);
  add_ingredient("Irmak", 1, 0);
  // A name that is a prefix of another comes first.
  add_ingredient("Sucuk", 1, 0);
  // Has the same key as the low "Su" but 1 is above its minimum of 0, so it stays among the
  // ordinary rows, just before "sucuk".
  add_product("su", 1, 0);
  // Lower-cased, ç is a two-byte character that sorts after every ASCII letter.
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"Su", "ayran", "Bira", "Irmak", "jale", "su",
                                                      "Sucuk", "Çay"}));
}

TEST_F(AlertsTest, NameKeyUsesLanguageNeutralLowerCase) {
  EXPECT_EQ(alerts::name_sort_key("IŞIK Çorbası"), "işik çorbası");
  // The values are set by position: kind, id, name, unit, stock, minimum, low. A change to the
  // order of the struct's fields has to be followed here.
  db::StockLevel low_zeytin{"PRODUCT", 1, "Zeytin", "adet", 1, 2, true};
  db::StockLevel ayva{"INGREDIENT", 2, "ayva", "kg", 9, 2, false};
  db::StockLevel ayva_upper{"PRODUCT", 3, "AYVA", "adet", 9, 2, false};
  // Being low outranks the name, so "Zeytin" goes before "ayva".
  EXPECT_TRUE(alerts::stock_level_before(low_zeytin, ayva));
  EXPECT_FALSE(alerts::stock_level_before(ayva, low_zeytin));
  // Rows with the same key must not come before each other in either direction, as the standard
  // sort algorithms require of a comparison. Kind and id do not break the tie here.
  EXPECT_FALSE(alerts::stock_level_before(ayva, ayva_upper));
  EXPECT_FALSE(alerts::stock_level_before(ayva_upper, ayva));
}

TEST_F(AlertsTest, RowsCarryKindUnitAndLowAndEqualRowsKeepProductsFirst) {
  struct Case {
    std::int64_t stock_qty;
    std::int64_t min_qty;
    bool low;
  };
  // A row is low when its minimum is above 0 and its stock is at or below it. So 5/5 is low and
  // 6/5 is not, while 0/0 is not low because a minimum of 0 sets no limit.
  const std::vector<Case> cases = {{5, 5, true}, {6, 5, false}, {0, 0, false}, {0, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stock_qty) + "/" + std::to_string(c.min_qty));
    // Clears the previous case's ingredient, so the list holds exactly one row.
    conn().execute("DELETE FROM ingredients");
    const std::int64_t ingredient = add_ingredient("Fıstık", c.stock_qty, c.min_qty);
    const std::vector<db::StockLevel> levels = alerts::get_stock_levels(conn(), admin_);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].kind, "INGREDIENT");
    EXPECT_EQ(levels[0].id, ingredient);
    EXPECT_EQ(levels[0].unit, "kg");
    EXPECT_EQ(levels[0].stock_qty, c.stock_qty);
    EXPECT_EQ(levels[0].min_qty, c.min_qty);
    EXPECT_EQ(levels[0].low, c.low);
  }

  conn().execute("DELETE FROM ingredients");
  // The ingredient is inserted before the product of the same name, so the product's first place
  // is not due to insertion order.
  add_ingredient("Kahve", 4, 0);
  const std::int64_t product = add_product("Kahve", 4, 0);
  const std::vector<db::StockLevel> levels = alerts::get_stock_levels(conn(), admin_);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].kind, "PRODUCT");
  EXPECT_EQ(levels[0].id, product);
  EXPECT_EQ(levels[0].unit, "adet");
  EXPECT_EQ(levels[1].kind, "INGREDIENT");
}

// Both inactive items would count as low at 0 of 5, which shows that being low does not bring them
// onto the list.
TEST_F(AlertsTest, UntrackedAndInactiveItemsAreNotListed) {
  add_product("Takipsiz", 0, 0, false);
  add_product("Pasif ürün", 0, 5, true, false);
  add_ingredient("Pasif hammadde", 0, 5, false);
  // One item that does qualify proves the others were filtered out and the list is not just empty.
  add_product("Görünen", 1, 0);
  EXPECT_EQ(listed_names(), std::vector<std::string>{"Görünen"});
}

TEST_F(AlertsTest, SetMinStockStoresOrRefusesWithoutChangingAnything) {
  const std::int64_t tracked = add_product("Simit", 10, 0);
  const std::int64_t untracked = add_product("Poğaça", 10, 0, false);
  const std::int64_t inactive = add_ingredient("Susam", 10, 0, false);

  alerts::set_min_stock(conn(), "PRODUCT", tracked, 12, admin_);
  // A minimum can be stored for an inactive ingredient, even though the list below leaves it out.
  alerts::set_min_stock(conn(), "INGREDIENT", inactive, 3, admin_);
  EXPECT_EQ(conn().query_int64("SELECT min_qty FROM products WHERE id = ?1", tracked), 12);
  EXPECT_EQ(conn().query_int64("SELECT min_qty FROM ingredients WHERE id = ?1", inactive), 3);
  const std::vector<db::StockLevel> levels = alerts::get_stock_levels(conn(), admin_);
  ASSERT_EQ(levels.size(), 1u);
  // The new minimum of 12 makes the unchanged stock of 10 low.
  EXPECT_TRUE(levels[0].low);

  struct Case {
    const char* kind;
    std::int64_t id;
    std::int64_t min_qty;
    std::optional<std::int64_t> staff;
    ErrorKind text_kind;
    const char* text;
  };
  // The first case has both a negative minimum and a wrong kind, and its text shows that the
  // minimum is checked first. The second shows that the kind is matched by exact case.
  const std::vector<Case> refused = {
      {"product", tracked, -1, admin_, ErrorKind::InvalidInput, "kritik sınır negatif olamaz"},
      {"product", tracked, 1, admin_, ErrorKind::InvalidInput, "stok türü geçersiz"},
      {"PRODUCT", untracked, 1, admin_, ErrorKind::RuleRefused, "bu üründe stok takibi kapalı"},
      {"PRODUCT", 0, 1, admin_, ErrorKind::NotFound, "stok kalemi bulunamadı"},
      {"INGREDIENT", 999, 1, admin_, ErrorKind::NotFound, "stok kalemi bulunamadı"},
      {"PRODUCT", tracked, 1, std::nullopt, ErrorKind::Denied, "yönetim için yetkin yok"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    EXPECT_DB_ERROR(alerts::set_min_stock(conn(), c.kind, c.id, c.min_qty, c.staff), c.text_kind,
                    c.text);
    // A refusal must not leave a transaction open, or the next call would start inside it.
    EXPECT_FALSE(conn().in_transaction());
  }
  // The refused calls for this product passed -1 or 1, so 12 shows that none of them was stored.
  EXPECT_EQ(conn().query_int64("SELECT min_qty FROM products WHERE id = ?1", tracked), 12);
  EXPECT_EQ(conn().query_int64("SELECT min_qty FROM products WHERE id = ?1", untracked), 0);
}

}  // namespace
}  // namespace zelvorin
