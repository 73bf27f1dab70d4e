#pragma once
// The stock-plan module, supplier side: orders placed with a supplier before the goods arrive,
// their receipt as a purchase of the costing module, and the reorder list that tells which
// ingredients and products run low and how much to order. It also holds the stock-plan rights
// check, which the branch transfers use as well.
//
// Handlers of the module runner: they run inside its immediate transaction on the locked
// connection, and any refusal rolls the whole action back (an order with one bad line is not
// saved; a receipt whose purchase fails leaves the order open). No action here writes an audit
// record of its own.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::stockplan {

inline constexpr std::string_view kStockDenied = "stok işlemi için yetkin yok";

// An active ADMIN or CASHIER passes, and so does a member whose role is granted `stock`; anyone
// else, and a call without a member, is refused with "stok işlemi için yetkin yok". A failure to
// count the grants is the answer itself.
void require_stock(db::Connection& connection, std::optional<std::int64_t> staff_id);

// The cover period of a reorder: a payload integer clamped to 1..60; anything else gives 7.
std::int64_t cover_days(const modules::ActionContext& ctx);

// The figures of one reorder row, from its stock, minimum, 14-day use and cover period.
struct ReorderFigures {
  std::int64_t daily_use = 0;
  std::int64_t days_left = -1;  // -1: no use, so no end can be told
  // The quantity that brings the stock to max(min + daily use × cover, 2 × min), computed in 128
  // bits, so that the keep rule is exact; reorder refuses a kept row whose suggestion leaves the
  // 64-bit range with "tutar taştı".
  __extension__ __int128 suggested = 0;
  bool keep = false;
};
ReorderFigures reorder_figures(std::int64_t stock_qty, std::int64_t min_qty, std::int64_t used,
                               std::int64_t cover);

// Payload `supplier_id`, `note`, `lines`: [{item_kind, item_id, qty}]; answers {"id": order id}.
nlohmann::json save_supplier_order(db::Connection& connection, const modules::ActionContext& ctx);
// Open orders first, then newest first, at most 100, each with its `lines`.
nlohmann::json supplier_orders(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `id`; answers null.
nlohmann::json cancel_supplier_order(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `id`, `doc_no`, `paid`, `lines` (handed to the purchase as they are); answers the
// purchase's result {"id": purchase id}.
nlohmann::json receive_supplier_order(db::Connection& connection,
                                      const modules::ActionContext& ctx);
// Payload `cover_days`: the items that need ordering, in list order (ingredients, then tracked
// products), each with its use, the suggestion and its last purchase.
nlohmann::json reorder(db::Connection& connection, const modules::ActionContext& ctx);

// Adds the stock-plan actions of supplier orders and reorder: `save_supplier_order`,
// `supplier_orders`, `cancel_supplier_order`, `receive_supplier_order`, `reorder`.
void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::stockplan
