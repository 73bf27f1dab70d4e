/*
 * Turns order details into the JSON answer of an action, and resolves an action's payload to the
 * id of an order that is open.
 */
#include "orders/order_actions.hpp"

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/records/order_records.hpp"
#include "orders/orders.hpp"

namespace zelvorin::modules {

nlohmann::json order_result(const db::OrderDetails& details) {
  try {
    nlohmann::json result = nlohmann::json::object();
    result["is_closed"] = details.order.status == db::OrderStatus::Closed;
    result["order"] = db::to_module_json(details);
    result["print_order"] = details.order.id;
    return result;
  } catch (const nlohmann::json::exception&) {
    // Only exceptions of the JSON library are translated here; any other exception passes through
    // unchanged.
    throw db::database_error(kResponseUnwritable);
  }
}

// Hands back only the id, so an action that needs other fields of the order has to load it itself.
std::int64_t require_open_order(db::Connection& connection, const ActionContext& ctx) {
  const std::int64_t order_id = arg_required_int(ctx, "order_id");
  const db::Order order = ops::load_order(connection, order_id);
  ops::ensure_order_open(order);
  return order.id;
}

}  // namespace zelvorin::modules
