// The account and gift-card tenders, the points of a closed order and their refund; see
// tenders.hpp.

#include "customers/tenders.hpp"

#include <algorithm>

#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "customers/customer_text.hpp"
#include "customers/gift_cards.hpp"
#include "customers/ledger.hpp"
#include "orders/orders.hpp"

namespace zelvorin::customers {
namespace {

void charge_account(db::Connection& connection, const db::Order& order, std::int64_t payment_id,
                    std::int64_t amount_kurus, std::optional<std::int64_t> staff_id) {
  if (!order.customer_id) throw db::refused_error(kAccountNeedsCustomer);
  const std::int64_t customer_id = *order.customer_id;
  const std::optional<std::int64_t> limit = connection.query_optional_int64(
      "SELECT credit_limit_kurus FROM customers WHERE id = ?1", customer_id);
  if (!limit) throw db::not_found_error(kCustomerNotFound);
  // A limit of 0 means none; reaching the limit exactly is allowed. Archived customers are not
  // told apart.
  if (*limit > 0 &&
      modules::checked_add(debt_balance(connection, customer_id), amount_kurus) > *limit) {
    throw db::refused_error(kCreditLimitExceeded);
  }
  add_move(connection, customer_id, MoveKind::Debt, amount_kurus, kReasonOrder, std::nullopt,
           order.id, payment_id, staff_id);
}

void charge_gift_card(db::Connection& connection, std::int64_t payment_id,
                      std::int64_t amount_kurus, const std::optional<std::string>& code,
                      std::optional<std::int64_t> staff_id) {
  const GiftCardBalance card =
      find_gift_card(connection, normalize_gift_code(code.value_or(std::string())));
  if (amount_kurus > card.balance_kurus) throw db::refused_error(kGiftBalanceShort);
  add_gift_move(connection, card.id, -amount_kurus, kGiftReasonSpend, std::nullopt, payment_id,
                staff_id);
}

// The points an order's refunds take back. Each refund takes the share of the earned points
// that all refunds of the order so far bear to what was paid, less what earlier refunds took, so
// that rounding each refund on its own can never take back more than the order earned.
void take_back_points(db::Connection& connection, const db::Payment& payment,
                      std::optional<std::int64_t> staff_id) {
  const db::Order order = ops::load_order(connection, payment.order_id);
  const std::optional<std::int64_t> customer_id = order.customer_id;
  const std::int64_t paid = order.paid_kurus;
  if (!customer_id) return;
  const std::int64_t earned =
      modules::query_sum(connection,
                         "SELECT delta_kurus FROM customer_moves\n"
                         "WHERE order_id = ?1 AND kind = 'POINTS' AND reason = ?2",
                         {payment.order_id, kReasonPointsEarned});
  if (paid < 1) return;
  // The refund being booked is already among the order's refunds.
  const std::int64_t refunded = modules::query_sum(
      connection, "SELECT amount_kurus FROM refunds WHERE order_id = ?1", {payment.order_id});
  const std::int64_t taken = modules::checked_sub(
      0, modules::query_sum(connection,
                            "SELECT delta_kurus FROM customer_moves\n"
                            "WHERE order_id = ?1 AND kind = 'POINTS' AND reason = ?2",
                            {payment.order_id, kReasonRefund}));
  const std::int64_t due_back = modules::mul_div_round(refunded, earned, paid);
  const std::int64_t back = std::max<std::int64_t>(0, modules::checked_sub(due_back, taken));
  add_move(connection, *customer_id, MoveKind::Points, -back, kReasonRefund, std::nullopt,
           payment.order_id, payment.id, staff_id);
}

}  // namespace

void charge_tender(db::Connection& connection, const db::Order& order, std::int64_t payment_id,
                   std::int64_t amount_kurus, db::PaymentMethod method,
                   const std::optional<std::string>& gift_card_code,
                   std::optional<std::int64_t> staff_id) {
  switch (method) {
    case db::PaymentMethod::Account:
      charge_account(connection, order, payment_id, amount_kurus, staff_id);
      return;
    case db::PaymentMethod::GiftCard:
      charge_gift_card(connection, payment_id, amount_kurus, gift_card_code, staff_id);
      return;
    case db::PaymentMethod::Cash:
    case db::PaymentMethod::Card:
    case db::PaymentMethod::MealCard:
    case db::PaymentMethod::Online:
      // These tenders leave nothing to book with a customer.
      return;
  }
}

void settle_points(db::Connection& connection, const db::Order& order,
                   std::optional<std::int64_t> staff_id) {
  if (!order.customer_id) return;
  add_move(connection, *order.customer_id, MoveKind::Points, -order.points_kurus, kReasonPointsUsed,
           std::nullopt, order.id, std::nullopt, staff_id);
  // The loaded discount holds the points too and is capped at the total, so the base is what the
  // order came to after every discount.
  const std::int64_t base = modules::checked_sub(order.total_kurus, order.discount_kurus);
  const std::int64_t percent = settings::get_int(connection, settings::kPointsPercent);
  const std::int64_t earned = modules::mul_div_round(base, percent, 100);
  add_move(connection, *order.customer_id, MoveKind::Points, earned, kReasonPointsEarned,
           std::nullopt, order.id, std::nullopt, staff_id);
}

void reverse_payment_extras(db::Connection& connection, const db::Payment& payment,
                            std::int64_t refunded_kurus, std::optional<std::int64_t> staff_id) {
  switch (payment.method) {
    case db::PaymentMethod::Account: {
      const std::optional<std::int64_t> customer_id = connection.query_optional_int64(
          "SELECT customer_id FROM customer_moves WHERE payment_id = ?1 AND kind = 'DEBT'\n"
          "ORDER BY id LIMIT 1",
          payment.id);
      if (!customer_id) throw db::not_found_error(kCustomerNotFound);
      add_move(connection, *customer_id, MoveKind::Debt, -refunded_kurus, kReasonRefund,
               std::nullopt, payment.order_id, payment.id, staff_id);
      break;
    }
    case db::PaymentMethod::GiftCard: {
      const std::optional<std::int64_t> card_id = connection.query_optional_int64(
          "SELECT card_id FROM gift_moves WHERE payment_id = ?1 ORDER BY id LIMIT 1", payment.id);
      if (!card_id) throw db::not_found_error(kGiftCardNotFound);
      add_gift_move(connection, *card_id, refunded_kurus, kGiftReasonRefund, std::nullopt,
                    payment.id, staff_id);
      break;
    }
    case db::PaymentMethod::Cash:
    case db::PaymentMethod::Card:
    case db::PaymentMethod::MealCard:
    case db::PaymentMethod::Online:
      break;
  }
  take_back_points(connection, payment, staff_id);
}

}  // namespace zelvorin::customers
