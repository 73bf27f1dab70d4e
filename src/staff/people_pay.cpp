// Pay rates and the payroll of the personnel module.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_int.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "staff/people.hpp"
#include "staff/shifts.hpp"
#include "staff/staff.hpp"

namespace zelvorin::people {
namespace {

// Stores the members' pay rates and works out what a period costs per member. The rates live in
// the staff table: save_pay writes them, and pay_settings and payroll read them with the same
// query, so both cover the active members in name order. The payroll combines them with worked
// seconds, sales, tips and unpaid leave, all in whole kurus.
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kSecondsPerHour = 3600;
// The monthly rate pays this many days, whatever the calendar month holds.
constexpr std::int64_t kDaysPerMonth = 30;
constexpr std::int64_t kPercent = 100;

constexpr std::string_view kActiveStaffRatesSql =
    "SELECT id AS staff_id, name, role, hourly_kurus, monthly_kurus, commission_pct\n"
    "FROM staff WHERE is_active = 1 ORDER BY name";

// A missing, null or non-integer rate counts as 0, so that part of the pay drops out instead of
// failing the payroll.
std::int64_t rate(const modules::JsonRow& row, const char* key) {
  auto it = row.find(key);
  return it == row.end() ? 0 : db::json_int64(*it).value_or(0);
}

// The days of the member's UNPAID leaves between the two dates, both included. The difference of
// Julian days is a real number; the cast drops its fraction and holds a value beyond 64 bits at
// the largest integer.
std::int64_t unpaid_leave_days(db::Connection& connection, std::int64_t staff_id,
                               const std::string& first_day, const std::string& last_day) {
  // Each leave is clipped to the period before its days are counted: for March 2025, a leave from
  // 02-27 to 03-02 runs from 03-01 to 03-02, a difference of 1, plus 1 makes 2 days. Without a
  // matching leave SUM is null and becomes 0. As save_leave refuses overlaps, no day counts twice.
  return connection.query_int64(
      "SELECT CAST(COALESCE(SUM(julianday(MIN(end_date, ?3)) - julianday(MAX(start_date, ?2)) + "
      "1), 0) AS INTEGER)\n"
      "FROM leaves WHERE staff_id = ?1 AND kind = 'UNPAID' AND start_date <= ?3 AND end_date >= "
      "?2",
      staff_id, first_day, last_day);
}

}  // namespace

nlohmann::json pay_settings(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_admin(connection, ctx.staff_id, settings::kAdminOnly);
  return modules::json_or_error(modules::query_json_no_params(connection, kActiveStaffRatesSql));
}

nlohmann::json save_pay(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_admin(connection, ctx.staff_id, settings::kAdminOnly);
  const std::int64_t commission = modules::arg_opt_int(ctx, "commission_pct").value_or(0);
  if (commission < 0 || commission > kMaxCommissionPct) {
    throw db::invalid_input_error(kCommissionOutOfRange);
  }
  const std::int64_t hourly = modules::arg_amount(ctx, "hourly_kurus");
  const std::int64_t monthly = modules::arg_amount(ctx, "monthly_kurus");
  const std::int64_t staff_id = modules::arg_required_int(ctx, "staff_id");
  // The update does not ask whether the member is active, whereas the list answered below holds
  // active members only.
  const int changed = connection.execute(
      "UPDATE staff SET hourly_kurus = ?1, monthly_kurus = ?2, commission_pct = ?3 WHERE id = ?4",
      hourly, monthly, commission, staff_id);
  if (changed != 1) throw db::not_found_error(staff::kStaffNotFound);
  return pay_settings(connection, ctx);
}

nlohmann::json payroll(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_admin(connection, ctx.staff_id, settings::kAdminOnly);
  const modules::DateRange range = modules::read_date_range(ctx);
  // Read once, so every member is measured against the same instant.
  const std::int64_t now = db::now_unix_seconds();
  // A period of 2678400 seconds is 31 days; anything shorter than 24 hours still counts as one.
  const std::int64_t period_days =
      std::max<std::int64_t>((range.to - range.from) / kSecondsPerDay, 1);
  // Both instants lie inside the period. Since range.to is excluded, taking it directly could name
  // the following day and count a day of leave too many.
  const std::string first_day = admin::local_day_range(std::nullopt, range.from + 1).date;
  const std::string last_day = admin::local_day_range(std::nullopt, range.to - 1).date;

  std::vector<modules::JsonRow> rows =
      modules::query_json_no_params(connection, kActiveStaffRatesSql);
  std::vector<modules::JsonRow> kept;
  for (modules::JsonRow& row : rows) {
    const std::int64_t member = row.at("staff_id").get<std::int64_t>();
    const std::int64_t worked = team::worked_seconds(connection, member, range.from, range.to, now);
    const std::int64_t paid =
        team::closed_paid_sum(connection, member, range.from, range.to, team::PaidFloor::AtZero);
    const std::int64_t refunded = team::refunded_sum(connection, member, range.from, range.to);
    const std::int64_t tips = team::tips_sum(connection, member, range.from, range.to);
    const std::int64_t unpaid_days = unpaid_leave_days(connection, member, first_day, last_day);
    // Refunds above the payments give 0, not a negative: 5000 paid and 8000 refunded leave no
    // sales and so no commission to take back.
    const std::int64_t sales = std::max<std::int64_t>(modules::checked_sub(paid, refunded), 0);

    // Paid by the second: 15000 kurus an hour for 5400 seconds gives 22500.
    const std::int64_t hourly_pay =
        modules::mul_div_round(rate(row, "hourly_kurus"), worked, kSecondsPerHour);
    // Unpaid leave can use up the period but never turns the monthly pay negative.
    const std::int64_t paid_days =
        std::max<std::int64_t>(modules::checked_sub(period_days, unpaid_days), 0);
    // At 3000000 kurus a month, 31 paid days give 3100000, and two unpaid days bring that down to
    // 2900000.
    const std::int64_t monthly_pay =
        modules::mul_div_round(rate(row, "monthly_kurus"), paid_days, kDaysPerMonth);
    // Sales of 125000 at 3 percent give 3750.
    const std::int64_t commission =
        modules::mul_div_round(sales, rate(row, "commission_pct"), kPercent);
    // Adds the parts after rounding, so the total matches the amounts shown in the row exactly.
    // Tips go in whole.
    std::int64_t total = modules::checked_add(hourly_pay, monthly_pay);
    total = modules::checked_add(total, commission);
    total = modules::checked_add(total, tips);

    const std::int64_t minutes = worked / 60;
    // A member is left out only when both are 0. Someone with 59 seconds of work has 0 minutes but
    // stays if those seconds earned anything.
    if (total == 0 && minutes == 0) continue;
    row["worked_minutes"] = minutes;
    row["sales_kurus"] = sales;
    row["hourly_pay_kurus"] = hourly_pay;
    row["monthly_pay_kurus"] = monthly_pay;
    row["commission_kurus"] = commission;
    row["tips_kurus"] = tips;
    row["unpaid_leave_days"] = unpaid_days;
    row["total_kurus"] = total;
    kept.push_back(std::move(row));
  }
  return modules::json_or_error(std::move(kept));
}

}  // namespace zelvorin::people
