#pragma once
// Refunds and payment corrections, the two after-the-fact changes to money already taken. A refund
// books part or all of a payment of a closed bill back in its own table and never touches the
// payment row; a correction rewrites the method of a payment taken in the cash session that is
// still open. Both are command bodies with their own immediate transaction on the caller's locked
// connection, need a counter member and, without the `refund` grant, an ADMIN's PIN.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/connection.hpp"
#include "core/enums.hpp"
#include "core/records/order_records.hpp"

namespace zelvorin::refund {

inline constexpr std::string_view kNoRefundRight = "iade için yetkin yok";
inline constexpr std::string_view kNoCorrectionRight = "ödeme düzeltme için yetkin yok";
inline constexpr std::string_view kReasonEmpty = "gerekçe boş olamaz";
inline constexpr std::string_view kReasonTooLong = "gerekçe çok uzun";
inline constexpr std::string_view kRefundBelowOneKurus = "iade tutarı en az 1 kuruş olmalı";
inline constexpr std::string_view kRefundNeedsClosedOrder =
    "iade yalnız kapanmış adisyonda yapılır";
inline constexpr std::string_view kRefundAboveRest = "iade kalan tahsilatı aşamaz";
inline constexpr std::string_view kNotEnoughCash = "kasada bu kadar nakit yok";
inline constexpr std::string_view kSameMethod = "ödeme zaten bu yöntemle kayıtlı";
inline constexpr std::string_view kCustomerTenderNotCorrectable =
    "veresiye ve hediye kartı düzeltilemez, iade yapıp yeniden tahsil et";
inline constexpr std::string_view kRefundedNotCorrectable = "iadesi olan ödeme düzeltilemez";
inline constexpr std::string_view kClosedSessionNotCorrectable =
    "kapanmış kasanın ödemesi düzeltilemez";

// A reason is a short note on the cash sheet, counted in characters rather than bytes.
inline constexpr std::size_t kMaxReasonChars = 80;

// The reason trimmed of Unicode white space: "gerekçe boş olamaz" when nothing is left,
// "gerekçe çok uzun" above 80 characters.
std::string validate_reason(std::string_view reason);

// Refunds amount_kurus of the payment of a CLOSED order and answers that order afterwards. The
// rights, the reason and the amount are checked before the transaction; inside it the approval,
// the order's status, the open cash session, the unrefunded rest and, for a CASH payment, the
// drawer's expected cash. Writes one refunds row (stamped with the open session), has the
// customers module undo the payment's account, gift-card and points bookings for the amount
// (customers::reverse_payment_extras) and writes PAYMENT_REFUNDED; no cash move, and the payment
// row and the order stay as they were.
db::OrderDetails refund_payment(db::Connection& connection, std::int64_t payment_id,
                                std::int64_t amount_kurus, std::string_view reason,
                                std::optional<std::int64_t> staff_id,
                                std::optional<std::string_view> manager_pin);

// Moves a payment of the open cash session to another method, keeping its amount: the tendered
// amount becomes the amount and the change 0. ACCOUNT and GIFT_CARD are never corrected either
// way, nor is a payment with a refund. Writes PAYMENT_CORRECTED and answers the order.
db::OrderDetails correct_payment(db::Connection& connection, std::int64_t payment_id,
                                 db::PaymentMethod method, std::string_view reason,
                                 std::optional<std::int64_t> staff_id,
                                 std::optional<std::string_view> manager_pin);

}  // namespace zelvorin::refund
