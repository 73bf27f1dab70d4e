#pragma once
// Editing a line that has not gone to the kitchen yet: its quantity, its note and its modifiers.
// Each edit is the body of an order command: it opens one immediate transaction on the caller's
// locked connection, refuses a line that is no longer PENDING, keeps stock and the order's totals
// in step with the change, writes one audit record and answers the order. Any refusal rolls the
// whole edit back. No right is checked and no staff member is recorded.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/records/order_records.hpp"

namespace zelvorin::ops {

// The most of one product a single pending line may be set to.
inline constexpr std::int64_t kMaxEditedQuantity = 99;

inline constexpr std::string_view kQuantityAboveMax = "adet en fazla 99 olabilir";
inline constexpr std::string_view kSentLineNoteFixed = "gönderilmiş satırın notu değişmez";
inline constexpr std::string_view kSentLineModifiersFixed = "gönderilmiş satırın varyantı değişmez";
inline constexpr std::string_view kCompLineCannotGrow = "ikram satırın adedi artırılamaz";
inline constexpr std::string_view kCompLineModifiersFixed = "ikram satırın varyantı değişmez";

// Sets a pending line's quantity (1 to 99; below 1 is refused before the transaction). Stock
// follows the difference only: raising draws the added units, lowering gives units back. A comped
// line may be lowered or kept, never raised. The audit record is written even when the quantity
// stays the same.
db::OrderDetails set_pending_quantity(db::Connection& connection, std::int64_t item_id,
                                      std::int64_t quantity);

// Replaces a pending line's note with the trimmed one; nothing left after trimming clears it.
// Comped lines may change their note too. Stock and totals are untouched.
db::OrderDetails set_pending_note(db::Connection& connection, std::int64_t item_id,
                                  const std::optional<std::string>& note);

// Replaces a pending, uncomped line's modifiers with the given ones, checked by the modifier rules
// against the category the product is in now and copied with their current names and prices. The
// line's quantity, unit price and name stay, no stock moves and the line is never merged.
db::OrderDetails set_pending_modifiers(db::Connection& connection, std::int64_t item_id,
                                       const std::vector<std::int64_t>& modifier_ids);

}  // namespace zelvorin::ops
