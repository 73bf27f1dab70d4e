/*
 * Keeps a stock figure for each raw material, logs receipts, reversals and draw-downs beside it,
 * and uses a product's recipe to turn sold or returned pieces into ingredient amounts. The
 * management operations share one path: the rights check, then a read or write scope, and for a
 * write a reload before the commit, so that the answer shows the row as stored. The draw-down has
 * neither check nor scope, because it works inside the transaction of an order. A receipt, a
 * reversal or a draw-down changes the figure and adds a log row, and both must land in the same
 * transaction or the log no longer explains the figure.
 */
#include "stock/recipe.hpp"

#include <stdexcept>
#include <string>

#include "core/error.hpp"
#include "core/records/floor_records.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "staff/staff.hpp"
#include "stock/stock.hpp"

namespace zelvorin::recipe {

namespace {

constexpr std::string_view kNameEmpty = "hammadde adı boş olamaz";
constexpr std::string_view kUnitEmpty = "birim boş olamaz";
constexpr std::string_view kReceiptQuantityTooSmall = "mal kabul miktarı en az 1 olmalı";
constexpr std::string_view kMoveNotFound = "hammadde hareketi bulunamadı";
constexpr std::string_view kRecipeQuantityTooSmall = "reçete miktarı en az 1 olmalı";
constexpr std::string_view kIngredientInactive = "hammadde pasif";

// Reads by position, so a SELECT handed to it must list id, name, unit, stock_qty and is_active in
// this order; load_ingredient and get_ingredients both do.
db::Ingredient read_ingredient(const db::Statement& row) {
  db::Ingredient ingredient;
  ingredient.id = row.int64(0);
  ingredient.name = row.text(1);
  ingredient.unit = row.text(2);
  ingredient.stock_qty = row.int64(3);
  ingredient.is_active = row.flag(4);
  return ingredient;
}

// Takes the four leading columns itself and leaves the rest to the reader shared with the product
// book. Both SELECTs that feed it must therefore keep delta, reason, staff_id, reverses_id,
// created_at and the EXISTS flag in that order from column 4 on.
db::IngredientMove read_move(const db::Statement& row) {
  db::IngredientMove move;
  move.id = row.int64(0);
  move.ingredient_id = row.int64(1);
  move.name = row.text(2);
  move.unit = row.text(3);
  stock::read_book_move_columns(row, 4, move);
  return move;
}

// The amount of one recipe line for a draw-down, in whole units rounded half up. The
// half-up step works on the product of the three factors, so a quarter portion of a line of 1
// rounds to 0 rather than to 1.
std::int64_t scaled_amount(std::int64_t line_qty, std::int64_t quantity, std::int64_t percent) {
  std::int64_t amount = 0;
  // Each step is checked on its own, because a wrapped intermediate product would pass on as a
  // plausible amount. A line of 15, 2 pieces and 150 percent give 30, then 4500, then 4550, and so
  // 45 units. A line of 5, 1 piece and 50 percent give 250 + 50 = 300, so 2.5 becomes 3.
  if (__builtin_mul_overflow(line_qty, quantity, &amount) ||
      __builtin_mul_overflow(amount, percent, &amount) ||
      __builtin_add_overflow(amount, 50, &amount)) {
    throw db::recipe_quantity_overflow_error();
  }
  // Rounded down, also for the negative amounts a negative percent would give.
  std::int64_t whole = amount / 100;
  // C++ division truncates toward zero, so a negative remainder means that the quotient is one too
  // high. For a product of -100 the sum is -50: the division gives 0, and the remainder of -50
  // lowers it to -1.
  if (amount % 100 < 0) --whole;
  return whole;
}

}  // namespace

// An absent row stays distinct from a stock of 0: it comes back as nullopt, which the callers in
// this file turn into the not-found error.
std::optional<std::int64_t> ingredient_stock(db::Connection& connection,
                                             std::int64_t ingredient_id) {
  return connection.query_optional_int64("SELECT stock_qty FROM ingredients WHERE id = ?1",
                                         ingredient_id);
}

// Reads on the caller's connection, so inside a write scope it sees changes that are not committed
// yet; upsert_ingredient and receive_ingredient rely on that to answer the row as just written.
db::Ingredient load_ingredient(db::Connection& connection, std::int64_t ingredient_id) {
  auto stmt = connection.prepare(
      "SELECT id, name, unit, stock_qty, is_active FROM ingredients WHERE id = ?1");
  stmt.bind_all(ingredient_id);
  if (!stmt.step()) throw db::not_found_error(kIngredientNotFound);
  return read_ingredient(stmt);
}

db::IngredientMove load_ingredient_move(db::Connection& connection, std::int64_t move_id) {
  // The last column looks for a move whose reverses_id points at this one, so "reversed" is worked
  // out from the log at each load. The refusal of a second reversal rests on it.
  auto stmt = connection.prepare(
      "SELECT m.id, m.ingredient_id, i.name, i.unit, m.delta, m.reason, m.staff_id,\n"
      "m.reverses_id, m.created_at,\n"
      "EXISTS (SELECT 1 FROM ingredient_moves AS r WHERE r.reverses_id = m.id)\n"
      "FROM ingredient_moves AS m INNER JOIN ingredients AS i ON i.id = m.ingredient_id\n"
      "WHERE m.id = ?1");
  stmt.bind_all(move_id);
  if (!stmt.step()) throw db::not_found_error(kMoveNotFound);
  return read_move(stmt);
}

// The lines are collected in memory first, so move_recipe_stock can update the ingredients while
// it walks the result rather than a live query. The inner join leaves out a line whose ingredient
// has no row.
std::vector<db::RecipeLine> list_recipe_lines(db::Connection& connection, std::int64_t product_id) {
  std::vector<db::RecipeLine> lines;
  connection.for_each_row(
      "SELECT r.ingredient_id, i.name, i.unit, r.qty\n"
      "FROM recipe_lines AS r INNER JOIN ingredients AS i ON i.id = r.ingredient_id\n"
      "WHERE r.product_id = ?1\n"
      "ORDER BY i.name, r.ingredient_id",
      [&](const db::Statement& row) {
        db::RecipeLine line;
        line.ingredient_id = row.int64(0);
        line.name = row.text(1);
        line.unit = row.text(2);
        line.qty = row.int64(3);
        lines.push_back(std::move(line));
      },
      product_id);
  return lines;
}

std::vector<db::Ingredient> get_ingredients(db::Connection& connection,
                                            std::optional<std::int64_t> staff_id) {
  // Refuses by throwing, so a denied caller leaves before the scope is opened. The other
  // management operations below keep the same order.
  stock::require_management(connection, staff_id);
  db::ReadScope scope(connection);
  std::vector<db::Ingredient> ingredients;
  connection.for_each_row(
      "SELECT id, name, unit, stock_qty, is_active FROM ingredients ORDER BY name, id",
      [&](const db::Statement& row) { ingredients.push_back(read_ingredient(row)); });
  scope.commit();
  return ingredients;
}

db::Ingredient upsert_ingredient(db::Connection& connection, std::optional<std::int64_t> id,
                                 std::string_view name, std::string_view unit,
                                 std::int64_t stock_qty, std::optional<std::int64_t> staff_id) {
  stock::require_management(connection, staff_id);
  // Emptiness is tested on the trimmed text, so a name of blanks alone is refused, and the trimmed
  // text is also what is stored.
  const std::string_view clean_name = db::trim_unicode_space(name);
  const std::string_view clean_unit = db::trim_unicode_space(unit);
  if (clean_name.empty()) throw db::invalid_input_error(kNameEmpty);
  if (clean_unit.empty()) throw db::invalid_input_error(kUnitEmpty);
  if (stock_qty < 0) throw db::invalid_input_error(stock::kStockNegative);
  db::WriteScope scope(connection);
  std::int64_t saved_id = 0;
  if (id) {
    const int changed = connection.execute(
        "UPDATE ingredients SET name = ?2, unit = ?3, stock_qty = ?4 WHERE id = ?1", *id,
        clean_name, clean_unit, stock_qty);
    // SQLite counts a matched row as changed even when the new values equal the old ones, so 0
    // means that the id does not exist, not that the edit had no effect.
    if (changed == 0) throw db::not_found_error(kIngredientNotFound);
    saved_id = *id;
  } else {
    connection.execute(
        "INSERT INTO ingredients (name, unit, stock_qty, is_active) VALUES (?1, ?2, ?3, 1)",
        clean_name, clean_unit, stock_qty);
    // Must be read right after the INSERT, since a further insert on this connection would replace
    // the value.
    saved_id = connection.last_insert_rowid();
  }
  db::Ingredient ingredient = load_ingredient(connection, saved_id);
  scope.commit();
  return ingredient;
}

db::Ingredient receive_ingredient(db::Connection& connection, std::int64_t ingredient_id,
                                  std::int64_t qty, std::optional<std::int64_t> staff_id) {
  stock::require_management(connection, staff_id);
  if (qty < 1) throw db::invalid_input_error(kReceiptQuantityTooSmall);
  db::WriteScope scope(connection);
  // Read inside the write scope, so that the sum starts from the figure which the UPDATE replaces.
  // With 40 in stock a receipt of 25 stores 65 and logs +25; a sum beyond 64 bits is refused
  // before anything is written.
  const db::Ingredient before = load_ingredient(connection, ingredient_id);
  std::int64_t new_qty = 0;
  if (__builtin_add_overflow(before.stock_qty, qty, &new_qty)) throw db::stock_overflow_error();
  connection.execute("UPDATE ingredients SET stock_qty = ?2 WHERE id = ?1", ingredient_id, new_qty);
  // The two empty arguments are the order line and the reversed move; a receipt has neither.
  stock::write_book_move(connection, stock::MoveBook::Ingredients, ingredient_id, qty,
                         stock::kReasonReceipt, std::nullopt, staff_id, std::nullopt);
  db::Ingredient ingredient = load_ingredient(connection, ingredient_id);
  scope.commit();
  return ingredient;
}

std::vector<db::IngredientMove> get_ingredient_moves(db::Connection& connection, std::int64_t limit,
                                                     std::optional<std::int64_t> staff_id) {
  stock::require_management(connection, staff_id);
  db::ReadScope scope(connection);
  std::vector<db::IngredientMove> moves;
  // The filter works before the LIMIT, so the moves of sold and voided order lines take up no
  // places in the list.
  connection.for_each_row(
      "SELECT m.id, m.ingredient_id, i.name, i.unit, m.delta, m.reason, m.staff_id,\n"
      "m.reverses_id, m.created_at,\n"
      "EXISTS (SELECT 1 FROM ingredient_moves AS r WHERE r.reverses_id = m.id)\n"
      "FROM ingredient_moves AS m INNER JOIN ingredients AS i ON i.id = m.ingredient_id\n"
      "WHERE m.reason IN ('MAL_KABUL', 'TERS')\n"
      "ORDER BY m.id DESC LIMIT ?1",
      [&](const db::Statement& row) { moves.push_back(read_move(row)); },
      stock::clamp_move_limit(limit));
  scope.commit();
  return moves;
}

db::IngredientMove reverse_ingredient_move(db::Connection& connection, std::int64_t move_id,
                                           std::optional<std::int64_t> staff_id) {
  stock::require_management(connection, staff_id);
  db::WriteScope scope(connection);
  const db::IngredientMove receipt = load_ingredient_move(connection, move_id);
  // The rules of a reversal live in reverse_receipt, which serves both books. This call supplies
  // the book, the receipt's fields by position and a way to read the ingredient's stock. The id
  // that comes back is that of the new move, so the load below answers the reversal and not the
  // receipt.
  const std::int64_t id = stock::reverse_receipt(
      connection, stock::MoveBook::Ingredients,
      {receipt.id, receipt.ingredient_id, receipt.delta, receipt.reason, receipt.reversed},
      [](db::Connection& on, std::int64_t ingredient_id) {
        const std::optional<std::int64_t> stock_qty = ingredient_stock(on, ingredient_id);
        if (!stock_qty) throw db::not_found_error(kIngredientNotFound);
        return *stock_qty;
      },
      staff_id);
  db::IngredientMove reversal = load_ingredient_move(connection, id);
  scope.commit();
  return reversal;
}

std::vector<db::RecipeLine> get_recipe(db::Connection& connection, std::int64_t product_id,
                                       std::optional<std::int64_t> staff_id) {
  stock::require_management(connection, staff_id);
  db::ReadScope scope(connection);
  std::vector<db::RecipeLine> lines = list_recipe_lines(connection, product_id);
  scope.commit();
  return lines;
}

std::vector<db::RecipeLine> set_recipe(db::Connection& connection, std::int64_t product_id,
                                       std::span<const RecipePair> lines,
                                       std::optional<std::int64_t> staff_id) {
  stock::require_management(connection, staff_id);
  db::WriteScope scope(connection);
  // Only the presence of a row counts, not the value 1. Without this test an unknown product given
  // with no lines would delete nothing and report success.
  if (!connection.query_optional_int64("SELECT 1 FROM products WHERE id = ?1", product_id)) {
    throw db::not_found_error(db::kProductNotFound);
  }
  // The old lines go first, so that an ingredient kept in the new recipe does not collide with its
  // own former row on the primary key.
  connection.execute("DELETE FROM recipe_lines WHERE product_id = ?1", product_id);
  for (const auto& [ingredient_id, qty] : lines) {
    if (qty < 1) throw db::invalid_input_error(kRecipeQuantityTooSmall);
    // An unknown id already fails inside load_ingredient with its own text, so this refusal is for
    // existing but inactive ingredients. A line saved while its ingredient was active still draws
    // stock later, but it cannot be saved again once the ingredient is inactive.
    if (!load_ingredient(connection, ingredient_id).is_active) {
      throw db::refused_error(kIngredientInactive);
    }
    // A second line of the same ingredient breaks the primary key; that failure is the
    // answer, and the rollback keeps the previous recipe.
    connection.execute(
        "INSERT INTO recipe_lines (product_id, ingredient_id, qty) VALUES (?1, ?2, ?3)", product_id,
        ingredient_id, qty);
  }
  // Read back from the table, so the answer is sorted by ingredient name and not by the order of
  // the given lines.
  std::vector<db::RecipeLine> saved = list_recipe_lines(connection, product_id);
  scope.commit();
  return saved;
}

// Handles one recipe line at a time: scale, read the stock, refuse a shortage, change the figure,
// log the move. When a later line is refused the earlier ones are already changed, so the caller's
// transaction has to undo them.
void move_recipe_stock(db::Connection& connection, std::int64_t product_id, std::int64_t quantity,
                       std::optional<std::int64_t> order_item_id, int direction,
                       std::string_view reason, std::int64_t percent) {
  // The delta is direction times amount, so a 2 would silently double each move. The test stands
  // before the quantity test, so a wrong direction fails even when there is nothing to move.
  if (direction != kDirectionOut && direction != kDirectionIn) {
    throw std::logic_error("recipe draw-down direction must be -1 or +1");
  }
  if (quantity < 1) return;
  for (const db::RecipeLine& line : list_recipe_lines(connection, product_id)) {
    const std::int64_t amount = scaled_amount(line.qty, quantity, percent);
    // The amount is at most (INT64_MAX + 50) / 100 in size, so its negation always fits.
    const std::int64_t delta = direction * amount;
    const std::optional<std::int64_t> found = ingredient_stock(connection, line.ingredient_id);
    if (!found) throw db::not_found_error(kIngredientNotFound);
    const std::int64_t stock_qty = *found;
    // For 3 full portions of a line of 20 going out, delta is -60: a stock of 60 passes and drops
    // to 0, a stock of 59 is refused with the ingredient's name in front of the text.
    if (delta < 0 && stock_qty < -delta) {
      throw db::refused_error(line.name + std::string(stock::kNamedStockInsufficient));
    }
    // SQLite turns an integer sum beyond 64 bits into a floating-point value, which would
    // leave a stock figure that no typed read accepts; refuse that one impossible give-back.
    std::int64_t unused = 0;
    // Only the overflow result matters here; the addition that counts is made by the UPDATE below.
    if (__builtin_add_overflow(stock_qty, delta, &unused)) throw db::stock_overflow_error();
    connection.execute("UPDATE ingredients SET stock_qty = stock_qty + ?2 WHERE id = ?1",
                       line.ingredient_id, delta);
    // The move carries the order line, if there is one, and no acting member; the last empty
    // argument says that it reverses no other move.
    stock::write_book_move(connection, stock::MoveBook::Ingredients, line.ingredient_id, delta,
                           reason, order_item_id, std::nullopt, std::nullopt);
  }
}

}  // namespace zelvorin::recipe
