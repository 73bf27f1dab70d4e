#include "money/vat.hpp"

#include <limits>
#include <map>
#include <optional>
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

}  // namespace

std::vector<LineGross> order_line_grosses(db::Connection& connection, std::int64_t order_id) {
  std::vector<Row> rows;
  connection.for_each_row(
      "SELECT id, quantity, unit_price_kurus, vat_rate FROM order_items\n"
      "WHERE order_id = ?1 AND status != 'VOID' AND is_comp = 0\n"
      "ORDER BY id",
      [&](const db::Statement& row) {
        rows.push_back({row.int64(0), row.int64(1), row.int64(2), row.int64(3)});
      },
      order_id);

  std::vector<LineGross> lines;
  for (const Row& row : rows) {
    std::int64_t deltas = 0;
    connection.for_each_row(
        "SELECT price_delta_kurus FROM order_item_modifiers WHERE order_item_id = ?1",
        [&](const db::Statement& modifier) {
          deltas = add_or(deltas, modifier.int64(0), db::vat_total_overflow_error);
        },
        row.id);
    if (const std::optional<LineGross> gross = line_gross(row, deltas)) lines.push_back(*gross);
  }
  return lines;
}

std::vector<db::VatLine> spread_discount(const std::vector<LineGross>& lines,
                                         std::int64_t discount_kurus) {
  std::int64_t total = 0;
  for (const LineGross& line : lines) {
    total = add_or(total, line.gross_kurus, db::vat_total_overflow_error);
  }
  std::int64_t discount = discount_kurus;
  if (discount > total) discount = total;
  if (discount < 0) discount = 0;

  RateTable table;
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
    add_into(table, db::VatLine{line.rate, taxable, vat, net});
  }
  return to_list(std::move(table));
}

std::vector<db::VatLine> vat_breakdown_for_order(db::Connection& connection,
                                                 std::int64_t order_id) {
  const std::int64_t discount =
      connection.query_int64("SELECT discount_kurus FROM orders WHERE id = ?1", order_id);
  return spread_discount(order_line_grosses(connection, order_id), discount);
}

std::vector<db::VatLine> vat_breakdown_for_period(db::Connection& connection, std::int64_t start,
                                                  std::int64_t end) {
  // One pass over every counted line of the period's orders with its modifiers, instead of a query
  // per order and per line: a year of history has hundreds of thousands of lines. The rows of one
  // order arrive together and its lines in id order, so each order is spread as soon as its last
  // row has been read; the spreading itself runs no query.
  RateTable table;
  std::optional<std::int64_t> order_id;
  std::int64_t order_discount = 0;
  std::vector<LineGross> lines;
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
    for (const db::VatLine& vat_line : spread_discount(lines, order_discount)) {
      add_into(table, vat_line);
    }
    lines.clear();
  };
  connection.for_each_row(
      "SELECT o.id, o.discount_kurus, i.id, i.quantity, i.unit_price_kurus, i.vat_rate, m.id,\n"
      "  m.price_delta_kurus\n"
      "FROM orders o\n"
      "JOIN order_items i ON i.order_id = o.id AND i.status != 'VOID' AND i.is_comp = 0\n"
      "LEFT JOIN order_item_modifiers m ON m.order_item_id = i.id\n"
      "WHERE o.status = 'CLOSED' AND o.closed_at >= ?1 AND o.closed_at < ?2\n"
      "ORDER BY o.closed_at, o.id, i.id",
      [&](const db::Statement& row) {
        if (order_id != row.int64(0)) {
          finish_order();
          order_id = row.int64(0);
          order_discount = row.int64(1);
        }
        if (!line || line->id != row.int64(2)) {
          finish_line();
          line = Row{row.int64(2), row.int64(3), row.int64(4), row.int64(5)};
        }
        if (!row.is_null(6)) {
          deltas = add_or(deltas, row.int64(7), db::vat_total_overflow_error);
        }
      },
      start, end);
  finish_order();

  std::vector<std::pair<std::int64_t, std::int64_t>> refunds;
  connection.for_each_row(
      "SELECT order_id, amount_kurus FROM refunds\n"
      "WHERE created_at >= ?1 AND created_at < ?2\n"
      "ORDER BY id",
      [&](const db::Statement& row) { refunds.emplace_back(row.int64(0), row.int64(1)); }, start,
      end);
  for (const auto& [refunded_order, amount] : refunds) {
    subtract_refund(table, vat_breakdown_for_order(connection, refunded_order), amount);
  }
  return to_list(std::move(table));
}

std::vector<std::vector<db::VatLine>> vat_breakdown_by_day(db::Connection& connection,
                                                           std::int64_t start,
                                                           std::int64_t day_count) {
  constexpr std::int64_t kDay = 86400;
  std::vector<RateTable> tables(static_cast<std::size_t>(day_count < 0 ? 0 : day_count));
  const std::int64_t end = start + static_cast<std::int64_t>(tables.size()) * kDay;
  // The same pass as vat_breakdown_for_period, each order spread into the table of its day.
  std::optional<std::int64_t> order_id;
  std::size_t order_day = 0;
  std::int64_t order_discount = 0;
  std::vector<LineGross> lines;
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
    for (const db::VatLine& vat_line : spread_discount(lines, order_discount)) {
      add_into(tables[order_day], vat_line);
    }
    lines.clear();
  };
  connection.for_each_row(
      "SELECT o.id, o.discount_kurus, i.id, i.quantity, i.unit_price_kurus, i.vat_rate, m.id,\n"
      "  m.price_delta_kurus, o.closed_at\n"
      "FROM orders o\n"
      "JOIN order_items i ON i.order_id = o.id AND i.status != 'VOID' AND i.is_comp = 0\n"
      "LEFT JOIN order_item_modifiers m ON m.order_item_id = i.id\n"
      "WHERE o.status = 'CLOSED' AND o.closed_at >= ?1 AND o.closed_at < ?2\n"
      "ORDER BY o.closed_at, o.id, i.id",
      [&](const db::Statement& row) {
        if (order_id != row.int64(0)) {
          finish_order();
          order_id = row.int64(0);
          order_day = static_cast<std::size_t>((row.int64(8) - start) / kDay);
          order_discount = row.int64(1);
        }
        if (!line || line->id != row.int64(2)) {
          finish_line();
          line = Row{row.int64(2), row.int64(3), row.int64(4), row.int64(5)};
        }
        if (!row.is_null(6)) {
          deltas = add_or(deltas, row.int64(7), db::vat_total_overflow_error);
        }
      },
      start, end);
  finish_order();

  struct Refund {
    std::size_t day;
    std::int64_t order_id;
    std::int64_t amount;
  };
  std::vector<Refund> refunds;
  connection.for_each_row(
      "SELECT order_id, amount_kurus, created_at FROM refunds\n"
      "WHERE created_at >= ?1 AND created_at < ?2\n"
      "ORDER BY id",
      [&](const db::Statement& row) {
        refunds.push_back(
            {static_cast<std::size_t>((row.int64(2) - start) / kDay), row.int64(0), row.int64(1)});
      },
      start, end);
  for (const Refund& refund : refunds) {
    subtract_refund(tables[refund.day], vat_breakdown_for_order(connection, refund.order_id),
                    refund.amount);
  }

  std::vector<std::vector<db::VatLine>> days;
  days.reserve(tables.size());
  for (RateTable& table : tables) days.push_back(to_list(std::move(table)));
  return days;
}

}  // namespace zelvorin::vat
