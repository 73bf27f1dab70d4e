#pragma once
// Helpers of the module actions that change an order: the one form of their result and the check
// that the payload names an open order. They run on the caller's connection inside the module
// runner's transaction.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::db {
struct OrderDetails;
}

namespace zelvorin::modules {

// The standard result of an order-changing action: `is_closed` (the order's status is CLOSED),
// `order` (the details in their module JSON form) and `print_order` (the order's id), which the
// dispatcher's printing step keys on. A failure of the JSON writer gives "yanıt yazılamadı".
nlohmann::json order_result(const db::OrderDetails& details);

// The id of the open order named by the payload's `order_id`: "order_id gerekli" unless it is an
// integer, "sipariş bulunamadı" for an unknown id, "sipariş açık değil" unless it is OPEN.
std::int64_t require_open_order(db::Connection& connection, const ActionContext& ctx);

}  // namespace zelvorin::modules
