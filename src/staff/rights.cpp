/*
 * Decides what a staff member may do by looking up the grants of the member's current role. The
 * role and the active flag are read by the query on each check, so a change to either counts from
 * the next call. The combined check tries the role rule of the staff module first and counts
 * grants only when that rule throws.
 */
#include "staff/rights.hpp"

#include "core/error.hpp"
#include "staff/staff.hpp"

namespace zelvorin::rights {

std::int64_t count_grants(db::Connection& connection, std::int64_t staff_id,
                          std::string_view permission) {
  return connection.query_int64(
      "SELECT COUNT(*) FROM role_permissions AS rp\n"
      "JOIN staff AS s ON s.role = rp.role\n"
      "WHERE s.id = ?1 AND s.is_active = 1 AND rp.permission = ?2",
      staff_id, permission);
}

bool has_permission(db::Connection& connection, std::int64_t staff_id,
                    std::string_view permission) {
  return count_grants(connection, staff_id, permission) > 0;
}

void require_grant_or_base(db::Connection& connection, std::optional<std::int64_t> staff_id,
                           std::string_view permission, std::string_view denial) {
  if (!staff_id) throw db::pin_error(staff::kLoginFirst);
  try {
    // An administrator or cashier returns here without a grant being read. A waiter throws, and
    // then needs a row for WAITER with this permission.
    staff::require_not_waiter(connection, staff_id, kActionDenied);
    return;
  } catch (const db::DbError&) {
    // Whatever the base check said, the grant has the last word.
  }
  if (count_grants(connection, *staff_id, permission) > 0) return;
  throw db::denied_error(denial);
}

void require_reports(db::Connection& connection, const modules::ActionContext& ctx) {
  require_reports(connection, ctx.staff_id);
}

void require_reports(db::Connection& connection, std::optional<std::int64_t> staff_id) {
  require_grant_or_base(connection, staff_id, kReports, kReportsDenied);
}

}  // namespace zelvorin::rights
