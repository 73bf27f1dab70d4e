#pragma once
// Set menus and the stock and cost of order lines. A set menu is a plain product with a list of
// component products in `combo_items`; when a line of it is created the list is frozen on the
// line in `order_item_components`, so the kitchen, the stock and later voids all see what was
// sold even after the set is edited.
//
// Everything here runs on the caller's connection inside the caller's immediate transaction (the
// module runner's for the two actions, the order operation's for the line functions). Nothing here
// opens or ends a transaction: a refusal half-way leaves earlier writes for the caller to roll
// back.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::pricing {

// The longest count of one component in one set.
inline constexpr std::int64_t kMaxComboCount = 99;

// Action `save_combo`: replaces the set's whole component list (an empty list makes the product
// plain again) and answers it as `combo` does. Not for waiters.
nlohmann::json save_combo(db::Connection& connection, const modules::ActionContext& ctx);
// Action `combo`: the set's components {product_id, name, qty} by component name; empty for a
// plain product.
nlohmann::json combo(db::Connection& connection, const modules::ActionContext& ctx);

// A product's own cost in thousandths of a kuruş: its purchase cost plus its recipe's ingredient
// costs; 0 for a product that does not exist. Overflow fails with "tutar taştı".
std::int64_t own_cost_milli(db::Connection& connection, std::int64_t product_id);
// The cost of one unit in kuruş: the product's own cost plus each component's own cost times its
// count, rounded half up from thousandths. Overflow fails with "tutar taştı".
std::int64_t product_unit_cost(db::Connection& connection, std::int64_t product_id);

// A line's portion as stored: its percent of a whole portion, and its weight when it is weighed.
struct LinePortion {
  std::int64_t portion_pct = 100;
  std::optional<std::int64_t> weight_grams;
};

// Called once, right after a new order line is inserted and before its stock is consumed: copies
// the set's components onto the line and stores the line's unit cost, scaled by its weight or
// portion, and answers the portion it read, which the draw of the new line's stock takes. A line
// that does not exist fails with the typed layer's no-row error.
LinePortion attach_line_components(db::Connection& connection, std::int64_t product_id,
                                   std::int64_t order_item_id);

// The percent by which a line scales its recipes: a weighed line's weight as a whole percent of
// one kilogram (rounded half up), else its portion percent; 100 for a line that does not exist.
std::int64_t line_stock_pct(db::Connection& connection, std::int64_t order_item_id);

struct LinePart {
  std::int64_t product_id = 0;
  std::int64_t count = 0;  // pieces of this product in one unit of the line
};
// The products a line draws from stock: the line's own product once, then its frozen components
// by component id.
std::vector<LinePart> line_parts(db::Connection& connection, std::int64_t product_id,
                                 std::int64_t order_item_id);

// Draws `quantity` units of the line (the quantity added, not the line's new total) out of product
// and ingredient stock, part by part. The first refusal ("stok yetersiz", "<ingredient> stoğu
// yetersiz", "ürün bulunamadı", "reçete miktarı taştı", "tutar taştı") ends the walk.
void consume_line_stock(db::Connection& connection, std::int64_t product_id, std::int64_t quantity,
                        std::int64_t order_item_id);
// The same for a line whose portion the caller read in this transaction (attach_line_components).
void consume_line_stock(db::Connection& connection, std::int64_t product_id, std::int64_t quantity,
                        std::int64_t order_item_id, const LinePortion& portion);
// Gives `quantity` units of the line back along the components frozen on it; never refused for
// want of stock.
void restore_line_stock(db::Connection& connection, std::int64_t product_id, std::int64_t quantity,
                        std::int64_t order_item_id);

}  // namespace zelvorin::pricing
