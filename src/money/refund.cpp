// Refunds and payment corrections; see refund.hpp.

#include "money/refund.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "customers/tenders.hpp"
#include "money/cash.hpp"
#include "orders/orders.hpp"
#include "staff/approval.hpp"
#include "staff/audit.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::refund {
namespace {

// Both operations are for the counter. A call naming nobody gets the operation's own refusal
// rather than the general login prompt, so the screen shows one reason for every refusal.
void require_counter_member(db::Connection& connection, std::optional<std::int64_t> staff_id,
                            std::string_view denial) {
  if (!staff_id) throw db::denied_error(denial);
  staff::require_not_waiter(connection, staff_id, denial);
}

bool is_customer_tender(db::PaymentMethod method) {
  return method == db::PaymentMethod::Account || method == db::PaymentMethod::GiftCard;
}

}  // namespace

std::string validate_reason(std::string_view reason) {
  const std::string_view trimmed = db::trim_unicode_space(reason);
  if (trimmed.empty()) throw db::invalid_input_error(kReasonEmpty);
  if (db::count_characters(trimmed) > kMaxReasonChars) {
    throw db::invalid_input_error(kReasonTooLong);
  }
  return std::string(trimmed);
}

db::OrderDetails refund_payment(db::Connection& connection, std::int64_t payment_id,
                                std::int64_t amount_kurus, std::string_view reason,
                                std::optional<std::int64_t> staff_id,
                                std::optional<std::string_view> manager_pin) {
  require_counter_member(connection, staff_id, kNoRefundRight);
  const std::string trimmed_reason = validate_reason(reason);
  if (amount_kurus < 1) throw db::invalid_input_error(kRefundBelowOneKurus);

  db::WriteScope scope(connection);
  const ops::Approval approval = ops::authorize_sensitive_action(
      connection, staff_id, manager_pin, ops::kRefundNeedsManager, rights::kRefund);
  const db::Payment payment = ops::load_payment(connection, payment_id);
  db::Order order = ops::load_order(connection, payment.order_id);
  if (order.status != db::OrderStatus::Closed) throw db::refused_error(kRefundNeedsClosedOrder);
  cash::require_open_session(connection, approval.staff_id.has_value());

  // Both figures are never negative, so the rest cannot overflow.
  if (amount_kurus > payment.amount_kurus - payment.refunded_kurus) {
    throw db::refused_error(kRefundAboveRest);
  }
  const std::optional<db::CashSession> session = cash::current_session(connection);
  if (!session) throw db::refused_error(cash::kDrawerClosed);
  // Only cash leaves the drawer; a card or online refund goes back through its own channel.
  if (payment.method == db::PaymentMethod::Cash &&
      cash::expected_cash(connection, *session) < amount_kurus) {
    throw db::refused_error(kNotEnoughCash);
  }

  const std::string_view method = db::spelling(payment.method);
  connection.execute(
      "INSERT INTO refunds (payment_id, order_id, session_id, amount_kurus, method, reason,\n"
      "  staff_id, approved_by_staff_id, created_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      payment.id, payment.order_id, session->id, amount_kurus, method, trimmed_reason,
      approval.staff_id, approval.approved_by_staff_id, db::now_unix_seconds());
  customers::reverse_payment_extras(connection, payment, amount_kurus, approval.staff_id);
  audit::log_action(connection, audit::kPaymentRefunded, audit::kEntityPayment, payment.id,
                    {{"amount_kurus", amount_kurus},
                     {"from_method", method},
                     {"order_id", payment.order_id},
                     {"reason", trimmed_reason}},
                    approval.staff_id, approval.approved_by_staff_id);

  // A refund adds to the order's refunds and leaves the order's own row as it was loaded.
  db::OrderDetails details = ops::complete_order_details(connection, std::move(order));
  scope.commit();
  return details;
}

db::OrderDetails correct_payment(db::Connection& connection, std::int64_t payment_id,
                                 db::PaymentMethod method, std::string_view reason,
                                 std::optional<std::int64_t> staff_id,
                                 std::optional<std::string_view> manager_pin) {
  require_counter_member(connection, staff_id, kNoCorrectionRight);
  const std::string trimmed_reason = validate_reason(reason);

  db::WriteScope scope(connection);
  const ops::Approval approval = ops::authorize_sensitive_action(
      connection, staff_id, manager_pin, ops::kCorrectionNeedsManager, rights::kRefund);
  const db::Payment payment = ops::load_payment(connection, payment_id);
  if (payment.method == method) throw db::refused_error(kSameMethod);
  // Account and gift-card tenders carry a booking with the customer; changing the method would
  // leave that booking behind, so they are refunded and taken again instead.
  if (is_customer_tender(payment.method) || is_customer_tender(method)) {
    throw db::refused_error(kCustomerTenderNotCorrectable);
  }
  if (payment.refunded_kurus > 0) throw db::refused_error(kRefundedNotCorrectable);
  // A closed session's figures are final; only money of the drawer still open may change method.
  const std::optional<db::CashSession> session = cash::current_session(connection);
  if (!session || payment.created_at < session->opened_at) {
    throw db::refused_error(kClosedSessionNotCorrectable);
  }

  connection.execute(
      "UPDATE payments SET method = ?1, tendered_kurus = amount_kurus, change_kurus = 0\n"
      "WHERE id = ?2",
      db::spelling(method), payment.id);
  audit::log_action(connection, audit::kPaymentCorrected, audit::kEntityPayment, payment.id,
                    {{"amount_kurus", payment.amount_kurus},
                     {"from_method", db::spelling(payment.method)},
                     {"order_id", payment.order_id},
                     {"reason", trimmed_reason},
                     {"to_method", db::spelling(method)}},
                    approval.staff_id, approval.approved_by_staff_id);

  db::OrderDetails details = ops::load_order_details(connection, payment.order_id);
  scope.commit();
  return details;
}

}  // namespace zelvorin::refund
