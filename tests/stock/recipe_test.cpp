// Ingredients, recipes and the recipe draw-down of sold and voided order lines, on a fresh seeded
// database.

#include "stock/recipe.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/transaction.hpp"
#include "stock/stock.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using recipe::kDirectionIn;
using recipe::kDirectionOut;
using recipe::RecipePair;

// Exercises the recipe functions against a real database and checks their answers, the ingredient
// stock and the move log. The fixture's helpers insert products, ingredients and recipe lines by
// plain SQL, so a test starts from exact figures with an empty move log. Draw-downs then run
// inside a WriteScope that the caller opens and commits; a scope that ends without a commit takes
// its changes back. The management calls open no scope here and instead take a staff id, usually
// the admin's.
class RecipeTest : public testing::DbTest {
 protected:
  // The clock is pinned so that created_at of a written move can be compared with an exact number.
  void SetUp() override {
    DbTest::SetUp();
    db::set_clock_unix_seconds(1700000000);
    admin_ = cafe().admin.id;
  }

  // Stock tracking is off unless a test asks for it, which keeps the product's own stock out of
  // recipe tests. The row id must be read straight after the insert, since a later insert on this
  // connection would replace it.
  std::int64_t add_product(const char* name, bool track_stock = false, std::int64_t stock_qty = 0) {
    conn().execute(
        "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active, track_stock,\n"
        "stock_qty) VALUES ((SELECT MIN(id) FROM categories), ?1, 1000, 10, 1, ?2, ?3)",
        name, track_stock, stock_qty);
    return conn().last_insert_rowid();
  }
  // Sets the stock without writing a move, so any row found later in ingredient_moves comes from
  // the function under test. The unit is fixed to 'g', which some tests expect back.
  std::int64_t add_ingredient(const char* name, std::int64_t stock_qty, bool active = true) {
    conn().execute(
        "INSERT INTO ingredients (name, unit, stock_qty, is_active) VALUES (?1, 'g', ?2, ?3)", name,
        stock_qty, active);
    return conn().last_insert_rowid();
  }
  // Bypasses set_recipe and its checks, so a test can attach inactive ingredients or extreme
  // quantities.
  void add_line(std::int64_t product, std::int64_t ingredient, std::int64_t qty) {
    conn().execute("INSERT INTO recipe_lines (product_id, ingredient_id, qty) VALUES (?1, ?2, ?3)",
                   product, ingredient, qty);
  }
  std::int64_t stock_of(std::int64_t ingredient) {
    return conn().query_int64("SELECT stock_qty FROM ingredients WHERE id = ?1", ingredient);
  }
  std::int64_t count(const char* sql) { return conn().query_int64(sql); }
  // Gives the newest move of any ingredient, so it has to be read before the next move is written.
  std::int64_t last_move_id() { return conn().query_int64("SELECT MAX(id) FROM ingredient_moves"); }
  // Draws a recipe in a scope of its own and commits it, always for order item 1. The product's
  // own stock is not touched, because deduct_for_sale is a separate call.
  void sell(std::int64_t product, std::int64_t quantity, std::int64_t percent = 100) {
    db::WriteScope order(conn());
    recipe::move_recipe_stock(conn(), product, quantity, 1, kDirectionOut, stock::kReasonSale,
                              percent);
    order.commit();
  }
  // Keeps the order of the lines, so comparing the result checks sorting as well as membership.
  std::vector<std::int64_t> line_ingredients(const std::vector<db::RecipeLine>& lines) {
    std::vector<std::int64_t> ids;
    for (const db::RecipeLine& line : lines) ids.push_back(line.ingredient_id);
    return ids;
  }

  std::int64_t admin_ = 0;
};

// The drawn amount is line quantity times sold quantity times percent, divided by 100 and rounded
// half up.
TEST_F(RecipeTest, DrawDownScalesByPortionAndWeightRoundingHalfUp) {
  struct Case {
    const char* what;
    std::int64_t line_qty;
    std::int64_t quantity;
    std::int64_t percent;
    std::int64_t drawn;
  };
  // Traced: 5 * 1 * 25 = 125 hundredths gives 1, 1 * 1 * 25 = 25 gives 0, and 1 * 1 * 50 = 50
  // gives 1. In the last case 255 g first becomes (255 + 5) / 10 = 26 percent, so 1000 * 26 / 100
  // draws 260 and not 255.
  const std::vector<Case> cases = {
      {"two full portions", 18, 2, 100, 36},
      {"half portion", 18, 1, 50, 9},
      {"quarter of 5 rounds 1.25 down", 5, 1, 25, 1},
      {"quarter of 1 rounds to 0", 1, 1, 25, 0},
      {"half of 1 rounds half up", 1, 1, 50, 1},
      {"255 g of a line per kilogram", 1000, 1, (255 + 5) / 10, 260},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The product's own stock is not tracked: its recipe is drawn all the same.
    const std::int64_t product = add_product(c.what);
    // A stock of 1000 covers the largest draw, 260, so no case can fail for want of stock.
    const std::int64_t ingredient = add_ingredient(c.what, 1000);
    add_line(product, ingredient, c.line_qty);
    {
      // The inner block ends this scope before the void opens its own, as two separate order
      // operations would.
      db::WriteScope order(conn());
      recipe::move_recipe_stock(conn(), product, c.quantity, 77, kDirectionOut, stock::kReasonSale,
                                c.percent);
      order.commit();
    }
    EXPECT_EQ(stock_of(ingredient), 1000 - c.drawn);
    {
      // The void passes the same quantity and percent as the sale, so it rounds the same way and
      // returns exactly what was drawn. For half of 1 that is 1 out and 1 back.
      db::WriteScope void_line(conn());
      recipe::move_recipe_stock(conn(), product, c.quantity, 77, kDirectionIn, stock::kReasonCancel,
                                c.percent);
      void_line.commit();
    }
    EXPECT_EQ(stock_of(ingredient), 1000);

    // Both moves are written, one of 0 included.
    auto rows = conn().prepare(
        "SELECT delta, reason, order_item_id, staff_id, reverses_id, created_at\n"
        "FROM ingredient_moves WHERE ingredient_id = ?1 ORDER BY id");
    // Moves of earlier cases are still in the table; filtering by this case's ingredient leaves
    // just its own two.
    rows.bind_all(ingredient);
    struct Expected {
      std::int64_t delta;
      const char* reason;
    };
    for (const Expected& expected :
         std::vector<Expected>{{-c.drawn, "SATIS"}, {c.drawn, "IPTAL"}}) {
      // Stops the test if the row is missing, since the column reads below need one.
      ASSERT_TRUE(rows.step());
      EXPECT_EQ(rows.int64(0), expected.delta);
      EXPECT_EQ(rows.text(1), expected.reason);
      EXPECT_EQ(rows.opt_int64(2), 77);
      // A draw-down is given an order item but no staff member, so staff_id stays null;
      // reverses_id is null because a void is a move of its own and not a reversal.
      EXPECT_TRUE(rows.is_null(3));
      EXPECT_TRUE(rows.is_null(4));
      EXPECT_EQ(rows.int64(5), 1700000000);
    }
    EXPECT_FALSE(rows.step());
  }
  // Recipes write to the ingredient log and leave the product log alone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_moves"), 0);
}

// A quantity of 0 writes no move at all, unlike a positive quantity whose draw rounds to 0, which
// is logged as a move of 0.
TEST_F(RecipeTest, DrawDownOfNothingOrWithoutRecipeMovesNothing) {
  const std::int64_t product = add_product("Tost");
  add_line(product, add_ingredient("Kaşar", 5), 10);
  db::WriteScope order(conn());
  recipe::move_recipe_stock(conn(), product, 0, 1, kDirectionOut, stock::kReasonSale, 100);
  // The product without a recipe is inserted while the scope is open, so it belongs to the same
  // transaction as the draw-down.
  recipe::move_recipe_stock(conn(), add_product("Reçetesiz"), 3, 1, kDirectionOut,
                            stock::kReasonSale, 100);
  order.commit();
  EXPECT_EQ(count("SELECT COUNT(*) FROM ingredient_moves"), 0);
}

// One order operation takes product stock and recipe stock in the same scope, so a refusal late in
// the recipe must also undo the earlier steps.
TEST_F(RecipeTest, ShortfallOfOneIngredientUndoesTheWholeOrderOperation) {
  const std::int64_t product = add_product("Latte", true, 4);
  // Lines move in name order: the syrup is drawn before the milk runs short.
  const std::int64_t syrup = add_ingredient("Karamel şurubu", 100);
  const std::int64_t milk = add_ingredient("Süt", 10);
  add_line(product, syrup, 20);
  add_line(product, milk, 11);
  {
    db::WriteScope order(conn());
    // Takes the product from 4 to 3 inside the scope; the check for 4 below proves this was rolled
    // back.
    stock::deduct_for_sale(conn(), product, 1, 9);
    // The syrup goes from 100 to 80 first, then the milk needs 11 of 10 and is refused. The
    // message names the ingredient that ran short.
    EXPECT_DB_ERROR(
        recipe::move_recipe_stock(conn(), product, 1, 9, kDirectionOut, stock::kReasonSale, 100),
        ErrorKind::RuleRefused, "Süt stoğu yetersiz");
  }
  // The scope has ended without a commit, and its transaction must be closed before the next one
  // can begin.
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(stock_of(syrup), 100);
  EXPECT_EQ(stock_of(milk), 10);
  EXPECT_EQ(conn().query_int64("SELECT stock_qty FROM products WHERE id = ?1", product), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ingredient_moves"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_moves"), 0);

  // Exactly the stock on hand may be drawn.
  conn().execute("UPDATE recipe_lines SET qty = 10 WHERE ingredient_id = ?1", milk);
  sell(product, 1);
  // A need of 10 against a stock of 10 passes and leaves 0; a shortfall starts at one unit more.
  EXPECT_EQ(stock_of(milk), 0);
}

// The amount is refused before it can wrap round. The direction is in, so the stock of 0 cannot
// cause a shortfall that hides the overflow.
TEST_F(RecipeTest, DrawDownBeyondTheIntegerRangeIsRefused) {
  const std::int64_t product = add_product("Dev");
  const std::int64_t ingredient = add_ingredient("Un", 0);
  // A hundredth of the maximum fits by itself, but a factor of 200 makes it about twice the
  // maximum, whether that factor is the quantity or the percent.
  add_line(product, ingredient, std::numeric_limits<std::int64_t>::max() / 100);
  struct Case {
    std::int64_t quantity;
    std::int64_t percent;
  };
  // The first overflows in the multiplication by the quantity, the second by the percent.
  for (const Case& c : std::vector<Case>{{200, 1}, {1, 200}}) {
    db::WriteScope order(conn());
    EXPECT_DB_ERROR(recipe::move_recipe_stock(conn(), product, c.quantity, 1, kDirectionIn,
                                              stock::kReasonCancel, c.percent),
                    ErrorKind::InvalidInput, "reçete miktarı taştı");
  }
  EXPECT_EQ(stock_of(ingredient), 0);
}

// A recipe is replaced as a whole: the new lines take the place of the old ones together, or a
// refusal leaves the old ones in place.
TEST_F(RecipeTest, SetRecipeReplacesTheWholeRecipeOrKeepsTheOldOne) {
  const std::int64_t product = add_product("Kahvaltı");
  const std::int64_t egg = add_ingredient("Yumurta", 0);
  const std::int64_t cheese = add_ingredient("Beyaz peynir", 0);
  const std::int64_t olive = add_ingredient("Zeytin", 0);
  const std::int64_t old_stock = add_ingredient("Eski", 0, false);

  // Given in neither name nor id order, so the sorted answer cannot come from the input order.
  const std::vector<RecipePair> saved_pairs = {{egg, 2}, {olive, 30}, {cheese, 50}};
  const std::vector<db::RecipeLine> saved =
      recipe::set_recipe(conn(), product, saved_pairs, admin_);
  // Answered by ingredient name in byte order.
  EXPECT_EQ(line_ingredients(saved), (std::vector<std::int64_t>{cheese, egg, olive}));
  EXPECT_EQ(saved[0].name, "Beyaz peynir");
  EXPECT_EQ(saved[0].unit, "g");
  EXPECT_EQ(saved[0].qty, 50);

  struct Case {
    std::vector<RecipePair> pairs;
    ErrorKind kind;
    std::string text;
  };
  // Each list opens with a valid egg line and fails on its second pair, so a half-done replacement
  // would show as a recipe of egg alone. The duplicate is caught by the table's unique constraint,
  // which is why its kind is Database and its text comes from SQLite.
  const std::vector<Case> refused = {
      {{{egg, 10}, {cheese, 0}}, ErrorKind::InvalidInput, "reçete miktarı en az 1 olmalı"},
      {{{egg, 10}, {999, 5}}, ErrorKind::NotFound, "hammadde bulunamadı"},
      {{{egg, 10}, {old_stock, 5}}, ErrorKind::RuleRefused, "hammadde pasif"},
      {{{egg, 10}, {egg, 5}},
       ErrorKind::Database,
       "veritabanı hatası: UNIQUE constraint failed: recipe_lines.product_id, "
       "recipe_lines.ingredient_id"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    EXPECT_DB_ERROR(recipe::set_recipe(conn(), product, c.pairs, admin_), c.kind, c.text);
    // Read back after each refusal, because a later case could otherwise hide a loss caused by an
    // earlier one.
    EXPECT_EQ(line_ingredients(recipe::get_recipe(conn(), product, admin_)),
              line_ingredients(saved));
  }
  EXPECT_DB_ERROR(recipe::set_recipe(conn(), 999, saved_pairs, admin_), ErrorKind::NotFound,
                  "ürün bulunamadı");

  // An empty list is a valid recipe and removes the existing lines.
  EXPECT_TRUE(recipe::set_recipe(conn(), product, {}, admin_).empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM recipe_lines"), 0);
  // Reading the recipe of an unknown product gives an empty list, whereas set_recipe refuses the
  // same id with NotFound.
  EXPECT_TRUE(recipe::get_recipe(conn(), 999, admin_).empty());
  EXPECT_DB_ERROR(recipe::get_recipe(conn(), product, std::nullopt), ErrorKind::Denied,
                  "yönetim için yetkin yok");
}

// Without an id the call creates an ingredient, and with one it edits that row. Name and unit are
// trimmed before they are checked and stored.
TEST_F(RecipeTest, UpsertIngredientTrimsChecksAndWritesNoMove) {
  struct Case {
    const char* name;
    const char* unit;
    std::int64_t stock_qty;
    ErrorKind kind;
    const char* text;
  };
  // The trim covers the no-break space and the ideographic space as well as ASCII blanks. The
  // first case has an empty unit too and reports the name, so the name is checked first.
  const std::vector<Case> refused = {
      {" \u00A0\t", "", 5, ErrorKind::InvalidInput, "hammadde adı boş olamaz"},
      {"Süt", "\u3000", 5, ErrorKind::InvalidInput, "birim boş olamaz"},
      {"Süt", "ml", -1, ErrorKind::InvalidInput, "stok negatif olamaz"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    EXPECT_DB_ERROR(
        recipe::upsert_ingredient(conn(), std::nullopt, c.name, c.unit, c.stock_qty, admin_),
        c.kind, c.text);
  }
  EXPECT_DB_ERROR(recipe::upsert_ingredient(conn(), 999, "Süt", "ml", 1, admin_),
                  ErrorKind::NotFound, "hammadde bulunamadı");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ingredients"), 0);

  const db::Ingredient created =
      recipe::upsert_ingredient(conn(), std::nullopt, "\u00A0Süt ", " ml\n", 500, admin_);
  EXPECT_EQ(created.name, "Süt");
  EXPECT_EQ(created.unit, "ml");
  EXPECT_EQ(created.stock_qty, 500);
  EXPECT_TRUE(created.is_active);

  // The upsert has no argument for the active flag, so SQL switches it off; the edit below must
  // leave it off.
  conn().execute("UPDATE ingredients SET is_active = 0 WHERE id = ?1", created.id);
  const db::Ingredient edited =
      recipe::upsert_ingredient(conn(), created.id, "Tam yağlı süt", "ml", 320, admin_);
  EXPECT_EQ(edited.id, created.id);
  EXPECT_EQ(edited.name, "Tam yağlı süt");
  EXPECT_EQ(edited.stock_qty, 320);
  EXPECT_FALSE(edited.is_active);
  // Stock went from nothing to 500 and then to 320 without a log entry, unlike a product count,
  // which logs its difference.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ingredient_moves"), 0);
}

TEST_F(RecipeTest, IngredientListIsByNameBytesThenId) {
  const std::int64_t older_su = add_ingredient("Su", 0);
  // Inactive on purpose: the management list includes such ingredients too.
  const std::int64_t lower = add_ingredient("limon", 0, false);
  const std::int64_t turkish = add_ingredient("Çilek", 0);
  const std::int64_t newer_su = add_ingredient("Su", 0);
  const std::int64_t upper = add_ingredient("Biber", 0);
  std::vector<std::int64_t> ids;
  for (const db::Ingredient& ingredient : recipe::get_ingredients(conn(), admin_)) {
    ids.push_back(ingredient.id);
  }
  // Upper-case ASCII before lower-case before the two-byte Ç; equal names by id.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{upper, older_su, newer_su, lower, turkish}));
}

// The stock runs 0, 100, 40, 100, 0 through receipt, sale, second receipt and reversal.
TEST_F(RecipeTest, IngredientReceiptIsReversedOnceAndNeverBelowZero) {
  const std::int64_t product = add_product("Limonata");
  const std::int64_t lemon = add_ingredient("Limon", 0, false);
  add_line(product, lemon, 60);
  EXPECT_DB_ERROR(recipe::receive_ingredient(conn(), lemon, 0, admin_), ErrorKind::InvalidInput,
                  "mal kabul miktarı en az 1 olmalı");
  EXPECT_DB_ERROR(recipe::receive_ingredient(conn(), 999, 5, admin_), ErrorKind::NotFound,
                  "hammadde bulunamadı");

  // An inactive ingredient still receives goods and is still drawn by its recipe.
  const db::Ingredient received = recipe::receive_ingredient(conn(), lemon, 100, admin_);
  EXPECT_EQ(received.stock_qty, 100);
  const std::int64_t receipt = last_move_id();
  sell(product, 1);
  EXPECT_EQ(stock_of(lemon), 40);
  const std::int64_t sale = last_move_id();
  // Taking back 100 with 40 in stock would leave -60, so the receipt stays in force until there is
  // enough to cover it.
  EXPECT_DB_ERROR(recipe::reverse_ingredient_move(conn(), receipt, admin_), ErrorKind::RuleRefused,
                  "stok negatife düşer");

  recipe::receive_ingredient(conn(), lemon, 60, admin_);
  // A reversal adds a new move with the opposite sign that points to the receipt; the receipt's
  // own row stays in the log.
  const db::IngredientMove reversal = recipe::reverse_ingredient_move(conn(), receipt, admin_);
  EXPECT_EQ(stock_of(lemon), 0);
  EXPECT_EQ(reversal.ingredient_id, lemon);
  EXPECT_EQ(reversal.name, "Limon");
  EXPECT_EQ(reversal.unit, "g");
  EXPECT_EQ(reversal.delta, -100);
  EXPECT_EQ(reversal.reason, "TERS");
  EXPECT_EQ(reversal.staff_id, admin_);
  EXPECT_EQ(reversal.reverses_id, receipt);
  EXPECT_FALSE(reversal.reversed);

  struct Case {
    std::int64_t move;
    ErrorKind kind;
    const char* text;
  };
  // The stock is 0 by now, so reversing the receipt again would also go negative. The text shows
  // that the check for an earlier reversal comes first.
  for (const Case& c :
       std::vector<Case>{{receipt, ErrorKind::RuleRefused, "bu giriş zaten terslendi"},
                         {reversal.id, ErrorKind::RuleRefused, "yalnız mal kabul terslenebilir"},
                         {sale, ErrorKind::RuleRefused, "yalnız mal kabul terslenebilir"},
                         {999, ErrorKind::NotFound, "hammadde hareketi bulunamadı"}}) {
    SCOPED_TRACE(c.move);
    EXPECT_DB_ERROR(recipe::reverse_ingredient_move(conn(), c.move, admin_), c.kind, c.text);
  }
  EXPECT_EQ(stock_of(lemon), 0);

  // The list holds the two receipts and the reversal, never the sale.
  const std::vector<db::IngredientMove> moves = recipe::get_ingredient_moves(conn(), 80, admin_);
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[0].id, reversal.id);
  EXPECT_EQ(moves[2].id, receipt);
  EXPECT_TRUE(moves[2].reversed);
  EXPECT_FALSE(moves[1].reversed);
  // A limit of 0 is raised to 1 and does not return an empty list.
  EXPECT_EQ(recipe::get_ingredient_moves(conn(), 0, admin_).size(), 1u);
}

// An unknown id gives no value, which keeps it apart from an ingredient whose stock is 0. The
// lookup takes no staff id.
TEST_F(RecipeTest, IngredientStockIsNothingForAnUnknownIngredient) {
  EXPECT_EQ(recipe::ingredient_stock(conn(), add_ingredient("Süt", 180)), 180);
  EXPECT_EQ(recipe::ingredient_stock(conn(), 999), std::nullopt);
}

}  // namespace
}  // namespace zelvorin
