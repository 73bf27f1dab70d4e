#include "money/vat.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/error.hpp"

namespace zelvorin::vat {
namespace {

__extension__ typedef __int128 Int128;
using RateTable = std::map<std::int64_t, db::VatLine>;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

bool fits(Int128 value) { return value >= kMin && value <= kMax; }

std::int64_t add_or(std::int64_t a, std::int64_t b, db::DbError (*overflow)()) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw overflow();
  return out;
}

std::int64_t sub_or(std::int64_t a, std::int64_t b, db::DbError (*overflow)()) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) throw overflow();
  return out;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  // Only a positive minus a negative can pass the top, and the other way round the bottom.
  return b < 0 ? kMax : kMin;
}

db::DbError discount_spread_overflow_error() {
  return db::invalid_input_error(kDiscountSpreadOverflow);
}
db::DbError refund_vat_overflow_error() { return db::invalid_input_error(kRefundVatOverflow); }

// The row of a rate, created with zeros on first use.
db::VatLine& row_of(RateTable& table, std::int64_t rate) {
  auto [it, inserted] = table.try_emplace(rate);
  if (inserted) it->second.rate = rate;
  return it->second;
}

void add_into(RateTable& table, const db::VatLine& line) {
  db::VatLine& row = row_of(table, line.rate);
  row.gross_kurus = add_or(row.gross_kurus, line.gross_kurus, db::vat_total_overflow_error);
  row.vat_kurus = add_or(row.vat_kurus, line.vat_kurus, db::vat_total_overflow_error);
  row.net_kurus = add_or(row.net_kurus, line.net_kurus, db::vat_total_overflow_error);
}

std::vector<db::VatLine> to_list(RateTable table) {
  std::vector<db::VatLine> list;
  list.reserve(table.size());
  for (auto& entry : table) list.push_back(entry.second);
  return list;
}

// The VAT inside a VAT-inclusive amount: t × rate ÷ (100 + rate) to the nearest kuruş, an exact
// half rounding up. Both divisions truncate, which is the intended rounding for the positive
// amounts this sees.
std::int64_t vat_in(std::int64_t taxable, std::int64_t rate) {
  const std::int64_t divisor = add_or(100, rate, db::vat_rate_overflow_error);
  const std::int64_t half = divisor / 2;
  std::int64_t scaled = 0;
  if (__builtin_mul_overflow(taxable, rate, &scaled)) throw db::vat_amount_overflow_error();
  const std::int64_t rounded = add_or(scaled, half, db::vat_amount_overflow_error);
  return rounded / divisor;
}

// Takes the refund's share of each row of its order away from the running table. The shares are
// rounded to the nearest kuruş, and the last row takes what is left so that they add up to the
// refund exactly.
void subtract_refund(RateTable& table, const std::vector<db::VatLine>& order_rows,
                     std::int64_t amount) {
  Int128 total = 0;
  for (const db::VatLine& row : order_rows) total += row.gross_kurus;
  Int128 left = amount;
  for (std::size_t k = 0; k < order_rows.size(); ++k) {
    const db::VatLine& row = order_rows[k];
    Int128 share = 0;
    if (k + 1 == order_rows.size()) {
      share = left;
    } else if (total != 0) {
      share = (static_cast<Int128>(row.gross_kurus) * amount + total / 2) / total;
    }
    if (!fits(share)) throw refund_vat_overflow_error();
    left -= share;

    Int128 vat_share = 0;
    if (row.gross_kurus != 0) {
      vat_share = (share * row.vat_kurus + row.gross_kurus / 2) / row.gross_kurus;
    }
    if (!fits(vat_share)) throw refund_vat_overflow_error();

    db::VatLine& target = row_of(table, row.rate);
    const Int128 net = static_cast<Int128>(target.net_kurus) + vat_share - share;
    if (!fits(net)) throw db::vat_total_overflow_error();
    target.gross_kurus =
        sub_or(target.gross_kurus, static_cast<std::int64_t>(share), db::vat_total_overflow_error);
    target.vat_kurus = sub_or(target.vat_kurus, static_cast<std::int64_t>(vat_share),
                              db::vat_total_overflow_error);
    target.net_kurus = static_cast<std::int64_t>(net);
  }
}

// One counted order line as read, before its modifiers are added.
struct Row {
  std::int64_t id;
  std::int64_t quantity;
  std::int64_t unit_price_kurus;
  std::int64_t rate;
};

// quantity × (unit price + the sum of its modifier deltas), or nothing for a line worth nothing
// (or less, through negative modifiers): such a line takes no part, receiving no share of the
// discount, and cannot become the line that takes the remainder.
std::optional<LineGross> line_gross(const Row& row, std::int64_t deltas) {
  const std::int64_t unit = add_or(row.unit_price_kurus, deltas, db::line_amount_overflow_error);
  std::int64_t gross = 0;
  if (__builtin_mul_overflow(row.quantity, unit, &gross)) throw db::line_amount_overflow_error();
  if (gross <= 0) return std::nullopt;
  return LineGross{row.rate, gross};
}

// The rows of one order by rate, kept ascending in a plain vector: an order has few rates.
void add_into_sorted(std::vector<db::VatLine>& rows, const db::VatLine& line) {
  auto it =
      std::lower_bound(rows.begin(), rows.end(), line.rate,
                       [](const db::VatLine& row, std::int64_t rate) { return row.rate < rate; });
  if (it == rows.end() || it->rate != line.rate) it = rows.insert(it, db::VatLine{line.rate});
  it->gross_kurus = add_or(it->gross_kurus, line.gross_kurus, db::vat_total_overflow_error);
  it->vat_kurus = add_or(it->vat_kurus, line.vat_kurus, db::vat_total_overflow_error);
  it->net_kurus = add_or(it->net_kurus, line.net_kurus, db::vat_total_overflow_error);
}

// What spread_discount answers, written into `rows` (emptied first), so that the period read
// reuses one vector for all its orders.
void spread_lines(const std::vector<LineGross>& lines, std::int64_t discount_kurus,
                  std::vector<db::VatLine>& rows) {
  rows.clear();
  std::int64_t total = 0;
  for (const LineGross& line : lines) {
    total = add_or(total, line.gross_kurus, db::vat_total_overflow_error);
  }
  std::int64_t discount = discount_kurus;
  if (discount > total) discount = total;
  if (discount < 0) discount = 0;

  std::int64_t handed_out = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const LineGross& line = lines[k];
    std::int64_t share = 0;
    if (total == 0) {
      share = 0;
    } else if (k + 1 == lines.size()) {
      share = sub_or(discount, handed_out, db::vat_total_overflow_error);
    } else {
      // Truncated, never rounded: the last line picks up every kuruş the others leave behind.
      const Int128 proportional = static_cast<Int128>(line.gross_kurus) * discount / total;
      if (!fits(proportional)) throw discount_spread_overflow_error();
      share = static_cast<std::int64_t>(proportional);
    }
    handed_out = add_or(handed_out, share, db::vat_total_overflow_error);

    const std::int64_t taxable = saturating_sub(line.gross_kurus, share);
    std::int64_t vat = 0;
    if (line.rate > 0 && share < line.gross_kurus) vat = vat_in(taxable, line.rate);
    const std::int64_t net = sub_or(taxable, vat, db::vat_net_overflow_error);
    add_into_sorted(rows, db::VatLine{line.rate, taxable, vat, net});
  }
}

}  // namespace

std::vector<LineGross> order_line_grosses(db::Connection& connection, std::int64_t order_id) {
  // One read of the lines with their modifiers; the rows of a line arrive together, in line id
  // order, so each line is complete when the next begins.
  std::vector<LineGross> lines;
  std::optional<Row> line;
  std::int64_t deltas = 0;
  const auto finish_line = [&] {
    if (!line) return;
    if (const std::optional<LineGross> gross = line_gross(*line, deltas)) lines.push_back(*gross);
  };
  connection.for_each_row(
      "SELECT i.id, i.quantity, i.unit_price_kurus, i.vat_rate, m.id, m.price_delta_kurus\n"
      "FROM order_items i\n"
      "LEFT JOIN order_item_modifiers m ON m.order_item_id = i.id\n"
      "WHERE i.order_id = ?1 AND i.status != 'VOID' AND i.is_comp = 0\n"
      "ORDER BY i.id, m.id",
      [&](const db::Statement& row) {
        if (!line || line->id != row.int64(0)) {
          finish_line();
          line = Row{row.int64(0), row.int64(1), row.int64(2), row.int64(3)};
          deltas = 0;
        }
        if (!row.is_null(4)) {
          deltas = add_or(deltas, row.int64(5), db::vat_total_overflow_error);
        }
      },
      order_id);
  finish_line();
  return lines;
}

std::vector<db::VatLine> spread_discount(const std::vector<LineGross>& lines,
                                         std::int64_t discount_kurus) {
  std::vector<db::VatLine> rows;
  spread_lines(lines, discount_kurus, rows);
  return rows;
}

std::vector<db::VatLine> vat_breakdown_for_order(db::Connection& connection,
                                                 std::int64_t order_id) {
  const std::int64_t discount =
      connection.query_int64("SELECT discount_kurus FROM orders WHERE id = ?1", order_id);
  return spread_discount(order_line_grosses(connection, order_id), discount);
}

namespace {

// The period's lines, their modifiers and what the profit report reads of them, in the order
// the covering indexes give without sorting. The breakdown alone leaves comp lines out in SQL;
// with a visitor they are read too and skipped here by the "counted" column, which is the SQL
// condition "i.is_comp = 0" itself.
constexpr std::string_view kPeriodRowsSelect =
    "SELECT o.id, o.discount_kurus, i.id, i.quantity, i.unit_price_kurus, i.vat_rate, m.id,\n"
    "  m.price_delta_kurus, i.is_comp = 0, i.product_id, i.unit_cost_kurus, i.is_comp,\n"
    "  o.total_kurus, o.closed_at\n"
    "FROM orders o\n";
constexpr std::string_view kPeriodRowsWhere =
    "LEFT JOIN order_item_modifiers m ON m.order_item_id = i.id\n"
    "WHERE o.status = 'CLOSED' AND o.closed_at >= ?1 AND o.closed_at < ?2\n"
    "ORDER BY o.closed_at, o.id, i.id, m.id";
constexpr int kCounted = 8;
constexpr int kClosedAt = 13;

const std::string& period_rows_sql(bool with_comp) {
  static const std::string counted_only =
      std::string(kPeriodRowsSelect) +
      "JOIN order_items i ON i.order_id = o.id AND i.status != 'VOID' AND i.is_comp = 0\n" +
      std::string(kPeriodRowsWhere);
  static const std::string every_sold =
      std::string(kPeriodRowsSelect) +
      "JOIN order_items i ON i.order_id = o.id AND i.status != 'VOID'\n" +
      std::string(kPeriodRowsWhere);
  return with_comp ? every_sold : counted_only;
}

// The breakdown of [start, end) into `table_count` tables: with a day length of 0 one table for
// the whole range, else one per day of that length from `start` on, each order in the table of
// the day it closed and each refund in the table of the day it was made.
std::vector<RateTable> breakdown_tables(db::Connection& connection, std::int64_t start,
                                        std::int64_t end, std::size_t table_count,
                                        std::int64_t day_length, const SoldRowVisitor* each_row) {
  // One pass over every counted line of the period's orders with its modifiers, instead of a query
  // per order and per line: a year of history has hundreds of thousands of lines. The rows of one
  // order arrive together and its lines in id order, so each order is spread as soon as its last
  // row has been read; the spreading itself runs no query.
  std::vector<RateTable> tables(table_count);
  const auto table_of = [&](std::int64_t at) -> RateTable& {
    return tables[day_length == 0 ? 0 : static_cast<std::size_t>((at - start) / day_length)];
  };
  std::optional<std::int64_t> order_id;
  RateTable* order_table = nullptr;
  std::int64_t order_discount = 0;
  std::vector<LineGross> lines;
  std::vector<db::VatLine> order_rows;
  std::optional<Row> line;
  std::int64_t deltas = 0;
  const auto finish_line = [&] {
    if (!line) return;
    if (const std::optional<LineGross> gross = line_gross(*line, deltas)) lines.push_back(*gross);
    line.reset();
    deltas = 0;
  };
  const auto finish_order = [&] {
    finish_line();
    if (!order_id) return;
    spread_lines(lines, order_discount, order_rows);
    for (const db::VatLine& vat_line : order_rows) add_into(*order_table, vat_line);
    lines.clear();
  };
  // The order's columns are read only when the line changes, and the line's only when it is new:
  // a line belongs to one order, so the order cannot change while the line stays.
  const auto take_row = [&](const db::Statement& row) {
    const std::int64_t line_id = row.int64(2);
    if (!line || line->id != line_id) {
      const std::int64_t row_order = row.int64(0);
      if (order_id != row_order) {
        finish_order();
        order_id = row_order;
        order_table = &table_of(row.int64(kClosedAt));
        order_discount = row.int64(1);
      } else {
        finish_line();
      }
      line = Row{line_id, row.int64(3), row.int64(4), row.int64(5)};
    }
    if (!row.is_null(6)) {
      deltas = add_or(deltas, row.int64(7), db::vat_total_overflow_error);
    }
  };
  connection.for_each_row(
      period_rows_sql(each_row != nullptr),
      [&](const db::Statement& row) {
        if (each_row == nullptr) {
          take_row(row);
          return;
        }
        if (row.column_type(kCounted) == db::ColumnType::Integer && row.int64(kCounted) == 1) {
          take_row(row);
        }
        (*each_row)(row);
      },
      start, end);
  finish_order();

  struct Refund {
    std::int64_t order_id;
    std::int64_t amount;
    std::int64_t created_at;
  };
  std::vector<Refund> refunds;
  connection.for_each_row(
      "SELECT order_id, amount_kurus, created_at FROM refunds\n"
      "WHERE created_at >= ?1 AND created_at < ?2\n"
      "ORDER BY id",
      [&](const db::Statement& row) {
        refunds.push_back({row.int64(0), row.int64(1), row.int64(2)});
      },
      start, end);
  for (const Refund& refund : refunds) {
    subtract_refund(table_of(refund.created_at),
                    vat_breakdown_for_order(connection, refund.order_id), refund.amount);
  }
  return tables;
}

std::vector<db::VatLine> breakdown_for_period(db::Connection& connection, std::int64_t start,
                                              std::int64_t end, const SoldRowVisitor* each_row) {
  return to_list(std::move(breakdown_tables(connection, start, end, 1, 0, each_row).front()));
}

}  // namespace

std::vector<db::VatLine> vat_breakdown_for_period(db::Connection& connection, std::int64_t start,
                                                  std::int64_t end) {
  return breakdown_for_period(connection, start, end, nullptr);
}

std::vector<db::VatLine> vat_breakdown_for_period(db::Connection& connection, std::int64_t start,
                                                  std::int64_t end,
                                                  const SoldRowVisitor& each_row) {
  return breakdown_for_period(connection, start, end, &each_row);
}

std::vector<std::vector<db::VatLine>> vat_breakdown_by_day(db::Connection& connection,
                                                           std::int64_t start,
                                                           std::int64_t day_count) {
  constexpr std::int64_t kDay = 86400;
  const std::size_t count = static_cast<std::size_t>(day_count < 0 ? 0 : day_count);
  if (count == 0) return {};
  const std::int64_t end = start + static_cast<std::int64_t>(count) * kDay;
  std::vector<std::vector<db::VatLine>> days;
  days.reserve(count);
  for (RateTable& table : breakdown_tables(connection, start, end, count, kDay, nullptr)) {
    days.push_back(to_list(std::move(table)));
  }
  return days;
}

}  // namespace zelvorin::vat
