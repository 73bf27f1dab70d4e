// The cashier discount, courses, payment and tips actions of the pricing module.

#include "catalog/pricing_tips.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/payload.hpp"
#include "core/text.hpp"
#include "money/cash.hpp"
#include "orders/kitchen/kitchen_send.hpp"
#include "orders/order_actions.hpp"
#include "orders/order_adjust.hpp"
#include "orders/order_pay.hpp"
#include "orders/orders.hpp"
#include "staff/audit.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::pricing {
namespace {

constexpr std::int64_t kMaxPercent = 100;
constexpr std::int64_t kFirstCourse = 0;
constexpr std::int64_t kLastCourse = 3;

std::int64_t positive_amount(const modules::ActionContext& ctx) {
  const std::int64_t amount = modules::arg_amount(ctx, "amount_kurus");
  if (amount == 0) throw db::invalid_input_error(kAmountMustBePositive);
  return amount;
}

// What the member is still owed: the sum of his tips that have no paid_at yet.
std::int64_t unpaid_tips_of(db::Connection& connection, std::int64_t staff_id) {
  std::int64_t sum = 0;
  connection.for_each_row(
      "SELECT amount_kurus FROM tips WHERE staff_id = ?1 AND paid_at IS NULL",
      [&sum](const db::Statement& row) { sum = modules::checked_add(sum, row.int64(0)); },
      staff_id);
  return sum;
}

// The list of the `tips` action, after its rights check.
nlohmann::json unpaid_tips_list(db::Connection& connection) {
  struct Member {
    std::int64_t id = 0;
    std::string name;
  };
  std::vector<Member> members;
  // Inactive members are listed too: a tip earned before leaving is still owed.
  connection.for_each_row("SELECT id AS staff_id, name FROM staff ORDER BY name",
                          [&members](const db::Statement& row) {
                            members.push_back({row.int64(0), row.text(1)});
                          });
  nlohmann::json list = nlohmann::json::array();
  for (const Member& member : members) {
    const std::int64_t unpaid = unpaid_tips_of(connection, member.id);
    if (unpaid <= 0) continue;
    list.push_back({{"name", member.name}, {"staff_id", member.id}, {"unpaid_kurus", unpaid}});
  }
  return list;
}

}  // namespace

nlohmann::json discount_percent(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t percent = modules::arg_required_int(ctx, "percent");
  if (percent < 0 || percent > kMaxPercent) throw db::invalid_input_error(kPercentOutOfRange);
  const std::int64_t order_id = modules::arg_required_int(ctx, "order_id");
  std::optional<std::string_view> manager_pin;
  if (ctx.manager_pin) manager_pin = *ctx.manager_pin;
  return modules::order_result(ops::apply_order_discount(
      connection, order_id, 0, percent, ops::kCashierDiscountReason, ctx.staff_id, manager_pin));
}

nlohmann::json set_course(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t item_id = modules::arg_required_int(ctx, "item_id");
  const db::OrderItem item = ops::load_order_item(connection, item_id);
  ops::ensure_order_open(ops::load_order(connection, item.order_id));
  const std::int64_t course = modules::arg_required_int(ctx, "course");
  if (course < kFirstCourse || course > kLastCourse) throw db::invalid_input_error(kCourseInvalid);
  if (item.status != db::ItemStatus::Pending) throw db::refused_error(kSentLineCourseFixed);
  connection.execute("UPDATE order_items SET course = ?1 WHERE id = ?2", course, item.id);
  return modules::order_result(ops::load_order_details(connection, item.order_id));
}

nlohmann::json send_course(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t order_id = modules::arg_required_int(ctx, "order_id");
  // No range check: a course without pending lines ends in "gönderilecek ürün yok".
  const std::optional<std::int64_t> course = modules::arg_opt_int(ctx, "course");
  return modules::order_result(ops::send_pending_to_kitchen(connection, order_id, course));
}

nlohmann::json pay(db::Connection& connection, const modules::ActionContext& ctx) {
  cash::require_open_session(connection, ctx.staff_id.has_value());
  const std::string method_text = modules::arg_text(ctx, "method", kPayMethodMaxChars);
  const db::PaymentMethod method = db::parse_stored<db::PaymentMethod>(method_text);
  const std::int64_t order_id = modules::arg_required_int(ctx, "order_id");
  const std::int64_t amount = positive_amount(ctx);
  const std::string gift_code = modules::arg_text(ctx, "gift_code", kGiftCodeMaxChars);
  // The amount is what the customer hands over; a cash excess comes back as change.
  const db::PaymentOutcome outcome = ops::record_payment(connection, order_id, amount, method,
                                                         std::nullopt, ctx.staff_id, gift_code);
  nlohmann::json result = modules::order_result(outcome.order);
  result["change_kurus"] = outcome.change_kurus;
  return result;
}

nlohmann::json add_tip(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t order_id = modules::arg_required_int(ctx, "order_id");
  // A tip may come after the bill is closed, or even on a cancelled order.
  const db::Order order = ops::load_order(connection, order_id);
  const std::string method = modules::arg_choice(ctx, "method", {"CASH", "CARD"});
  const std::int64_t amount = positive_amount(ctx);
  const std::optional<std::int64_t> recipient = order.staff_id ? order.staff_id : ctx.staff_id;

  const std::int64_t now = db::now_unix_seconds();
  // Cash goes straight into the member's hand, so it is paid when it is recorded; a card tip is
  // owed (paid_at NULL) until pay_tips pays it out. The statement derives paid_at from the one
  // flag, so there is no second copy of the time that could disagree with created_at.
  const bool paid_in_hand = method == db::spelling(db::PaymentMethod::Cash);
  connection.execute(
      "INSERT INTO tips (order_id, staff_id, method, amount_kurus, created_at, paid_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, CASE WHEN ?6 THEN ?5 END)",
      order.id, recipient, method, amount, now, paid_in_hand);
  audit::log_action(connection, audit::kTipAdded, audit::kEntityOrder, order.id,
                    {{"amount_kurus", amount}, {"method", method}}, ctx.staff_id, std::nullopt);
  return nullptr;
}

nlohmann::json tips(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  return unpaid_tips_list(connection);
}

nlohmann::json pay_tips(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  const std::int64_t member = modules::arg_required_int(ctx, "staff_id");
  const std::int64_t total = unpaid_tips_of(connection, member);
  if (total == 0) throw db::refused_error(kNoTipsToPay);
  const std::string name = connection.query_text("SELECT name FROM staff WHERE id = ?1", member);
  const std::string reason = std::string(kTipPayoutReasonPrefix) +
                             std::string(db::first_characters(name, kTipPayoutNameChars));
  cash::insert_cash_move(connection, cash::kMoveOut, total, reason, ctx.staff_id);
  // Inside the runner's one transaction the rows summed above are exactly the rows marked here.
  connection.execute("UPDATE tips SET paid_at = ?1 WHERE staff_id = ?2 AND paid_at IS NULL",
                     db::now_unix_seconds(), member);
  return unpaid_tips_list(connection);
}

}  // namespace zelvorin::pricing
