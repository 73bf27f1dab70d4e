/*
 * Works out the figures of one local day from the stored rows. get_daily_summary turns the date
 * into a range whose end is excluded and hands it to the part reads, each of which filters by it.
 * Two different times decide what belongs to the day: takings go by the created_at of the payment
 * or refund, while the average, discounts, comps and sales go by the closed_at of the order. An
 * order paid before midnight and closed after it therefore appears in the figures of two days.
 */
#include "money/daily_summary.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/payload.hpp"
#include "core/transaction.hpp"
#include "money/vat.hpp"
#include "orders/orders.hpp"

namespace zelvorin::admin {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Subtraction overflows upwards only when b is negative and downwards only when b is positive, so
// the sign of b picks the limit: kMax minus -1 gives kMax, kMin minus 1 gives kMin.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? kMax : kMin;
}

// The caller supplies the overflow text, so the error names the sum that failed.
std::int64_t add_or(std::int64_t a, std::int64_t b, std::string_view overflow) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw db::invalid_input_error(overflow);
  return out;
}

std::int64_t mul_or(std::int64_t a, std::int64_t b, std::string_view overflow) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) throw db::invalid_input_error(overflow);
  return out;
}

}  // namespace

db::DailySummary get_daily_summary(db::Connection& connection,
                                   std::optional<std::string_view> date) {
  // A single read transaction spans every part, so a payment booked meanwhile cannot show up in
  // one figure and be missing from another.
  db::ReadScope scope(connection);
  const DayRange day = local_day_range(date, db::now_unix_seconds());

  db::DailySummary summary;
  summary.date = day.date;

  // A cash payment of 12000 and a cash refund of 2000 leave total_kurus at 10000, refund_kurus at
  // 2000 and the cash field at 10000.
  for (const PaymentMovement& movement : payment_movements(connection, day.start, day.end)) {
    summary.total_kurus = modules::checked_add(summary.total_kurus, movement.amount_kurus);
    if (movement.amount_kurus < 0) {
      // The movement is negative, so subtracting it makes refund_kurus grow as a positive number.
      summary.refund_kurus = modules::checked_sub(summary.refund_kurus, movement.amount_kurus);
    }
    // The reference points into summary, so the assignment changes the method's own total. A
    // refund lowers the method it was paid back by, which can take that field below zero.
    std::int64_t& field = db::method_kurus(summary, movement.method);
    field = modules::checked_add(field, movement.amount_kurus);
  }

  // Each order is floored at 0 before it is added, so one with a total of 5000 and a discount of
  // 6000 adds nothing and does not eat into the others. It still counts as a closed order in the
  // average.
  std::int64_t net_sum = 0;
  connection.for_each_row(
      "SELECT MAX(total_kurus - discount_kurus, 0) FROM orders\n"
      "WHERE status = 'CLOSED' AND closed_at >= ?1 AND closed_at < ?2",
      [&](const db::Statement& row) {
        net_sum = modules::checked_add(net_sum, row.int64(0));
        ++summary.closed_order_count;
      },
      day.start, day.end);
  summary.average_ticket_kurus = db::average_ticket_kurus(net_sum, summary.closed_order_count);

  // Open orders count whatever day they were opened on: the money is still owed today.
  connection.for_each_row(
      "SELECT total_kurus, discount_kurus, paid_kurus FROM orders WHERE status = 'OPEN'",
      [&](const db::Statement& row) {
        const std::int64_t remaining =
            saturating_sub(saturating_sub(row.int64(0), row.int64(1)), row.int64(2));
        // A total of 10000 with 1000 discount and 4000 paid leaves 5000 owed. An overpaid order
        // comes out negative and is left out, so it cannot hide what another order owes.
        if (remaining > 0) {
          summary.open_remaining_kurus =
              modules::checked_add(summary.open_remaining_kurus, remaining);
        }
      });

  summary.discount_kurus = discount_total(connection, day.start, day.end);
  summary.comp_kurus = comp_total(connection, day.start, day.end);
  summary.cash_difference_kurus = cash_difference_total(connection, day.start, day.end);
  summary.top_products = product_sales(connection, day.start, day.end);
  // The list is already sorted, so cutting the tail keeps the best. The size check matters because
  // resize would pad a shorter list with blank products.
  if (summary.top_products.size() > kTopProductCount) {
    summary.top_products.resize(kTopProductCount);
  }
  summary.vat_lines = vat::vat_breakdown_for_period(connection, day.start, day.end);
  scope.commit();
  return summary;
}

// UNION ALL is needed: a plain UNION would merge two payments of the same second, amount and
// method into one. No order is set, so callers must not expect one by time.
std::vector<PaymentMovement> payment_movements(db::Connection& connection, std::int64_t start,
                                               std::int64_t end) {
  std::vector<PaymentMovement> list;
  connection.for_each_row(
      "SELECT created_at, amount_kurus, method FROM payments\n"
      "WHERE created_at >= ?1 AND created_at < ?2\n"
      "UNION ALL\n"
      "SELECT created_at, -amount_kurus, method FROM refunds\n"
      "WHERE created_at >= ?1 AND created_at < ?2",
      [&](const db::Statement& row) {
        list.push_back({row.int64(0), row.int64(1), db::parse_payment_method(row.text(2))});
      },
      start, end);
  return list;
}

// Collects the lines first, then runs one modifier query for each. Two pieces at 5000 with
// modifiers of 500 and 300 make a unit of 5800 and a value of 11600.
std::int64_t comp_total(db::Connection& connection, std::int64_t start, std::int64_t end) {
  struct Line {
    std::int64_t quantity;
    std::int64_t unit_price_kurus;
    std::int64_t id;
  };
  std::vector<Line> lines;
  connection.for_each_row(
      "SELECT oi.quantity, oi.unit_price_kurus, oi.id\n"
      "FROM order_items AS oi\n"
      "INNER JOIN orders AS o ON o.id = oi.order_id\n"
      "WHERE o.status = 'CLOSED' AND o.closed_at >= ?1 AND o.closed_at < ?2\n"
      "AND oi.status != 'VOID' AND oi.is_comp = 1",
      [&](const db::Statement& row) {
        lines.push_back({row.int64(0), row.int64(1), row.int64(2)});
      },
      start, end);

  std::int64_t total = 0;
  for (const Line& line : lines) {
    std::int64_t deltas = 0;
    connection.for_each_row(
        "SELECT price_delta_kurus FROM order_item_modifiers WHERE order_item_id = ?1",
        [&](const db::Statement& row) {
          deltas = add_or(deltas, row.int64(0), ops::kCompAmountOverflow);
        },
        line.id);
    const std::int64_t unit = add_or(line.unit_price_kurus, deltas, ops::kCompAmountOverflow);
    const std::int64_t value = mul_or(line.quantity, unit, ops::kCompAmountOverflow);
    total = modules::checked_add(total, value);
  }
  return total;
}

// Reads the lines and their modifiers in two queries with the same order and status conditions,
// joins them by line id in memory, then groups by product. The two WHERE clauses must change
// together, or lines would lose their modifier prices.
std::vector<db::ProductSales> product_sales(db::Connection& connection, std::int64_t start,
                                            std::int64_t end) {
  struct Line {
    std::int64_t id;
    std::int64_t product_id;
    std::string product_name;
    std::int64_t quantity;
    std::int64_t unit_price_kurus;
    bool is_comp;
  };
  std::vector<Line> lines;
  connection.for_each_row(
      "SELECT oi.id, oi.product_id, oi.product_name, oi.quantity, oi.unit_price_kurus,\n"
      "oi.is_comp\n"
      "FROM order_items AS oi\n"
      "INNER JOIN orders AS o ON o.id = oi.order_id\n"
      "WHERE o.status = 'CLOSED' AND o.closed_at >= ?1 AND o.closed_at < ?2\n"
      "AND oi.status != 'VOID'",
      [&](const db::Statement& row) {
        lines.push_back({row.int64(0), row.int64(1), row.text(2), row.int64(3), row.int64(4),
                         row.int64(5) == 1});
      },
      start, end);

  std::unordered_map<std::int64_t, std::int64_t> deltas;
  connection.for_each_row(
      "SELECT m.order_item_id, m.price_delta_kurus\n"
      "FROM order_item_modifiers AS m\n"
      "INNER JOIN order_items AS oi ON oi.id = m.order_item_id\n"
      "INNER JOIN orders AS o ON o.id = oi.order_id\n"
      "WHERE o.status = 'CLOSED' AND o.closed_at >= ?1 AND o.closed_at < ?2\n"
      "AND oi.status != 'VOID'",
      [&](const db::Statement& row) {
        std::int64_t& sum = deltas[row.int64(0)];
        sum = modules::checked_add(sum, row.int64(1));
      },
      start, end);

  // Entries keep the order in which their product was first met, so the stable sort below leaves
  // rows that are equal on every key in one repeatable order.
  std::vector<db::ProductSales> list;
  std::unordered_map<std::int64_t, std::size_t> index_of;
  for (Line& line : lines) {
    const auto found = deltas.find(line.id);
    // A line without modifiers has no entry in the map and keeps its plain unit price.
    const std::int64_t delta = found == deltas.end() ? 0 : found->second;
    std::int64_t unit = 0;
    if (__builtin_add_overflow(line.unit_price_kurus, delta, &unit)) {
      throw db::line_amount_overflow_error();
    }
    // Modifiers may bring the unit down to 0 but not below: 5000 with -5000 passes, with -5001 it
    // fails. Comped lines are held to this too.
    if (unit < 0) throw db::invalid_input_error(ops::kNegativeLineAmount);
    std::int64_t value = 0;
    // For a comped line the multiplication is skipped altogether, so value stays 0 and cannot
    // overflow.
    if (!line.is_comp && __builtin_mul_overflow(line.quantity, unit, &value)) {
      throw db::line_amount_overflow_error();
    }

    // The current size is the position the new entry will take, so it has to be read before the
    // push_back below.
    auto [it, inserted] = index_of.try_emplace(line.product_id, list.size());
    if (inserted) {
      db::ProductSales entry;
      entry.product_id = line.product_id;
      list.push_back(std::move(entry));
    }
    // Taken after the push_back, since a growing vector may move its entries and leave an earlier
    // reference dangling.
    db::ProductSales& entry = list[it->second];
    entry.product_name = std::move(line.product_name);
    entry.quantity = add_or(entry.quantity, line.quantity, ops::kQuantityOverflow);
    entry.total_kurus = modules::checked_add(entry.total_kurus, value);
  }
  std::stable_sort(list.begin(), list.end(), db::product_sales_before);
  return list;
}

// Sums the discounts as stored, without the floor that the average ticket applies, so a discount
// larger than its order counts in full.
std::int64_t discount_total(db::Connection& connection, std::int64_t start, std::int64_t end) {
  std::int64_t total = 0;
  connection.for_each_row(
      "SELECT discount_kurus FROM orders\n"
      "WHERE status = 'CLOSED' AND closed_at >= ?1 AND closed_at < ?2",
      [&](const db::Statement& row) { total = modules::checked_add(total, row.int64(0)); }, start,
      end);
  return total;
}

// Shortages and surpluses offset each other: sessions with -500 and 200 give -300.
std::int64_t cash_difference_total(db::Connection& connection, std::int64_t start,
                                   std::int64_t end) {
  std::int64_t total = 0;
  connection.for_each_row(
      "SELECT difference_kurus FROM cash_sessions\n"
      "WHERE status = 'CLOSED' AND closed_at >= ?1 AND closed_at < ?2",
      [&](const db::Statement& row) {
        if (const std::optional<std::int64_t> difference = row.opt_int64(0)) {
          total = add_or(total, *difference, ops::kCashDifferenceOverflow);
        }
      },
      start, end);
  return total;
}

}  // namespace zelvorin::admin
