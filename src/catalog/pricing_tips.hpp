#pragma once
// The counter actions of the pricing module: the cashier's percent discount, the service course
// of a waiting line and the send of one course, a payment in any method with change for cash, and
// the staff's tips (recording them, listing what is still owed, paying it out of the drawer).
//
// The handlers are thin: the discount core, the kitchen send, the payment and the cash moves
// belong to the order and cash operations, which these call with the payload's values. Every
// handler runs inside the module runner's transaction on the locked connection and writes as it
// validates, so a later refusal rolls back its earlier writes. pricing::register_actions
// (pricing.hpp) puts them into the action table under their own names.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"
#include "core/payload.hpp"

namespace zelvorin::pricing {

inline constexpr std::string_view kPercentOutOfRange = "indirim oranı 0 ile 100 arasında olmalı";
inline constexpr std::string_view kCourseInvalid = "servis sırası geçersiz";
inline constexpr std::string_view kSentLineCourseFixed = "mutfağa giden ürünün sırası değişmez";
inline constexpr std::string_view kAmountMustBePositive = modules::kAmountMustBePositive;
inline constexpr std::string_view kNoTipsToPay = "ödenecek bahşiş yok";
// The reason of the cash move that pays a member's tips, followed by his name.
inline constexpr std::string_view kTipPayoutReasonPrefix = "Bahşiş: ";
// How much of the member's name the payout reason carries, in characters.
inline constexpr std::size_t kTipPayoutNameChars = 50;
// The longest method text and gift-card code that `pay` reads, in characters.
inline constexpr std::size_t kPayMethodMaxChars = 20;
inline constexpr std::size_t kGiftCodeMaxChars = 30;

// `discount_percent`: {order_id, percent 0..100} → the order result. A percent replaces any
// fixed discount and 0 removes the cashier's discount; both need the discount approval.
nlohmann::json discount_percent(db::Connection& connection, const modules::ActionContext& ctx);
// `set_course`: {item_id, course 0..3} → the order result; only a PENDING line of an OPEN order.
nlohmann::json set_course(db::Connection& connection, const modules::ActionContext& ctx);
// `send_course`: {order_id, course (an integer, else every course)} → the order result.
nlohmann::json send_course(db::Connection& connection, const modules::ActionContext& ctx);
// `pay`: {order_id, method, amount_kurus, gift_code} → the order result with `change_kurus`.
// Requires an open cash session when a member acts; only CASH may exceed what remains.
nlohmann::json pay(db::Connection& connection, const modules::ActionContext& ctx);
// `add_tip`: {order_id, method "CASH" or "CARD", amount_kurus} → null. The tip goes to the
// order's staff member, else to the acting member; a CASH tip is paid at once.
nlohmann::json add_tip(db::Connection& connection, const modules::ActionContext& ctx);
// `tips`: → [{name, staff_id, unpaid_kurus}] of the members still owed tips, by name.
nlohmann::json tips(db::Connection& connection, const modules::ActionContext& ctx);
// `pay_tips`: {staff_id} → the `tips` list after paying that member's unpaid tips as one cash
// move OUT.
nlohmann::json pay_tips(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::pricing
