#pragma once
// The module actions that move money and points between orders and a customer's account:
// attaching a customer to an open order (with the automatic birthday discount), spending points
// on it, and collecting account debt at the counter. Each runs inside the module runner's
// transaction on the locked connection, so a refusal anywhere rolls back everything it wrote.
// customers::register_actions (customers.hpp) puts them into the action table.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::customers {

inline constexpr std::string_view kAccountOrderCustomerFixed =
    "veresiye yazılan adisyonun müşterisi değişmez";
inline constexpr std::string_view kPointsNeedCustomer = "önce adisyona müşteri seç";
inline constexpr std::string_view kPointsShort = "puan yetersiz";
inline constexpr std::string_view kPointsAboveRemaining = "puan kalan hesabı aşamaz";
inline constexpr std::string_view kCollectionAboveDebt = "tahsilat borcu aşamaz";
// The reason of the cash move of a debt collected in cash, followed by the customer's name.
inline constexpr std::string_view kDebtCashReasonPrefix = "Veresiye: ";
inline constexpr std::size_t kDebtCashReasonNameChars = 50;

// The birthday rule, for an order that has just been given this customer: with birthday_percent
// of at least 1, a customer whose birth_date is today's local month and day (UTC+3) and an order
// without any discount, applies that percent as the order discount "doğum günü indirimi" (no
// member, no approver). A discount the payments already taken leave no room for is skipped.
void apply_birthday_discount(db::Connection& connection, std::int64_t order_id,
                             std::int64_t customer_id);

// `set_order_customer`: {order_id, customer_id (an integer, anything else removes the customer)}
// → the order result. The same customer again writes nothing; a change releases the reserved
// points. Refused on an order with an ACCOUNT payment.
nlohmann::json set_order_customer(db::Connection& connection, const modules::ActionContext& ctx);

// `redeem_points`: {order_id, amount_kurus} → the order result. The amount replaces the order's
// reserved points (0 clears them); it may not pass the customer's free points (balance less what
// his other open orders hold) nor what is left to pay with the current points counted back in. A
// redemption above 0 closes the order when nothing is left to pay.
nlohmann::json redeem_points(db::Connection& connection, const modules::ActionContext& ctx);

// `collect_debt`: {customer_id, amount_kurus, method "CASH" or "CARD"} → the customer with the new
// balances. At most the debt; a CASH collection is a cash move into the open drawer. Not for
// waiters.
nlohmann::json collect_debt(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::customers
