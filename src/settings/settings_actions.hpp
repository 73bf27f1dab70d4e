#pragma once
// The actions of the settings module: the settings object and its saving, the device keys, the
// customer display's choice and page, a table's place on the floor map and a product's sales
// information. The store they read and write is core/settings.hpp. Each action runs inside the
// module runner's transaction on the caller's connection.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"
#include "core/settings.hpp"

namespace zelvorin::settings {

// The customer display's payload for the LAN page of the presented key: {business_name, order}.
// order is null while no order is chosen or the chosen one is no longer OPEN; otherwise it carries
// the lines that are not VOID, in line order, as {name, quantity, total_kurus}, and the order's
// total_kurus, discount_kurus, paid_kurus and remaining_kurus. A chosen id that names no order
// fails with the order loader's "sipariş bulunamadı". Reads only, on the caller's connection.
nlohmann::json get_customer_display(db::Connection& connection, std::string_view key);

// The settings object: one key per setting (texts as strings, flags as booleans, numbers as
// integers) and, only when the acting member is an admin, the four device keys. display_order is
// never part of it.
nlohmann::json settings_object(db::Connection& connection, std::optional<std::int64_t> staff_id);

// The module actions; each runs inside the module runner's transaction.
nlohmann::json read_settings(db::Connection& connection, const modules::ActionContext& ctx);
nlohmann::json save_settings(db::Connection& connection, const modules::ActionContext& ctx);
nlohmann::json renew_key(db::Connection& connection, const modules::ActionContext& ctx);
nlohmann::json set_display(db::Connection& connection, const modules::ActionContext& ctx);
nlohmann::json move_table(db::Connection& connection, const modules::ActionContext& ctx);
nlohmann::json product_info(db::Connection& connection, const modules::ActionContext& ctx);
nlohmann::json save_product_info(db::Connection& connection, const modules::ActionContext& ctx);

// Adds settings, save_settings, renew_key, set_display, move_table, product_info and
// save_product_info to the table. After a committed save_settings the runner publishes this
// branch's summary when the branch name and folder are set.
void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::settings
