/*
 * Decides who answers for a sensitive action, trying the member's own standing first and a typed
 * manager PIN last. It writes nothing: the outcome is the returned pair of ids or a thrown error.
 */
#include "staff/approval.hpp"

#include "core/error.hpp"
#include "core/text.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::ops {

namespace {

// The manager's id when a PIN that is not blank was given; nothing otherwise.
std::optional<std::int64_t> manager_approver(db::Connection& connection,
                                             std::optional<std::string_view> manager_pin) {
  if (!manager_pin) return std::nullopt;
  // A PIN of blanks counts as not given, so the caller's denial appears instead of a failed PIN
  // lookup.
  const std::string_view trimmed = db::trim_unicode_space(*manager_pin);
  if (trimmed.empty()) return std::nullopt;
  return staff::manager_by_pin(connection, trimmed).id;
}

}  // namespace

Approval authorize_sensitive_action(db::Connection& connection,
                                    std::optional<std::int64_t> staff_id,
                                    std::optional<std::string_view> manager_pin,
                                    std::string_view denial, std::string_view permission) {
  if (!staff_id) {
    if (auto manager = manager_approver(connection, manager_pin)) return {std::nullopt, manager};
    throw db::pin_error(staff::kLoginFirst);
  }
  const staff::Member member = staff::get_staff(connection, *staff_id);
  // Checked before role and grant, so a deactivated admin is stopped here, even with a valid
  // manager PIN.
  if (!member.is_active) throw db::inactive_error(staff::kStaffInactive);
  if (member.role == db::StaffRole::Admin) return {member.id, std::nullopt};
  if (rights::has_permission(connection, member.id, permission)) return {member.id, std::nullopt};
  if (auto manager = manager_approver(connection, manager_pin)) return {member.id, manager};
  throw db::pin_error(denial);
}

}  // namespace zelvorin::ops
