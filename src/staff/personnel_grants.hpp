#pragma once
// The permission screen of the rights module: which of the five grantable permissions each of
// the two widened roles (CASHIER, WAITER) holds, and the save that replaces every grant at once.
// Both handlers run inside the module runner's transaction on the locked connection; the save
// writes as it validates, so a refused element rolls the whole save back with the transaction.
// rights::register_actions puts these two and the loss report's two (loss_report.hpp) into the
// action table.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::rights {

// An element of a save that names another role (ADMIN too) or an unknown permission key.
inline constexpr std::string_view kGrantInvalid = "izin geçersiz";

// One stored grant.
struct GrantRow {
  std::string role;
  std::string permission;
};

// The roles of the rows whose permission is `key`, in the order of the rows.
std::vector<std::string> roles_with_permission(const std::vector<GrantRow>& rows,
                                               std::string_view key);

// Action `permissions`, no payload, no rights check: the five catalogue entries in catalogue
// order, each {key, label, roles}.
nlohmann::json permissions(db::Connection& connection, const modules::ActionContext& ctx);

// Action `save_permissions`, payload `grants`: a list of {r: role, p: permission key} (missing or
// not a list: no grants). Admin only ("bu ayarı yalnız yönetici değiştirir"). Replaces every
// grant, refuses the whole save with "izin geçersiz" for an element outside CASHIER/WAITER and
// the five keys, stores a pair given twice once, writes PERMISSIONS_SAVED with the list as given
// and answers as `permissions`.
nlohmann::json save_permissions(db::Connection& connection, const modules::ActionContext& ctx);

void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::rights
