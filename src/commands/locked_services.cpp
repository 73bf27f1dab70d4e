#include "commands/locked_services.hpp"

#include <nlohmann/json.hpp>

#include "core/settings.hpp"
#include "settings/settings_actions.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::commands {

std::optional<BranchSettings> get_branch_settings(db::Database& database) {
  return database.with_lock([](db::Connection& connection) -> std::optional<BranchSettings> {
    std::string folder = settings::get_value(connection, settings::kBranchFolder);
    std::string name = settings::get_value(connection, settings::kBranchName);
    // A value of blanks counts as set: the settings screen decides what it stores.
    if (folder.empty() || name.empty()) return std::nullopt;
    return BranchSettings{std::filesystem::path(std::move(folder)), std::move(name)};
  });
}

nlohmann::json get_customer_display(db::Database& database, std::string_view key) {
  return database.with_lock([key](db::Connection& connection) {
    return settings::get_customer_display(connection, key);
  });
}

void check_module_right(db::Database& database, std::optional<std::int64_t> staff_id) {
  database.with_lock([staff_id](db::Connection& connection) {
    staff::require_not_waiter(connection, staff_id, rights::kActionDenied);
  });
}

}  // namespace zelvorin::commands
