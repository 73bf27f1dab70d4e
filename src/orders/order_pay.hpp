#pragma once
// Taking money for an order and closing it: a payment by amount or by chosen lines (a cash
// overpayment keeps only what is due and hands the rest back as change), the close of a settled
// order in the same transaction (waiting lines go to the kitchen first, the table becomes EMPTY),
// and the bill request of a table.
//
// add_payment and request_bill are command bodies: each opens its own immediate transaction on
// the caller's locked connection, commits on success and rolls everything back on any failure.
// The other operations work inside whatever transaction their caller holds (module actions call
// record_payment inside the module runner's transaction). Nothing here prints or kicks the
// drawer: the outcome carries the payment's method and whether the order closed, which is what
// the command needs for that after its commit.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/enums.hpp"
#include "core/records/order_records.hpp"
#include "orders/orders.hpp"

namespace zelvorin::ops {

inline constexpr std::string_view kPaymentBelowOneKurus = "ödeme tutarı en az 1 kuruş olmalı";
inline constexpr std::string_view kNothingToPay = "ödenecek tutar yok";
inline constexpr std::string_view kNoLineSelectionOnDiscount =
    "indirimli adisyonda kalem seçimi yok";
inline constexpr std::string_view kNoLineSelected = "ödenecek kalem seçilmedi";
inline constexpr std::string_view kLineSelectedTwice = "aynı kalem iki kez seçildi";
inline constexpr std::string_view kLineOfAnotherOrder = "kalem bu siparişe ait değil";
inline constexpr std::string_view kLineVoided = "kalem iptal edilmiş";
inline constexpr std::string_view kCompLineNotSelectable = "ikram kalem seçilemez";
inline constexpr std::string_view kLineAlreadyPaid = "kalem zaten ödendi";
inline constexpr std::string_view kAmountDiffersFromLines =
    "ödeme tutarı seçilen kalemlerin toplamıyla eşleşmiyor";
inline constexpr std::string_view kPaymentExceedsRemaining = "ödeme kalan tutarı aşıyor";
inline constexpr std::string_view kOrderNotClosable = "sipariş kapatılamadı";
// Body of the add_payment command: refuses an amount below 1 before any transaction, then in its
// own immediate transaction resolves the acting member, requires an open cash session when there
// is one (none is required without an acting member) and records the payment.
db::PaymentOutcome add_payment(db::Connection& connection, std::int64_t order_id,
                               std::int64_t amount_kurus, db::PaymentMethod method,
                               const std::optional<std::vector<std::int64_t>>& paid_item_ids,
                               std::optional<std::int64_t> staff_id);

// Records one payment against an OPEN order inside the caller's transaction and closes the order
// when nothing is left to pay. A given list of lines (even an empty one) means a payment by
// lines, whose amount must equal the sum of those lines. staff_id is stamped unchanged on the
// payment and its audit records. The customers module books the account or gift-card side of
// the payment (customers::charge_tender, with the gift-card code) right after its row is
// inserted. On any failure the caller must roll its transaction back.
db::PaymentOutcome record_payment(db::Connection& connection, std::int64_t order_id,
                                  std::int64_t amount_kurus, db::PaymentMethod method,
                                  const std::optional<std::vector<std::int64_t>>& paid_item_ids,
                                  std::optional<std::int64_t> staff_id,
                                  const std::optional<std::string>& gift_card_code);

// Closes an OPEN order unconditionally (callers decide that it is settled): its PENDING lines go
// to the kitchen first, then the order becomes CLOSED, the customers module books its points
// (customers::settle_points), its table becomes EMPTY, and ORDER_CLOSED is written. Either closes
// or throws.
void close_order(db::Connection& connection, std::int64_t order_id,
                 std::optional<std::int64_t> staff_id);
// close_order for an OPEN order the caller holds as it now stands in this transaction; the held
// order is then marked CLOSED with the closing time that was written. `held_lines`, when given,
// are the order's lines as they now stand, which the kitchen send takes instead of reading them
// and marks as it sends (send_pending_lines).
void close_held_order(db::Connection& connection, db::Order& order,
                      std::optional<std::int64_t> staff_id, OrderLines* held_lines);

// Closes the order when payments and discounts cover its total and something settled it (a
// payment, a discount or a live comp line); answers whether it closed. An order that is not OPEN
// answers false.
bool close_if_settled(db::Connection& connection, std::int64_t order_id,
                      std::optional<std::int64_t> staff_id);
// close_if_settled for an order the caller holds as it now stands in this transaction; when it
// closes, the held order is marked CLOSED as close_held_order marks it.
bool close_held_if_settled(db::Connection& connection, db::Order& order,
                           std::optional<std::int64_t> staff_id);

// Body of the request_bill command, in its own immediate transaction: marks the order's table
// BILL_REQUESTED (a takeaway order changes no table), writes BILL_REQUESTED and answers the order.
db::OrderDetails request_bill(db::Connection& connection, std::int64_t order_id);

// The lines already paid by selection: the union of paid_item_ids over the PAYMENT_ADDED records
// of the order's payments; "ödeme kaydı okunamadı" when one does not read.
std::set<std::int64_t> paid_item_ids_of_order(db::Connection& connection, std::int64_t order_id);

// Copies the chosen lines in their order: "ödenecek kalem seçilmedi" for none,
// "aynı kalem iki kez seçildi" for an id given twice.
std::vector<std::int64_t> check_paid_item_selection(const std::vector<std::int64_t>& item_ids);

}  // namespace zelvorin::ops
