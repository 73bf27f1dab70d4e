#pragma once
// The order as every order operation sees it: loading orders, lines, payments and tables from the
// database, the line amount, and the totals that every change of an order ends with. All of it
// runs on the caller's locked connection and inside the caller's transaction (only get_order opens
// a read transaction of its own); the loaders write nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/connection.hpp"
#include "core/enums.hpp"
#include "core/records/order_records.hpp"
#include "core/records/print_stock_records.hpp"

namespace zelvorin::ops {

// Texts that several order operations raise.
inline constexpr std::string_view kOrderNotOpen = "sipariş açık değil";
inline constexpr std::string_view kModifierSumOverflow = "varyant tutarı taştı";
inline constexpr std::string_view kPaymentAmountOverflow = "ödeme tutarı taştı";
inline constexpr std::string_view kDiscountAmountOverflow = "indirim tutarı taştı";
inline constexpr std::string_view kOrderAmountOverflow = "sipariş tutarı taştı";
inline constexpr std::string_view kCallNumberOverflow = "gel-al numarası taştı";
inline constexpr std::string_view kTableInUnknownZone = "masa bilinmeyen salona bağlı";
inline constexpr std::string_view kCompAmountOverflow = "ikram tutarı taştı";
inline constexpr std::string_view kQuantityOverflow = "adet taştı";
inline constexpr std::string_view kCashDifferenceOverflow = "kasa farkı taştı";
inline constexpr std::string_view kTableNotFound = "masa bulunamadı";
inline constexpr std::string_view kOrderNotFound = "sipariş bulunamadı";
inline constexpr std::string_view kItemNotFound = "kalem bulunamadı";
inline constexpr std::string_view kPaymentNotFound = "ödeme bulunamadı";
inline constexpr std::string_view kPaymentRecordUnreadable = "ödeme kaydı okunamadı";
// The refusals of line_amount, in the order it tests them.
inline constexpr std::string_view kQuantityBelowOne = "adet en az 1 olmalı";
inline constexpr std::string_view kNegativeUnitPrice = "birim fiyat negatif olamaz";
inline constexpr std::string_view kNegativeLineAmount = "satır tutarı negatif olamaz";

// One tables row; it has no JSON form of its own.
struct DiningTable {
  std::int64_t id = 0;
  std::int64_t zone_id = 0;
  std::string name;
  std::int64_t capacity = 0;
  db::TableStatus status = db::TableStatus::Empty;
  std::int64_t pos_x = 0;
  std::int64_t pos_y = 0;
};

db::Order load_order(db::Connection& connection, std::int64_t order_id);
// The order as load_order reads it, with what a change of its lines needs of its row beside it,
// read in the same query: the fixed discount asked for (manual_discount_kurus), which the order
// record does not carry; nothing when the column does not hold a whole number. Beside it the
// whole discount as stored (the record's is capped at the total), so that the totals know what
// the row holds; a caller that writes the row's money columns does not hand the loaded order on.
struct LoadedOrder {
  db::Order order;
  std::optional<std::int64_t> manual_discount_kurus;
  std::int64_t stored_discount_kurus = 0;
};
LoadedOrder load_order_for_change(db::Connection& connection, std::int64_t order_id);
db::OrderDetails load_order_details(db::Connection& connection, std::int64_t order_id);
// The details of an order the caller already holds as it now stands in this transaction (loaded,
// then brought up to date with what the caller wrote since): its lines and payments are read, the
// order itself is taken as given. A write that ends with its order's details answers with this
// instead of reading the order's row back.
db::OrderDetails complete_order_details(db::Connection& connection, db::Order order);
db::OrderItem load_order_item(db::Connection& connection, std::int64_t item_id);
db::Payment load_payment(db::Connection& connection, std::int64_t payment_id);
// The same as load_order_details, in a read transaction of its own.
db::OrderDetails get_order(db::Connection& connection, std::int64_t order_id);
// "sipariş açık değil" unless the order is OPEN.
void ensure_order_open(const db::Order& order);
DiningTable load_table(db::Connection& connection, std::int64_t table_id);
std::vector<db::OrderItemModifier> load_item_modifiers(db::Connection& connection,
                                                       std::int64_t item_id);
// quantity × (unit price + sum of modifier deltas), with its refusals.
std::int64_t line_amount(std::int64_t quantity, std::int64_t unit_price_kurus,
                         std::int64_t modifier_delta_sum);
// line_amount for a line about to be written (added, grown by a merge, its quantity or modifiers
// changed), which also refuses an amount above one billion lira (the bound of every amount,
// modules::kMaxAmountKurus) with "satır tutarı taştı", so that no open line can make the sums of
// a day overflow. Lines already stored are loaded and summed with line_amount, unbounded.
std::int64_t written_line_amount(std::int64_t quantity, std::int64_t unit_price_kurus,
                                 std::int64_t modifier_delta_sum);
// The values of one order_items row that a line record is built from.
struct OrderItemRow {
  std::int64_t id = 0;
  std::int64_t order_id = 0;
  std::int64_t product_id = 0;
  std::string product_name;
  std::int64_t quantity = 0;
  std::int64_t unit_price_kurus = 0;
  std::optional<std::string> note;
  std::string status;  // as stored
  std::int64_t created_at = 0;
  std::int64_t is_comp = 0;  // as stored; only 1 marks a comp
  std::int64_t course = 0;
  // Read without failing, as they serve only the line's own purposes beside the record: the
  // VAT rate for the receipt (absent when not a whole number), and whether the line is a
  // portion or a weighed line, which is never grown by an equal line (absent portion name: not
  // a text).
  std::optional<std::int64_t> vat_rate;
  std::optional<std::string> portion_name;
  bool has_weight = false;
};
// Every line of one order in id order with the modifiers of each in modifier-row order, as
// complete_order_details reads them before it builds the line records.
struct OrderLines {
  std::vector<OrderItemRow> rows;
  std::unordered_map<std::int64_t, std::vector<db::OrderItemModifier>> modifiers;  // by line id
};
// Fails as complete_order_details fails when a row does not read.
OrderLines read_order_lines(db::Connection& connection, std::int64_t order_id);
// complete_order_details with the order's lines read already in this transaction, after the last
// change of any line.
db::OrderDetails complete_order_details(db::Connection& connection, db::Order order,
                                        OrderLines lines);
// A payment recorded in this transaction, with the lines its PAYMENT_ADDED record names.
struct NewPayment {
  std::int64_t id = 0;
  std::vector<std::int64_t> paid_item_ids;
};
// The same, after `new_payment` was recorded: when it is the order's only payment, what its
// record and its refunds would give is taken from it instead of read.
db::OrderDetails complete_order_details(db::Connection& connection, db::Order order,
                                        OrderLines lines, const NewPayment* new_payment);

// The line record with its modifiers and line_total_kurus, whatever its status or comp flag:
// "varyant tutarı taştı" when the deltas overflow, the refusals of line_amount, and
// "bilinmeyen değer: ..." for a status that is no spelling.
db::OrderItem build_order_item(OrderItemRow row, std::vector<db::OrderItemModifier> modifiers);

// The lines the payment paid for, from the newest PAYMENT_ADDED audit record of the payment:
// empty without one, "ödeme kaydı okunamadı" when its details do not read.
std::vector<std::int64_t> payment_paid_item_ids(db::Connection& connection,
                                                std::int64_t payment_id);
// Reads the details text of a PAYMENT_ADDED record: one JSON object, nested at most 128 deep,
// with only white space around it (see db::read_stored_payment_details for the key rules).
// Anything else answers nothing; the callers raise kPaymentRecordUnreadable.
std::optional<db::StoredPaymentDetails> parse_payment_details(std::string_view details_text);

// The money columns recompute_totals writes, as written: the gross, the whole discount (order
// discount, campaign and points together), and its three parts.
struct OrderTotals {
  std::int64_t total_kurus = 0;
  std::int64_t discount_kurus = 0;
  std::int64_t manual_discount_kurus = 0;
  std::int64_t campaign_kurus = 0;
  std::int64_t points_kurus = 0;
};

// Brings the money columns of one order up to date with its lines and discounts and answers what
// it wrote. Runs inside the caller's immediate transaction and writes no audit record.
OrderTotals recompute_totals(db::Connection& connection, std::int64_t order_id);
// recompute_totals for an order loaded in this transaction (load_order_for_change) whose discount
// requests have not changed since, from its lines as they stand now (read after the last change
// of any line, or brought up to date with it): the same columns written and the same answer,
// without reading the lines again. The requests are taken from the loaded row; only a fixed
// discount that did not read as a whole number is read as the routine by id reads it, which then
// refuses as that routine refuses.
OrderTotals recompute_totals(db::Connection& connection, const LoadedOrder& loaded,
                             const OrderLines& lines);
// The end of a change to the lines of an order loaded at its start, whose row the change has not
// written: the totals recomputed from `lines` (the order's lines as they now stand) and applied
// to the order, then `write_audit`, then the order's details from the same lines.
db::OrderDetails finish_line_change(db::Connection& connection, LoadedOrder loaded,
                                    OrderLines lines, const std::function<void()>& write_audit);
// The same with the lines read once after the change.
db::OrderDetails finish_line_change(db::Connection& connection, LoadedOrder loaded,
                                    const std::function<void()>& write_audit);
// recompute_totals answering only the new total_kurus.
std::int64_t recompute_order_totals(db::Connection& connection, std::int64_t order_id);

// Bring an order loaded earlier in the same transaction to what load_order would read now: after
// recompute_totals wrote `totals` for it, and after its paid_kurus was set to `paid_kurus`. The
// derived amounts are worked out as the loader works them out.
void apply_totals(db::Order& order, const OrderTotals& totals);
void apply_paid(db::Order& order, std::int64_t paid_kurus);

}  // namespace zelvorin::ops

namespace zelvorin::refund {
// The sum of a payment's refunds (0 when none); "iade tutarı taştı" on overflow.
std::int64_t refunded_total(db::Connection& connection, std::int64_t payment_id);
}  // namespace zelvorin::refund
