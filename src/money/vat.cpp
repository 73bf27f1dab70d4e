#include "money/vat.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/error.hpp"
#include "core/read_pool.hpp"
#include "core/transaction.hpp"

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
void subtract_refund(RateTable& table, std::span<const db::VatLine> order_rows,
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
    if (total == 0 || discount == 0) {
      // Without a discount every share, the last one's remainder too, is 0.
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

std::vector<db::VatLine> vat_breakdown_for_order(db::Connection& connection,
                                                 const db::OrderDetails& details) {
  // A loaded line's amount is quantity × (unit price + its deltas), checked as the line grosses
  // above check it; a line worth nothing takes no part here either.
  std::vector<LineGross> lines;
  lines.reserve(details.items.size());
  std::int64_t total = 0;
  for (const db::OrderItem& item : details.items) {
    if (item.status == db::ItemStatus::Void || item.is_comp) continue;
    if (!item.vat_rate || __builtin_add_overflow(total, item.line_total_kurus, &total)) {
      return vat_breakdown_for_order(connection, details.order.id);
    }
    if (item.line_total_kurus > 0) {
      lines.push_back(LineGross{*item.vat_rate, item.line_total_kurus});
    }
  }
  // The record's discount is the stored one held at the order's total. While that total is the
  // sum of these lines, as the totals write it, the spread holds the stored discount at the same
  // sum and the two agree; a total that is not its lines' sum was written by no operation, and
  // the stored discount is then read as above.
  if (total != details.order.total_kurus) {
    return vat_breakdown_for_order(connection, details.order.id);
  }
  return spread_discount(lines, details.order.discount_kurus);
}

namespace {

// Period orders whose ids lie within this distance of each other are read in one range of the
// line index: the lines of the few orders in between (closed outside the period, or not closed)
// cost less to step over than a new search of the index. The same holds for line ids and the
// modifier index.
constexpr std::int64_t kRunGap = 4;

// Calls read(first, last) for each run of `ids` (ascending) whose neighbours lie at most kRunGap
// apart: one range read per run covers every id of it.
template <class Read>
void for_each_run(std::span<const std::int64_t> ids, Read&& read) {
  std::size_t begin = 0;
  while (begin < ids.size()) {
    std::size_t end = begin + 1;
    while (end < ids.size() && ids[end] - ids[end - 1] <= kRunGap) ++end;
    read(ids[begin], ids[end - 1]);
    begin = end;
  }
}

// The lines of the orders with ids in [?1, ?2], in order id and line id order; with comp lines,
// also what the profit report reads of them. Both are served by the covering line index alone.
constexpr std::string_view kCountedLinesSql =
    "SELECT order_id, id, quantity, unit_price_kurus, vat_rate FROM order_items\n"
    "WHERE order_id >= ?1 AND order_id <= ?2 AND status != 'VOID' AND is_comp = 0\n"
    "ORDER BY order_id, id";
constexpr std::string_view kSoldLinesSql =
    "SELECT order_id, id, quantity, unit_price_kurus, vat_rate, is_comp, product_id,\n"
    "  unit_cost_kurus\n"
    "FROM order_items\n"
    "WHERE order_id >= ?1 AND order_id <= ?2 AND status != 'VOID'\n"
    "ORDER BY order_id, id";

// Adds the price deltas of the lines' modifiers into the lines, each line's in modifier id order.
void read_modifier_deltas(db::Connection& connection, std::vector<SoldLine>& lines) {
  // Lines come in order id order; their ids nearly always ascend with it, so the sort by id is
  // usually skipped.
  std::vector<std::size_t> by_id(lines.size());
  for (std::size_t k = 0; k < by_id.size(); ++k) by_id[k] = k;
  const auto id_less = [&lines](std::size_t a, std::size_t b) { return lines[a].id < lines[b].id; };
  if (!std::is_sorted(by_id.begin(), by_id.end(), id_less)) {
    std::sort(by_id.begin(), by_id.end(), id_less);
  }
  std::vector<std::int64_t> ids;
  ids.reserve(by_id.size());
  for (std::size_t k : by_id) ids.push_back(lines[k].id);

  std::size_t next = 0;
  for_each_run(ids, [&](std::int64_t first, std::int64_t last) {
    connection.for_each_row(
        "SELECT order_item_id, price_delta_kurus FROM order_item_modifiers\n"
        "WHERE order_item_id >= ?1 AND order_item_id <= ?2\n"
        "ORDER BY order_item_id, id",
        [&](const db::Statement& row) {
          const std::int64_t line_id = row.int64(0);
          while (next < ids.size() && ids[next] < line_id) ++next;
          // A modifier of a line that is not among the period's (void, comp or of another order).
          if (next == ids.size() || ids[next] != line_id) return;
          SoldLine& line = lines[by_id[next]];
          const std::int64_t delta = row.int64(1);
          if (line.deltas_overflow) return;
          if (__builtin_add_overflow(line.deltas_kurus, delta, &line.deltas_kurus)) {
            line.deltas_overflow = true;
          }
        },
        first, last);
  });
}

// Reads the lines of the orders of `ids` (ascending; `by_id` gives each one's place in `orders`)
// into `lines`, then the lines' modifiers.
void read_lines(db::Connection& connection, const std::vector<std::int64_t>& ids,
                const std::vector<std::size_t>& by_id, bool with_comp,
                std::vector<SoldOrder>& orders, std::vector<SoldLine>& lines) {
  const std::string_view sql = with_comp ? kSoldLinesSql : kCountedLinesSql;
  const std::size_t end = ids.size();
  lines.reserve(end * 3);
  std::size_t next = 0;
  for_each_run(ids, [&](std::int64_t first, std::int64_t last) {
    connection.for_each_row(
        sql,
        [&](const db::Statement& row) {
          const std::int64_t order_id = row.int64(0);
          while (next < end && ids[next] < order_id) ++next;
          // A line of an order between two of the period's.
          if (next == end || ids[next] != order_id) return;
          SoldOrder& order = orders[by_id[next]];
          // The lines of one order arrive together, so its first line starts its
          // range.
          if (order.line_count == 0) order.first_line = lines.size();
          ++order.line_count;
          SoldLine line{.id = row.int64(1),
                        .quantity = row.int64(2),
                        .unit_price_kurus = row.int64(3),
                        .vat_rate = row.int64(4)};
          if (with_comp) {
            line.is_comp = row.int64(5) != 0;
            line.product_id = row.int64(6);
            line.unit_cost_kurus = row.int64(7);
          }
          lines.push_back(line);
        },
        first, last);
  });
  read_modifier_deltas(connection, lines);
}

// The sales of the orders closed in [start, end) read on one connection: three range reads of
// covering indexes (the orders, their lines, the lines' modifiers) instead of one read joining
// them, which would search the line index once per order and the modifier index once per line.
void read_slice(db::Connection& connection, std::int64_t start, std::int64_t end, bool with_comp,
                SalesSlice& sales) {
  connection.for_each_row(
      "SELECT id, discount_kurus, total_kurus, closed_at FROM orders\n"
      "WHERE status = 'CLOSED' AND closed_at >= ?1 AND closed_at < ?2\n"
      "ORDER BY closed_at, id",
      [&](const db::Statement& row) {
        sales.orders.push_back(SoldOrder{.id = row.int64(0),
                                         .discount_kurus = row.int64(1),
                                         .total_kurus = row.int64(2),
                                         .closed_at = row.int64(3)});
      },
      start, end);

  // The orders by id, to be matched with their lines as the line reads give them. Orders mostly
  // close in the order they were opened, so the sort is mostly skipped.
  std::vector<std::size_t> by_id(sales.orders.size());
  for (std::size_t k = 0; k < by_id.size(); ++k) by_id[k] = k;
  const auto id_less = [&sales](std::size_t a, std::size_t b) {
    return sales.orders[a].id < sales.orders[b].id;
  };
  if (!std::is_sorted(by_id.begin(), by_id.end(), id_less)) {
    std::sort(by_id.begin(), by_id.end(), id_less);
  }
  std::vector<std::int64_t>& ids = sales.ids;
  ids.reserve(by_id.size());
  for (std::size_t k : by_id) ids.push_back(sales.orders[k].id);
  read_lines(connection, ids, by_id, with_comp, sales.orders, sales.lines);
  sales.by_id = std::move(by_id);
}

// A long period is read in up to kMaxShares slices of its time at once, each at least
// kDaysPerShare days: one on the caller's connection, the others on connections of their own.
constexpr std::int64_t kMaxShares = static_cast<std::int64_t>(kMaxPeriodShares);
constexpr std::int64_t kDaysPerShare = 32;

// The readers of the slices of long periods, one for each slice but the caller's.
db::LatestFilePool& slice_pool() {
  static db::LatestFilePool pool(kMaxPeriodShares - 1);
  return pool;
}

// Starts `work` on a thread of its own kept in `helpers`; false when the system has no thread to
// give, and the caller does the work itself.
template <class Work>
bool start_helper(std::vector<std::jthread>& helpers, Work&& work) {
  try {
    helpers.emplace_back(std::forward<Work>(work));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Works out the VAT rows of each order of a slice, one order after another, into the slice.
void work_out_rows(SalesSlice& slice) {
  slice.vat_rows.clear();
  slice.vat_ends.clear();
  slice.failed_order = std::numeric_limits<std::size_t>::max();
  slice.failure = nullptr;
  std::size_t at = 0;
  try {
    slice.vat_ends.reserve(slice.orders.size());
    slice.vat_rows.reserve(slice.orders.size() * 2);
    std::vector<LineGross> grosses;
    std::vector<db::VatLine> order_rows;
    for (; at < slice.orders.size(); ++at) {
      const SoldOrder& order = slice.orders[at];
      grosses.clear();
      for (std::size_t k = order.first_line; k < order.first_line + order.line_count; ++k) {
        const SoldLine& line = slice.lines[k];
        if (line.is_comp) continue;
        if (line.deltas_overflow) throw db::vat_total_overflow_error();
        const Row row{line.id, line.quantity, line.unit_price_kurus, line.vat_rate};
        if (const std::optional<LineGross> gross = line_gross(row, line.deltas_kurus)) {
          grosses.push_back(*gross);
        }
      }
      spread_lines(grosses, order.discount_kurus, order_rows);
      slice.vat_rows.insert(slice.vat_rows.end(), order_rows.begin(), order_rows.end());
      slice.vat_ends.push_back(slice.vat_rows.size());
    }
  } catch (...) {
    slice.failed_order = at;
    slice.failure = std::current_exception();
  }
  slice.worked = true;
}

// The VAT rows of the order at place `at` of a worked slice.
std::span<const db::VatLine> rows_of_order(const SalesSlice& slice, std::size_t at) {
  const std::size_t begin = at == 0 ? 0 : slice.vat_ends[at - 1];
  return std::span<const db::VatLine>(slice.vat_rows).subspan(begin, slice.vat_ends[at] - begin);
}

// The VAT rows of order `order_id` when it is among the period's sales and was worked out.
std::optional<std::span<const db::VatLine>> period_rows_of_order(const PeriodSales& sales,
                                                                 std::int64_t order_id) {
  for (const SalesSlice& slice : sales.slices) {
    const auto it = std::lower_bound(slice.ids.begin(), slice.ids.end(), order_id);
    if (it == slice.ids.end() || *it != order_id) continue;
    const std::size_t at = slice.by_id[static_cast<std::size_t>(it - slice.ids.begin())];
    if (!slice.worked || at >= slice.vat_ends.size()) return std::nullopt;
    return rows_of_order(slice, at);
  }
  return std::nullopt;
}

// Spreads each order's discount over its counted lines and adds the rows into the table of the day
// it closed; then takes each refund of the range off the table of the day it was made. The orders
// are taken in closing time and id order, and each order's lines in id order, as one ordered read
// of them would give them, so that every sum is made in the same order whatever the ids.
std::vector<RateTable> breakdown_tables(db::Connection& connection, std::int64_t start,
                                        std::int64_t end, const PeriodSales& sales,
                                        std::size_t table_count, std::int64_t day_length) {
  std::vector<RateTable> tables(table_count);
  const auto table_of = [&](std::int64_t at) -> RateTable& {
    return tables[day_length == 0 ? 0 : static_cast<std::size_t>((at - start) / day_length)];
  };
  // The rows of an order depend on its own lines alone, so the slices were worked out by the
  // threads that read them; a failure is raised when its order's turn comes, as when each order
  // is worked out just before it is added. A slice not worked out yet is worked out here.
  for (const SalesSlice& read : sales.slices) {
    SalesSlice local;
    if (!read.worked) {
      local.orders = read.orders;
      local.lines = read.lines;
      work_out_rows(local);
    }
    const SalesSlice& slice = read.worked ? read : local;
    for (std::size_t o = 0; o < slice.orders.size(); ++o) {
      if (o == slice.failed_order) std::rethrow_exception(slice.failure);
      RateTable& table = table_of(slice.orders[o].closed_at);
      for (const db::VatLine& row : rows_of_order(slice, o)) add_into(table, row);
    }
    if (slice.failure && slice.failed_order >= slice.orders.size()) {
      std::rethrow_exception(slice.failure);
    }
  }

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
  // A refunded order closed in the period was worked out above from what this transaction reads
  // of it now; any other order is read here.
  std::vector<db::VatLine> read_rows;
  for (const Refund& refund : refunds) {
    std::optional<std::span<const db::VatLine>> rows = period_rows_of_order(sales, refund.order_id);
    if (!rows) {
      read_rows = vat_breakdown_for_order(connection, refund.order_id);
      rows = read_rows;
    }
    subtract_refund(table_of(refund.created_at), *rows, refund.amount);
  }
  return tables;
}

}  // namespace

void read_in_slices(db::Connection& connection, std::int64_t start, std::int64_t end,
                    std::size_t slice_count, const SliceRead& read_one) {
  const std::int64_t shares = static_cast<std::int64_t>(std::max<std::size_t>(slice_count, 1));
  if (shares == 1) {
    read_one(connection, 0, start, end);
    return;
  }
  // Slices of the period in time order, each read on a connection of its own and the first on
  // the caller's.
  const auto slice_start = [&](std::int64_t k) {
    return k == shares ? end : start + (end - start) / shares * k;
  };
  std::vector<char> read(static_cast<std::size_t>(shares), 0);
  std::shared_ptr<db::ReadPool> readers;
  try {
    readers = slice_pool().of(sqlite3_db_filename(connection.raw(), "main"));
  } catch (...) {
    // Without readers every slice is read below on the caller's connection.
  }
  std::exception_ptr failure;
  {
    std::vector<std::jthread> helpers;
    // A slice whose thread cannot be started is read below on the caller's connection.
    for (std::int64_t k = 1; readers && k < shares; ++k) {
      const bool started = start_helper(helpers, [&, k] {
        const std::size_t at = static_cast<std::size_t>(k);
        try {
          db::ReadPool::Lease lease = readers->acquire();
          try {
            db::Transaction transaction(lease.connection(), db::Begin::Deferred);
            read_one(lease.connection(), at, slice_start(k), slice_start(k + 1));
          } catch (...) {
            // A reader that failed a read is not kept.
            lease.discard();
            throw;
          }
          read[at] = 1;
        } catch (...) {
          // Read again below on the caller's connection, whose answer or failure is the one.
        }
      });
      if (!started) break;
    }
    try {
      read_one(connection, 0, start, slice_start(1));
      read[0] = 1;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  for (std::int64_t k = 1; k < shares; ++k) {
    const std::size_t at = static_cast<std::size_t>(k);
    if (!read[at]) read_one(connection, at, slice_start(k), slice_start(k + 1));
  }
}

void read_sales_slice(db::Connection& connection, std::int64_t from, std::int64_t to,
                      CompLines comp_lines, SalesSlice& slice) {
  read_slice(connection, from, to, comp_lines == CompLines::Kept, slice);
  work_out_rows(slice);
}

PeriodSales read_period_sales(db::Connection& connection, std::int64_t start, std::int64_t end,
                              CompLines comp_lines, const SliceWork& work) {
  const bool with_comp = comp_lines == CompLines::Kept;
  PeriodSales sales;
  sales.slices.resize(period_read_shares(connection, start, end));
  // Reads slice k on `reader`, works it out and hands it to `work`, on the thread that read it;
  // a slice read again starts afresh.
  read_in_slices(connection, start, end, sales.slices.size(),
                 [&](db::Connection& reader, std::size_t k, std::int64_t from, std::int64_t to) {
                   SalesSlice& slice = sales.slices[k];
                   slice = SalesSlice{};
                   read_slice(reader, from, to, with_comp, slice);
                   work_out_rows(slice);
                   if (work) work(k, slice);
                 });
  return sales;
}

std::size_t period_read_shares(db::Connection& connection, std::int64_t start, std::int64_t end) {
  std::int64_t span = 0;
  if (end <= start || __builtin_sub_overflow(end, start, &span)) return 1;
  const std::int64_t days = span / 86400;
  std::int64_t shares = std::min(kMaxShares, days / kDaysPerShare);
  shares = std::min<std::int64_t>(shares, std::max(1u, std::thread::hardware_concurrency()));
  if (shares <= 1) return 1;
  // Other connections read what this one reads only while it holds the write lock and has
  // changed nothing: then they begin on the last commit, which is where this transaction began,
  // and none can come until it ends. A database without a file of its own cannot be shared.
  const char* file = sqlite3_db_filename(connection.raw(), "main");
  if (file == nullptr || *file == '\0' || !connection.holds_unchanged_write_lock()) return 1;
  return static_cast<std::size_t>(shares);
}

std::vector<db::VatLine> vat_breakdown_for_period(db::Connection& connection, std::int64_t start,
                                                  std::int64_t end) {
  return vat_breakdown_for_period(connection, start, end,
                                  read_period_sales(connection, start, end, CompLines::Left));
}

std::vector<db::VatLine> vat_breakdown_for_period(db::Connection& connection, std::int64_t start,
                                                  std::int64_t end, const PeriodSales& sales) {
  return to_list(std::move(breakdown_tables(connection, start, end, sales, 1, 0).front()));
}

std::vector<std::vector<db::VatLine>> vat_breakdown_by_day(db::Connection& connection,
                                                           std::int64_t start,
                                                           std::int64_t day_count) {
  constexpr std::int64_t kDay = 86400;
  const std::size_t count = static_cast<std::size_t>(day_count < 0 ? 0 : day_count);
  if (count == 0) return {};
  const std::int64_t end = start + static_cast<std::int64_t>(count) * kDay;
  const PeriodSales sales = read_period_sales(connection, start, end, CompLines::Left);
  std::vector<std::vector<db::VatLine>> days;
  days.reserve(count);
  for (RateTable& table : breakdown_tables(connection, start, end, sales, count, kDay)) {
    days.push_back(to_list(std::move(table)));
  }
  return days;
}

}  // namespace zelvorin::vat
