#pragma once
// Ingredients and recipes: the raw materials with their own stock figures and their log of moves
// in `ingredient_moves`, the management operations of the ingredient and recipe screens, and the
// recipe draw-down that moves a product's ingredients for every sold or voided order line.
//
// Every function runs on the caller's connection while the caller holds the database lock. The
// management operations check the acting member's rights first and run in their own transaction;
// move_recipe_stock opens none and runs inside the order operation's transaction, so its refusal
// ("<name> stoğu yetersiz", "reçete miktarı taştı") rolls the whole order operation back when
// the caller lets the exception pass.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/connection.hpp"
#include "core/records/print_stock_records.hpp"

namespace zelvorin::recipe {

inline constexpr std::string_view kIngredientNotFound = "hammadde bulunamadı";

// One requested recipe line: the ingredient id, then the amount that one piece uses.
using RecipePair = std::pair<std::int64_t, std::int64_t>;

// The sign of a recipe draw-down: a sale takes ingredients out, a void gives them back.
inline constexpr int kDirectionOut = -1;
inline constexpr int kDirectionIn = +1;

// The ingredient's stock_qty, one fixed read; nothing when there is no such ingredient.
std::optional<std::int64_t> ingredient_stock(db::Connection& connection,
                                             std::int64_t ingredient_id);

// "hammadde bulunamadı" when there is no such ingredient.
db::Ingredient load_ingredient(db::Connection& connection, std::int64_t ingredient_id);
// The move with its ingredient's current name and unit and whether a later move reverses it;
// "hammadde hareketi bulunamadı" when there is no such move.
db::IngredientMove load_ingredient_move(db::Connection& connection, std::int64_t move_id);
// The product's recipe, by ingredient name in byte order, then ingredient id; empty for a
// product without a recipe or without a row at all.
std::vector<db::RecipeLine> list_recipe_lines(db::Connection& connection, std::int64_t product_id);

// Every ingredient, inactive ones too, by name in byte order, then id.
std::vector<db::Ingredient> get_ingredients(db::Connection& connection,
                                            std::optional<std::int64_t> staff_id);

// Creates (no id) or edits an ingredient. Name and unit are trimmed of Unicode white space and
// may not end up empty; the stock figure may not be below 0. Neither the opening figure nor an
// edited one writes a move; an edit leaves the active flag as it is.
db::Ingredient upsert_ingredient(db::Connection& connection, std::optional<std::int64_t> id,
                                 std::string_view name, std::string_view unit,
                                 std::int64_t stock_qty, std::optional<std::int64_t> staff_id);

// A goods receipt of an ingredient (inactive ones too), logged as a MAL_KABUL move.
db::Ingredient receive_ingredient(db::Connection& connection, std::int64_t ingredient_id,
                                  std::int64_t qty, std::optional<std::int64_t> staff_id);

// The newest ingredient receipts and reversals, at most `limit` brought into 1..80.
std::vector<db::IngredientMove> get_ingredient_moves(db::Connection& connection, std::int64_t limit,
                                                     std::optional<std::int64_t> staff_id);

// Takes one ingredient receipt back, once, by a TERS move; answers that move.
db::IngredientMove reverse_ingredient_move(db::Connection& connection, std::int64_t move_id,
                                           std::optional<std::int64_t> staff_id);

// The product's recipe; the product itself is not looked up.
std::vector<db::RecipeLine> get_recipe(db::Connection& connection, std::int64_t product_id,
                                       std::optional<std::int64_t> staff_id);

// Replaces the product's whole recipe by the given lines, in their order, and answers it as
// saved. Any refusal leaves the previous recipe untouched; no lines removes the recipe.
std::vector<db::RecipeLine> set_recipe(db::Connection& connection, std::int64_t product_id,
                                       std::span<const RecipePair> lines,
                                       std::optional<std::int64_t> staff_id);

// Moves every ingredient of the product's recipe for `quantity` pieces sold (kDirectionOut,
// reason SATIS) or given back (kDirectionIn, reason IPTAL), scaled by `percent`: 100 for a full
// portion, the portion's percent, or for a weighed line (grams + 5) / 10. Each line moves
// (recipe qty × quantity × percent + 50) / 100 units and writes its move, one of 0 included.
// A quantity below 1 does nothing. The product's tracking switch and the ingredients' active
// flags are not consulted. Another direction than ±1 is a programming error (std::logic_error).
void move_recipe_stock(db::Connection& connection, std::int64_t product_id, std::int64_t quantity,
                       std::optional<std::int64_t> order_item_id, int direction,
                       std::string_view reason, std::int64_t percent);

}  // namespace zelvorin::recipe
