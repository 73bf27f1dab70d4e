#pragma once
// The three corrections of an open order: an order discount (a fixed amount or a percent), a comp
// that gives one line away, and a void that cancels one line. Each carries a reason, passes the
// manager approval its kind needs, writes one audit record naming the acting member and the
// approving manager, and closes the order in the same transaction when nothing is left to pay.
//
// apply_discount, comp_order_item and void_order_item are command bodies: each opens its own
// immediate transaction on the caller's locked connection, commits on success and rolls back
// everything (line status, comp flag, discount columns, stock, kitchen tickets, audit, close) on
// any failure. apply_order_discount works inside its caller's transaction; the cashier-discount
// module action and the birthday rule of the customers module call it there. Nothing here prints:
// when an answered order is CLOSED, the command prints that order's kitchen tickets that have
// never been printed (see prints_new_tickets_after), and no receipt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/connection.hpp"
#include "core/enums.hpp"
#include "core/records/order_records.hpp"

namespace zelvorin::ops {

// The longest reason, in Unicode scalar values.
inline constexpr std::size_t kMaxReasonChars = 500;

// The reason texts serve discounts, comps and voids alike.
inline constexpr std::string_view kReasonEmpty = "iptal gerekçesi boş olamaz";
inline constexpr std::string_view kReasonTooLong = "iptal gerekçesi çok uzun";
inline constexpr std::string_view kDiscountNegative = "indirim negatif olamaz";
inline constexpr std::string_view kDiscountAboveTotal = "indirim adisyon tutarını aşamaz";
inline constexpr std::string_view kDiscountBelowPaid = "indirim tahsilatı aşamaz";
inline constexpr std::string_view kCompBelowPaid = "ikram tahsilatı aşamaz";
inline constexpr std::string_view kVoidLineNotCompable = "iptal satır ikram edilemez";
inline constexpr std::string_view kLineAlreadyComp = "satır zaten ikram";
inline constexpr std::string_view kLineAlreadyVoid = "kalem zaten iptal";

// The fixed reasons of the two discounts that are not typed in by a member.
inline constexpr std::string_view kCashierDiscountReason = "kasa indirimi";
inline constexpr std::string_view kBirthdayDiscountReason = "doğum günü indirimi";

// Who asks for an order discount. Every staff request, the cashier-discount action included, goes
// through the manager approval of discounts; only the birthday rule of the customers module is
// the system's own decision, needs no approval and records no approver.
enum class DiscountRequest { ByStaff, BirthdayRule };

// The reason trimmed of Unicode white space at both ends: "iptal gerekçesi boş olamaz" when
// nothing is left, "iptal gerekçesi çok uzun" above 500 characters.
std::string validate_reason(std::string_view reason);

// Body of the apply_discount command: a fixed discount of the order replacing any earlier one (0
// removes it). The reason and then the sign of the amount are checked before the transaction
// opens; inside it runs apply_order_discount with percent 0.
db::OrderDetails apply_discount(db::Connection& connection, std::int64_t order_id,
                                std::int64_t discount_kurus, std::string_view reason,
                                std::optional<std::int64_t> staff_id,
                                std::optional<std::string_view> manager_pin);

// Sets the order discount inside the caller's transaction: a percent of at least 1 wins over the
// fixed amount, and both are stored, so the request replaces the previous discount. The reason is
// taken as given (callers pass a checked or fixed text). Refusals: "sipariş açık değil", a fixed
// amount above the total "indirim adisyon tutarını aşamaz", the approval's refusals (ByStaff only),
// and "indirim tahsilatı aşamaz" when the discounted total would fall below what is already paid.
// A discount that covers everything still unpaid closes the order. For the birthday rule the
// staff id and the manager PIN are not read: the record names no member and no approver.
db::OrderDetails apply_order_discount(db::Connection& connection, std::int64_t order_id,
                                      std::int64_t discount_kurus, std::int64_t percent,
                                      std::string_view reason, std::optional<std::int64_t> staff_id,
                                      std::optional<std::string_view> manager_pin,
                                      DiscountRequest request = DiscountRequest::ByStaff);

// Body of the comp_order_item command: gives a line of an open order away for good. The line
// stays on the order but leaves its total; a comp may not take away value already paid for
// ("ikram tahsilatı aşamaz"). Refusals also: "kalem bulunamadı", "iptal satır ikram edilemez",
// "satır zaten ikram", "sipariş açık değil" and the approval of discounts.
db::OrderDetails comp_order_item(db::Connection& connection, std::int64_t item_id,
                                 std::string_view reason, std::optional<std::int64_t> staff_id,
                                 std::optional<std::string_view> manager_pin);

// Body of the void_order_item command: cancels a line (comp lines too) for good, gives its stock
// back, voids its open kitchen-ticket lines and finishes a ticket left with none. A PENDING line
// needs no approval; a line already sent to the kitchen needs an ADMIN, the void_sent grant or an
// ADMIN's PIN ("mutfağa giden ürün için yönetici PIN'i gerekli"). A void never compares with what
// was paid; it closes the order when payments and discounts then cover the rest.
db::OrderDetails void_order_item(db::Connection& connection, std::int64_t item_id,
                                 std::string_view reason, std::optional<std::int64_t> staff_id,
                                 std::optional<std::string_view> manager_pin);

// The print request of the three commands above, for the step after their commit: an answered
// order that is CLOSED has its never-printed kitchen tickets printed (a close sends waiting lines
// to the kitchen); an order still open prints nothing.
inline bool prints_new_tickets_after(const db::OrderDetails& answered) {
  return answered.order.status == db::OrderStatus::Closed;
}

}  // namespace zelvorin::ops
