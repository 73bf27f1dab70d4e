#pragma once
// The closed-order history: the orders closed on one local day, newest first, with what was
// collected, discounted and refunded on each; and the display labels of the payment methods that
// audit details carry. Cashiers and administrators may read the history, waiters may not.
//
// Everything here only reads. It runs on the caller's thread with the connection locked by the
// caller; get_closed_orders opens a read transaction of its own.

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/records/print_stock_records.hpp"

namespace zelvorin::history {

// The refusal of every report read (history, daily summary, period report, Z report) for a
// waiter or for a call that names no acting member.
inline constexpr std::string_view kReportsDenied = "raporlar için yetkin yok";

// The longest list one call answers.
inline constexpr std::int64_t kMaxClosedOrders = 120;

// The report right: an active ADMIN or CASHIER passes. No acting member and a WAITER are refused
// with kReportsDenied; an unknown member fails with "personel bulunamadı", an inactive one with
// "personel pasif".
void require_report_right(db::Connection& connection, std::optional<std::int64_t> staff_id);

// The orders closed in the local day of the date text (today when absent or blank), at most
// kMaxClosedOrders of them, by closing time descending and then id descending. The label is the
// customer label as stored when it is not blank, else db::closed_order_label of the table and
// zone. The rights check comes first, then the date ("tarih YYYY-AA-GG olmalı").
std::vector<db::ClosedOrder> get_closed_orders(db::Connection& connection,
                                               std::optional<std::string_view> date,
                                               std::optional<std::int64_t> staff_id);

// The two tables whose amounts are summed per order. Only these two fixed names ever reach a
// query, so no outside text can change one.
enum class AmountTable { Payments, Refunds };

// The sum of the table's amount_kurus for the order, 0 without rows; "tahsilat tutarı taştı"
// when it leaves the signed 64-bit range. Runs in the caller's transaction.
std::int64_t sum_order_amounts(db::Connection& connection, AmountTable table,
                               std::int64_t order_id);

// The labels of the payment-method codes found as texts under the keys, in key order ("Nakit",
// "Kart", ...; a text that is no method's code is given back unchanged). A key that is missing,
// or whose value is not a text, adds nothing; details that are not an object add nothing at all.
std::vector<std::string> payment_method_labels(const nlohmann::json& details,
                                               std::initializer_list<std::string_view> keys);

}  // namespace zelvorin::history
