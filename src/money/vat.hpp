#pragma once
// The one VAT rule of the system. Every price includes VAT; these reads split the sales of one
// order, or of every order closed in a time range less the refunds made in it, into one row per
// VAT rate with the gross, the VAT inside it and the net. The receipt, the daily summary, the
// period report and the accounting documents all take their VAT rows from here.
//
// Everything here only reads. It runs on the caller's thread, on the connection the caller has
// locked, inside whatever transaction the caller holds; only a long period read inside an
// unchanged write transaction is shared with helper threads and their own connections (see
// read_period_sales), and the caller waits for them. All arithmetic is checked; each overflow
// fails the whole breakdown with its own " taştı" text.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/records/cash_records.hpp"
#include "core/records/order_records.hpp"

namespace zelvorin::vat {

// A line's proportional share of the order discount does not fit 64 bits.
inline constexpr std::string_view kDiscountSpreadOverflow = "indirim dağılımı taştı";
// A refund's share of a VAT row, or the VAT in that share, does not fit 64 bits.
inline constexpr std::string_view kRefundVatOverflow = "iade kdv'si taştı";

// One counted order line before the discount: its VAT rate and quantity × (unit price + the
// sum of its modifier deltas).
struct LineGross {
  std::int64_t rate = 0;
  std::int64_t gross_kurus = 0;
};

// The order's lines that are neither void nor comped, in id order, keeping only those whose gross
// is above 0. "kdv toplamı taştı" when a line's deltas overflow, "satır tutarı taştı" when the
// unit price with the deltas or that times the quantity does.
std::vector<LineGross> order_line_grosses(db::Connection& connection, std::int64_t order_id);

// Spreads the order discount (held between 0 and the lines' total) over the lines in proportion,
// truncating, with the last line taking the remainder; then takes the VAT out of what is left of
// each line, rounding to the nearest kuruş, and adds the lines up per rate. Rows ascend by rate.
std::vector<db::VatLine> spread_discount(const std::vector<LineGross>& lines,
                                         std::int64_t discount_kurus);

// The breakdown of one order, whatever its status. An unknown order fails with the database's
// no-row error.
std::vector<db::VatLine> vat_breakdown_for_order(db::Connection& connection, std::int64_t order_id);
// The same breakdown from the order as loaded (as a command answered it): its counted lines'
// amounts and rates and its discount are taken from the record, so nothing is read again. When a
// counted line carries no VAT rate, or the order's total is not the sum of its counted lines, the
// order is read by its id as above, which then answers or refuses as it always has.
std::vector<db::VatLine> vat_breakdown_for_order(db::Connection& connection,
                                                 const db::OrderDetails& details);

// The breakdown of the orders closed in [start, end), less the VAT share of each refund made in
// [start, end): a refund counts on its own day, whenever its order closed, and is spread over the
// order's rows as the order stands now. A rate may end with negative amounts.
std::vector<db::VatLine> vat_breakdown_for_period(db::Connection& connection, std::int64_t start,
                                                  std::int64_t end);

// The sold lines of the orders closed in [start, end), read once for the breakdown and, with
// the comp lines, for the profit report too.
//
// One line of an order as it was sold: not void, with the sum of its modifiers' price deltas
// added in modifier id order (`deltas_overflow` when a partial sum left the 64-bit range; the
// sum is then no longer kept).
struct SoldLine {
  std::int64_t id = 0;
  std::int64_t quantity = 0;
  std::int64_t unit_price_kurus = 0;
  std::int64_t vat_rate = 0;
  // Read only with the comp lines.
  bool is_comp = false;
  std::int64_t product_id = 0;
  std::int64_t unit_cost_kurus = 0;
  std::int64_t deltas_kurus = 0;
  bool deltas_overflow = false;
};

// A closed order of the period; its lines are `line_count` lines from `first_line` of its
// slice's lines, in line id order.
struct SoldOrder {
  std::int64_t id = 0;
  std::int64_t discount_kurus = 0;
  std::int64_t total_kurus = 0;
  std::int64_t closed_at = 0;
  std::size_t first_line = 0;
  std::size_t line_count = 0;
};

// The orders closed in a slice of the period, in closing time and id order, and their lines.
struct SalesSlice {
  std::vector<SoldOrder> orders;
  std::vector<SoldLine> lines;
  // The orders' ids ascending, each with its order's place in `orders`.
  std::vector<std::int64_t> ids;
  std::vector<std::size_t> by_id;
  // The VAT rows of each order, worked out by the thread that read the slice: order o's rows end
  // at vat_ends[o]. Working stops at the first order that fails (`failed_order`, with its
  // failure); `worked` tells that it was done.
  bool worked = false;
  std::vector<db::VatLine> vat_rows;
  std::vector<std::size_t> vat_ends;
  std::size_t failed_order = std::numeric_limits<std::size_t>::max();
  std::exception_ptr failure;
};

// The period's sales in slices of its time, oldest first, so that taken slice by slice the
// orders come in closing time and id order.
struct PeriodSales {
  std::vector<SalesSlice> slices;
};

// Whether the comp lines are read beside the lines the breakdown counts.
enum class CompLines { Left, Kept };

// The most slices a period is read in.
inline constexpr std::size_t kMaxPeriodShares = 8;

// Work on one slice of the period as soon as it is read, on the thread that read it: slices
// are handed over at the same time from different threads, each once, with its index among the
// period's slices (below kMaxPeriodShares). It must not throw and must not use a connection.
using SliceWork = std::function<void(std::size_t index, const SalesSlice& slice)>;

// A long period is read in slices of its time at once, one slice on the caller's connection and
// the others on the readers of a read pool kept on the caller's file (read_pool.hpp), each on its
// own thread. This is done only while the caller's transaction holds the write lock and has changed
// nothing (Connection::holds_unchanged_write_lock), as in the report actions: the other
// connections then read exactly what the caller's would. The answer is that of a read on the
// caller's connection alone. `work`, when given, is done on each slice.
PeriodSales read_period_sales(db::Connection& connection, std::int64_t start, std::int64_t end,
                              CompLines comp_lines, const SliceWork& work = {});

// Reads the sales of the orders closed in [from, to) on `connection` into `slice` (empty before)
// and works out each order's VAT rows, as read_period_sales does for each of its slices: the
// slices of a period read so, oldest first, give vat_breakdown_for_period the same answer.
void read_sales_slice(db::Connection& connection, std::int64_t from, std::int64_t to,
                      CompLines comp_lines, SalesSlice& slice);

// Reads one slice [from, to) of a period on `reader`; `index` is the slice's place, oldest first.
// A slice whose read failed on a reader of its own is read again on the caller's connection, so a
// read must replace what an earlier read of the same slice left.
using SliceRead = std::function<void(db::Connection& reader, std::size_t index, std::int64_t from,
                                     std::int64_t to)>;

// Reads [start, end) in `slice_count` slices of its time as read_period_sales does, each once on
// the thread and the connection that read it (with one slice, the whole period on the caller's
// connection); slice_count comes from period_read_shares. The caller's failure is the one.
void read_in_slices(db::Connection& connection, std::int64_t start, std::int64_t end,
                    std::size_t slice_count, const SliceRead& read_one);

// How many connections read the period [start, end) on `connection` as it stands: 1 unless the
// period is long and the transaction allows sharing.
std::size_t period_read_shares(db::Connection& connection, std::int64_t start, std::int64_t end);

// The breakdown of [start, end) from its sales as read_period_sales gave them (with or without
// the comp lines), with the refunds of the range read here.
std::vector<db::VatLine> vat_breakdown_for_period(db::Connection& connection, std::int64_t start,
                                                  std::int64_t end, const PeriodSales& sales);

// The breakdown of each of `day_count` whole days from `start` on, in one pass: entry d equals
// vat_breakdown_for_period of [start + d × 86400, start + (d + 1) × 86400), refunds included.
std::vector<std::vector<db::VatLine>> vat_breakdown_by_day(db::Connection& connection,
                                                           std::int64_t start,
                                                           std::int64_t day_count);

}  // namespace zelvorin::vat
