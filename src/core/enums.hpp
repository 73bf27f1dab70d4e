#pragma once
// The enumerations that travel as upper-case text: in their columns, in the JSON of every record,
// in SQL parameters and in command arguments. Each value has exactly one spelling, compared byte
// for byte; the values keep their declared order (code relies on it: the base rights check admits
// the first two roles).

#include <array>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zelvorin::db {

enum class ItemStatus { Pending, SentToKitchen, Void };
enum class OrderStatus { Open, Closed, Cancelled };
enum class OrderType { DineIn, Takeaway };
enum class TableStatus { Empty, Occupied, BillRequested };
enum class PaymentMethod { Cash, Card, MealCard, Account, GiftCard, Online };
enum class PrinterTarget { Bar, Kitchen, None };
enum class StaffRole { Admin, Cashier, Waiter };
enum class TicketStatus { Open, Done };
enum class TicketLineStatus { Open, Void };
enum class CashSessionStatus { Open, Closed };

template <class E>
struct EnumSpellings;

#define ZELVORIN_ENUM_SPELLINGS(Enum, ...)                                              \
  template <>                                                                           \
  struct EnumSpellings<Enum> {                                                          \
    static constexpr std::string_view type_name = #Enum;                                \
    static constexpr std::array<std::string_view,                                       \
                                std::initializer_list<const char*>{__VA_ARGS__}.size()> \
        names{__VA_ARGS__};                                                             \
  };

ZELVORIN_ENUM_SPELLINGS(ItemStatus, "PENDING", "SENT_TO_KITCHEN", "VOID")
ZELVORIN_ENUM_SPELLINGS(OrderStatus, "OPEN", "CLOSED", "CANCELLED")
ZELVORIN_ENUM_SPELLINGS(OrderType, "DINE_IN", "TAKEAWAY")
ZELVORIN_ENUM_SPELLINGS(TableStatus, "EMPTY", "OCCUPIED", "BILL_REQUESTED")
ZELVORIN_ENUM_SPELLINGS(PaymentMethod, "CASH", "CARD", "MEAL_CARD", "ACCOUNT", "GIFT_CARD",
                        "ONLINE")
ZELVORIN_ENUM_SPELLINGS(PrinterTarget, "BAR", "KITCHEN", "NONE")
ZELVORIN_ENUM_SPELLINGS(StaffRole, "ADMIN", "CASHIER", "WAITER")
ZELVORIN_ENUM_SPELLINGS(TicketStatus, "OPEN", "DONE")
ZELVORIN_ENUM_SPELLINGS(TicketLineStatus, "OPEN", "VOID")
ZELVORIN_ENUM_SPELLINGS(CashSessionStatus, "OPEN", "CLOSED")
#undef ZELVORIN_ENUM_SPELLINGS

// The value's one spelling.
template <class E>
constexpr std::string_view spelling(E value) {
  return EnumSpellings<E>::names[static_cast<std::size_t>(value)];
}

// The value whose spelling is exactly `name`; nothing for any other text.
template <class E>
constexpr std::optional<E> from_name(std::string_view name) {
  const auto& names = EnumSpellings<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Reads a stored column text; any other text fails with "bilinmeyen değer: " + the text.
[[noreturn]] void throw_unknown_value(std::string_view stored);
template <class E>
E parse_stored(std::string_view stored) {
  if (auto value = from_name<E>(stored)) return *value;
  throw_unknown_value(stored);
}

// The accepted spellings in declared order, joined for messages ("`CASH`, `CARD`, ...").
template <class E>
std::string spellings_list() {
  std::string out;
  for (std::string_view name : EnumSpellings<E>::names) {
    if (!out.empty()) out += ", ";
    out += "`";
    out += name;
    out += "`";
  }
  return out;
}

// Reads a desktop command argument: a JSON string equal to a spelling. Anything else refuses the
// command with the window shell's invalid-argument error naming the command and the key, and for a
// string that is no spelling the accepted ones.
[[noreturn]] void throw_invalid_enum_argument(std::string_view command, std::string_view key,
                                              const nlohmann::json& value,
                                              const std::string& accepted);
bool json_string_value(const nlohmann::json& value, std::string& out);
template <class E>
E enum_from_json(const nlohmann::json& value, std::string_view command, std::string_view key) {
  std::string text;
  if (json_string_value(value, text)) {
    if (auto parsed = from_name<E>(text)) return *parsed;
  }
  throw_invalid_enum_argument(command, key, value, spellings_list<E>());
}

// The named readers the rest of the program calls.
PaymentMethod parse_payment_method(std::string_view stored);
PrinterTarget parse_printer_target(std::string_view stored);
StaffRole parse_staff_role(std::string_view stored);
OrderStatus parse_order_status(std::string_view stored);
ItemStatus parse_item_status(std::string_view stored);
TableStatus parse_table_status(std::string_view stored);
OrderType parse_order_type(std::string_view stored);
std::optional<PaymentMethod> payment_method_from_name(std::string_view name);
std::optional<PrinterTarget> printer_target_from_name(std::string_view name);
std::optional<StaffRole> staff_role_from_name(std::string_view name);
PaymentMethod payment_method_from_json(const nlohmann::json& value, std::string_view command);
PrinterTarget printer_target_from_json(const nlohmann::json& value, std::string_view command);
StaffRole staff_role_from_json(const nlohmann::json& value, std::string_view command);

// The Turkish label of a payment method ("Nakit", "Kart", ...).
std::string_view payment_method_label(PaymentMethod method);
// The label of a stored method text; a text that is no spelling is given back unchanged.
std::string payment_method_label_of(std::string_view stored);

}  // namespace zelvorin::db
