// The stock and recipe commands of the stock screens. No body checks rights itself: every
// operation checks the acting member and opens its own transaction. The one argument of its own
// kind is the recipe, a list of (ingredient id, quantity) pairs.

#include <limits>
#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "core/error.hpp"
#include "core/json_int.hpp"
#include "stock/recipe.hpp"
#include "stock/stock.hpp"
#include "stock/stock_levels.hpp"

namespace zelvorin::commands {
namespace {

constexpr std::string_view kRecipeLinesMissing = "lines gerekli";
constexpr std::string_view kRecipeLineInvalid = "reçete satırı geçersiz";

const ArgSpec kStaffId = optional("staff_id", ArgType::Integer);

// The recipe pairs of a `lines` value: an array whose every element is an array starting with two
// integers, the ingredient id and the quantity; members after the second are not read.
std::vector<recipe::RecipePair> recipe_pairs(const nlohmann::json& lines) {
  if (!lines.is_array()) throw db::message_error(kRecipeLinesMissing);
  std::vector<recipe::RecipePair> pairs;
  pairs.reserve(lines.size());
  for (const auto& line : lines) {
    if (!line.is_array() || line.size() < 2) throw db::message_error(kRecipeLineInvalid);
    const auto ingredient = db::json_int64(line[0]);
    const auto quantity = db::json_int64(line[1]);
    if (!ingredient || !quantity) throw db::message_error(kRecipeLineInvalid);
    pairs.emplace_back(*ingredient, *quantity);
  }
  return pairs;
}

void register_product_stock(CommandTable& table) {
  using db::Connection;
  table.add(locked("get_stock_moves", {required("limit", ArgType::Integer), kStaffId},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(
                         stock::get_stock_moves(c, a.integer("limit"), a.opt_integer("staff_id")));
                   }));
  table.add(
      locked("set_product_stock",
             {required("product_id", ArgType::Integer), required("track_stock", ArgType::Boolean),
              required("stock_qty", ArgType::Integer), kStaffId},
             [](Connection& c, const Args& a) {
               return CommandResult::of(
                   stock::set_product_stock(c, a.integer("product_id"), a.boolean("track_stock"),
                                            a.integer("stock_qty"), a.opt_integer("staff_id")));
             }));
  table.add(locked(
      "receive_product_stock",
      {required("product_id", ArgType::Integer), required("qty", ArgType::Integer), kStaffId},
      [](Connection& c, const Args& a) {
        return CommandResult::of(stock::receive_product_stock(
            c, a.integer("product_id"), a.integer("qty"), a.opt_integer("staff_id")));
      }));
  table.add(locked("reverse_stock_move", {required("move_id", ArgType::Integer), kStaffId},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(stock::reverse_stock_move(c, a.integer("move_id"),
                                                                        a.opt_integer("staff_id")));
                   }));
  table.add(locked("get_stock_levels", {kStaffId}, [](Connection& c, const Args& a) {
    return CommandResult::of(alerts::get_stock_levels(c, a.opt_integer("staff_id")));
  }));
  table.add(locked("set_min_stock",
                   {required("kind", ArgType::Text), required("id", ArgType::Integer),
                    required("min_qty", ArgType::Integer), kStaffId},
                   [](Connection& c, const Args& a) {
                     alerts::set_min_stock(c, a.text("kind"), a.integer("id"), a.integer("min_qty"),
                                           a.opt_integer("staff_id"));
                     return CommandResult::of(nlohmann::json(nullptr));
                   }));
}

void register_ingredients(CommandTable& table) {
  using db::Connection;
  table.add(locked("get_ingredients", {kStaffId}, [](Connection& c, const Args& a) {
    return CommandResult::of(recipe::get_ingredients(c, a.opt_integer("staff_id")));
  }));
  table.add(locked(
      "upsert_ingredient",
      {optional("id", ArgType::Integer), required("name", ArgType::Text),
       required("unit", ArgType::Text), required("stock_qty", ArgType::Integer), kStaffId},
      [](Connection& c, const Args& a) {
        return CommandResult::of(recipe::upsert_ingredient(c, a.opt_integer("id"), a.text("name"),
                                                           a.text("unit"), a.integer("stock_qty"),
                                                           a.opt_integer("staff_id")));
      }));
  table.add(locked(
      "receive_ingredient",
      {required("ingredient_id", ArgType::Integer), required("qty", ArgType::Integer), kStaffId},
      [](Connection& c, const Args& a) {
        return CommandResult::of(recipe::receive_ingredient(
            c, a.integer("ingredient_id"), a.integer("qty"), a.opt_integer("staff_id")));
      }));
  table.add(locked("reverse_ingredient_move", {required("move_id", ArgType::Integer), kStaffId},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(recipe::reverse_ingredient_move(
                         c, a.integer("move_id"), a.opt_integer("staff_id")));
                   }));
  table.add(locked("get_ingredient_moves", {required("limit", ArgType::Integer), kStaffId},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(recipe::get_ingredient_moves(
                         c, a.integer("limit"), a.opt_integer("staff_id")));
                   }));
  table.add(locked("get_recipe", {required("product_id", ArgType::Integer), kStaffId},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(
                         recipe::get_recipe(c, a.integer("product_id"), a.opt_integer("staff_id")));
                   }));

  // The recipe is read before the product on the LAN, and its pairs are checked right after it
  // is read, so a call missing both is refused for its lines.
  ArgSpec lines = required("lines", ArgType::PairList);
  lines.lan_read_first = true;
  CommandSpec set_recipe =
      locked("set_recipe", {required("product_id", ArgType::Integer), lines, kStaffId},
             [](Connection& c, const Args& a) {
               const auto pairs = recipe_pairs(a.json("lines"));
               return CommandResult::of(recipe::set_recipe(c, a.integer("product_id"), pairs,
                                                           a.opt_integer("staff_id")));
             });
  set_recipe.check = [](Connection&, const Args& a) { recipe_pairs(a.json("lines")); };
  set_recipe.lan_check_after = 1;
  table.add(std::move(set_recipe));
}

}  // namespace

void register_stock_commands(CommandTable& table) {
  register_product_stock(table);
  register_ingredients(table);
}

}  // namespace zelvorin::commands
