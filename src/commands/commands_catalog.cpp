// The PIN lock, staff, audit list, catalogue, floor-plan and modifier commands: one declaration
// each, wired to its operation. Eight of them check rights in the body, on the locked connection,
// before the operation runs; over the LAN that check comes right after `staff_id` is read, so a
// member without the right is refused before any other argument is looked at. The modifier saves
// and list leave the check to their operation. None of these commands has a step after its body.

#include <nlohmann/json.hpp>

#include "catalog/catalog.hpp"
#include "catalog/modifiers.hpp"
#include "commands/command_table.hpp"
#include "money/history.hpp"
#include "orders/modifier_rules.hpp"
#include "staff/admin_audit.hpp"
#include "staff/staff.hpp"

namespace zelvorin::commands {
namespace {

using db::Connection;

ArgSpec read_first(ArgSpec spec) {
  spec.lan_read_first = true;
  return spec;
}

const ArgSpec kStaffId = read_first(optional("staff_id", ArgType::Integer));
const ArgSpec kId = optional("id", ArgType::Integer);
const ArgSpec kName = required("name", ArgType::Text);

// A call that names nobody is refused with the command's own text, like a member without the
// role; the staff checks would otherwise ask for a PIN login.
void require_actor(const Args& args, std::string_view denial) {
  if (!args.opt_integer("staff_id")) throw db::message_error(denial);
}

void admin_only(Connection& connection, const Args& args) {
  require_actor(args, staff::kStaffRecordsAdminOnly);
  staff::require_admin(connection, args.opt_integer("staff_id"), staff::kStaffRecordsAdminOnly);
}

void not_waiter(Connection& connection, const Args& args, std::string_view denial) {
  require_actor(args, denial);
  staff::require_not_waiter(connection, args.opt_integer("staff_id"), denial);
}

void management_right(Connection& connection, const Args& args) {
  not_waiter(connection, args, staff::kManagementDenied);
}

// Declares a command whose body checks rights: on the LAN the check runs once `staff_id`, the one
// argument read first, has been read.
CommandSpec checked(std::string_view name, std::vector<ArgSpec> args, BodyCheck check,
                    LockedBody body) {
  CommandSpec spec = locked(name, std::move(args), std::move(body));
  spec.check = std::move(check);
  spec.lan_check_after = 1;
  return spec;
}

void register_staff(CommandTable& table) {
  table.add(
      locked("verify_pin", {required("pin_code", ArgType::Text)}, [](Connection& c, const Args& a) {
        return CommandResult::of(staff::login_with_pin(c, a.text("pin_code")));
      }));
  table.add(checked(
      "upsert_staff",
      {kId, kName, enumeration("role", EnumKind::StaffRole), required("pin_code", ArgType::Text),
       required("is_active", ArgType::Boolean), kStaffId},
      admin_only, [](Connection& c, const Args& a) {
        return CommandResult::of(staff::upsert_staff(c, a.opt_integer("id"), a.text("name"),
                                                     a.enum_value<db::StaffRole>("role"),
                                                     a.text("pin_code"), a.boolean("is_active")));
      }));
  table.add(checked("get_staff_list", {kStaffId}, admin_only, [](Connection& c, const Args&) {
    return CommandResult::of(staff::get_staff_list(c));
  }));
  table.add(checked(
      "get_audit_logs", {required("limit", ArgType::Integer), kStaffId},
      [](Connection& c, const Args& a) { not_waiter(c, a, history::kReportsDenied); },
      [](Connection& c, const Args& a) {
        return CommandResult::of(admin::get_audit_logs(c, a.integer("limit")));
      }));
}

void register_catalogue(CommandTable& table) {
  table.add(checked("get_catalog", {kStaffId}, management_right, [](Connection& c, const Args&) {
    return CommandResult::of(admin::get_catalog(c));
  }));
  table.add(
      checked("upsert_product",
              {kId, required("category_id", ArgType::Integer), kName,
               required("price_kurus", ArgType::Integer), required("vat_rate", ArgType::Integer),
               required("is_active", ArgType::Boolean), kStaffId},
              management_right, [](Connection& c, const Args& a) {
                return CommandResult::of(admin::upsert_product(
                    c, a.opt_integer("id"), a.integer("category_id"), a.text("name"),
                    a.integer("price_kurus"), a.integer("vat_rate"), a.boolean("is_active")));
              }));
  table.add(checked("upsert_category",
                    {kId, kName, required("color_hex", ArgType::Text),
                     enumeration("printer_target", EnumKind::PrinterTarget),
                     required("sort_order", ArgType::Integer), kStaffId},
                    management_right, [](Connection& c, const Args& a) {
                      return CommandResult::of(admin::upsert_category(
                          c, a.opt_integer("id"), a.text("name"), a.text("color_hex"),
                          a.enum_value<db::PrinterTarget>("printer_target"),
                          a.integer("sort_order")));
                    }));
  table.add(checked("add_table",
                    {required("zone_id", ArgType::Integer), kName,
                     required("capacity", ArgType::Integer), kStaffId},
                    management_right, [](Connection& c, const Args& a) {
                      return CommandResult::of(nlohmann::json(admin::add_table(
                          c, a.integer("zone_id"), a.text("name"), a.integer("capacity"))));
                    }));
  table.add(checked("delete_table", {required("table_id", ArgType::Integer), kStaffId},
                    management_right, [](Connection& c, const Args& a) {
                      admin::delete_table(c, a.integer("table_id"));
                      return CommandResult::of(nlohmann::json(nullptr));
                    }));
}

void register_modifiers(CommandTable& table) {
  // The operations check the management right themselves, after every argument has been read.
  const ArgSpec staff_id = optional("staff_id", ArgType::Integer);
  table.add(locked("get_modifier_groups", {staff_id}, [](Connection& c, const Args& a) {
    return CommandResult::of(modifiers::get_modifier_groups(c, a.opt_integer("staff_id")));
  }));
  table.add(locked("get_modifiers_for_category", {required("category_id", ArgType::Integer)},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(
                         ops::get_modifiers_for_category(c, a.integer("category_id")));
                   }));
  table.add(locked("upsert_modifier",
                   {kId, required("group_id", ArgType::Integer), kName,
                    required("price_delta_kurus", ArgType::Integer),
                    required("is_active", ArgType::Boolean), staff_id},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(modifiers::upsert_modifier(
                         c, a.opt_integer("id"), a.integer("group_id"), a.text("name"),
                         a.integer("price_delta_kurus"), a.boolean("is_active"),
                         a.opt_integer("staff_id")));
                   }));
  // The desktop requires the list; a LAN call without it saves the group with no category links.
  ArgSpec category_ids = read_first(required("category_ids", ArgType::IntegerList));
  category_ids.lan_missing_list_is_empty = true;
  table.add(locked("upsert_modifier_group",
                   {kId, kName, required("is_multiple_choice", ArgType::Boolean),
                    required("is_required", ArgType::Boolean), category_ids, staff_id},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(modifiers::upsert_modifier_group(
                         c, a.opt_integer("id"), a.text("name"), a.boolean("is_multiple_choice"),
                         a.boolean("is_required"), a.id_list("category_ids"),
                         a.opt_integer("staff_id")));
                   }));
}

}  // namespace

void register_catalog_commands(CommandTable& table) {
  register_staff(table);
  register_catalogue(table);
  register_modifiers(table);
}

}  // namespace zelvorin::commands
