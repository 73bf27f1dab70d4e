// The stock and recipe commands of the stock screens. No body checks rights itself: every
// operation checks the acting member and opens its own transaction. The one argument of its own
// kind is the recipe, a list of (ingredient id, quantity) pairs.

#include <limits>
#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "commands/keys.hpp"
#include "core/error.hpp"
#include "core/json_int.hpp"
#include "stock/recipe.hpp"
#include "stock/stock.hpp"
#include "stock/stock_levels.hpp"

namespace zelvorin::commands {
namespace {

constexpr std::string_view kRecipeLinesMissing = "lines gerekli";
constexpr std::string_view kRecipeLineInvalid = "reçete satırı geçersiz";

constexpr auto kTrackStock = boolean("track_stock");
constexpr auto kStockQty = integer("stock_qty");
constexpr auto kQty = integer("qty");
constexpr auto kMoveId = integer("move_id");
// The stock item whose minimum is set; required here, unlike the id of an upsert.
constexpr auto kStockItemId = integer("id");
constexpr auto kMinQty = integer("min_qty");
constexpr auto kUnit = text("unit");
constexpr auto kIngredientId = integer("ingredient_id");
// The recipe is read before the product on the LAN.
constexpr auto kLines = read_first(pair_list("lines"));

// The recipe pairs of a `lines` value: an array whose every element is an array starting with two
// integers, the ingredient id and the quantity; members after the second are not read.
std::vector<recipe::RecipePair> recipe_pairs(const nlohmann::json& lines) {
  if (!lines.is_array()) throw db::invalid_input_error(kRecipeLinesMissing);
  std::vector<recipe::RecipePair> pairs;
  pairs.reserve(lines.size());
  for (const auto& line : lines) {
    if (!line.is_array() || line.size() < 2) throw db::invalid_input_error(kRecipeLineInvalid);
    const auto ingredient = db::json_int64(line[0]);
    const auto quantity = db::json_int64(line[1]);
    if (!ingredient || !quantity) throw db::invalid_input_error(kRecipeLineInvalid);
    pairs.emplace_back(*ingredient, *quantity);
  }
  return pairs;
}

void register_product_stock(CommandTable& table) {
  using db::Connection;
  table.add(reads_only(locked("get_stock_moves", keys(kLimit, kStaffId),
                              [](Connection& c, Id limit, OptId staff_id) {
                                return stock::get_stock_moves(c, limit, staff_id);
                              })));
  table.add(
      locked("set_product_stock", keys(kProductId, kTrackStock, kStockQty, kStaffId),
             [](Connection& c, Id product_id, bool track_stock, Id stock_qty, OptId staff_id) {
               return stock::set_product_stock(c, product_id, track_stock, stock_qty, staff_id);
             }));
  table.add(locked("receive_product_stock", keys(kProductId, kQty, kStaffId),
                   [](Connection& c, Id product_id, Id qty, OptId staff_id) {
                     return stock::receive_product_stock(c, product_id, qty, staff_id);
                   }));
  table.add(locked("reverse_stock_move", keys(kMoveId, kStaffId),
                   [](Connection& c, Id move_id, OptId staff_id) {
                     return stock::reverse_stock_move(c, move_id, staff_id);
                   }));
  table.add(
      reads_only(locked("get_stock_levels", keys(kStaffId), [](Connection& c, OptId staff_id) {
        return alerts::get_stock_levels(c, staff_id);
      })));
  table.add(locked("set_min_stock", keys(kKind, kStockItemId, kMinQty, kStaffId),
                   [](Connection& c, const std::string& kind, Id id, Id min_qty, OptId staff_id) {
                     alerts::set_min_stock(c, kind, id, min_qty, staff_id);
                     return nlohmann::json(nullptr);
                   }));
}

void register_ingredients(CommandTable& table) {
  using db::Connection;
  table.add(reads_only(locked("get_ingredients", keys(kStaffId), [](Connection& c, OptId staff_id) {
    return recipe::get_ingredients(c, staff_id);
  })));
  table.add(locked("upsert_ingredient", keys(kId, kName, kUnit, kStockQty, kStaffId),
                   [](Connection& c, OptId id, const std::string& name, const std::string& unit,
                      Id stock_qty, OptId staff_id) {
                     return recipe::upsert_ingredient(c, id, name, unit, stock_qty, staff_id);
                   }));
  table.add(locked("receive_ingredient", keys(kIngredientId, kQty, kStaffId),
                   [](Connection& c, Id ingredient_id, Id qty, OptId staff_id) {
                     return recipe::receive_ingredient(c, ingredient_id, qty, staff_id);
                   }));
  table.add(locked("reverse_ingredient_move", keys(kMoveId, kStaffId),
                   [](Connection& c, Id move_id, OptId staff_id) {
                     return recipe::reverse_ingredient_move(c, move_id, staff_id);
                   }));
  table.add(reads_only(locked("get_ingredient_moves", keys(kLimit, kStaffId),
                              [](Connection& c, Id limit, OptId staff_id) {
                                return recipe::get_ingredient_moves(c, limit, staff_id);
                              })));
  table.add(reads_only(locked("get_recipe", keys(kProductId, kStaffId),
                              [](Connection& c, Id product_id, OptId staff_id) {
                                return recipe::get_recipe(c, product_id, staff_id);
                              })));

  // The recipe's pairs are checked right after the recipe is read on the LAN, before the
  // product, so a call missing both is refused for its lines.
  CommandSpec set_recipe =
      locked("set_recipe", keys(kProductId, kLines, kStaffId),
             [](Connection& c, Id product_id, const nlohmann::json& lines, OptId staff_id) {
               const auto pairs = recipe_pairs(lines);
               return recipe::set_recipe(c, product_id, pairs, staff_id);
             });
  set_recipe.check =
      check(keys(kLines), [](Connection&, const nlohmann::json& lines) { recipe_pairs(lines); });
  set_recipe.lan_check_after = 1;
  table.add(std::move(set_recipe));
}

}  // namespace

void register_stock_commands(CommandTable& table) {
  register_product_stock(table);
  register_ingredients(table);
}

}  // namespace zelvorin::commands
