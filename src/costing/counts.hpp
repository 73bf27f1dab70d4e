#pragma once
// The stock-facing actions of the costing module: the list of every stock item with its stock
// and average cost, the stock count (the counted figure replaces the stock and the difference is
// booked with its value), waste (stock leaves the shelf with its cost; a product's recipe
// ingredients leave with it), and the list of the adjustments that counts and waste write.
//
// Handlers of the module runner: they run inside its immediate transaction on the locked
// connection, and any refusal rolls the whole action back, so a count of many lines is applied
// entirely or not at all.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::costing {

inline constexpr std::string_view kCountReason = "Sayım farkı";

// The value in kuruş of a count difference at the item's average cost: floor((−delta × average
// + 500) / 1000) taken in 128 bits, so a shortfall costs, a surplus gains, and halves round
// towards plus infinity. A value outside the 64-bit range fails with "tutar taştı".
std::int64_t count_difference_cost(std::int64_t delta, std::int64_t avg_cost_milli);

// Active ingredients, then every active product tracked or not, each group by name.
nlohmann::json stock_items(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `lines`: [{item_kind, item_id, counted}]; answers {"changed": n}.
nlohmann::json record_count(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `item_kind`, `item_id`, `qty`, `reason`; answers null.
nlohmann::json record_waste(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `start`, `end`: the newest 500 adjustments of the range, newest first.
nlohmann::json adjustments(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::costing
