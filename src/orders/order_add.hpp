#pragma once
// Adding a product to an open order: a new PENDING line with its modifiers and set-menu
// components, or more of an equal PENDING line already on the order. Either way the added quantity
// is drawn out of stock, the order's totals are recomputed and an audit record is written.
//
// insert_order_item does the work inside its caller's immediate transaction; the order command
// (add_order_item), the menu module's weighed, portion and scanned lines, the guest and kiosk
// orders and the delivery import all reach it. The line helpers below are shared with the editing
// of pending lines. Everything runs on the caller's locked connection; only add_order_item opens a
// transaction of its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/records/order_records.hpp"
#include "orders/modifier_rules.hpp"
#include "orders/orders.hpp"

namespace zelvorin::ops {

// Refusals of adding a line that other areas raise too.
inline constexpr std::string_view kProductNotOnSale = "ürün satışta değil";
inline constexpr std::string_view kWeightRequired = "tartılı ürün için ağırlık gir";
inline constexpr std::string_view kSentLineQuantityFixed = "gönderilmiş satırın adedi değişmez";

// Joins a product's name and its portion name (or weight text) into the line's name.

// A portion percent of one whole product.
inline constexpr std::int64_t kWholePortionPct = 100;

// How a new line is priced and sized. A line with a portion name or a weight is always a line of
// its own; only plain lines grow an equal pending line.
struct LineOptions {
  // Used unchanged as the unit price when present; when absent the product's price goes through
  // the channel price rule of the order.
  std::optional<std::int64_t> unit_price_kurus;
  // When present the weighed-product check is skipped.
  std::optional<std::int64_t> weight_grams;
  // Empty when there is no portion; otherwise it follows the product's name on the line.
  std::string portion_name;
  // Stored unchanged; the stock and cost of the line scale by it.
  std::int64_t portion_pct = kWholePortionPct;

  // The options of a line of the whole product, priced by the order: no price of its own, no
  // weight, no portion.
  static LineOptions plain() { return LineOptions{}; }
};

// The product columns a new line copies and checks.
struct LineProduct {
  std::int64_t category_id = 0;
  std::string name;
  std::int64_t price_kurus = 0;
  std::int64_t is_active = 0;
  std::int64_t vat_rate = 0;
  std::int64_t is_weighed = 0;  // as stored; 1 = sold by weight
};

// The product's line columns; "ürün bulunamadı" when there is no such product.
LineProduct load_line_product(db::Connection& connection, std::int64_t product_id);

// The product's stored is_weighed value (1 = sold by weight); "ürün bulunamadı" when there is no
// such product.
std::int64_t is_weighed_product(db::Connection& connection, std::int64_t product_id);

// The note trimmed of Unicode white space at both ends; an empty result is no note. A note has no
// length limit.
std::optional<std::string> normalize_note(const std::optional<std::string>& note);

// Checked sums of price_delta_kurus; overflow fails with "varyant tutarı taştı".
std::int64_t sum_chosen_modifier_deltas(const std::vector<ChosenModifier>& modifiers);
std::int64_t sum_line_modifier_deltas(const std::vector<db::OrderItemModifier>& modifiers);

// One order_item_modifiers row per chosen modifier, in the order given, with the name and price
// change the modifier has now, so later catalogue edits leave the line alone. Answers the rows as
// written, with their ids.
std::vector<db::OrderItemModifier> insert_line_modifiers(
    db::Connection& connection, std::int64_t order_item_id,
    const std::vector<ChosenModifier>& modifiers);

// Among the order's lines (in line id order), the place of the first PENDING line that a plain line
// of the product would grow: uncomped, in course 0, without portion or weight, with the same note
// (both none, or byte-equal) and the same modifier ids regardless of their order. `note` is the
// normalised new note.
std::optional<std::size_t> find_mergeable_pending_line(
    const OrderLines& lines, std::int64_t product_id, const std::optional<std::string>& note,
    const std::vector<std::int64_t>& modifier_ids);

// A new line of a product as insert_order_item works it out before it writes anything.
struct CheckedLine {
  LineProduct product;
  std::int64_t unit_price_kurus = 0;
  std::string line_name;
  std::vector<ChosenModifier> chosen;
  std::int64_t modifier_delta_sum = 0;
  std::optional<std::string> note;  // normalised
};

// The checks of insert_order_item that read only the catalogue, in its order: the product
// (missing, not on sale, weighed without a weight), its price for the order, the modifier rules
// and the sum of their deltas. Writes nothing, so it runs on a reader as well; the guest and kiosk
// orders run it there to refuse a basket without the writer. `order` is the open order the line
// is for (its type and delivery choose the price).
CheckedLine check_new_line(db::Connection& connection, const db::Order& order,
                           std::int64_t product_id, const std::optional<std::string>& note,
                           const std::vector<std::int64_t>& modifier_ids,
                           const LineOptions& options);

// Adds `quantity` of the product to the open order inside the caller's transaction and answers the
// order. Checks in this order: quantity below 1, the order (missing, not OPEN), the product
// (missing, not on sale, weighed without a weight), the modifier rules (check_new_line), the
// amounts; then grows an equal plain line or inserts a new one. The caller rolls back on failure;
// nothing written before the failure may be kept.
db::OrderDetails insert_order_item(db::Connection& connection, std::int64_t order_id,
                                   std::int64_t product_id, std::int64_t quantity,
                                   const std::optional<std::string>& note,
                                   const std::vector<std::int64_t>& modifier_ids,
                                   const LineOptions& options);

// insert_order_item with the plain options, inside the caller's transaction; the delivery import
// adds its lines this way.
db::OrderDetails add_plain_order_item(db::Connection& connection, std::int64_t order_id,
                                      std::int64_t product_id, std::int64_t quantity,
                                      const std::optional<std::string>& note,
                                      const std::vector<std::int64_t>& modifier_ids);

// The body of the command add_order_item: refuses a quantity below 1 before any transaction, then
// runs insert_order_item with the plain options in one immediate transaction of its own. Absent
// modifier ids are none.
db::OrderDetails add_order_item(db::Connection& connection, std::int64_t order_id,
                                std::int64_t product_id, std::int64_t quantity,
                                const std::optional<std::string>& note,
                                const std::optional<std::vector<std::int64_t>>& modifier_ids);

}  // namespace zelvorin::ops
