// Table transfer and merge.

#include "orders/order_move.hpp"

#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/transaction.hpp"
#include "orders/kitchen/kitchen.hpp"
#include "orders/order_open.hpp"
#include "orders/orders.hpp"
#include "staff/audit.hpp"
#include "staff/staff.hpp"

namespace zelvorin::ops {
namespace {

// The order discount in effect on one order: its own fixed or percent discount as last
// computed, which is the whole discount less the campaign and the points.
std::int64_t order_discount_of(const db::Order& order) {
  // Example: a discount_kurus of 1500 with campaign_kurus 300 and points_kurus 200 gives others =
  // 500 and own = 1000. Both steps are overflow-checked, so extreme stored amounts end in an error
  // instead of a wrapped discount.
  std::int64_t others = 0;
  std::int64_t own = 0;
  if (__builtin_add_overflow(order.campaign_kurus, order.points_kurus, &others) ||
      __builtin_sub_overflow(order.discount_kurus, others, &own)) {
    throw db::invalid_input_error(kDiscountAmountOverflow);
  }
  return own;
}

// Exactly one changed row is demanded, so an id that matches no table raises not-found and the
// caller's transaction is abandoned.
void set_table_status(db::Connection& connection, std::int64_t table_id, db::TableStatus status) {
  if (connection.execute("UPDATE tables SET status = ?1 WHERE id = ?2", db::spelling(status),
                         table_id) != 1) {
    throw db::not_found_error(kTableNotFound);
  }
}

}  // namespace

// Adds the payments row by row, so an overflowing sum surfaces as kPaymentAmountOverflow before
// anything is written. An order without payments gets 0. merge_tables relies on this after
// re-pointing the source's payments, which makes the target's sum cover both parties.
std::int64_t recompute_paid(db::Connection& connection, std::int64_t order_id) {
  std::int64_t paid = 0;
  connection.for_each_row(
      "SELECT amount_kurus FROM payments WHERE order_id = ?1",
      [&paid](const db::Statement& row) {
        if (__builtin_add_overflow(paid, row.int64(0), &paid)) {
          throw db::invalid_input_error(kPaymentAmountOverflow);
        }
      },
      order_id);
  // The status condition sits in the UPDATE itself, so a closed, cancelled or unknown order
  // changes no row and is refused here without a separate read.
  if (connection.execute("UPDATE orders SET paid_kurus = ?1 WHERE id = ?2 AND status = 'OPEN'",
                         paid, order_id) != 1) {
    throw db::refused_error(kOrderNotOpen);
  }
  return paid;
}

db::OrderDetails transfer_table(db::Connection& connection, std::int64_t from_table_id,
                                std::int64_t to_table_id, std::optional<std::int64_t> staff_id) {
  if (from_table_id == to_table_id) throw db::refused_error(kTransferToSameTable);

  db::WriteScope scope(connection);
  const auto actor = staff::resolve_actor(connection, staff_id);
  // Both rows are snapshots taken before any write. The status in `from` is needed further down,
  // after the source table has already been set to EMPTY in the database.
  const DiningTable from = load_table(connection, from_table_id);
  const DiningTable to = load_table(connection, to_table_id);
  if (to.status != db::TableStatus::Empty) throw db::refused_error(kTargetTableNotEmpty);
  // A table can read EMPTY and still hold an order (a status left behind by hand or by an older
  // version); moving a second order there would seat two parties at one table.
  if (find_open_order_of_table(connection, to_table_id)) {
    throw db::refused_error(kTargetTableHasOpenOrder);
  }
  const auto order_id = find_open_order_of_table(connection, from_table_id);
  if (!order_id) throw db::refused_error(kSourceTableHasNoOpenOrder);

  // The order keeps its id, so lines and payments that refer to it need no update; only its table
  // changes.
  if (connection.execute("UPDATE orders SET table_id = ?1 WHERE id = ?2 AND status = 'OPEN'",
                         to_table_id, *order_id) != 1) {
    throw db::refused_error(kSourceTableHasNoOpenOrder);
  }
  if (connection.execute("UPDATE tables SET status = 'EMPTY' WHERE id = ?1", from_table_id) != 1) {
    throw db::not_found_error(kTableNotFound);
  }
  // A requested bill travels with the guests.
  set_table_status(connection, to_table_id,
                   from.status == db::TableStatus::BillRequested ? db::TableStatus::BillRequested
                                                                 : db::TableStatus::Occupied);
  audit::log_action(
      connection, audit::kTableTransferred, audit::kEntityOrder, *order_id,
      {{"from_table_id", from_table_id}, {"order_id", *order_id}, {"to_table_id", to_table_id}},
      actor, std::nullopt);
  // Only the order id is handed over, so this comes after the order row already carries its new
  // table.
  kitchen::relabel_open_tickets(connection, *order_id);

  // Read inside the transaction, so the answer shows the writes above, and a failure while reading
  // still undoes the move.
  db::OrderDetails details = load_order_details(connection, *order_id);
  scope.commit();
  return details;
}

db::OrderDetails merge_tables(db::Connection& connection, std::int64_t source_table_id,
                              std::int64_t target_table_id, std::optional<std::int64_t> staff_id) {
  db::WriteScope scope(connection);
  const auto actor = staff::resolve_actor(connection, staff_id);
  // Unlike in transfer_table, this check runs inside the transaction and after the actor is
  // resolved, so an error from resolve_actor takes precedence over it.
  if (source_table_id == target_table_id) throw db::refused_error(kMergeIntoSameTable);

  load_table(connection, source_table_id);
  const DiningTable target_table = load_table(connection, target_table_id);
  const auto source_id = find_open_order_of_table(connection, source_table_id);
  if (!source_id) throw db::refused_error(kSourceTableHasNoOpenOrder);
  const auto target_id = find_open_order_of_table(connection, target_table_id);
  if (!target_id) throw db::refused_error(kTargetTableHasNoOpenOrder);

  // Both copies hold the state before the merge. The discount and points sums and the audit record
  // depend on that, because the rows are rewritten below.
  const db::Order source = load_order(connection, *source_id);
  const db::Order target = load_order(connection, *target_id);
  ensure_order_open(source);
  ensure_order_open(target);
  if (source.order_type == db::OrderType::Takeaway ||
      target.order_type == db::OrderType::Takeaway) {
    throw db::refused_error(kOnlyDineInMerges);
  }

  // The merged order keeps no percent: each side's discount counts with the amount it has now,
  // so a percent of one party is not stretched over the other party's lines.
  std::int64_t fixed_discount = 0;
  // Example: a target whose 10 percent is now worth 500 and a source with a fixed 300 give 800.
  // Campaign and points are already taken out by order_discount_of, so points, which are summed
  // separately below, do not count twice.
  if (__builtin_add_overflow(order_discount_of(source), order_discount_of(target),
                             &fixed_discount)) {
    throw db::invalid_input_error(kDiscountAmountOverflow);
  }
  const std::optional<std::int64_t> customer_id =
      target.customer_id ? target.customer_id : source.customer_id;
  // Points belong to the customer who redeemed them; those a source order used for another
  // customer are dropped with that customer.
  std::int64_t points = 0;
  // Example: target customer 7 with 100 points and source customer 9 with 50 keep customer 7 and
  // 100 points. If only the source has a customer, only its points count. Two empty customers
  // compare equal, so then both amounts are added.
  for (const db::Order* order : {&target, &source}) {
    if (order->customer_id != customer_id) continue;
    if (__builtin_add_overflow(points, order->points_kurus, &points)) {
      throw db::invalid_input_error(kDiscountAmountOverflow);
    }
  }

  // The row counts of this and the next update go unchecked because a source order may have no
  // lines or no payments. Both must run before the recomputations, which work on the target's id.
  connection.execute("UPDATE order_items SET order_id = ?1 WHERE order_id = ?2", target.id,
                     source.id);
  connection.execute("UPDATE payments SET order_id = ?1 WHERE order_id = ?2", target.id, source.id);
  // The new discount, customer and points have to be on the target row before its totals are
  // recomputed; discount_percent is zeroed so the percent is not applied on top of the fixed
  // amount that replaced it.
  connection.execute(
      "UPDATE orders SET manual_discount_kurus = ?1, discount_percent = 0, customer_id = ?2, "
      "points_kurus = ?3 WHERE id = ?4",
      fixed_discount, customer_id, points, target.id);
  recompute_paid(connection, target.id);
  recompute_order_totals(connection, target.id);

  const std::int64_t now = db::now_unix_seconds();
  // The amounts now live on the target, so zeroing them here keeps the same money from being
  // counted on two orders. The source was found OPEN earlier in this transaction, which is why a
  // missed row is reported as a database error and not as a refusal.
  if (connection.execute(
          "UPDATE orders SET status = 'CANCELLED', closed_at = ?1, total_kurus = 0, "
          "paid_kurus = 0, discount_kurus = 0, manual_discount_kurus = 0, discount_percent = 0, "
          "campaign_kurus = 0, points_kurus = 0 WHERE id = ?2 AND status = 'OPEN'",
          now, source.id) != 1) {
    throw db::database_error(kSourceOrderNotCancelled);
  }
  if (connection.execute("UPDATE tables SET status = 'EMPTY' WHERE id = ?1", source_table_id) !=
      1) {
    throw db::not_found_error(kTableNotFound);
  }
  // An occupied table, or one whose bill was already asked for, keeps its status.
  if (target_table.status == db::TableStatus::Empty) {
    connection.execute("UPDATE tables SET status = 'OCCUPIED' WHERE id = ?1", target_table_id);
  }
  // The moved amounts come from the copy loaded before the source row was zeroed.
  // moved_discount_kurus is the source's whole discount, campaign and points included, so it can
  // exceed what was added to the target's fixed discount.
  audit::log_action(connection, audit::kTableMerge, audit::kEntityOrder, target.id,
                    {{"moved_discount_kurus", source.discount_kurus},
                     {"moved_paid_kurus", source.paid_kurus},
                     {"moved_total_kurus", source.total_kurus},
                     {"source_order_id", source.id},
                     {"source_table_id", source_table_id},
                     {"target_order_id", target.id},
                     {"target_table_id", target_table_id}},
                    actor, std::nullopt);
  // Both ids are passed because the tickets change owner, whereas a transfer keeps the order and
  // only relabels them.
  kitchen::move_open_tickets(connection, source.id, target.id);

  db::OrderDetails details = load_order_details(connection, target.id);
  scope.commit();
  return details;
}

}  // namespace zelvorin::ops
