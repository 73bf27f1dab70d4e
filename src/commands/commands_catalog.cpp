// The PIN lock, staff, audit list, catalogue, floor-plan and modifier commands: one declaration
// each, wired to its operation. Eight of them check rights in the body, on the locked connection,
// before the operation runs; over the LAN that check comes right after `staff_id` is read, so a
// member without the right is refused before any other argument is looked at. The modifier saves
// and list leave the check to their operation. None of these commands has a step after its body.

#include <nlohmann/json.hpp>

#include "catalog/catalog.hpp"
#include "catalog/modifiers.hpp"
#include "commands/command_table.hpp"
#include "commands/keys.hpp"
#include "money/history.hpp"
#include "orders/modifier_rules.hpp"
#include "staff/admin_audit.hpp"
#include "staff/staff.hpp"

namespace zelvorin::commands {
namespace {

using db::Connection;

// The staff member of a checked command, read on the LAN before the other arguments.
constexpr auto kCheckedStaffId = read_first(kStaffId);
constexpr auto kRole = enumeration<db::StaffRole>("role");
constexpr auto kPriceKurus = integer("price_kurus");
constexpr auto kVatRate = integer("vat_rate");
constexpr auto kColorHex = text("color_hex");
constexpr auto kPrinterTarget = enumeration<db::PrinterTarget>("printer_target");
constexpr auto kSortOrder = integer("sort_order");
constexpr auto kZoneId = integer("zone_id");
constexpr auto kCapacity = integer("capacity");
constexpr auto kGroupId = integer("group_id");
constexpr auto kPriceDeltaKurus = integer("price_delta_kurus");
constexpr auto kIsMultipleChoice = boolean("is_multiple_choice");
constexpr auto kIsRequired = boolean("is_required");
// The desktop requires the list; a LAN call without it saves the group with no category links.
constexpr auto kCategoryIds = lan_missing_list_is_empty(read_first(id_list("category_ids")));

// A call that names nobody is refused with the command's own text, like a member without the
// role; the staff checks would otherwise ask for a PIN login.
void require_actor(OptId staff_id, std::string_view denial) {
  if (!staff_id) throw db::denied_error(denial);
}

void admin_only(Connection& connection, OptId staff_id) {
  require_actor(staff_id, staff::kStaffRecordsAdminOnly);
  staff::require_admin(connection, staff_id, staff::kStaffRecordsAdminOnly);
}

void not_waiter(Connection& connection, OptId staff_id, std::string_view denial) {
  require_actor(staff_id, denial);
  staff::require_not_waiter(connection, staff_id, denial);
}

void management_right(Connection& connection, OptId staff_id) {
  not_waiter(connection, staff_id, staff::kManagementDenied);
}

// Declares a command whose body checks rights: on the LAN the check runs once `staff_id`, the one
// argument read first, has been read.
template <class... V, class F>
CommandSpec checked(std::string_view name, Keys<V...> declared, BodyCheck rights, F body) {
  CommandSpec spec = locked(name, declared, std::move(body));
  spec.check = std::move(rights);
  spec.lan_check_after = 1;
  return spec;
}

void register_staff(CommandTable& table) {
  table.add(locked("verify_pin", keys(kPinCode), [](Connection& c, const std::string& pin_code) {
    return staff::login_with_pin(c, pin_code);
  }));
  table.add(checked("upsert_staff", keys(kId, kName, kRole, kPinCode, kIsActive, kCheckedStaffId),
                    check(keys(kCheckedStaffId), admin_only),
                    [](Connection& c, OptId id, const std::string& name, db::StaffRole role,
                       const std::string& pin_code, bool is_active, OptId) {
                      return staff::upsert_staff(c, id, name, role, pin_code, is_active);
                    }));
  table.add(reads_only(checked("get_staff_list", keys(kCheckedStaffId),
                               check(keys(kCheckedStaffId), admin_only),
                               [](Connection& c, OptId) { return staff::get_staff_list(c); })));
  table.add(reads_only(checked(
      "get_audit_logs", keys(kLimit, kCheckedStaffId),
      check(
          keys(kCheckedStaffId),
          [](Connection& c, OptId staff_id) { not_waiter(c, staff_id, history::kReportsDenied); }),
      [](Connection& c, Id limit, OptId) { return admin::get_audit_logs(c, limit); })));
}

void register_catalogue(CommandTable& table) {
  table.add(reads_only(checked("get_catalog", keys(kCheckedStaffId),
                               check(keys(kCheckedStaffId), management_right),
                               [](Connection& c, OptId) { return admin::get_catalog(c); })));
  table.add(checked(
      "upsert_product",
      keys(kId, kCategoryId, kName, kPriceKurus, kVatRate, kIsActive, kCheckedStaffId),
      check(keys(kCheckedStaffId), management_right),
      [](Connection& c, OptId id, Id category_id, const std::string& name, Id price_kurus,
         Id vat_rate, bool is_active, OptId) {
        return admin::upsert_product(c, id, category_id, name, price_kurus, vat_rate, is_active);
      }));
  table.add(checked(
      "upsert_category", keys(kId, kName, kColorHex, kPrinterTarget, kSortOrder, kCheckedStaffId),
      check(keys(kCheckedStaffId), management_right),
      [](Connection& c, OptId id, const std::string& name, const std::string& color_hex,
         db::PrinterTarget printer_target, Id sort_order, OptId) {
        return admin::upsert_category(c, id, name, color_hex, printer_target, sort_order);
      }));
  table.add(checked("add_table", keys(kZoneId, kName, kCapacity, kCheckedStaffId),
                    check(keys(kCheckedStaffId), management_right),
                    [](Connection& c, Id zone_id, const std::string& name, Id capacity, OptId) {
                      return admin::add_table(c, zone_id, name, capacity);
                    }));
  table.add(checked("delete_table", keys(kTableId, kCheckedStaffId),
                    check(keys(kCheckedStaffId), management_right),
                    [](Connection& c, Id table_id, OptId) {
                      admin::delete_table(c, table_id);
                      return nlohmann::json(nullptr);
                    }));
}

void register_modifiers(CommandTable& table) {
  // The operations check the management right themselves, after every argument has been read.
  table.add(
      reads_only(locked("get_modifier_groups", keys(kStaffId), [](Connection& c, OptId staff_id) {
        return modifiers::get_modifier_groups(c, staff_id);
      })));
  table.add(reads_only(
      locked("get_modifiers_for_category", keys(kCategoryId), [](Connection& c, Id category_id) {
        return ops::get_modifiers_for_category(c, category_id);
      })));
  table.add(locked("upsert_modifier",
                   keys(kId, kGroupId, kName, kPriceDeltaKurus, kIsActive, kStaffId),
                   [](Connection& c, OptId id, Id group_id, const std::string& name,
                      Id price_delta_kurus, bool is_active, OptId staff_id) {
                     return modifiers::upsert_modifier(c, id, group_id, name, price_delta_kurus,
                                                       is_active, staff_id);
                   }));
  table.add(locked("upsert_modifier_group",
                   keys(kId, kName, kIsMultipleChoice, kIsRequired, kCategoryIds, kStaffId),
                   [](Connection& c, OptId id, const std::string& name, bool is_multiple_choice,
                      bool is_required, const std::vector<Id>& category_ids, OptId staff_id) {
                     return modifiers::upsert_modifier_group(c, id, name, is_multiple_choice,
                                                             is_required, category_ids, staff_id);
                   }));
}

}  // namespace

void register_catalog_commands(CommandTable& table) {
  register_staff(table);
  register_catalogue(table);
  register_modifiers(table);
}

}  // namespace zelvorin::commands
