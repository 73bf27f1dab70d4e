#include "app/app_config.hpp"

#include <algorithm>
#include <stdexcept>

namespace zelvorin::app {
namespace {

constexpr std::string_view kAllowPrefix = "allow-";
constexpr std::string_view kDenyPrefix = "deny-";
constexpr std::string_view kMainCapability = "main-capability";

std::vector<Permission> command_permissions() {
  std::vector<Permission> permissions;
  permissions.reserve(2 * kIpcCommands.size());
  for (std::string_view command : kIpcCommands) {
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
  capability.permissions.reserve(kIpcCommands.size());
  for (std::string_view command : kIpcCommands) {
    capability.permissions.push_back(permission_identifier(kAllowPrefix, command));
  }
  return capability;
}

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

const std::array<std::string_view, kIpcCommandCount> kIpcCommands = {
    "add_order_item",
    "add_payment",
    "add_table",
    "apply_discount",
    "backup_database",
    "cancel_empty_order",
    "close_cash_session",
    "comp_order_item",
    "correct_payment",
    "create_takeaway_order",
    "delete_table",
    "get_audit_logs",
    "get_backup_status",
    "get_cash_moves",
    "get_cash_status",
    "get_catalog",
    "get_closed_orders",
    "get_daily_summary",
    "get_ingredient_moves",
    "get_ingredients",
    "get_lan_status",
    "get_menu",
    "get_modifier_groups",
    "get_modifiers_for_category",
    "get_open_kitchen_tickets",
    "get_open_takeaway_orders",
    "get_order",
    "get_period_csv",
    "get_period_report",
    "get_print_jobs",
    "get_printers",
    "get_recipe",
    "get_staff_list",
    "get_stock_levels",
    "get_stock_moves",
    "get_zones_with_tables",
    "list_backups",
    "mark_ticket_done",
    "merge_tables",
    "module",
    "open_cash_session",
    "open_or_get_order",
    "print_kitchen_ticket",
    "print_receipt",
    "print_z_report",
    "receive_ingredient",
    "receive_product_stock",
    "record_cash_move",
    "refund_payment",
    "request_bill",
    "restore_backup",
    "retry_print_job",
    "reverse_ingredient_move",
    "reverse_stock_move",
    "save_period_csv",
    "save_text_file",
    "send_to_kitchen",
    "set_backup_folder",
    "set_min_stock",
    "set_pending_modifiers",
    "set_pending_note",
    "set_pending_quantity",
    "set_product_stock",
    "set_recipe",
    "test_printer",
    "transfer_table",
    "upsert_category",
    "upsert_ingredient",
    "upsert_modifier",
    "upsert_modifier_group",
    "upsert_printer",
    "upsert_product",
    "upsert_staff",
    "verify_pin",
    "void_order_item",
};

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
  for (char c : command) identifier += c == '_' ? '-' : c;
  return identifier;
}

AppContext build_app_context() { return build_app_context(embedded_web_files()); }

AppContext build_app_context(const EmbeddedFileTable& files) {
  AppContext context{kIdentity,           kMainWindow, command_permissions(),
                     {main_capability()}, {},          &files};
  context.resolved = resolve(context.permissions, context.capabilities);
  return context;
}

}  // namespace zelvorin::app
