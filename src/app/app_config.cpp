/*
 * Turns the command table into the fixed set of rules that a page's call is checked against. Each
 * command name yields an allow and a deny permission; the one capability lists the allow
 * identifiers, and resolve() joins the two into flat entries of command, window and origin.
 * ResolvedPermissions::admits() then scans only those entries. The permissions and capabilities
 * must be filled in before resolve() runs, since it reads both.
 */
#include "app/app_config.hpp"

#include <algorithm>
#include <stdexcept>

#include "commands/command_table.hpp"

namespace zelvorin::app {
namespace {

constexpr std::string_view kAllowPrefix = "allow-";
constexpr std::string_view kDenyPrefix = "deny-";
constexpr std::string_view kMainCapability = "main-capability";

std::vector<Permission> command_permissions() {
  std::vector<Permission> permissions;
  permissions.reserve(2 * ipc_commands().size());
  for (std::string_view command : ipc_commands()) {
    // Each command gives two records: "add_order_item" becomes "allow-add-order-item", which
    // allows it, and "deny-add-order-item", which denies it. The lists keep the name with its
    // underscores, because calls are compared against that spelling.
    permissions.push_back(
        {permission_identifier(kAllowPrefix, command), {std::string(command)}, {}});
    permissions.push_back(
        {permission_identifier(kDenyPrefix, command), {}, {std::string(command)}});
  }
  return permissions;
}

// The one capability: the window "main" and its embedded pages may call every command.
Capability main_capability() {
  Capability capability{
      std::string(kMainCapability), {std::string(kMainWindowLabel)}, PageOrigin::Embedded, {}};
  capability.permissions.reserve(ipc_commands().size());
  for (std::string_view command : ipc_commands()) {
    capability.permissions.push_back(permission_identifier(kAllowPrefix, command));
  }
  return capability;
}

// Crosses the windows of a capability with the commands of each permission it names. With one
// window and only allow identifiers granted, n commands give n allowed entries and no denied ones;
// a deny permission takes effect only once a capability names it.
ResolvedPermissions resolve(const std::vector<Permission>& permissions,
                            const std::vector<Capability>& capabilities) {
  ResolvedPermissions resolved;
  for (const Capability& capability : capabilities) {
    for (const std::string& granted : capability.permissions) {
      const auto permission =
          std::find_if(permissions.begin(), permissions.end(),
                       [&](const Permission& p) { return p.identifier == granted; });
      // A capability naming a permission that does not exist is a fault of this file.
      if (permission == permissions.end()) {
        throw std::logic_error("unknown permission " + granted);
      }
      for (const std::string& window : capability.windows) {
        for (const std::string& command : permission->allow) {
          resolved.allowed.push_back({command, window, capability.origins});
        }
        for (const std::string& command : permission->deny) {
          resolved.denied.push_back({command, window, capability.origins});
        }
      }
    }
  }
  return resolved;
}

bool matches(const PermissionEntry& entry, std::string_view command, std::string_view window,
             PageOrigin origin) {
  return entry.command == command && entry.window == window && entry.origins == origin;
}

}  // namespace

std::vector<std::string_view> ipc_commands() { return commands::program_commands().names(); }

// A denied entry outweighs any allowed one, and with no entries at all nothing is admitted.
bool ResolvedPermissions::admits(std::string_view command, std::string_view window,
                                 PageOrigin origin) const {
  const auto match = [&](const PermissionEntry& entry) {
    return matches(entry, command, window, origin);
  };
  return std::any_of(allowed.begin(), allowed.end(), match) &&
         std::none_of(denied.begin(), denied.end(), match);
}

std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string identifier(prefix);
  // Only underscores change, so two commands that differ just in "_" against "-" would share an
  // identifier, and resolve() would take the first.
  for (char c : command) identifier += c == '_' ? '-' : c;
  return identifier;
}

AppContext build_app_context() { return build_app_context(embedded_web_files()); }

AppContext build_app_context(const EmbeddedFileTable& files) {
  // The initialisers follow the field order of AppContext. The resolved part starts empty and is
  // filled below; the file table is kept as a pointer, so it must outlive the context.
  AppContext context{kIdentity,           kMainWindow, command_permissions(),
                     {main_capability()}, {},          &files};
  context.resolved = resolve(context.permissions, context.capabilities);
  return context;
}

}  // namespace zelvorin::app
