/*
 * Turns single values of a call's JSON arguments into typed C++ values, or into the refusal that
 * names what is wrong. The helpers in `commands` only report that a value is absent or does not
 * fit, by returning nothing. The readers in `lan` sit on top of them and decide whether that
 * nothing becomes a thrown db::DbError or an absent optional. No state is kept between calls.
 */
#include "commands/arg_readers.hpp"

#include <nlohmann/json.hpp>

#include "core/json_int.hpp"

namespace zelvorin::commands {

// The pointer leads into `args` itself, so it holds only while that object lives unchanged.
const nlohmann::json* member(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(std::string(key));
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<std::int64_t> as_integer(const nlohmann::json& value) {
  return db::json_int64(value);
}

// One element that does not convert discards the whole list. An empty array is a valid, empty
// list, which callers can tell from nothing.
std::optional<std::vector<std::int64_t>> as_integer_list(const nlohmann::json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::int64_t> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    auto number = as_integer(element);
    if (!number) return std::nullopt;
    out.push_back(*number);
  }
  return out;
}

// The suffix brings its own leading space: "id" with kRequired gives "id gerekli".
db::DbError with_key(std::string_view key, std::string_view suffix) {
  return db::invalid_input_error(std::string(key) + std::string(suffix));
}

}  // namespace zelvorin::commands

namespace zelvorin::lan {

// An absent value and one of the wrong type get the same "gerekli" refusal.
std::int64_t payload_required_int(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* value = commands::member(args, key);
  if (value != nullptr) {
    if (auto number = commands::as_integer(*value)) return *number;
  }
  throw commands::with_key(key, commands::kRequired);
}

std::optional<std::int64_t> payload_optional_int(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* value = commands::member(args, key);
  return value == nullptr ? std::nullopt : commands::as_integer(*value);
}

std::string payload_required_text(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* value = commands::member(args, key);
  if (value == nullptr || !value->is_string()) throw commands::with_key(key, commands::kRequired);
  return value->get<std::string>();
}

// A number under the key counts as absent here, while an empty string is returned as a given text.
std::optional<std::string> payload_optional_text(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* value = commands::member(args, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Only JSON true and false pass; 0, 1 or "true" are refused.
bool payload_required_bool(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* value = commands::member(args, key);
  if (value == nullptr || !value->is_boolean()) throw commands::with_key(key, commands::kRequired);
  return value->get<bool>();
}

// Stricter than the optional integer and text: {"ids": null} returns nothing, but {"ids": 5}
// throws "ids geçersiz".
std::optional<std::vector<std::int64_t>> payload_id_list(const nlohmann::json& args,
                                                         std::string_view key) {
  const nlohmann::json* value = commands::member(args, key);
  if (value == nullptr) return std::nullopt;
  auto list = commands::as_integer_list(*value);
  if (!list) throw commands::with_key(key, commands::kInvalid);
  return list;
}

namespace {
// The enumeration readers read their own key; a missing key, a non-text or a text that is no
// exact spelling gets the enumeration's own message.
template <class E>
E payload_enum(const nlohmann::json& args, std::string_view key, std::string_view message) {
  const nlohmann::json* value = commands::member(args, key);
  if (value != nullptr && value->is_string()) {
    if (auto parsed = db::from_name<E>(value->get<std::string>())) return *parsed;
  }
  // The message is complete in itself and does not name the key, so with_key is not used.
  throw db::invalid_input_error(message);
}
}  // namespace

db::StaffRole payload_staff_role(const nlohmann::json& args, std::string_view key) {
  return payload_enum<db::StaffRole>(args, key, commands::kRoleInvalid);
}
db::PaymentMethod payload_payment_method(const nlohmann::json& args, std::string_view key) {
  return payload_enum<db::PaymentMethod>(args, key, commands::kPaymentMethodInvalid);
}
db::PrinterTarget payload_printer_target(const nlohmann::json& args, std::string_view key) {
  return payload_enum<db::PrinterTarget>(args, key, commands::kPrinterTargetInvalid);
}

}  // namespace zelvorin::lan
