// Stock items, counts, waste and the adjustments they book, run as the program runs them (through
// the action table and the module runner), so every refusal shows what the runner's rollback
// leaves behind.

#include "costing/counts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "catalog/pricing_combos.hpp"
#include "costing/costing_test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;
// Serves as an average cost so large that multiplying it by a few units leaves the 64-bit range.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The helpers go through the fixture's run as the cashier, so each call has its own transaction:
// it either commits before the next call or leaves nothing. Moves and adjustments are separate
// rows, which is why the tests read them from separate tables.
class CountTest : public testing::CostingTest {
 protected:
  // The counted value is taken as json rather than as an integer so that a test can also send a
  // string or a fraction and see it refused.
  static json count_line(std::string_view kind, std::int64_t id, json counted) {
    return {{"item_kind", kind}, {"item_id", id}, {"counted", std::move(counted)}};
  }
  json count(json lines) { return run("record_count", {{"lines", std::move(lines)}}); }
  // Quantity and reason are passed on as given, with no check here. The default reason is the one
  // the recipe test expects to find in the adjustment.
  json waste(std::string_view kind, std::int64_t id, json qty, json reason = "döküldü") {
    return run("record_waste",
               {{"item_kind", kind}, {"item_id", id}, {"qty", std::move(qty)}, {"reason", reason}});
  }
  // The one adjustment of the item as "kind delta cost reason".
  std::string adjustment_of(std::int64_t item_id) {
    // The filter is on the id alone, while ingredients and products are numbered in separate
    // tables. The id passed must not also belong to an adjusted item of the other kind.
    return conn().query_text(
        "SELECT kind || ' ' || delta || ' ' || cost_kurus || ' ' || reason FROM stock_adjustments "
        "WHERE item_id = ?1",
        item_id);
  }
};

// The cost of a count is minus the difference times the average, divided by 1000 and rounded half
// up. A loss is therefore positive and a surplus negative. Counting 3 of 5 at 750 gives 2 × 750 =
// 1500, or 1.5, booked as 2; counting 7 gives -1.5, booked as -1, because half up means towards
// the larger number on both sides of zero.
TEST_F(CountTest, DifferenceCostRoundsHalfUpAtTheAverage) {
  struct Case {
    std::int64_t stock, avg, counted, cost;
  };
  const std::vector<Case> cases = {
      {5, 750, 3, 2},    // 1.5 rounds up
      {5, 750, 7, -1},   // -1.5 rounds up to -1
      {5, 750, 6, -1},   // -0.75 rounds to -1, where truncation would give 0
      {5, 750, 4, 1},    // 0.75
      {5, 1000, 0, 5},   // the whole stock lost
      {1, 499, 0, 0},    // 0.499
      {1, 500, 2, 0},    // -0.5 rounds up to 0
      {1, 500, 0, 1},    // 0.5 rounds up to 1
      {10, 0, 2, 0},     // no average, no value
      {0, 1250, 4, -5},  // a surplus on an empty shelf
  };
  for (const Case& c : cases) {
    // Each case gets an ingredient of its own, so the adjustment and the move read back below can
    // belong to no other case.
    const std::int64_t id =
        ingredient("Un " + std::to_string(c.avg) + "/" + std::to_string(c.counted) + "/" +
                       std::to_string(c.stock),
                   c.stock, c.avg);
    EXPECT_EQ(count(json::array({count_line("INGREDIENT", id, c.counted)})),
              json({{"changed", 1}}));
    EXPECT_EQ(stock_of("INGREDIENT", id), c.counted);
    EXPECT_EQ(adjustment_of(id), "COUNT " + std::to_string(c.counted - c.stock) + " " +
                                     std::to_string(c.cost) + " Sayım farkı")
        << "stock " << c.stock << " avg " << c.avg << " counted " << c.counted;
    // The same difference is written twice under two words: the stock move says SAYIM, while the
    // adjustment says COUNT and adds the cost.
    EXPECT_EQ(conn().query_text("SELECT reason || ' ' || delta FROM ingredient_moves "
                                "WHERE ingredient_id = ?1",
                                id),
              "SAYIM " + std::to_string(c.counted - c.stock));
    // Calling the function directly with the same difference and average ties the rounding rule to
    // what the action booked. The difference comes first, and a loss is passed as a negative
    // number.
    EXPECT_EQ(costing::count_difference_cost(c.counted - c.stock, c.avg), c.cost);
  }
}

// What must fit in 64 bits is the final cost, not the product before the division. Losing 2000
// units at kMax would cost twice kMax and is refused.
TEST_F(CountTest, ValueBeyondSixtyFourBitsIsRefusedAndNothingIsKept) {
  const std::int64_t id = ingredient("Safran", 2000, kMax);
  EXPECT_DB_ERROR(count(json::array({count_line("INGREDIENT", id, 0)})), ErrorKind::InvalidInput,
                  "tutar taştı");
  EXPECT_EQ(stock_of("INGREDIENT", id), 2000);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM ingredient_moves"), 0);
  // 1001 × kMax / 1000 is just above kMax and is refused, while 1000 × kMax / 1000 is exactly kMax
  // and passes, although the product itself is far beyond 64 bits.
  EXPECT_DB_ERROR(costing::count_difference_cost(-1001, kMax), ErrorKind::InvalidInput,
                  "tutar taştı");
  // The same figure one unit smaller still fits.
  EXPECT_EQ(costing::count_difference_cost(-1000, kMax), kMax);
}

// Each bad line is sent alone, so its error can come from nothing else. A line without an id is
// answered as an item not found, unlike waste, where a null id is reported as a required field. A
// line that is a bare string instead of an object is refused for its kind.
TEST_F(CountTest, LineRefusals) {
  const std::int64_t flour = ingredient("Un", 5);
  const std::int64_t untracked = product("Simit", false, 0);
  struct Case {
    json line;
    ErrorKind kind;
    std::string error;
  };
  const std::vector<Case> cases = {
      {count_line("INGREDIENT", flour, 1000000001), ErrorKind::InvalidInput,
       "sayım miktarı geçersiz"},
      {count_line("INGREDIENT", flour, -1), ErrorKind::InvalidInput, "sayım miktarı geçersiz"},
      {count_line("INGREDIENT", flour, "5"), ErrorKind::InvalidInput, "counted gerekli"},
      {count_line("INGREDIENT", flour, 2.5), ErrorKind::InvalidInput, "counted gerekli"},
      {{{"item_kind", "INGREDIENT"}, {"item_id", flour}},
       ErrorKind::InvalidInput,
       "counted gerekli"},
      {count_line("ingredient", flour, 1), ErrorKind::InvalidInput, "item_kind geçersiz"},
      {{{"item_id", flour}, {"counted", 1}}, ErrorKind::InvalidInput, "item_kind geçersiz"},
      {json("INGREDIENT"), ErrorKind::InvalidInput, "item_kind geçersiz"},
      {{{"item_kind", "INGREDIENT"}, {"counted", 1}},
       ErrorKind::NotFound,
       "stok kalemi bulunamadı"},
      {count_line("PRODUCT", untracked, 1), ErrorKind::RuleRefused,
       "Simit için stok takibi kapalı"},
  };
  for (const Case& c : cases) {
    {
      // Puts the offending line into the failure message, since the cases share one assertion.
      SCOPED_TRACE(c.line.dump());
      EXPECT_DB_ERROR(count(json::array({c.line})), c.kind, c.error);
    }
  }
  // Checked once after the loop: flour still at 5 and no adjustment rows mean that none of the
  // refused lines left a trace.
  EXPECT_EQ(stock_of("INGREDIENT", flour), 5);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM stock_adjustments"), 0);
}

// Covers the inputs that succeed without changing anything, and the largest count allowed.
TEST_F(CountTest, LimitsEmptyListsAndEqualCounts) {
  const std::int64_t flour = ingredient("Un", 5, 100);
  const std::int64_t tea = product("Çay", true, 3, 100);
  EXPECT_EQ(count(json::array()), json({{"changed", 0}}));
  // A missing list and a list of the wrong type are both treated as empty rather than refused.
  EXPECT_EQ(run("record_count", json::object()), json({{"changed", 0}}));
  EXPECT_EQ(run("record_count", {{"lines", "hepsi"}}), json({{"changed", 0}}));
  // An equal count writes nothing and does not count as changed.
  EXPECT_EQ(count(json::array({count_line("INGREDIENT", flour, 5), count_line("PRODUCT", tea, 3)})),
            json({{"changed", 0}}));
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM stock_adjustments"), 0);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM stock_moves"), 0);
  // The upper limit is inclusive: 1000000000 is accepted here, and one more is refused in
  // LineRefusals.
  EXPECT_EQ(count(json::array({count_line("INGREDIENT", flour, 1000000000)})),
            json({{"changed", 1}}));
  EXPECT_EQ(stock_of("INGREDIENT", flour), 1000000000);
  // A product line moves stock_moves with its staff member.
  EXPECT_EQ(count(json::array({count_line("PRODUCT", tea, 0)})), json({{"changed", 1}}));
  // The query needs no filter because the flour count went to ingredient_moves and the equal tea
  // count wrote nothing, so tea's move is the one row in the table.
  EXPECT_EQ(conn().query_text("SELECT reason || ' ' || delta || ' ' || staff_id FROM stock_moves"),
            "SAYIM -3 " + std::to_string(cashier_));
  // Three units at 100 are worth 0.3, which rounds to 0. The adjustment is still booked, since
  // what decides is the difference in quantity, not the cost.
  EXPECT_EQ(adjustment_of(tea), "COUNT -3 0 Sayım farkı");
}

// Each line is compared with the stock the line before it left. Flour goes from 5 to 3, a
// difference of -2 costing 2, then from 3 to 8, a difference of 5 costing -5. Measured against the
// starting stock, the second difference would be 3.
TEST_F(CountTest, RepeatedItemSeesTheEarlierLine) {
  const std::int64_t flour = ingredient("Un", 5, 1000);
  EXPECT_EQ(
      count(json::array({count_line("INGREDIENT", flour, 3), count_line("INGREDIENT", flour, 8)})),
      json({{"changed", 2}}));
  EXPECT_EQ(stock_of("INGREDIENT", flour), 8);
  EXPECT_EQ(conn().query_text("SELECT group_concat(delta || ':' || cost_kurus, ' ') FROM "
                              "(SELECT delta, cost_kurus FROM stock_adjustments ORDER BY id)"),
            "-2:2 5:-5");
}

// The first line is valid and would bring flour down to 1, so finding 5 afterwards shows that a
// refusal undoes earlier lines too. The valid third line must not be applied either.
TEST_F(CountTest, BadSecondLineRollsBackTheWholeCount) {
  const std::int64_t flour = ingredient("Un", 5, 1000);
  const std::int64_t sugar = ingredient("Şeker", 7, 1000);
  EXPECT_DB_ERROR(
      count(json::array({count_line("INGREDIENT", flour, 1), count_line("INGREDIENT", sugar, -4),
                         count_line("INGREDIENT", sugar, 2)})),
      ErrorKind::InvalidInput, "sayım miktarı geçersiz");
  EXPECT_EQ(stock_of("INGREDIENT", flour), 5);
  EXPECT_EQ(stock_of("INGREDIENT", sugar), 7);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM ingredient_moves"), 0);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM stock_adjustments"), 0);
}

// Three units at 1250 are worth 3.75, booked as 4. The reason is stored without its surrounding
// spaces.
TEST_F(CountTest, WasteOfAnIngredientCostsItsAverage) {
  const std::int64_t butter = ingredient("Tereyağı", 10, 1250);
  EXPECT_EQ(waste("INGREDIENT", butter, 3, "  yere düştü  "), json(nullptr));
  EXPECT_EQ(stock_of("INGREDIENT", butter), 7);
  EXPECT_EQ(adjustment_of(butter), "WASTE -3 4 yere düştü");
  EXPECT_EQ(conn().query_text("SELECT reason || ' ' || delta FROM ingredient_moves"), "FIRE -3");
  // The adjustment row holds the item's name and unit itself, so it can be read without joining
  // the item's table.
  EXPECT_EQ(conn().query_text("SELECT name || ' ' || unit FROM stock_adjustments"), "Tereyağı g");
}

// Wasting a product consumes its recipe whether or not its own stock is tracked; tracking decides
// only whether the product's stock and its move change. The unit cost is rounded before it is
// multiplied: 5.5 becomes 6, and three cost 18, where rounding the total of 16.5 would give 17.
TEST_F(CountTest, WasteOfAProductTakesItsRecipeTrackedOrNot) {
  const std::int64_t milk = ingredient("Süt", 100, 1500, "ml");
  const std::int64_t coffee = ingredient("Kahve", 50, 2000);
  for (const bool tracked : {false, true}) {
    SCOPED_TRACE(tracked ? "tracked" : "untracked");
    const std::int64_t latte = product(tracked ? "Latte T" : "Latte", tracked, 4, 500);
    recipe(latte, milk, 2);
    recipe(latte, coffee, 1);
    const std::int64_t unit_cost = pricing::product_unit_cost(conn(), latte);
    EXPECT_EQ(unit_cost, 6);  // (500 + 2 × 1500 + 2000) / 1000 = 5.5, rounded half up
    // Both passes draw on the same milk and coffee, so the levels are read afresh in each pass
    // instead of being compared with the starting 100 and 50.
    const std::int64_t milk_before = stock_of("INGREDIENT", milk);
    const std::int64_t coffee_before = stock_of("INGREDIENT", coffee);
    waste("PRODUCT", latte, 3);
    EXPECT_EQ(stock_of("PRODUCT", latte), tracked ? 1 : 4);
    EXPECT_EQ(stock_of("INGREDIENT", milk), milk_before - 6);
    EXPECT_EQ(stock_of("INGREDIENT", coffee), coffee_before - 3);
    // The count covers the whole table, so it relies on the untracked pass running first: with the
    // order reversed, that pass would find the tracked product's move.
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM stock_moves WHERE reason = 'FIRE'"),
              tracked ? 1 : 0);
    // One adjustment for the product at its full unit cost; none for the ingredients.
    EXPECT_EQ(adjustment_of(latte), "WASTE -3 18 döküldü");
  }
  // The ingredients' value is already inside the product's unit cost, so adjustments of their own
  // would book the same loss twice.
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM stock_adjustments WHERE item_kind = 'INGREDIENT'"), 0);
}

// Waste takes the product's own stock first, then the recipe, then reads the reason. A refusal at
// a later step therefore has earlier moves to undo, which the checks after the loop look for.
TEST_F(CountTest, WasteRefusalsLeaveEverythingAsItWas) {
  const std::int64_t milk = ingredient("Süt", 5, 1000, "ml");
  const std::int64_t latte = product("Latte", true, 10, 0);
  recipe(latte, milk, 2);
  struct Case {
    json payload;
    ErrorKind kind;
    std::string error;
  };
  // This payload is valid as it stands: one latte needs 2 of the 5 units of milk. Each case spoils
  // a single field of it.
  const json base = {{"item_kind", "PRODUCT"}, {"item_id", latte}, {"qty", 1}, {"reason", "x"}};
  // Copies the base before changing it, so no case inherits a change from another.
  const auto with = [&base](const char* key, json value) {
    json payload = base;
    payload[key] = std::move(value);
    return payload;
  };
  // Eleven lattes exceed both the product's stock of 10 and the milk, which would have to be 22.
  // The error names Latte because the product's stock is checked before the recipe's.
  const std::vector<Case> cases = {
      {with("qty", 0), ErrorKind::InvalidInput, "fire miktarı en az 1 olmalı"},
      {with("qty", 1000000001), ErrorKind::InvalidInput, "fire miktarı en az 1 olmalı"},
      {with("qty", 1.5), ErrorKind::InvalidInput, "qty gerekli"},
      {with("qty", "1"), ErrorKind::InvalidInput, "qty gerekli"},
      {with("item_id", nullptr), ErrorKind::InvalidInput, "item_id gerekli"},
      {with("item_kind", "Product"), ErrorKind::InvalidInput, "item_kind geçersiz"},
      {with("item_id", 999999), ErrorKind::NotFound, "stok kalemi bulunamadı"},
      // Three lattes need six of the five millilitres: the product's move is undone too.
      {with("qty", 3), ErrorKind::RuleRefused, "Süt stoğu yetersiz"},
      {with("qty", 11), ErrorKind::RuleRefused, "Latte stoğu yetersiz"},
      // The reason is read after the moves, and its refusal still undoes them.
      {with("reason", "   "), ErrorKind::InvalidInput, "fire nedeni boş olamaz"},
      {with("reason", std::string(81, 'a')), ErrorKind::InvalidInput,
       "metin en fazla 80 karakter olabilir"},
  };
  for (const Case& c : cases) {
    {
      SCOPED_TRACE(c.payload.dump());
      EXPECT_DB_ERROR(run("record_waste", c.payload), c.kind, c.error);
    }
  }
  EXPECT_EQ(stock_of("PRODUCT", latte), 10);
  EXPECT_EQ(stock_of("INGREDIENT", milk), 5);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM stock_moves"), 0);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM ingredient_moves"), 0);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM stock_adjustments"), 0);
  // The 80-character limit counts characters, not bytes: 80 of "ç" are 160 bytes.
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += "ç";
  EXPECT_EQ(run("record_waste", with("reason", eighty)), json(nullptr));
  EXPECT_EQ(conn().query_text("SELECT reason FROM stock_adjustments"), eighty);
}

// The list covers the days asked for, newest first, and stops at 500 rows, so with 501 counts
// today the oldest of them drops out.
TEST_F(CountTest, AdjustmentsOfTheRangeNewestFirstAtMostFiveHundred) {
  const std::int64_t flour = ingredient("Un", 0, 1000);
  // Yesterday: one count. Today: 501 counts that alternate the stock between 1 and 2.
  db::set_clock_unix_seconds(kNow - 86400);
  count(json::array({count_line("INGREDIENT", flour, 9)}));
  db::set_clock_unix_seconds(kNow);
  json lines = json::array();
  // The stock starts at yesterday's 9 and then goes 1, 2, 1 and so on, so no count equals the
  // stock before it and all 501 are booked. The last one, at i = 500, counts 1 against a stock of
  // 2, which gives the -1 and the cost of 1 expected below.
  for (int i = 0; i < 501; ++i) lines.push_back(count_line("INGREDIENT", flour, 1 + i % 2));
  EXPECT_EQ(count(lines), json({{"changed", 501}}));

  // Without a start and an end, the range is the current day by the test clock.
  const json today = run("adjustments", json::object());
  ASSERT_EQ(today.size(), 500u);
  const std::int64_t newest = conn().query_int64("SELECT MAX(id) FROM stock_adjustments");
  EXPECT_EQ(today.front().at("id"), newest);
  // All of today's counts were booked in one call with consecutive ids, so 500 rows run from the
  // newest down to newest - 499.
  EXPECT_EQ(today.back().at("id"), newest - 499);
  EXPECT_EQ(today.front(), json({{"id", newest},
                                 {"kind", "COUNT"},
                                 {"name", "Un"},
                                 {"unit", "g"},
                                 {"delta", -1},
                                 {"cost_kurus", 1},
                                 {"reason", "Sayım farkı"},
                                 {"created_at", kNow}}));
  // Yesterday's own day holds only its one count.
  const json yesterday = run("adjustments", {{"start", "2025-06-14"}, {"end", "2025-06-14"}});
  ASSERT_EQ(yesterday.size(), 1u);
  EXPECT_EQ(yesterday.front().at("delta"), 9);
  // A start equal to the end is a valid one-day range, as the query above shows; a start after the
  // end is refused instead of giving an empty list.
  EXPECT_DB_ERROR(run("adjustments", {{"start", "2025-06-16"}, {"end", "2025-06-15"}}),
                  ErrorKind::InvalidInput, "başlangıç bitişten sonra olamaz");
}

// The fixture's own products are switched off first, because the result is compared as a whole and
// may hold nothing but the items made here.
TEST_F(CountTest, StockItemsListActiveIngredientsThenEveryActiveProduct) {
  conn().execute("UPDATE products SET is_active = 0");
  // Maya is inserted before Buğday, and Simit before Ayran, the reverse of the expected order, so
  // a list in insertion order would fail.
  const std::int64_t yeast = ingredient("Maya", 4, 30, "kg");
  const std::int64_t flour = ingredient("Buğday", 2, 0);
  const std::int64_t old_item = ingredient("Eski", 1);
  conn().execute("UPDATE ingredients SET is_active = 0 WHERE id = ?1", old_item);
  const std::int64_t simit = product("Simit", false, 0, 0);
  const std::int64_t ayran = product("Ayran", true, 12, 2500);
  const json items = run("stock_items", nullptr);
  // Comparing parsed JSON ignores the order of keys within an item but not the order of the items.
  // Products are listed with the unit adet, and an untracked one still appears, marked by
  // is_tracked.
  EXPECT_EQ(
      items,
      json::parse(
          R"([
    {"item_kind":"INGREDIENT","item_id":)" +
          std::to_string(flour) +
          R"(,"name":"Buğday","unit":"g","stock_qty":2,"avg_cost_milli":0,"is_tracked":true},
    {"item_kind":"INGREDIENT","item_id":)" +
          std::to_string(yeast) +
          R"(,"name":"Maya","unit":"kg","stock_qty":4,"avg_cost_milli":30,"is_tracked":true},
    {"item_kind":"PRODUCT","item_id":)" +
          std::to_string(ayran) +
          R"(,"name":"Ayran","unit":"adet","stock_qty":12,"avg_cost_milli":2500,"is_tracked":true},
    {"item_kind":"PRODUCT","item_id":)" +
          std::to_string(simit) +
          R"(,"name":"Simit","unit":"adet","stock_qty":0,"avg_cost_milli":0,"is_tracked":false}
  ])"));
}

// The role and the active flag are checked before the payload: an empty object gets the staff
// error even from actions that would refuse it for a missing field.
TEST_F(CountTest, OnlyAnActiveAdminOrCashierMayUseCosting) {
  cafe().grant("WAITER", "stock");
  // His role alone would be enough, so the refusal can come only from the inactive flag passed as
  // false.
  const std::int64_t former =
      cafe().add_member("Eski Kasiyer", db::StaffRole::Cashier, "5555", false).id;
  for (const char* action :
       {"stock_items", "record_count", "record_waste", "adjustments", "suppliers", "save_supplier",
        "save_purchase", "cancel_purchase", "purchases", "pay_supplier"}) {
    SCOPED_TRACE(action);
    // No grant widens the costing check.
    EXPECT_DB_ERROR(run(action, json::object(), waiter_), ErrorKind::Denied,
                    "bu işlem için yetkin yok");
    EXPECT_DB_ERROR(run(action, json::object(), former), ErrorKind::Inactive, "personel pasif");
    EXPECT_DB_ERROR(run(action, json::object(), 99999), ErrorKind::NotFound, "personel bulunamadı");
    // The entry is called directly here because run takes a staff id, and this case needs a
    // context in which no member is set at all.
    const auto* entry = table_.find(action);
    // Stops the test if the action is not registered, since the next step dereferences the entry.
    ASSERT_NE(entry, nullptr);
    modules::ActionContext nobody;
    EXPECT_DB_ERROR(entry->in_transaction(conn(), nobody), ErrorKind::Denied,
                    "bu işlem için yetkin yok");
  }
  // The counterpart to the refusals: an active admin gets through. The cashier is covered by the
  // other tests, which run as one by default.
  EXPECT_EQ(run("stock_items", nullptr, admin_).is_array(), true);
}

}  // namespace
}  // namespace zelvorin
