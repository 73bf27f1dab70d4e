#pragma once
// The LAN argument readers: the one set of rules for reading an argument from a LAN command's
// JSON object, and the primitives that the desktop decoder shares with them. A key read from a
// value that is not an object counts as missing; null counts as not given.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enums.hpp"
#include "core/error.hpp"

namespace zelvorin::commands {

inline constexpr std::string_view kRequired = " gerekli";
inline constexpr std::string_view kInvalid = " geçersiz";
inline constexpr std::string_view kRoleInvalid = "rol geçersiz";
inline constexpr std::string_view kPaymentMethodInvalid = "ödeme yöntemi geçersiz";
inline constexpr std::string_view kPrinterTargetInvalid = "yazıcı hedefi geçersiz";

// The key's value in an object; nothing when the value is not an object, lacks the key or holds
// null there (every reader treats null as not given).
const nlohmann::json* member(const nlohmann::json& args, std::string_view key);
std::optional<std::int64_t> as_integer(const nlohmann::json& value);
std::optional<std::vector<std::int64_t>> as_integer_list(const nlohmann::json& value);
// The key followed by the suffix (" gerekli", " geçersiz").
db::DbError with_key(std::string_view key, std::string_view suffix);

}  // namespace zelvorin::commands

namespace zelvorin::lan {

std::int64_t payload_required_int(const nlohmann::json& args, std::string_view key);
std::optional<std::int64_t> payload_optional_int(const nlohmann::json& args, std::string_view key);
std::string payload_required_text(const nlohmann::json& args, std::string_view key);
std::optional<std::string> payload_optional_text(const nlohmann::json& args, std::string_view key);
bool payload_required_bool(const nlohmann::json& args, std::string_view key);
std::optional<std::vector<std::int64_t>> payload_id_list(const nlohmann::json& args,
                                                         std::string_view key);
// The enumeration readers read the key they are given; a missing key, a non-text or a text that
// is no exact spelling gets the enumeration's own message.
db::StaffRole payload_staff_role(const nlohmann::json& args, std::string_view key);
db::PaymentMethod payload_payment_method(const nlohmann::json& args, std::string_view key);
db::PrinterTarget payload_printer_target(const nlohmann::json& args, std::string_view key);

}  // namespace zelvorin::lan
