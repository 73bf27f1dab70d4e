/*
 * Lists the orders closed on one local day with the money collected and refunded on each, and
 * turns stored payment-method codes into labels. The list is built in two passes inside one read
 * scope: the first query fills identity, label, closing time and discount, then each listed order
 * gets its payment and refund sums from sum_order_amounts. The rights check runs before the date
 * is parsed or a row is read.
 */
#include "money/history.hpp"

#include <nlohmann/json.hpp>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "money/closed_order_label.hpp"
#include "staff/staff.hpp"

namespace zelvorin::history {

void require_report_right(db::Connection& connection, std::optional<std::int64_t> staff_id) {
  // The staff check asks for a PIN login when no member is named; a report answers with its own
  // refusal there instead.
  if (!staff_id) throw db::denied_error(kReportsDenied);
  staff::require_not_waiter(connection, staff_id, kReportsDenied);
}

std::vector<db::ClosedOrder> get_closed_orders(db::Connection& connection,
                                               std::optional<std::string_view> date,
                                               std::optional<std::int64_t> staff_id) {
  require_report_right(connection, staff_id);
  const admin::DayRange day = admin::local_day_range(date, db::now_unix_seconds());

  // Opened before the list query, so the list and the later sums come from the same snapshot and a
  // payment cannot fall between them.
  db::ReadScope scope(connection);
  std::vector<db::ClosedOrder> list;
  // The range is half-open, so an order closed exactly at day.end is left out. The left joins keep
  // orders that have no matching table or zone, and the id tie-break makes the cut at the limit
  // repeatable.
  connection.for_each_row(
      "SELECT o.id, o.table_id, o.customer_label, o.closed_at, o.discount_kurus, t.name, z.name\n"
      "FROM orders AS o\n"
      "LEFT JOIN tables AS t ON t.id = o.table_id\n"
      "LEFT JOIN zones AS z ON z.id = t.zone_id\n"
      "WHERE o.status = 'CLOSED' AND o.closed_at >= ?1 AND o.closed_at < ?2\n"
      "ORDER BY o.closed_at DESC, o.id DESC\n"
      "LIMIT ?3",
      [&](const db::Statement& row) {
        db::ClosedOrder entry;
        entry.id = row.int64(0);
        const std::optional<std::string> customer_label = row.opt_text(2);
        // Trimming only decides whether the label is blank; the stored text keeps its outer
        // spaces.
        if (customer_label && !db::trim_unicode_space(*customer_label).empty()) {
          entry.label = *customer_label;
        } else {
          const std::optional<std::string> table_name = row.opt_text(5);
          const std::optional<std::string> zone_name = row.opt_text(6);
          entry.label = db::closed_order_label(
              zone_name ? std::optional<std::string_view>(*zone_name) : std::nullopt,
              table_name ? std::optional<std::string_view>(*table_name) : std::nullopt,
              row.opt_int64(1), entry.id);
        }
        entry.closed_at = row.int64(3);
        entry.discount_kurus = row.int64(4);
        list.push_back(std::move(entry));
      },
      day.start, day.end, kMaxClosedOrders);

  for (db::ClosedOrder& entry : list) {
    entry.paid_kurus = sum_order_amounts(connection, AmountTable::Payments, entry.id);
    entry.refunded_kurus = sum_order_amounts(connection, AmountTable::Refunds, entry.id);
  }
  scope.commit();
  return list;
}

std::int64_t sum_order_amounts(db::Connection& connection, AmountTable table,
                               std::int64_t order_id) {
  const std::string_view sql =
      table == AmountTable::Payments
          ? "SELECT amount_kurus FROM payments WHERE order_id = ?1 ORDER BY id"
          : "SELECT amount_kurus FROM refunds WHERE order_id = ?1 ORDER BY id";
  std::int64_t sum = 0;
  connection.for_each_row(
      sql,
      [&](const db::Statement& row) {
        // Adding row by row lets an overflow raise the module's own error instead of SQLite's from
        // SUM. Partial sums are checked too: 5000 and 2500 pass through 5000 to 7500.
        if (__builtin_add_overflow(sum, row.int64(0), &sum)) {
          throw db::collected_amount_overflow_error();
        }
      },
      order_id);
  return sum;
}

std::vector<std::string> payment_method_labels(const nlohmann::json& details,
                                               std::initializer_list<std::string_view> keys) {
  std::vector<std::string> labels;
  if (!details.is_object()) return labels;
  for (const std::string_view key : keys) {
    const auto found = details.find(key);
    // The type test must precede get_ref, which throws on a value that is not a string.
    if (found == details.end() || !found->is_string()) continue;
    labels.push_back(db::payment_method_label_of(found->get_ref<const std::string&>()));
  }
  return labels;
}

}  // namespace zelvorin::history
