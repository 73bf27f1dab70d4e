/*
 * Moves values between the JSON payload of an action, the settings store and the rows of tables
 * and products. The lists of texts, flags and numbers near the top drive both directions:
 * settings_object walks them to build its answer and save_settings walks the same ones to store,
 * so an entry added there is read and saved alike. Handlers refuse by throwing, which also undoes
 * what they had already stored. save_settings and renew_key answer with settings_object, so the
 * caller sees the values as stored. get_customer_display is no module action and is opened by a
 * device key instead of a staff member.
 */
#include "settings/settings_actions.hpp"

#include <sodium.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "catalog/pricing_combos.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/records/floor_records.hpp"
#include "core/text.hpp"
#include "money/branch.hpp"
#include "orders/orders.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"
#include "stock/stock.hpp"

namespace zelvorin::settings {
namespace {

constexpr std::string_view kTaxNoInvalid = "vergi no 10, TC kimlik no 11 hane olmalı";
constexpr std::string_view kBranchFolderNotFound = "şube klasörü bulunamadı";
constexpr std::string_view kBranchNameNeeded = "şube klasörü için şube adı gerekli";
constexpr std::string_view kScalePrefixInvalid = "terazi ön eki iki rakam olmalı, örnek 27";
constexpr std::string_view kTablePositionInvalid = "masa konumu geçersiz";
constexpr std::string_view kTableNotFound = "masa bulunamadı";
constexpr std::string_view kCaloriesInvalid = "kalori geçersiz";
constexpr std::string_view kExternalCodeTaken = "bu platform kodu başka üründe";

struct TextSetting {
  std::string_view name;
  // Handed to arg_text as the length limit when the setting is saved.
  std::size_t max_chars;
};
struct NumberSetting {
  std::string_view name;
  // Largest accepted value, inclusive; the smallest is 0 for every number.
  std::int64_t max;
};

// The settings in the order in which the settings object is built and saved.
constexpr std::array<TextSetting, 7> kTextSettings = {{
    {kBusinessName, 80},
    {kBusinessTaxNo, 11},
    {kBusinessTaxOffice, 60},
    {kBusinessAddress, 200},
    {kBranchName, 40},
    {kBranchFolder, 400},
    {kScalePrefix, 2},
}};
constexpr std::array<std::string_view, 8> kFlags = {
    kQrMenu, kQrOrdering, kDisplay, kKiosk, kKioskSend, kQueue, kDrawerAuto, kFeedback,
};
// A percentage of 50 passes and 51 is refused. kAlertCompKurus is an amount in kuruş, so its bound
// of 100000000 is 1,000,000 lira.
constexpr std::array<NumberSetting, 5> kNumbers = {{
    {kPointsPercent, 50},
    {kBirthdayPercent, 50},
    {kAlertVoids, 100},
    {kAlertCompKurus, 100000000},
    {kAlertDiscountPct, 100},
}};
// Serves twice: settings_object shows these keys to admins only, and renew_key accepts nothing
// outside this list. A new device key added here gets both.
constexpr std::array<std::string_view, 4> kDeviceKeys = {
    kPlatformKey,
    kDisplayKey,
    kKioskKey,
    kQueueKey,
};
// The features whose first switching on makes their device key.
struct KeyedFeature {
  std::string_view flag;
  std::string_view key;
};
// kPlatformKey has no flag in this list, so save_settings does not create it; renew_key does.
constexpr std::array<KeyedFeature, 3> kKeyedFeatures = {{
    {kDisplay, kDisplayKey},
    {kKiosk, kKioskKey},
    {kQueue, kQueueKey},
}};

// Bounds both coordinates of a table, inclusive; the lowest value is 0.
constexpr std::int64_t kMaxTablePosition = 1000;
constexpr std::int64_t kMaxCalories = 20000;
constexpr std::size_t kExternalCodeChars = 60;
constexpr std::size_t kAllergensChars = 200;
constexpr std::size_t kDescriptionChars = 300;

// Gives null both for a payload that is no object and for an absent key, while a member holding
// JSON null still yields a pointer. The pointer reaches into ctx.payload and must not outlive it.
const nlohmann::json* payload_member(const modules::ActionContext& ctx, std::string_view key) {
  if (!ctx.payload.is_object()) return nullptr;
  auto it = ctx.payload.find(std::string(key));
  return it == ctx.payload.end() ? nullptr : &*it;
}

// Any JSON integer counts, also one beyond the signed 64-bit range, so that such a value is
// refused as out of range instead of being dropped; anything else is no calorie count.
std::optional<std::int64_t> read_calories(const modules::ActionContext& ctx) {
  const nlohmann::json* value = payload_member(ctx, "calories");
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  // The JSON parser keeps non-negative integers as unsigned, so the size is compared before the
  // cast: 9223372036854775808 would turn negative if read as a signed value first. A value such as
  // -1 skips this branch and is refused below.
  if (value->is_number_unsigned()) {
    if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxCalories)) {
      throw db::invalid_input_error(kCaloriesInvalid);
    }
    return static_cast<std::int64_t>(value->get<std::uint64_t>());
  }
  const auto calories = value->get<std::int64_t>();
  if (calories < 0 || calories > kMaxCalories) throw db::invalid_input_error(kCaloriesInvalid);
  return calories;
}

// Shared by the read and the save action, so both answer in the same shape. The query runs first
// and fails with kProductNotFound for an unknown id, before a cost is worked out for it.
nlohmann::json product_information(db::Connection& connection, std::int64_t product_id) {
  nlohmann::json info = modules::query_one_json(
      connection,
      "SELECT id AS product_id, calories, allergens, description, external_code\n"
      "FROM products WHERE id = ?1",
      {product_id}, db::kProductNotFound);
  info["cost_kurus"] = pricing::product_unit_cost(connection, product_id);
  return info;
}

}  // namespace

nlohmann::json get_customer_display(db::Connection& connection, std::string_view key) {
  // The key is checked before anything is read, so a wrong one learns neither the business name
  // nor the order.
  require_display_key(connection, key);
  nlohmann::json display = {{"business_name", get_value(connection, kBusinessName)},
                            {"order", nullptr}};
  const std::optional<std::int64_t> order_id = display_order_id(connection);
  if (!order_id) return display;
  // The chosen order is never cleared when it closes, so a closed or cancelled order simply shows
  // as no order until the cashier picks another.
  if (ops::load_order(connection, *order_id).status != db::OrderStatus::Open) return display;

  const db::OrderDetails details = ops::load_order_details(connection, *order_id);
  nlohmann::json items = nlohmann::json::array();
  for (const db::OrderItem& item : details.items) {
    // Void lines are left out of the list. An open order whose lines are all void therefore shows
    // an empty items array, not a null order.
    if (item.status == db::ItemStatus::Void) continue;
    items.push_back({{"name", item.product_name},
                     {"quantity", item.quantity},
                     {"total_kurus", item.line_total_kurus}});
  }
  // The amounts are taken from the loaded order as they stand, not added up from the items listed
  // above.
  display["order"] = {{"items", std::move(items)},
                      {"total_kurus", details.order.total_kurus},
                      {"discount_kurus", details.order.discount_kurus},
                      {"paid_kurus", details.order.paid_kurus},
                      {"remaining_kurus", details.order.remaining_kurus}};
  return display;
}

nlohmann::json settings_object(db::Connection& connection, std::optional<std::int64_t> staff_id) {
  nlohmann::json object = nlohmann::json::object();
  for (const TextSetting& setting : kTextSettings) {
    object[std::string(setting.name)] = get_value(connection, setting.name);
  }
  for (const std::string_view flag : kFlags) {
    object[std::string(flag)] = get_flag(connection, flag);
  }
  for (const NumberSetting& setting : kNumbers) {
    object[std::string(setting.name)] = get_int(connection, setting.name);
  }
  bool admin = true;
  try {
    // Used as a test rather than a gate: the throw is caught and only decides whether the keys are
    // added. Errors of other types still leave the function.
    staff::require_admin(connection, staff_id, kAdminOnly);
  } catch (const db::DbError&) {
    // Whoever is not an admin, for whatever reason, still gets the settings, only without the
    // keys that open the device feeds.
    admin = false;
  }
  if (admin) {
    for (const std::string_view key : kDeviceKeys) {
      object[std::string(key)] = get_value(connection, key);
    }
  }
  return object;
}

nlohmann::json read_settings(db::Connection& connection, const modules::ActionContext& ctx) {
  return settings_object(connection, ctx.staff_id);
}

nlohmann::json save_settings(db::Connection& connection, const modules::ActionContext& ctx) {
  // Comes before the first write and, unlike the check in settings_object, ends the action when it
  // fails.
  staff::require_admin(connection, ctx.staff_id, kAdminOnly);

  // Each value is stored as soon as it is read; a later refusal rolls the whole action back in
  // the runner's transaction, so the rules below read the stored values back.
  for (const TextSetting& setting : kTextSettings) {
    set_value(connection, setting.name, modules::arg_text(ctx, setting.name, setting.max_chars));
  }

  const std::string tax_no = get_value(connection, kBusinessTaxNo);
  // An empty number is allowed and means none is set. Counting bytes is enough for the length,
  // because the digit check lets only one-byte characters through: ten or eleven digits pass, nine
  // digits or ten digits with a space do not.
  if (!tax_no.empty() &&
      ((tax_no.size() != 10 && tax_no.size() != 11) || !db::all_ascii_digits(tax_no))) {
    throw db::invalid_input_error(kTaxNoInvalid);
  }

  const std::string branch_folder = get_value(connection, kBranchFolder);
  if (!branch_folder.empty()) {
    std::error_code error;
    // The overload with an error code does not throw, so a path that cannot be examined is refused
    // with the same text as one that is missing or is a plain file.
    if (!std::filesystem::is_directory(std::filesystem::path(branch_folder), error)) {
      throw db::file_error(kBranchFolderNotFound);
    }
    // The name is required only together with a folder; a name without a folder passes this rule.
    if (get_value(connection, kBranchName).empty()) {
      throw db::invalid_input_error(kBranchNameNeeded);
    }
  }
  // Its summary would be published over the shared menu file.
  branch::require_usable_name(get_value(connection, kBranchName));

  for (const std::string_view flag : kFlags) {
    const nlohmann::json* value = payload_member(ctx, flag);
    // The type is tested before get<bool>, which throws on other types. A flag that is absent, or
    // sent as 1 or "true", is stored as off, so a caller has to send every flag that should stay
    // on.
    const bool on = value != nullptr && value->is_boolean() && value->get<bool>();
    set_value(connection, flag, on ? "1" : "0");
  }

  for (const NumberSetting& setting : kNumbers) {
    // An absent number is stored as 0 and does not keep its former value. The refusal names the
    // setting and its range, for example "0 ile 50 arasında olmalı" after the name for a bound of
    // 50.
    const std::int64_t value = modules::arg_opt_int(ctx, setting.name).value_or(0);
    if (value < 0 || value > setting.max) {
      throw db::invalid_input_error(std::string(setting.name) + " 0 ile " +
                                    std::to_string(setting.max) + " arasında olmalı");
    }
    set_value(connection, setting.name, std::to_string(value));
  }

  const std::string scale_prefix = get_value(connection, kScalePrefix);
  // The length limit of 2 alone would let "7" or "2a" through; this rule accepts "27" or an empty
  // prefix.
  if (!scale_prefix.empty() && (scale_prefix.size() != 2 || !db::all_ascii_digits(scale_prefix))) {
    throw db::invalid_input_error(kScalePrefixInvalid);
  }

  for (const KeyedFeature& feature : kKeyedFeatures) {
    // Runs after the flags are stored, since it reads them back. A key that already exists is
    // kept, so switching a feature off and on again does not change the key its devices use.
    if (get_flag(connection, feature.flag) && get_value(connection, feature.key).empty()) {
      set_value(connection, feature.key, modules::new_random_key());
    }
  }

  return settings_object(connection, ctx.staff_id);
}

nlohmann::json renew_key(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_admin(connection, ctx.staff_id, kAdminOnly);
  // Restricting the name to kDeviceKeys keeps this action from overwriting an ordinary setting
  // with a random key. The chosen key is replaced whether or not it had a value and whatever its
  // feature's flag says.
  const std::string key = modules::arg_choice(ctx, "key", kDeviceKeys);
  set_value(connection, key, modules::new_random_key());
  return settings_object(connection, ctx.staff_id);
}

nlohmann::json set_display(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::optional<std::int64_t> order_id = modules::arg_opt_int(ctx, "order_id");
  // Without an order_id the choice is stored as empty text, which clears the display.
  set_value(connection, kDisplayOrder, order_id ? std::to_string(*order_id) : std::string());
  return nullptr;
}

nlohmann::json move_table(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  const std::int64_t x = modules::arg_required_int(ctx, "x");
  const std::int64_t y = modules::arg_required_int(ctx, "y");
  // Both ends are allowed: 0 and 1000 pass, -1 and 1001 are refused.
  if (x < 0 || x > kMaxTablePosition || y < 0 || y > kMaxTablePosition) {
    throw db::invalid_input_error(kTablePositionInvalid);
  }
  const std::int64_t table_id = modules::arg_required_int(ctx, "table_id");
  // The update doubles as the existence check. SQLite counts matched rows even when the values
  // stay the same, so a table dropped on its old place is not mistaken for a missing one.
  if (connection.execute("UPDATE tables SET pos_x = ?1, pos_y = ?2 WHERE id = ?3", x, y,
                         table_id) == 0) {
    throw db::not_found_error(kTableNotFound);
  }
  return nullptr;
}

nlohmann::json product_info(db::Connection& connection, const modules::ActionContext& ctx) {
  return product_information(connection, modules::arg_required_int(ctx, "product_id"));
}

nlohmann::json save_product_info(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  // No count in the payload leaves this empty, and the update below then replaces the stored
  // calories with it.
  const std::optional<std::int64_t> calories = read_calories(ctx);
  const std::string external_code = modules::arg_text(ctx, "external_code", kExternalCodeChars);
  const std::int64_t product_id = modules::arg_required_int(ctx, "product_id");
  // An empty code may be shared by many products, hence the test on ?1. The product's own row is
  // excluded so that saving it again with an unchanged code is not refused.
  if (connection.query_int64(
          "SELECT COUNT(*) FROM products WHERE external_code = ?1 AND ?1 != '' AND id != ?2",
          external_code, product_id) > 0) {
    throw db::refused_error(kExternalCodeTaken);
  }
  const std::string allergens = modules::arg_text(ctx, "allergens", kAllergensChars);
  const std::string description = modules::arg_text(ctx, "description", kDescriptionChars);
  // An unknown product changes no row here and is reported by the read that follows.
  connection.execute(
      "UPDATE products SET calories = ?1, allergens = ?2, description = ?3, external_code = ?4\n"
      "WHERE id = ?5",
      calories, allergens, description, external_code, product_id);
  return product_information(connection, product_id);
}

// The names given here are the ones actions are called by. Only the two handlers that write
// nothing are added as read-only, so a handler that starts writing must move to add.
void register_actions(modules::ActionTable& table) {
  table.add_read_only("settings", read_settings);
  table.add("save_settings", save_settings, modules::AfterCommit::PublishBranchSummary);
  table.add("renew_key", renew_key);
  table.add("set_display", set_display);
  table.add("move_table", move_table);
  table.add_read_only("product_info", product_info);
  table.add("save_product_info", save_product_info);
}

}  // namespace zelvorin::settings
