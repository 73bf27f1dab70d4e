/*
 * Each correction runs in a fixed order: load the order and check it is open, get the approval,
 * write, recompute the totals, log, then close the order if it is settled. Refusals are thrown as
 * exceptions, some of them after a write, so undoing the work rests on the surrounding
 * transaction. The three command bodies validate the reason before opening a WriteScope and commit
 * once the answer is built; apply_order_discount opens no scope and leaves the commit to its
 * caller. The loaded order is a working copy that has to be kept in step with the database,
 * because it is also what gets compared, closed and answered.
 */
#include "orders/order_adjust.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "catalog/pricing_combos.hpp"
#include "core/error.hpp"
#include "core/payload.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "orders/kitchen/kitchen.hpp"
#include "orders/order_pay.hpp"
#include "orders/orders.hpp"
#include "staff/approval.hpp"
#include "staff/audit.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::ops {
namespace {

// An absent id becomes an explicit JSON null, so the audit details keep the same keys whether or
// not a member or approver is known.
nlohmann::json id_or_null(std::optional<std::int64_t> id) {
  return id ? nlohmann::json(*id) : nlohmann::json(nullptr);
}

// What the order still owes before payments, total − discount, held at the 64-bit limits instead
// of overflowing, so an odd stored row still compares sensibly with what was paid.
std::int64_t due_after_discount(const db::Order& order) {
  std::int64_t due = 0;
  // Subtracting a negative discount can only overflow upwards and subtracting a positive one only
  // downwards, so the discount's sign picks the limit. In the ordinary case a total of 10000 less
  // a discount of 1500 gives 8500.
  if (__builtin_sub_overflow(order.total_kurus, order.discount_kurus, &due)) {
    return order.discount_kurus < 0 ? std::numeric_limits<std::int64_t>::max()
                                    : std::numeric_limits<std::int64_t>::min();
  }
  return due;
}

// True when the payments already taken exceed what the order now asks for: a correction that
// would leave money paid for nothing is refused.
bool paid_beyond_due(const db::Order& order) {
  // The comparison is strict: with a total of 10000 and a discount of 3000, payments of 7000 pass
  // and 7001 are too much. Call it only after apply_totals has refreshed the order, or it judges
  // the old amounts.
  return order.paid_kurus > due_after_discount(order);
}

// A missing PIN, an empty one and one of white space alone all count as no PIN.
bool blank(std::optional<std::string_view> pin) {
  return !pin || db::trim_unicode_space(*pin).empty();
}

// The void's own approval. Every acting member must exist and be active, even for a line that
// needs no approval. A line that has reached the kitchen needs the sensitive-action approval with
// the void_sent grant; a call without an acting member and without a manager PIN is refused with
// the void's own text, since a sent line is what it lacks approval for.
Approval authorize_void(db::Connection& connection, const db::OrderItem& item,
                        std::optional<std::int64_t> staff_id,
                        std::optional<std::string_view> manager_pin) {
  const std::optional<std::int64_t> actor = staff::resolve_actor(connection, staff_id);
  // A pending line returns before the PIN is looked at, so a PIN sent along is ignored and no
  // approver is recorded.
  if (item.status == db::ItemStatus::Pending) return {actor, std::nullopt};
  if (!actor && blank(manager_pin)) throw db::pin_error(kVoidSentNeedsManager);
  return authorize_sensitive_action(connection, actor, manager_pin, kVoidSentNeedsManager,
                                    rights::kVoidSent);
}

// Comps use this as well as staff discounts, so both depend on the same grant and give the same
// refusal text.
Approval authorize_discount(db::Connection& connection, std::optional<std::int64_t> staff_id,
                            std::optional<std::string_view> manager_pin) {
  return authorize_sensitive_action(connection, staff_id, manager_pin, kDiscountNeedsManager,
                                    rights::kDiscount);
}

}  // namespace

std::string validate_reason(std::string_view reason) {
  const std::string_view trimmed = db::trim_unicode_space(reason);
  if (trimmed.empty()) throw db::invalid_input_error(kReasonEmpty);
  // The length is counted after trimming and in characters, not bytes: 500 characters with spaces
  // around them pass, 501 do not.
  if (db::count_characters(trimmed) > kMaxReasonChars) {
    throw db::invalid_input_error(kReasonTooLong);
  }
  return std::string(trimmed);
}

db::OrderDetails apply_discount(db::Connection& connection, std::int64_t order_id,
                                std::int64_t discount_kurus, std::string_view reason,
                                std::optional<std::int64_t> staff_id,
                                std::optional<std::string_view> manager_pin) {
  const std::string checked_reason = validate_reason(reason);
  if (discount_kurus < 0) throw db::invalid_input_error(kDiscountNegative);
  db::WriteScope scope(connection);
  db::OrderDetails details = apply_order_discount(connection, order_id, discount_kurus, 0,
                                                  checked_reason, staff_id, manager_pin);
  scope.commit();
  return details;
}

db::OrderDetails apply_order_discount(db::Connection& connection, std::int64_t order_id,
                                      std::int64_t discount_kurus, std::int64_t percent,
                                      std::string_view reason, std::optional<std::int64_t> staff_id,
                                      std::optional<std::string_view> manager_pin,
                                      DiscountRequest request) {
  // The order is read once; what the discount writes is applied to this copy, which answers.
  db::Order order = load_order(connection, order_id);
  ensure_order_open(order);
  // The totals are refreshed before the limit is tested, so the amount is measured against the
  // order's current lines. A discount equal to the total is allowed.
  apply_totals(order, recompute_totals(connection, order_id));
  if (discount_kurus > order.total_kurus) throw db::refused_error(kDiscountAboveTotal);

  // The birthday rule is the system's own decision: it needs no approval and is stamped with no
  // acting member and no approver.
  const Approval approval = request == DiscountRequest::ByStaff
                                ? authorize_discount(connection, staff_id, manager_pin)
                                : Approval{};

  // Both columns are written, so this request replaces whatever discount the order had.
  connection.execute(
      "UPDATE orders SET manual_discount_kurus = ?1, discount_percent = ?2\n"
      "WHERE id = ?3 AND status = 'OPEN'",
      discount_kurus, percent, order_id);
  // The order is not read again after the UPDATE, so the new percent is copied by hand. The
  // recompute has to follow the UPDATE, otherwise the paid check below would still see the
  // previous discount.
  order.discount_percent = percent;
  apply_totals(order, recompute_totals(connection, order_id));
  if (paid_beyond_due(order)) throw db::refused_error(kDiscountBelowPaid);

  // The audit record holds the discount as an amount even when a percent was asked for: 10 percent
  // of a total of 12550 is recorded as 1255. With percent 0 the fixed amount is recorded as given.
  const std::int64_t recorded_kurus =
      percent >= 1 ? modules::mul_div_round(order.total_kurus, percent, 100) : discount_kurus;
  nlohmann::json details = {{"approved_by_staff_id", id_or_null(approval.approved_by_staff_id)},
                            {"discount_kurus", recorded_kurus},
                            {"percent", percent},
                            {"reason", std::string(reason)},
                            {"staff_id", id_or_null(approval.staff_id)}};
  audit::log_action(connection, audit::kDiscountApplied, audit::kEntityOrder, order_id,
                    std::move(details), approval.staff_id, approval.approved_by_staff_id);

  close_held_if_settled(connection, order, approval.staff_id);
  return complete_order_details(connection, std::move(order));
}

db::OrderDetails comp_order_item(db::Connection& connection, std::int64_t item_id,
                                 std::string_view reason, std::optional<std::int64_t> staff_id,
                                 std::optional<std::string_view> manager_pin) {
  const std::string checked_reason = validate_reason(reason);
  db::WriteScope scope(connection);

  const db::OrderItem item = load_order_item(connection, item_id);
  // The line comes first because it supplies the order id. Void is tested before comp, so a line
  // that is both gets the void text, and a line that cannot be comped is refused before approval
  // is considered.
  if (item.status == db::ItemStatus::Void) throw db::refused_error(kVoidLineNotCompable);
  if (item.is_comp) throw db::refused_error(kLineAlreadyComp);
  db::Order order = load_order(connection, item.order_id);
  ensure_order_open(order);

  const Approval approval = authorize_discount(connection, staff_id, manager_pin);

  // The WHERE clause repeats the checks made on the loaded line, and any row count other than 1 is
  // a refusal, so a comp is never logged without a line having changed.
  if (connection.execute(
          "UPDATE order_items SET is_comp = 1 WHERE id = ?1 AND is_comp = 0 AND status != 'VOID'",
          item.id) != 1) {
    throw db::refused_error(kLineAlreadyComp);
  }
  apply_totals(order, recompute_totals(connection, item.order_id));
  // With no discount and 5000 already paid, a comp that brings the total from 10000 down to 4000
  // is refused, while one that leaves 5000 or more goes through.
  if (paid_beyond_due(order)) throw db::refused_error(kCompBelowPaid);

  // The item was loaded before the UPDATE and is not reloaded, so the record keeps the line's
  // value as it stood before the comp.
  nlohmann::json details = {{"approved_by_staff_id", id_or_null(approval.approved_by_staff_id)},
                            {"line_total_kurus", item.line_total_kurus},
                            {"order_id", item.order_id},
                            {"product_name", item.product_name},
                            {"reason", checked_reason},
                            {"staff_id", id_or_null(approval.staff_id)}};
  audit::log_action(connection, audit::kItemComped, audit::kEntityOrderItem, item.id,
                    std::move(details), approval.staff_id, approval.approved_by_staff_id);

  close_held_if_settled(connection, order, approval.staff_id);
  db::OrderDetails answered = complete_order_details(connection, std::move(order));
  scope.commit();
  return answered;
}

db::OrderDetails void_order_item(db::Connection& connection, std::int64_t item_id,
                                 std::string_view reason, std::optional<std::int64_t> staff_id,
                                 std::optional<std::string_view> manager_pin) {
  const std::string checked_reason = validate_reason(reason);
  db::WriteScope scope(connection);

  const db::OrderItem item = load_order_item(connection, item_id);
  if (item.status == db::ItemStatus::Void) throw db::refused_error(kLineAlreadyVoid);
  db::Order order = load_order(connection, item.order_id);
  ensure_order_open(order);

  // The approval depends on the status the line had when loaded, so it must be settled before the
  // UPDATE turns the line to VOID.
  const Approval approval = authorize_void(connection, item, staff_id, manager_pin);

  // Exactly one changed row is required before anything else happens, which keeps a second void of
  // the same line from returning its stock twice.
  if (connection.execute(
          "UPDATE order_items SET status = 'VOID' WHERE id = ?1 AND status != 'VOID'", item.id) !=
      1) {
    throw db::refused_error(kLineAlreadyVoid);
  }
  pricing::restore_line_stock(connection, item.product_id, item.quantity, item.id);
  // Payments are not compared here: with 7000 paid, a void that lowers the total from 10000 to
  // 6000 is still accepted.
  apply_totals(order, recompute_totals(connection, item.order_id));
  kitchen::void_ticket_lines(connection, item.id);

  nlohmann::json details = {{"approved_by_staff_id", id_or_null(approval.approved_by_staff_id)},
                            {"line_total_kurus", item.line_total_kurus},
                            {"order_id", item.order_id},
                            {"product_id", item.product_id},
                            {"product_name", item.product_name},
                            {"quantity", item.quantity},
                            {"reason", checked_reason},
                            {"staff_id", id_or_null(approval.staff_id)},
                            {"unit_price_kurus", item.unit_price_kurus}};
  audit::log_action(connection, audit::kItemVoided, audit::kEntityOrderItem, item.id,
                    std::move(details), approval.staff_id, approval.approved_by_staff_id);

  // This relies on the totals applied above, since removing the line may have left nothing to pay.
  close_held_if_settled(connection, order, approval.staff_id);
  // The answer is built before the commit, so a failure while building it still undoes the void,
  // the stock and the ticket changes. The order is moved from and must not be used afterwards.
  db::OrderDetails answered = complete_order_details(connection, std::move(order));
  scope.commit();
  return answered;
}

}  // namespace zelvorin::ops
