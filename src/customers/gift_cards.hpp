#pragma once
// Gift cards: stored-value cards known by a short code, sold and topped up at the counter and
// spent as the GIFT_CARD tender. A card keeps its balance in its own row and every change of it
// is also one gift move, the card's history; add_gift_move is the one writer of both. Cards
// belong to no customer.
//
// The operations run on the caller's connection inside the caller's transaction; the three
// actions run inside the module runner's transaction and register through
// customers::register_actions (customers.hpp).

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::customers {

inline constexpr std::string_view kGiftCardNotFound = "hediye kartı bulunamadı";
inline constexpr std::string_view kGiftBalanceShort = "hediye kartı bakiyesi yetersiz";

// The labels of gift moves.
inline constexpr std::string_view kGiftReasonTopUp = "Yükleme";
inline constexpr std::string_view kGiftReasonSpend = "Harcama";
// A refund back onto the card; the same label as the ledger's.
inline constexpr std::string_view kGiftReasonRefund = "İade";
// The reason of the cash move of a gift card sold for cash.
inline constexpr std::string_view kGiftSaleCashReason = "Hediye kartı satışı";

// The 32 characters of a generated code: A to Z without I and O, then 2 to 9.
inline constexpr std::string_view kGiftCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kGiftCodeLength = 12;

// Twelve bytes of the cryptographic random source, each by its low five bits into the alphabet.
// Already in normalised form; not compared with existing codes (the unique column refuses a
// repeat).
std::string new_gift_code();

struct GiftCardBalance {
  std::int64_t id = 0;
  std::int64_t balance_kurus = 0;
};
// The card whose code equals the normalised text exactly: "hediye kartı bulunamadı" without one.
GiftCardBalance find_gift_card(db::Connection& connection, std::string_view normalized_code);

// Adds the delta to the card's balance and writes one gift move stamped with the clock. Checks
// nothing itself: a balance that would fall below 0 is refused by the table's constraint, so
// callers check the balance first.
void add_gift_move(db::Connection& connection, std::int64_t card_id, std::int64_t delta_kurus,
                   std::string_view reason, std::optional<std::string_view> method,
                   std::optional<std::int64_t> payment_id, std::optional<std::int64_t> staff_id);

// `gift_cards`: no payload → the 300 newest cards [{id, code, balance_kurus, note, created_at}];
// not for waiters.
nlohmann::json gift_cards(db::Connection& connection, const modules::ActionContext& ctx);
// `gift_balance`: {code} → {balance_kurus}.
nlohmann::json gift_balance(db::Connection& connection, const modules::ActionContext& ctx);
// `sell_gift_card`: {code (empty for a new card), amount_kurus, method "CASH" or "CARD", note} →
// the card after the sale. A top-up keeps the card's note; a CASH sale is a cash move into the
// open drawer. Not for waiters.
nlohmann::json sell_gift_card(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::customers
