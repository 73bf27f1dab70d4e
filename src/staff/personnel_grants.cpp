// The permission screen's two actions and the registration of the rights module.

#include "staff/personnel_grants.hpp"

#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/payload.hpp"
#include "core/records/record.hpp"
#include "core/settings.hpp"
#include "staff/audit.hpp"
#include "staff/loss_report.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::rights {
namespace {

// The match is exact and against the stored spellings. ADMIN fails it, so a save cannot store a
// grant for a role that needs none.
bool is_grantable_role(std::string_view role) {
  return role == db::spelling(db::StaffRole::Cashier) ||
         role == db::spelling(db::StaffRole::Waiter);
}

// Tests against the same catalogue that permission_list walks, so a key accepted by a save also
// shows up in the answer.
bool is_catalogue_key(std::string_view key) {
  for (const PermissionInfo& info : kPermissionCatalogue) {
    if (info.key == key) return true;
  }
  return false;
}

// The query has no ORDER BY, so the order of the roles inside one entry is whatever SQLite
// returns.
std::vector<GrantRow> read_grants(db::Connection& connection) {
  std::vector<GrantRow> rows;
  connection.for_each_row("SELECT role, permission FROM role_permissions",
                          [&rows](const db::Statement& row) {
                            rows.push_back({row.text(0), row.text(1)});
                          });
  return rows;
}

// Reads the grants once and matches them in memory. A catalogue entry nobody holds keeps an empty
// roles list, and a stored key outside the catalogue is not shown.
nlohmann::json permission_list(db::Connection& connection) {
  const std::vector<GrantRow> rows = read_grants(connection);
  nlohmann::json list = nlohmann::json::array();
  for (const PermissionInfo& info : kPermissionCatalogue) {
    list.push_back({{"key", info.key},
                    {"label", info.label},
                    {"roles", roles_with_permission(rows, info.key)}});
  }
  return list;
}

}  // namespace

std::vector<std::string> roles_with_permission(const std::vector<GrantRow>& rows,
                                               std::string_view key) {
  std::vector<std::string> roles;
  for (const GrantRow& row : rows) {
    if (row.permission == key) roles.push_back(row.role);
  }
  return roles;
}

nlohmann::json permissions(db::Connection& connection, const modules::ActionContext&) {
  return permission_list(connection);
}

nlohmann::json save_permissions(db::Connection& connection, const modules::ActionContext& ctx) {
  // Comes before the deletion. It also throws for a missing, unknown or inactive member, so the
  // audit row below has a real staff id.
  staff::require_admin(connection, ctx.staff_id, settings::kAdminOnly);
  // The table is emptied first and refilled from the payload, so the list must name every grant to
  // keep. An empty list leaves no grants at all.
  connection.execute("DELETE FROM role_permissions");
  const nlohmann::json grants = modules::arg_array(ctx, "grants");
  for (const nlohmann::json& grant : grants) {
    const std::string role = modules::read_str(grant, "r");
    const std::string permission = modules::read_str(grant, "p");
    // The deletion above is undone with the transaction when any element is refused.
    if (!is_grantable_role(role) || !is_catalogue_key(permission)) {
      throw db::invalid_input_error(kGrantInvalid);
    }
    // OR IGNORE lets a repeated pair pass: WAITER with stock sent twice leaves one row, while the
    // audit details keep both elements.
    connection.execute("INSERT OR IGNORE INTO role_permissions (role, permission) VALUES (?1, ?2)",
                       role, permission);
  }
  // PERMISSIONS_SAVED is written by its own statement, never with an approver.
  connection.execute(
      "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, staff_id)\n"
      "VALUES (?1, ?2, 0, ?3, ?4, ?5)",
      audit::kPermissionsSaved, audit::kEntitySettings, db::json_text(grants),
      db::now_unix_seconds(), ctx.staff_id);
  // Read back from the table instead of echoing the payload, so the screen gets what was stored.
  return permission_list(connection);
}

void register_actions(modules::ActionTable& table) {
  table.add_read_only("permissions", permissions);
  table.add("save_permissions", save_permissions);
  table.add_read_only("loss_report", loss_report);
  table.add_read_only("alerts", alerts);
}

}  // namespace zelvorin::rights
