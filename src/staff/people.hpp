#pragma once
// The personnel module: leaves of absence, pay rates, the payroll of a period and the customers'
// birthdays of the coming week. The payroll counts worked time and sales exactly as the staff
// report does (shifts.hpp) and takes off the days of unpaid leave.
//
// Leave dates are stored in the one canonical form "YYYY-MM-DD" (a four-digit year, a two-digit
// month and day naming a real day), so that comparing them as text orders them as days: the
// overlap check, today's absences and the unpaid days of the payroll all rely on it.
//
// Every handler runs on the caller's connection inside the module runner's transaction; none
// opens a transaction and none writes an audit record. people::register_actions puts the eight
// actions into the action table.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::people {

inline constexpr std::string_view kLeaveDatesInvalid = "izin tarihleri geçersiz";
inline constexpr std::string_view kLeaveOverlaps = "bu tarihlerde başka izin kayıtlı";
inline constexpr std::string_view kCommissionOutOfRange = "prim oranı 0 ile 50 arasında olmalı";

inline constexpr std::size_t kLeaveDateMaxChars = 10;
inline constexpr std::size_t kLeaveNoteMaxChars = 120;
inline constexpr std::int64_t kMaxCommissionPct = 50;
// How far back the leave list reaches, in days before today (UTC).
inline constexpr std::int64_t kLeaveListDays = 90;
// The birthdays list covers today and this many days after it.
inline constexpr std::int64_t kBirthdayDaysAhead = 7;

// True when the text is exactly the "YYYY-MM-DD" form of a real calendar day.
bool is_canonical_date(std::string_view text);

// The UTC calendar date, "YYYY-MM-DD", of the instant `days` days before `now`.
std::string utc_date_days_before(std::int64_t now, std::int64_t days);

// Action `save_leave`, payload `staff_id`, `kind` (ANNUAL, SICK, UNPAID, OTHER), `start_date`,
// `end_date` (canonical dates, both days included), `note`: admin only; answers `leaves`.
nlohmann::json save_leave(db::Connection& connection, const modules::ActionContext& ctx);
// Action `delete_leave`, payload `id`: admin only; an unknown id is no error; answers `leaves`.
nlohmann::json delete_leave(db::Connection& connection, const modules::ActionContext& ctx);
// Action `leaves`: every leave that ended at most 90 days ago (UTC), latest start first,
// {id, staff_id, name, kind, start_date, end_date, note}. Not for waiters.
nlohmann::json leaves(db::Connection& connection, const modules::ActionContext& ctx);
// Action `on_leave_today`: {name, kind, end_date} of the leaves that hold today's local date.
nlohmann::json on_leave_today(db::Connection& connection, const modules::ActionContext& ctx);

// Action `pay_settings`: the active members with their rates, by name. Admin only.
nlohmann::json pay_settings(db::Connection& connection, const modules::ActionContext& ctx);
// Action `save_pay`, payload `staff_id`, `hourly_kurus`, `monthly_kurus`, `commission_pct`
// (0 to 50; 0 when missing or not an integer): admin only; answers `pay_settings`.
nlohmann::json save_pay(db::Connection& connection, const modules::ActionContext& ctx);
// Action `payroll`, payload `start`, `end`: one pay row per active member with anything to pay
// or any worked time, by name. Admin only.
nlohmann::json payroll(db::Connection& connection, const modules::ActionContext& ctx);

// Action `birthdays`: {customers, percent}, the active customers whose birthday falls today or
// in the next seven days (each with in_days), and the birthday discount percentage. Not for
// waiters.
nlohmann::json birthdays(db::Connection& connection, const modules::ActionContext& ctx);

void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::people
