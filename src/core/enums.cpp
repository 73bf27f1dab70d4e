/*
 * Turns upper-case spellings into enum values and payment methods into Turkish labels, and builds
 * the errors for text that matches no spelling. The named readers are thin instantiations of the
 * header's templates, so they search the same spelling tables and differ in how a mismatch ends: a
 * database error, an empty optional or an invalid-input error. No state is kept between calls.
 */
#include "core/enums.hpp"

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace zelvorin::db {

void throw_unknown_value(std::string_view stored) {
  throw database_error("bilinmeyen değer: " + std::string(stored));
}

// Lets the header's template read a string while it knows json only by forward declaration. On
// false, `out` is left untouched.
bool json_string_value(const nlohmann::json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

void throw_invalid_enum_argument(std::string_view command, std::string_view key,
                                 const nlohmann::json& value, const std::string& accepted) {
  // This check must come before get<std::string>(), which throws nlohmann's own type error on a
  // non-string.
  if (value.is_string()) {
    throw invalid_input_error("`" + std::string(command) + "` komutunun `" + std::string(key) +
                              "` argümanı geçersiz: bilinmeyen değer `" + value.get<std::string>() +
                              "`, beklenen: " + accepted);
  }
  throw invalid_input_error("`" + std::string(command) + "` komutunun `" + std::string(key) +
                            "` argümanı geçersiz: metin bekleniyordu");
}

// The index of the matching spelling is cast to the enum: "MEAL_CARD" sits at index 2, giving
// MealCard, so the table and the enumerators must keep the same order.
PaymentMethod parse_payment_method(std::string_view stored) {
  return parse_stored<PaymentMethod>(stored);
}
PrinterTarget parse_printer_target(std::string_view stored) {
  return parse_stored<PrinterTarget>(stored);
}
StaffRole parse_staff_role(std::string_view stored) { return parse_stored<StaffRole>(stored); }
OrderStatus parse_order_status(std::string_view stored) {
  return parse_stored<OrderStatus>(stored);
}
ItemStatus parse_item_status(std::string_view stored) { return parse_stored<ItemStatus>(stored); }
TableStatus parse_table_status(std::string_view stored) {
  return parse_stored<TableStatus>(stored);
}
OrderType parse_order_type(std::string_view stored) { return parse_stored<OrderType>(stored); }

std::optional<PaymentMethod> payment_method_from_name(std::string_view name) {
  return from_name<PaymentMethod>(name);
}
std::optional<PrinterTarget> printer_target_from_name(std::string_view name) {
  return from_name<PrinterTarget>(name);
}
std::optional<StaffRole> staff_role_from_name(std::string_view name) {
  return from_name<StaffRole>(name);
}

// The key serves only the error text; `value` is already the argument itself.
PaymentMethod payment_method_from_json(const nlohmann::json& value, std::string_view command) {
  return enum_from_json<PaymentMethod>(value, command, "method");
}
PrinterTarget printer_target_from_json(const nlohmann::json& value, std::string_view command) {
  return enum_from_json<PrinterTarget>(value, command, "printer_target");
}
StaffRole staff_role_from_json(const nlohmann::json& value, std::string_view command) {
  return enum_from_json<StaffRole>(value, command, "role");
}

std::string_view payment_method_label(PaymentMethod method) {
  switch (method) {
    case PaymentMethod::Cash:
      return "Nakit";
    case PaymentMethod::Card:
      return "Kart";
    case PaymentMethod::MealCard:
      return "Yemek kartı";
    case PaymentMethod::Account:
      return "Veresiye";
    case PaymentMethod::GiftCard:
      return "Hediye kartı";
    case PaymentMethod::Online:
      return "Online";
  }
  // Reached only by a value that is no enumerator, such as a cast integer.
  return "";
}

// "CASH" gives "Nakit", while "cash" comes back as "cash".
std::string payment_method_label_of(std::string_view stored) {
  if (auto method = payment_method_from_name(stored)) {
    return std::string(payment_method_label(*method));
  }
  return std::string(stored);
}

}  // namespace zelvorin::db
