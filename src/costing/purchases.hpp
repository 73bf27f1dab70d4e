#pragma once
// The purchasing actions of the costing module: suppliers with their open debt, purchases (goods
// bought line by line, which raise stock and recompute each item's moving-average cost), their
// cancellation and list, and payments to suppliers in cash or by bank. A cash payment leaves the
// drawer as a cash move of the open session.
//
// Handlers of the module runner: they run inside its immediate transaction on the locked
// connection, and any refusal rolls the whole action back (header, earlier lines, stock moves,
// averages and cash moves included). The stock plan calls save_purchase directly when a supplier
// order is received, inside its own action's transaction.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::costing {

inline constexpr std::string_view kSupplierNotFound = "tedarikçi bulunamadı";
inline constexpr std::string_view kCostOverflow = "maliyet taştı";

// The moving-average cost after a purchase line: with n = counted + qty and m = counted × old
// average + 1000 × line cost (128 bits), floor((m + floor(n / 2)) / n) when both are above 0,
// else the old average. `counted` is the stock that carries the old average (0 for an untracked
// item or a stock not above 0). A result beyond the 64-bit range fails with "maliyet taştı".
std::int64_t moving_average_cost(std::int64_t counted, std::int64_t old_avg_cost_milli,
                                 std::int64_t qty, std::int64_t line_cost_kurus);

// The average once a purchase line leaves the stock again: with n = stock − qty and m = stock ×
// average − 1000 × line cost, rounded as above when both are above 0, else the average stays.
std::int64_t average_after_cancel(std::int64_t stock_qty, std::int64_t avg_cost_milli,
                                  std::int64_t qty, std::int64_t line_cost_kurus);

// The supplier's open debt: its purchases that are not cancelled minus all its payments. It is
// never stored and may be negative. Overflow fails with "tutar taştı".
std::int64_t supplier_debt(db::Connection& connection, std::int64_t supplier_id);

// Records one payment to the supplier; a CASH payment also leaves the open cash session as an OUT
// move "Tedarikçi: " + the first 50 characters of the name ("açık kasa yok", "çıkış beklenen
// nakdi aşamaz"). `method` is "CASH" or "BANK".
void insert_supplier_payment(db::Connection& connection, std::int64_t supplier_id,
                             std::string_view supplier_name, std::int64_t amount_kurus,
                             std::string_view method, std::string_view note,
                             std::optional<std::int64_t> staff_id);

// Suppliers, active ones first, each group by name, each with its `debt_kurus`.
nlohmann::json suppliers(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `id` (absent for a new one), `name`, `phone`, `note`, `archived`; answers the list.
nlohmann::json save_supplier(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `supplier_id`, `lines`: [{item_kind, item_id, qty, cost_kurus}], `doc_no`, `paid`
// ("NONE", "CASH", "BANK", read only for a total above 0); answers {"id": purchase id}.
nlohmann::json save_purchase(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `id`; answers null.
nlohmann::json cancel_purchase(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `start`, `end`: the purchases of the range, newest first, each with its `lines`.
nlohmann::json purchases(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `supplier_id`, `amount_kurus`, `method`, `note`; answers the supplier list.
nlohmann::json pay_supplier(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::costing
