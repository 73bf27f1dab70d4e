// Attaching customers to orders, spending points and collecting debt; see account_actions.hpp.

#include "customers/account_actions.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "customers/ledger.hpp"
#include "money/cash.hpp"
#include "orders/order_actions.hpp"
#include "orders/order_adjust.hpp"
#include "orders/order_pay.hpp"
#include "orders/orders.hpp"
#include "staff/audit.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::customers {
namespace {

// The month and day of a YYYY-MM-DD date: its last five characters.
constexpr std::size_t kMonthDayChars = 5;

std::string today_month_day() {
  const std::string date = admin::local_day_range(std::nullopt, db::now_unix_seconds()).date;
  return date.size() < kMonthDayChars ? date : date.substr(date.size() - kMonthDayChars);
}

// True when the payments already taken leave room for a percent discount on an order that has
// no discount yet. Without one the order discount is the percent of the total alone: no campaign
// or points stand beside it, and a campaign dropped for leaving nothing to pay stays dropped
// once the rest shrinks.
bool percent_discount_fits(const db::Order& order, std::int64_t percent) {
  const std::int64_t discount = modules::mul_div_round(order.total_kurus, percent, 100);
  return order.paid_kurus <= modules::checked_sub(order.total_kurus, discount);
}

bool has_account_payment(db::Connection& connection, std::int64_t order_id) {
  return connection.query_int64(
             "SELECT COUNT(*) FROM payments WHERE order_id = ?1 AND method = 'ACCOUNT'", order_id) >
         0;
}

}  // namespace

void apply_birthday_discount(db::Connection& connection, std::int64_t order_id,
                             std::int64_t customer_id) {
  const std::int64_t percent = settings::get_int(connection, settings::kBirthdayPercent);
  if (percent < 1) return;
  std::string birth_date;
  {
    auto row = connection.prepare("SELECT birth_date FROM customers WHERE id = ?1");
    row.bind_all(customer_id);
    if (!row.step()) throw db::not_found_error(kCustomerNotFound);
    birth_date = row.text(0);
  }
  if (birth_date.empty() || birth_date != today_month_day()) return;
  const db::Order order = ops::load_order(connection, order_id);
  if (order.discount_kurus > 0) return;
  // A birthday discount is a gift, never a reason to refuse the customer: on an order mostly
  // paid already it would leave money paid for nothing, so it is left out.
  if (!percent_discount_fits(order, percent)) return;
  ops::apply_order_discount(connection, order_id, 0, percent, ops::kBirthdayDiscountReason,
                            std::nullopt, std::nullopt, ops::DiscountRequest::BirthdayRule);
}

nlohmann::json set_order_customer(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t order_id = modules::require_open_order(connection, ctx);
  const db::Order order = ops::load_order(connection, order_id);
  const std::optional<std::int64_t> customer_id = modules::arg_opt_int(ctx, "customer_id");
  if (customer_id != order.customer_id) {
    // The debt of an account payment is booked to the order's customer and stays with him.
    if (has_account_payment(connection, order_id)) {
      throw db::refused_error(kAccountOrderCustomerFixed);
    }
    // Archived customers may be attached too.
    if (customer_id) load_customer(connection, *customer_id);
    // Points reserved for the previous customer are released.
    connection.execute("UPDATE orders SET customer_id = ?1, points_kurus = 0 WHERE id = ?2",
                       customer_id, order_id);
    ops::recompute_order_totals(connection, order_id);
    if (customer_id) apply_birthday_discount(connection, order_id, *customer_id);
  }
  return modules::order_result(ops::load_order_details(connection, order_id));
}

nlohmann::json redeem_points(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t order_id = modules::require_open_order(connection, ctx);
  const db::Order order = ops::load_order(connection, order_id);
  const std::int64_t amount = modules::arg_amount(ctx, "amount_kurus");
  if (!order.customer_id) throw db::refused_error(kPointsNeedCustomer);
  const std::int64_t customer_id = *order.customer_id;

  // Points reserved on the customer's other open orders are not free to spend again.
  const std::int64_t reserved = modules::query_sum(
      connection,
      "SELECT points_kurus FROM orders WHERE customer_id = ?1 AND id != ?2 AND status = 'OPEN'",
      {customer_id, order_id});
  const std::int64_t free_points =
      modules::checked_sub(points_balance(connection, customer_id), reserved);
  if (amount > free_points) throw db::refused_error(kPointsShort);
  if (amount > modules::checked_add(order.points_kurus, order.remaining_kurus)) {
    throw db::refused_error(kPointsAboveRemaining);
  }

  connection.execute("UPDATE orders SET points_kurus = ?1 WHERE id = ?2", amount, order_id);
  ops::recompute_order_totals(connection, order_id);
  if (amount > 0) ops::close_if_settled(connection, order_id, ctx.staff_id);
  return modules::order_result(ops::load_order_details(connection, order_id));
}

nlohmann::json collect_debt(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  const std::int64_t customer_id = modules::arg_required_int(ctx, "customer_id");
  const std::int64_t amount = modules::arg_amount(ctx, "amount_kurus");
  if (amount == 0) throw db::invalid_input_error(modules::kAmountMustBePositive);
  const std::string method = modules::arg_choice(ctx, "method", {"CASH", "CARD"});
  const nlohmann::json customer = load_customer(connection, customer_id);
  // A customer without debt, or in credit, has nothing to collect.
  if (amount > customer.at("debt_kurus").get<std::int64_t>()) {
    throw db::refused_error(kCollectionAboveDebt);
  }

  add_move(connection, customer_id, MoveKind::Debt, -amount, kReasonDebtCollected, method,
           std::nullopt, std::nullopt, ctx.staff_id);
  if (method == "CASH") {
    const std::string reason =
        std::string(kDebtCashReasonPrefix) +
        std::string(
            db::first_characters(customer.at("name").get<std::string>(), kDebtCashReasonNameChars));
    cash::insert_cash_move(connection, cash::kMoveIn, amount, reason, ctx.staff_id);
  }
  audit::log_action(connection, audit::kDebtCollected, audit::kEntityCustomer, customer_id,
                    {{"amount_kurus", amount}, {"method", method}}, ctx.staff_id, std::nullopt);
  return load_customer(connection, customer_id);
}

}  // namespace zelvorin::customers
