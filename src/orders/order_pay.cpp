// Recording payments, closing settled orders and the bill request.

#include "orders/order_pay.hpp"

#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/transaction.hpp"
#include "customers/tenders.hpp"
#include "money/cash.hpp"
#include "orders/kitchen/kitchen_send.hpp"
#include "orders/orders.hpp"
#include "staff/audit.hpp"
#include "staff/staff.hpp"

namespace zelvorin::ops {
namespace {

nlohmann::json optional_json(const std::optional<std::int64_t>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}
nlohmann::json optional_json(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The sum of the chosen lines, after checking that each may be paid now: it exists, belongs to
// this order, is neither voided nor a comp and was not paid by an earlier selection. The lines of
// the order are taken from `lines`, read in this transaction; an id that is not among them is
// loaded by itself, which then refuses it as missing or as a line of another order.
std::int64_t selected_lines_total(db::Connection& connection, std::int64_t order_id,
                                  const OrderLines& lines,
                                  const std::vector<std::int64_t>& item_ids) {
  const std::set<std::int64_t> already_paid = paid_item_ids_of_order(connection, order_id);
  std::unordered_map<std::int64_t, std::size_t> place;
  for (std::size_t k = 0; k < lines.rows.size(); ++k) place.emplace(lines.rows[k].id, k);
  std::int64_t total = 0;
  for (const std::int64_t item_id : item_ids) {
    db::OrderItem item;
    if (auto found = place.find(item_id); found != place.end()) {
      std::vector<db::OrderItemModifier> modifiers;
      if (auto group = lines.modifiers.find(item_id); group != lines.modifiers.end()) {
        modifiers = group->second;
      }
      item = build_order_item(lines.rows[found->second], std::move(modifiers));
    } else {
      item = load_order_item(connection, item_id);
    }
    if (item.order_id != order_id) throw db::refused_error(kLineOfAnotherOrder);
    if (item.status == db::ItemStatus::Void) throw db::refused_error(kLineVoided);
    if (item.is_comp) throw db::refused_error(kCompLineNotSelectable);
    if (already_paid.contains(item_id)) throw db::refused_error(kLineAlreadyPaid);
    if (__builtin_add_overflow(total, item.line_total_kurus, &total)) {
      throw db::invalid_input_error(kPaymentAmountOverflow);
    }
  }
  return total;
}

}  // namespace

std::vector<std::int64_t> check_paid_item_selection(const std::vector<std::int64_t>& item_ids) {
  if (item_ids.empty()) throw db::refused_error(kNoLineSelected);
  std::unordered_set<std::int64_t> seen;
  for (const std::int64_t item_id : item_ids) {
    if (!seen.insert(item_id).second) throw db::invalid_input_error(kLineSelectedTwice);
  }
  return item_ids;
}

std::set<std::int64_t> paid_item_ids_of_order(db::Connection& connection, std::int64_t order_id) {
  std::vector<std::string> details_texts;
  // The order's payments lead the join (CROSS JOIN): without table statistics the planner would
  // start from the payment records of the whole history.
  connection.for_each_row(
      "SELECT a.details FROM payments AS p\n"
      "CROSS JOIN audit_logs AS a ON a.entity_type = 'payment' AND a.entity_id = p.id\n"
      "WHERE p.order_id = ?1 AND a.action = 'PAYMENT_ADDED'",
      [&details_texts](const db::Statement& row) { details_texts.push_back(row.text(0)); },
      order_id);
  std::set<std::int64_t> paid;
  for (const std::string& text : details_texts) {
    const std::optional<db::StoredPaymentDetails> details = parse_payment_details(text);
    if (!details) throw db::database_error(kPaymentRecordUnreadable);
    paid.insert(details->paid_item_ids.begin(), details->paid_item_ids.end());
  }
  return paid;
}

void close_held_order(db::Connection& connection, db::Order& order,
                      std::optional<std::int64_t> staff_id, OrderLines* held_lines) {
  const std::int64_t order_id = order.id;
  // A settled order must not leave food unordered: whatever is still waiting goes to the kitchen
  // in the same transaction as the close.
  send_pending_lines(connection, order, std::nullopt, held_lines);

  const std::int64_t now = db::now_unix_seconds();
  if (connection.execute(
          "UPDATE orders SET status = 'CLOSED', closed_at = ?1 WHERE id = ?2 AND status = 'OPEN'",
          now, order_id) != 1) {
    throw db::database_error(kOrderNotClosable);
  }
  customers::settle_points(connection, order, staff_id);
  if (order.table_id) {
    connection.execute("UPDATE tables SET status = 'EMPTY' WHERE id = ?1", *order.table_id);
  }
  audit::log_action(connection, audit::kOrderClosed, audit::kEntityOrder, order_id,
                    {{"customer_label", optional_json(order.customer_label)},
                     {"order_type", db::spelling(order.order_type)},
                     {"paid_kurus", order.paid_kurus},
                     {"table_id", optional_json(order.table_id)},
                     {"total_kurus", order.total_kurus}},
                    staff_id, std::nullopt);
  order.status = db::OrderStatus::Closed;
  order.closed_at = now;
}

void close_order(db::Connection& connection, std::int64_t order_id,
                 std::optional<std::int64_t> staff_id) {
  db::Order order = load_order(connection, order_id);
  ensure_order_open(order);
  close_held_order(connection, order, staff_id, nullptr);
}

bool close_if_settled(db::Connection& connection, std::int64_t order_id,
                      std::optional<std::int64_t> staff_id) {
  db::Order order = load_order(connection, order_id);
  return close_held_if_settled(connection, order, staff_id);
}

bool close_held_if_settled(db::Connection& connection, db::Order& order,
                           std::optional<std::int64_t> staff_id) {
  if (order.status != db::OrderStatus::Open) return false;
  const std::int64_t live_comps = connection.query_int64(
      "SELECT COUNT(*) FROM order_items WHERE order_id = ?1 AND is_comp = 1 AND status != 'VOID'",
      order.id);

  std::int64_t covered = 0;
  const bool covered_overflows =
      __builtin_add_overflow(order.paid_kurus, order.discount_kurus, &covered);
  if (!covered_overflows && covered < order.total_kurus) return false;
  // An order whose lines were all voided has nothing to pay, but nothing settled it either; it
  // stays open so it can take new lines or be cancelled. An order of comps only was settled.
  if (order.paid_kurus <= 0 && order.discount_kurus <= 0 && live_comps == 0) return false;

  close_held_order(connection, order, staff_id, nullptr);
  return true;
}

db::PaymentOutcome record_payment(db::Connection& connection, std::int64_t order_id,
                                  std::int64_t amount_kurus, db::PaymentMethod method,
                                  const std::optional<std::vector<std::int64_t>>& paid_item_ids,
                                  std::optional<std::int64_t> staff_id,
                                  const std::optional<std::string>& gift_card_code) {
  // The command checks this before its transaction; module callers reach this point directly,
  // and a payment row below one kuruş would otherwise fail only on the table's constraint.
  if (amount_kurus < 1) throw db::invalid_input_error(kPaymentBelowOneKurus);

  // The order is read once: what the payment writes afterwards is applied to this copy, which
  // then stands for the order's row in every later step and in the answer.
  LoadedOrder loaded = load_order_for_change(connection, order_id);
  db::Order& order = loaded.order;
  ensure_order_open(order);
  // The lines are read once too: they give the totals, the lines chosen and the answer.
  OrderLines lines = read_order_lines(connection, order_id);
  apply_totals(order, recompute_totals(connection, loaded, lines));
  if (order.remaining_kurus < 1) throw db::refused_error(kNothingToPay);

  // An order discount is spread over the whole order, so no line has an amount of its own left
  // to pay; an empty list is a request to pay by lines all the same.
  if (paid_item_ids && order.discount_kurus > 0) {
    throw db::refused_error(kNoLineSelectionOnDiscount);
  }
  std::vector<std::int64_t> chosen;
  if (paid_item_ids) {
    chosen = check_paid_item_selection(*paid_item_ids);
    if (selected_lines_total(connection, order_id, lines, chosen) != amount_kurus) {
      throw db::refused_error(kAmountDiffersFromLines);
    }
  }

  const std::int64_t tendered_kurus = amount_kurus;
  std::int64_t recorded_kurus = amount_kurus;
  std::int64_t change_kurus = 0;
  if (amount_kurus > order.remaining_kurus) {
    // Only cash can be handed back, and a selection of lines is paid exactly.
    if (method != db::PaymentMethod::Cash || paid_item_ids) {
      throw db::refused_error(kPaymentExceedsRemaining);
    }
    recorded_kurus = order.remaining_kurus;
    change_kurus = amount_kurus - order.remaining_kurus;
  }

  std::int64_t new_paid = 0;
  std::int64_t covered = 0;
  if (__builtin_add_overflow(order.paid_kurus, recorded_kurus, &new_paid) ||
      __builtin_add_overflow(order.discount_kurus, new_paid, &covered)) {
    throw db::invalid_input_error(kPaymentAmountOverflow);
  }
  const bool settled = covered >= order.total_kurus;

  const std::int64_t now = db::now_unix_seconds();
  connection.execute(
      "INSERT INTO payments (order_id, amount_kurus, method, created_at, staff_id, "
      "tendered_kurus, change_kurus) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      order_id, recorded_kurus, db::spelling(method), now, staff_id, tendered_kurus, change_kurus);
  const std::int64_t payment_id = connection.last_insert_rowid();

  customers::charge_tender(connection, order, payment_id, recorded_kurus, method, gift_card_code,
                           staff_id);

  if (connection.execute("UPDATE orders SET paid_kurus = ?1 WHERE id = ?2 AND status = 'OPEN'",
                         new_paid, order_id) != 1) {
    throw db::refused_error(kOrderNotOpen);
  }
  apply_paid(order, new_paid);
  audit::log_action(connection, audit::kPaymentAdded, audit::kEntityPayment, payment_id,
                    {{"amount_kurus", recorded_kurus},
                     {"change_kurus", change_kurus},
                     {"method", db::spelling(method)},
                     {"order_closed", settled},
                     {"order_id", order_id},
                     {"paid_item_ids", chosen},
                     {"tendered_kurus", tendered_kurus}},
                    staff_id, std::nullopt);
  // The close sends the waiting lines from those held here, and marks them sent in them.
  if (settled) close_held_order(connection, order, staff_id, &lines);

  db::PaymentOutcome outcome;
  const NewPayment recorded{payment_id, chosen};
  outcome.order = complete_order_details(connection, std::move(order), std::move(lines), &recorded);
  // The new payment is among the order's payments just read, completed as load_payment would.
  for (const db::Payment& payment : outcome.order.payments) {
    if (payment.id == payment_id) outcome.payment = payment;
  }
  outcome.order_closed = settled;
  outcome.change_kurus = change_kurus;
  return outcome;
}

db::PaymentOutcome add_payment(db::Connection& connection, std::int64_t order_id,
                               std::int64_t amount_kurus, db::PaymentMethod method,
                               const std::optional<std::vector<std::int64_t>>& paid_item_ids,
                               std::optional<std::int64_t> staff_id) {
  if (amount_kurus < 1) throw db::invalid_input_error(kPaymentBelowOneKurus);
  db::WriteScope scope(connection);
  const std::optional<std::int64_t> actor = staff::resolve_actor(connection, staff_id);
  cash::require_open_session(connection, actor.has_value());
  db::PaymentOutcome outcome = record_payment(connection, order_id, amount_kurus, method,
                                              paid_item_ids, actor, std::nullopt);
  scope.commit();
  return outcome;
}

db::OrderDetails request_bill(db::Connection& connection, std::int64_t order_id) {
  db::WriteScope scope(connection);
  db::Order order = load_order(connection, order_id);
  ensure_order_open(order);
  if (order.table_id &&
      connection.execute("UPDATE tables SET status = 'BILL_REQUESTED' WHERE id = ?1",
                         *order.table_id) != 1) {
    throw db::not_found_error(kTableNotFound);
  }
  audit::log_action(connection, audit::kBillRequested, audit::kEntityOrder, order_id,
                    {{"customer_label", optional_json(order.customer_label)},
                     {"order_type", db::spelling(order.order_type)},
                     {"table_id", optional_json(order.table_id)}},
                    std::nullopt, std::nullopt);
  // The request changes the table, never the order's own row.
  db::OrderDetails details = complete_order_details(connection, std::move(order));
  scope.commit();
  return details;
}

}  // namespace zelvorin::ops
