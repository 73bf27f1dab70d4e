#pragma once
// What payments, closing and refunds ask of the customers module: the account and gift-card side
// of a payment, the loyalty points of a closed order, and the undoing of both on a refund. Each
// runs inside the transaction of the order or refund operation that calls it, so a failure here
// rolls that whole operation back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/connection.hpp"
#include "core/enums.hpp"
#include "core/records/order_records.hpp"

namespace zelvorin::customers {

inline constexpr std::string_view kAccountNeedsCustomer = "veresiye için önce müşteri seç";
inline constexpr std::string_view kCreditLimitExceeded = "müşterinin veresiye limiti aşılıyor";

// Called once per payment, right after its row is inserted. ACCOUNT: the order must have a
// customer, whose debt with this amount may reach but not pass a credit limit above 0; books the
// debt. GIFT_CARD: the card of the normalised code (none counts as empty) must hold at least the
// amount; spends it. Every other method: nothing.
void charge_tender(db::Connection& connection, const db::Order& order, std::int64_t payment_id,
                   std::int64_t amount_kurus, db::PaymentMethod method,
                   const std::optional<std::string>& gift_card_code,
                   std::optional<std::int64_t> staff_id);

// Called once the order is CLOSED, with the order as loaded just before: books the points the
// order used and earns points_percent of what it came to after every discount, rounded half up.
// An order without a customer books nothing, and no move of 0 is written.
void settle_points(db::Connection& connection, const db::Order& order,
                   std::optional<std::int64_t> staff_id);

// Called by a refund right after its row is inserted. An ACCOUNT payment gives the amount back to
// the customer's debt, a GIFT_CARD payment back onto its card; for every method the points the
// order earned are taken back in the share that the order's refunds so far bear to what it was
// paid, less what earlier refunds of the order already took back. A customer tender whose booking
// cannot be found fails with "müşteri bulunamadı" or "hediye kartı bulunamadı".
void reverse_payment_extras(db::Connection& connection, const db::Payment& payment,
                            std::int64_t refunded_kurus, std::optional<std::int64_t> staff_id);

}  // namespace zelvorin::customers
