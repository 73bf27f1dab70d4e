#pragma once
// The one VAT rule of the system. Every price includes VAT; these reads split the sales of one
// order, or of every order closed in a time range less the refunds made in it, into one row per
// VAT rate with the gross, the VAT inside it and the net. The receipt, the daily summary, the
// period report and the accounting documents all take their VAT rows from here.
//
// Everything here only reads. It runs on the caller's thread, on the connection the caller has
// locked, inside whatever transaction the caller holds. All arithmetic is checked; each overflow
// fails the whole breakdown with its own " taştı" text.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/records/cash_records.hpp"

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

// The breakdown of the orders closed in [start, end), less the VAT share of each refund made in
// [start, end): a refund counts on its own day, whenever its order closed, and is spread over the
// order's rows as the order stands now. A rate may end with negative amounts.
std::vector<db::VatLine> vat_breakdown_for_period(db::Connection& connection, std::int64_t start,
                                                  std::int64_t end);

// The columns of the rows a sold-line visitor is shown: one row per line of the orders closed in
// the range that is not void, comp lines included, and per modifier of the line (a line without
// modifiers has one row, with a NULL modifier id). Rows come ordered by the order's closing time,
// the order id, the line id and the modifier id, so the rows of one line arrive together.
namespace sold_row {
inline constexpr int kOrderId = 0;
inline constexpr int kOrderDiscount = 1;
inline constexpr int kLineId = 2;
inline constexpr int kQuantity = 3;
inline constexpr int kUnitPrice = 4;
inline constexpr int kVatRate = 5;
inline constexpr int kModifierId = 6;
inline constexpr int kPriceDelta = 7;
inline constexpr int kProductId = 9;
inline constexpr int kUnitCost = 10;
inline constexpr int kIsComp = 11;
inline constexpr int kOrderTotal = 12;
}  // namespace sold_row

using SoldRowVisitor = std::function<void(const db::Statement&)>;

// The same breakdown, reading the period's lines once for the breakdown and for a caller that
// needs every sold line too (the profit report): `each_row` sees each row after the breakdown has
// taken it into account. A failure of the breakdown ends the read at once.
std::vector<db::VatLine> vat_breakdown_for_period(db::Connection& connection, std::int64_t start,
                                                  std::int64_t end, const SoldRowVisitor& each_row);

// The breakdown of each of `day_count` whole days from `start` on, in one pass: entry d equals
// vat_breakdown_for_period of [start + d × 86400, start + (d + 1) × 86400), refunds included.
std::vector<std::vector<db::VatLine>> vat_breakdown_by_day(db::Connection& connection,
                                                           std::int64_t start,
                                                           std::int64_t day_count);

}  // namespace zelvorin::vat
