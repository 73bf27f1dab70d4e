// Set menus, the unit cost of products and lines, and the stock an order line draws. The actions
// run through the action table and the module runner, so a refusal shows what the runner's
// rollback leaves; the line functions run inside a write scope of the test's own, as the order
// operations call them.

#include "catalog/pricing.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/actions.hpp"
#include "core/transaction.hpp"
#include "support/action_test_support.hpp"
#include "support/cafe_members.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// The fixture's helpers write products, recipes, set components and order lines straight into the
// tables, so a test can build a state without passing the checks of save_combo. The pricing
// functions then read that state over the same connection. Build the products first, then their
// recipes, components and tracked stock, and attach a line's components last, because attaching
// copies the set's composition as it stands at that moment. Costs are held in thousandths of a
// kuruş on products and ingredients, and in whole kuruş on order lines.
class PricingTest : public testing::WithCafeMembers<testing::ActionTest> {
 protected:
  // The base set-up has to run first, since the query below reads the database it prepares. The
  // tests do not care which category they get, so the lowest id will do.
  void SetUp() override {
    WithCafeMembers::SetUp();
    pricing::register_actions(table_);
    category_ = conn().query_int64("SELECT id FROM categories ORDER BY id LIMIT 1");
  }

  // Runs as the admin, who may edit sets. The refusal test calls run itself where it needs another
  // member or a malformed payload.
  json save_combo(std::int64_t set, json lines) {
    return run("save_combo", {{"product_id", set}, {"lines", std::move(lines)}}, admin_);
  }
  json combo(std::int64_t set) { return run("combo", {{"product_id", set}}, admin_); }

  // The new row's id comes from last_insert_rowid, which belongs to the connection, so it must be
  // read before anything else is inserted there. The insert does not name track_stock; a test that
  // wants counted stock calls track afterwards.
  std::int64_t product(const std::string& name, std::int64_t avg_cost_milli = 0) {
    conn().execute(
        "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active, "
        "avg_cost_milli) VALUES (?1, ?2, 1000, 10, 1, ?3)",
        category_, name, avg_cost_milli);
    return conn().last_insert_rowid();
  }
  // Turns counting on and sets the starting quantity together. A product that never goes through
  // here is sold without a stock move, which the "Takipsiz" component relies on.
  void track(std::int64_t product_id, std::int64_t stock_qty) {
    conn().execute("UPDATE products SET track_stock = 1, stock_qty = ?2 WHERE id = ?1", product_id,
                   stock_qty);
  }
  // The cost is per gram, the unit of the quantity: 10 g at 7 thousandths adds 70 thousandths to a
  // recipe.
  std::int64_t ingredient(const std::string& name, std::int64_t stock_qty,
                          std::int64_t avg_cost_milli = 0) {
    conn().execute(
        "INSERT INTO ingredients (name, unit, stock_qty, avg_cost_milli) VALUES (?1, 'g', ?2, ?3)",
        name, stock_qty, avg_cost_milli);
    return conn().last_insert_rowid();
  }
  // The quantity is what one full portion uses, or one kilogram when the product is sold by
  // weight.
  void recipe(std::int64_t product_id, std::int64_t ingredient_id, std::int64_t qty) {
    conn().execute("INSERT INTO recipe_lines (product_id, ingredient_id, qty) VALUES (?1, ?2, ?3)",
                   product_id, ingredient_id, qty);
  }
  // Goes round save_combo, so neither the 1 to 99 range nor the ban on a set inside a set is
  // checked here, and repeated parts are not added up.
  void component(std::int64_t set, std::int64_t part, std::int64_t qty) {
    conn().execute("INSERT INTO combo_items (combo_id, product_id, qty) VALUES (?1, ?2, ?3)", set,
                   part, qty);
  }
  // Opens a new takeaway order for the line, so lines of one test never share an order. An empty
  // weight is stored as NULL and means the line is scaled by its portion instead. The unit cost is
  // left out because attach_line_components writes it.
  std::int64_t line(std::int64_t product_id, std::int64_t quantity, std::int64_t portion_pct = 100,
                    std::optional<std::int64_t> weight_grams = std::nullopt) {
    const std::int64_t order_id = cafe().takeaway();
    // Written without its components, for attach_line_components to attach them.
    conn().execute(
        "INSERT INTO order_items (order_id, product_id, product_name, quantity, unit_price_kurus, "
        "status, created_at, portion_pct, weight_grams) "
        "VALUES (?1, ?2, 'satır', ?3, 1000, 'PENDING', 0, ?4, ?5)",
        order_id, product_id, quantity, portion_pct, weight_grams);
    return conn().last_insert_rowid();
  }
  // A new line with its components attached, as the order operation inserts one.
  std::int64_t attached_line(std::int64_t product_id, std::int64_t quantity) {
    const std::int64_t id = line(product_id, quantity);
    pricing::attach_line_components(conn(), product_id, id);
    return id;
  }
  std::int64_t product_stock(std::int64_t id) {
    return conn().query_int64("SELECT stock_qty FROM products WHERE id = ?1", id);
  }
  std::int64_t ingredient_stock(std::int64_t id) {
    return conn().query_int64("SELECT stock_qty FROM ingredients WHERE id = ?1", id);
  }
  std::int64_t unit_cost_of_line(std::int64_t id) {
    return conn().query_int64("SELECT unit_cost_kurus FROM order_items WHERE id = ?1", id);
  }
  std::int64_t count(const char* sql) { return conn().query_int64(sql); }

  std::int64_t category_ = 0;
};

// The tea is created before the bagel, so a list sorted by id would come out the other way round.
// The two tea entries make 60 + 50 = 110, above the limit of 99, which shows that the limit holds
// for a single entry and not for the sum.
TEST_F(PricingTest, SaveComboAddsUpRepeatedComponentsAndListsThemByName) {
  const std::int64_t set = product("Kahvaltı Seti");
  const std::int64_t tea = product("Çay");
  const std::int64_t bagel = product("Açma");

  const json saved = save_combo(set, json::array({{{"product_id", tea}, {"qty", 60}},
                                                  {{"product_id", bagel}, {"qty", 1}},
                                                  {{"product_id", tea}, {"qty", 50}}}));
  const json expected = json::array({{{"product_id", bagel}, {"name", "Açma"}, {"qty", 1}},
                                     {{"product_id", tea}, {"name", "Çay"}, {"qty", 110}}});
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(combo(set), expected);
  EXPECT_EQ(combo(tea), json::array());

  // A saved list replaces the old one whole.
  EXPECT_EQ(save_combo(set, json::array({{{"product_id", bagel}, {"qty", 2}}})),
            json::array({{{"product_id", bagel}, {"name", "Açma"}, {"qty", 2}}}));
}

// An empty list is accepted for a product that is already inside a set, because it leaves that
// product plain. One line would turn it into a set within a set. The final count of 1 is the outer
// set's own row: the refused save added none.
TEST_F(PricingTest, EmptyListMakesAComponentPlainAgainButAComponentCannotBecomeASet) {
  const std::int64_t set = product("Set");
  const std::int64_t inner = product("İç");
  const std::int64_t other = product("Diğer");
  component(set, inner, 1);

  EXPECT_EQ(save_combo(inner, json::array()), json::array());
  EXPECT_DB_ERROR(save_combo(inner, json::array({{{"product_id", other}, {"qty", 1}}})),
                  ErrorKind::RuleRefused, "başka set menünün içindeki ürün set olamaz");
  EXPECT_EQ(count("SELECT COUNT(*) FROM combo_items"), 1);
}

// The stored list holds the part 3 times while the good line of the payloads asks for 1, so a save
// that got halfway would show up as a changed count.
TEST_F(PricingTest, SaveComboRefusalsLeaveThePreviousListInPlace) {
  const std::int64_t set = product("Set");
  const std::int64_t part = product("Parça");
  const std::int64_t other_set = product("Başka Set");
  component(other_set, product("Başka Parça"), 1);
  save_combo(set, json::array({{{"product_id", part}, {"qty", 3}}}));
  // Taken through the same action as the later comparison, so both sides have the same shape and
  // order.
  const json before = combo(set);

  struct Case {
    const char* what;
    json payload;
    std::optional<std::int64_t> staff;
    ErrorKind kind;
    std::string error;
  };
  // Placed ahead of the bad line in most payloads, so that the refusal comes after a line that is
  // acceptable by itself.
  const json good = {{"product_id", part}, {"qty", 1}};
  // In "count 0" the part appears twice and its sum would be 1, yet the zero entry is still
  // refused. A line without a component id passes the input checks and is stopped by the foreign
  // key, hence the database error instead of an input error.
  const std::vector<Case> cases = {
      {"a waiter",
       {{"product_id", set}, {"lines", json::array()}},
       waiter_,
       ErrorKind::Denied,
       "bu işlem için yetkin yok"},
      {"no set id",
       {{"lines", json::array()}},
       admin_,
       ErrorKind::InvalidInput,
       "product_id gerekli"},
      {"a text set id",
       {{"product_id", "1"}},
       admin_,
       ErrorKind::InvalidInput,
       "product_id gerekli"},
      {"itself",
       {{"product_id", set}, {"lines", {good, {{"product_id", set}, {"qty", 1}}}}},
       admin_,
       ErrorKind::RuleRefused,
       "set menü kendini içeremez"},
      {"count 0",
       {{"product_id", set}, {"lines", {good, {{"product_id", part}, {"qty", 0}}}}},
       admin_,
       ErrorKind::InvalidInput,
       "set adedi 1 ile 99 arasında olmalı"},
      {"no count",
       {{"product_id", set}, {"lines", {good, {{"product_id", part}}}}},
       admin_,
       ErrorKind::InvalidInput,
       "set adedi 1 ile 99 arasında olmalı"},
      {"count 100",
       {{"product_id", set}, {"lines", {{{"product_id", part}, {"qty", 100}}}}},
       admin_,
       ErrorKind::InvalidInput,
       "set adedi 1 ile 99 arasında olmalı"},
      {"a set inside",
       {{"product_id", set}, {"lines", {good, {{"product_id", other_set}, {"qty", 1}}}}},
       admin_,
       ErrorKind::RuleRefused,
       "set menünün içine set menü konmaz"},
      {"no component id",
       {{"product_id", set}, {"lines", {good, {{"qty", 1}}}}},
       admin_,
       ErrorKind::Database,
       "veritabanı hatası: FOREIGN KEY constraint failed"},
  };
  // The cases share one set and rely on each refusal leaving it untouched; a leak in one case
  // would also fail the ones after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DB_ERROR(run("save_combo", c.payload, c.staff), c.kind, c.error);
    EXPECT_EQ(combo(set), before);
  }
}

TEST_F(PricingTest, UnitCostRoundsThousandthsHalfUp) {
  struct Case {
    std::int64_t avg_cost_milli;
    std::int64_t kurus;
  };
  // Half a kuruş goes up: (499 + 500) / 1000 gives 0 and (500 + 500) / 1000 gives 1 in
  // whole-number division.
  for (const Case& c : std::vector<Case>{{0, 0}, {499, 0}, {500, 1}, {1499, 1}, {1500, 2}}) {
    SCOPED_TRACE(c.avg_cost_milli);
    EXPECT_EQ(pricing::product_unit_cost(conn(), product("Ürün", c.avg_cost_milli)), c.kurus);
  }
  // An id without a product costs 0 and raises no error.
  EXPECT_EQ(pricing::product_unit_cost(conn(), 987654), 0);
}

TEST_F(PricingTest, UnitCostOfASetCountsItsOwnCostRecipesAndComponentsTimesTheirCount) {
  const std::int64_t set = product("Set", 1000);
  const std::int64_t sandwich = product("Sandviç", 300);
  const std::int64_t juice = product("Meyve Suyu", 0);
  const std::int64_t cheese = ingredient("Peynir", 0, 7);
  const std::int64_t orange = ingredient("Portakal", 0, 3);
  recipe(set, cheese, 10);       // 70 on the set itself
  recipe(sandwich, cheese, 20);  // 140 more per sandwich
  recipe(juice, orange, 250);    // 750 per juice
  component(set, sandwich, 2);
  component(set, juice, 1);

  // 1000 + 70 + 2 × (300 + 140) + 750 = 2700 thousandths.
  EXPECT_EQ(pricing::own_cost_milli(conn(), sandwich), 440);
  // Components are left out of a product's own cost: the sandwich is 300 + 20 × 7 = 440. The set
  // is rounded once at the end, (2700 + 500) / 1000 = 3. Rounding the parts one by one would give
  // 1 for its own 1070, 0 for each sandwich and 1 for the juice, so 2.
  EXPECT_EQ(pricing::product_unit_cost(conn(), set), 3);

  // The cost is 2 to the power 62, so taking it twice gives 2 to the power 63, one more than a
  // signed 64-bit number holds. The overflow is reported as an input error and does not wrap into
  // a negative cost.
  component(set, product("Pahalı", std::numeric_limits<std::int64_t>::max() / 2 + 1), 2);
  EXPECT_DB_ERROR(pricing::product_unit_cost(conn(), set), ErrorKind::InvalidInput, "tutar taştı");
}

TEST_F(PricingTest, AttachFreezesComponentsAndScalesTheUnitCostByWeightOrPortion) {
  const std::int64_t set = product("Set");
  const std::int64_t a = product("A");
  const std::int64_t b = product("B");
  component(set, a, 1);
  component(set, b, 2);

  // The line must be attached before the rename and the delete below. It then keeps the old name
  // "A" and both counts, whatever happens to the product or the set later.
  const std::int64_t sold = attached_line(set, 1);
  conn().execute("UPDATE products SET name = 'A yeni' WHERE id = ?1", a);
  conn().execute("DELETE FROM combo_items WHERE combo_id = ?1", set);
  std::vector<std::string> frozen;
  // The values to bind follow the callback in the argument list, so the line id at the end is ?1.
  conn().for_each_row(
      "SELECT product_id, product_name, qty FROM order_item_components WHERE order_item_id = ?1 "
      "ORDER BY product_id",
      [&](const db::Statement& row) {
        frozen.push_back(std::to_string(row.int64(0)) + ":" + row.text(1) + "x" +
                         std::to_string(row.int64(2)));
      },
      sold);
  EXPECT_EQ(frozen,
            (std::vector<std::string>{std::to_string(a) + ":Ax1", std::to_string(b) + ":Bx2"}));

  struct Case {
    const char* what;
    std::int64_t avg_cost_milli;
    std::int64_t portion_pct;
    std::optional<std::int64_t> weight_grams;
    std::int64_t unit_cost;
  };
  // A weight is taken as a share of a kilogram and sets the portion aside: 125 g of 4000 kuruş is
  // 500 even at portion 50. Half of 301 kuruş is 150.5 and becomes 151, from (50 × 301 + 50) /
  // 100.
  const std::vector<Case> cases = {
      {"plain", 2400000, 100, std::nullopt, 2400},
      {"250 g at 4000 per kg", 4000000, 100, 250, 1000},
      {"weight rounds half up", 1000, 100, 500, 1},  // cost 1: floor((500 + 500) / 1000)
      {"weight wins over portion", 4000000, 50, 125, 500},
      {"half portion", 301000, 50, std::nullopt, 151},
      {"one and a half", 3000, 150, std::nullopt, 5},  // floor((150 × 3 + 50) / 100)
      {"no cost", 0, 50, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t plain = product("Düz", c.avg_cost_milli);
    const std::int64_t id = line(plain, 1, c.portion_pct, c.weight_grams);
    pricing::attach_line_components(conn(), plain, id);
    EXPECT_EQ(unit_cost_of_line(id), c.unit_cost);
    // A plain product freezes no components, but attaching is still needed for its lines because
    // the same call stores their unit cost.
    EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM order_item_components WHERE "
                                 "order_item_id = ?1",
                                 id),
              0);
  }
}

TEST_F(PricingTest, StockPercentOfALine) {
  struct Case {
    std::int64_t portion_pct;
    std::optional<std::int64_t> weight_grams;
    std::int64_t percent;
  };
  const std::int64_t p = product("Ürün");
  // The percent is rounded half up to a whole number: 254 g is 25.4 and gives 25, 255 g is 25.5
  // and gives 26. A full kilogram counts as 100 although the portion says 50.
  for (const Case& c : std::vector<Case>{{100, std::nullopt, 100},
                                         {50, std::nullopt, 50},
                                         {100, 254, 25},
                                         {100, 255, 26},
                                         {50, 1000, 100}}) {
    EXPECT_EQ(pricing::line_stock_pct(conn(), line(p, 1, c.portion_pct, c.weight_grams)),
              c.percent);
  }
  // A line that does not exist counts as a full portion.
  EXPECT_EQ(pricing::line_stock_pct(conn(), 424242), 100);
}

TEST_F(PricingTest, ASetDrawsItselfAndEveryComponentTimesItsCountAndGivesBackTheFrozenParts) {
  const std::int64_t set = product("Set");
  const std::int64_t a = product("A");
  const std::int64_t b = product("B");
  const std::int64_t untracked = product("Takipsiz");
  const std::int64_t coffee = ingredient("Kahve", 1000);
  track(set, 10);
  track(a, 10);
  track(b, 10);
  recipe(b, coffee, 18);
  component(set, a, 1);
  component(set, b, 2);
  component(set, untracked, 1);

  // Two sets are sold, so A is needed 2 × 1 = 2 times and B 2 × 2 = 4 times. The untracked part is
  // there to show that it neither blocks the sale nor records a move.
  const std::int64_t sold = attached_line(set, 2);
  // in_write_scope keeps the writes once the callback returns, so the checks below read stored
  // values. The quantity is an argument of its own, apart from the one on the line, which lets a
  // later call give back just a part.
  db::in_write_scope(conn(),
                     [&](db::Connection& c) { pricing::consume_line_stock(c, set, 2, sold); });
  EXPECT_EQ(product_stock(set), 8);
  EXPECT_EQ(product_stock(a), 8);
  EXPECT_EQ(product_stock(b), 6);
  EXPECT_EQ(ingredient_stock(coffee), 1000 - 72);  // floor((18 × 4 × 100 + 50) / 100)
  // Three moves belong to the set, A and B; the untracked component has none.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM stock_moves WHERE reason = 'SATIS' AND "
                               "order_item_id = ?1",
                               sold),
            3);

  // The set changes after the sale; giving part of the line back still walks what was sold.
  conn().execute("DELETE FROM combo_items WHERE combo_id = ?1", set);
  // The live set now holds nothing but the untracked part. If the return followed it, A, B and the
  // coffee would stay at their sold levels.
  component(set, untracked, 5);
  db::in_write_scope(conn(),
                     [&](db::Connection& c) { pricing::restore_line_stock(c, set, 1, sold); });
  EXPECT_EQ(product_stock(set), 9);
  EXPECT_EQ(product_stock(a), 9);
  EXPECT_EQ(product_stock(b), 8);
  EXPECT_EQ(ingredient_stock(coffee), 1000 - 36);
  // One returned set holds two of B, so 2 × 18 = 36 g come back. Returns are written as positive
  // deltas under their own reason, separate from the sale.
  EXPECT_EQ(conn().query_int64("SELECT COALESCE(SUM(delta), 0) FROM ingredient_moves WHERE "
                               "reason = 'IPTAL' AND order_item_id = ?1",
                               sold),
            36);
}

TEST_F(PricingTest, PortionsAndWeightsScaleRecipesButNotProductStock) {
  const std::int64_t soup = product("Çorba");
  const std::int64_t cheese = product("Peynir Tabağı");
  const std::int64_t stock = ingredient("Mercimek", 1000);
  const std::int64_t curd = ingredient("Lor", 1000);
  track(soup, 10);
  recipe(soup, stock, 30);
  recipe(cheese, curd, 1000);  // per kilogram

  const std::int64_t half = line(soup, 3, 50);
  const std::int64_t weighed = line(cheese, 1, 100, 255);
  // Both lines are drawn in one scope. The weight becomes a whole percent before it is applied to
  // the recipe, which is why 255 g draws 260 g of curd and not 255.
  db::in_write_scope(conn(), [&](db::Connection& c) {
    pricing::consume_line_stock(c, soup, 3, half);
    pricing::consume_line_stock(c, cheese, 1, weighed);
  });
  EXPECT_EQ(ingredient_stock(stock), 1000 - 45);  // floor((30 × 3 × 50 + 50) / 100)
  EXPECT_EQ(ingredient_stock(curd), 1000 - 260);  // 255 g is 26 percent of a kilogram
  // Product stock is counted in pieces: three half portions take 3 soups, not 1.5.
  EXPECT_EQ(product_stock(soup), 7);
}

TEST_F(PricingTest, AShortfallRefusesAndTheUncommittedScopeLeavesNothing) {
  const std::int64_t set = product("Set");
  const std::int64_t a = product("A");
  const std::int64_t b = product("B");
  const std::int64_t milk = ingredient("Süt", 5);
  track(set, 10);
  track(a, 10);
  track(b, 3);
  recipe(a, milk, 2);
  component(set, a, 1);
  component(set, b, 2);
  // Two sets need 4 of B and, through two of A, 4 g of milk. The cases below leave just one of
  // these short at a time, 3 of B or 3 g of milk.
  const std::int64_t sold = attached_line(set, 2);

  struct Case {
    const char* what;
    std::int64_t b_stock;
    std::int64_t milk_stock;
    ErrorKind kind;
    std::string error;
  };
  for (const Case& c :
       std::vector<Case>{{"product", 3, 5, ErrorKind::RuleRefused, "stok yetersiz"},
                         {"ingredient", 10, 3, ErrorKind::RuleRefused, "Süt stoğu yetersiz"}}) {
    SCOPED_TRACE(c.what);
    conn().execute("UPDATE products SET stock_qty = ?2 WHERE id = ?1", b, c.b_stock);
    conn().execute("UPDATE ingredients SET stock_qty = ?2 WHERE id = ?1", milk, c.milk_stock);
    {
      // The scope ends at the closing brace without a commit, and that is what undoes the draws
      // made before the shortfall was met. The checks have to stay outside the braces, or they
      // would read the state before the rollback.
      db::WriteScope scope(conn());
      EXPECT_DB_ERROR(pricing::consume_line_stock(conn(), set, 2, sold), c.kind, c.error);
    }
    // The set and A had enough stock themselves, so their unchanged 10 shows that a refusal on one
    // part undoes the whole line.
    EXPECT_EQ(product_stock(set), 10);
    EXPECT_EQ(product_stock(a), 10);
    EXPECT_EQ(product_stock(b), c.b_stock);
    EXPECT_EQ(ingredient_stock(milk), c.milk_stock);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_moves"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ingredient_moves"), 0);
  }
}

TEST_F(PricingTest, LineStockQuantityOverflowFails) {
  const std::int64_t set = product("Set");
  component(set, product("A"), 2);
  const std::int64_t sold = attached_line(set, 1);
  // Half the maximum plus one, times the component count of 2, is just past the 64-bit limit.
  // Neither product tracks stock, so a shortage cannot be what stops the call.
  EXPECT_DB_ERROR(pricing::consume_line_stock(
                      conn(), set, std::numeric_limits<std::int64_t>::max() / 2 + 1, sold),
                  ErrorKind::InvalidInput, "tutar taştı");
}

}  // namespace
}  // namespace zelvorin
