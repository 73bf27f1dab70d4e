#pragma once
// The argument keys that several command groups declare, each written once. A key that only one
// group uses is declared in that group's source file.

#include <cstdint>
#include <optional>
#include <string>

#include "commands/command_table.hpp"

namespace zelvorin::commands {

// The value types the bodies receive, by their usual names.
using Id = std::int64_t;
using OptId = std::optional<std::int64_t>;
using OptText = std::optional<std::string>;

inline constexpr auto kStaffId = opt_integer("staff_id");
inline constexpr auto kManagerPin = opt_text("manager_pin");
inline constexpr auto kId = opt_integer("id");
inline constexpr auto kName = text("name");
inline constexpr auto kNote = opt_text("note");
inline constexpr auto kReason = text("reason");
inline constexpr auto kKind = text("kind");
inline constexpr auto kIsActive = boolean("is_active");
inline constexpr auto kOrderId = integer("order_id");
inline constexpr auto kItemId = integer("item_id");
inline constexpr auto kTableId = integer("table_id");
inline constexpr auto kProductId = integer("product_id");
inline constexpr auto kCategoryId = integer("category_id");
inline constexpr auto kTicketId = integer("ticket_id");
inline constexpr auto kPaymentId = integer("payment_id");
inline constexpr auto kQuantity = integer("quantity");
inline constexpr auto kAmountKurus = integer("amount_kurus");
inline constexpr auto kMethod = enumeration<db::PaymentMethod>("method");
inline constexpr auto kLimit = integer("limit");
inline constexpr auto kDateStr = opt_text("date_str");
inline constexpr auto kStartDate = text("start_date");
inline constexpr auto kEndDate = text("end_date");
inline constexpr auto kPinCode = text("pin_code");

}  // namespace zelvorin::commands
