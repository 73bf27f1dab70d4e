// Leaves of absence and the birthdays of the coming week, and the registration of the personnel
// module.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "staff/people.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::people {
namespace {

// Keeps the leaves table and answers who is away and whose birthday is near. The handlers check
// the caller's role first where they have such a check, then read the payload, then touch the
// tables; save_leave and delete_leave finish by calling leaves, so their answer is the list as it
// stands after the change. Days are compared as text throughout, which is why save_leave lets only
// canonical dates into the table.
constexpr std::int64_t kSecondsPerDay = 86400;
// The month and day of a canonical date: its last five characters.
constexpr std::size_t kMonthDayChars = 5;

std::string leave_date(const modules::ActionContext& ctx, std::string_view key) {
  return modules::arg_text(ctx, key, kLeaveDateMaxChars);
}

}  // namespace

bool is_canonical_date(std::string_view text) {
  // Ten characters alone prove little: "+2025-3-01" has ten as well and is caught only by the
  // comparison further down.
  if (text.size() != kLeaveDateMaxChars) return false;
  try {
    // The reader accepts other spellings of a day too ("+2025-3-01"); only a text it writes back
    // unchanged is canonical.
    return admin::local_day_range(text, 0).date == text;
  } catch (const db::DbError&) {
    // A text the reader refuses with a DbError is simply not canonical; exceptions of other types
    // pass through to the caller.
    return false;
  }
}

// Counts in whole days since 1970: for now = 8640005 and days = 90, the division gives 100, less
// 90 is 10, which is "1970-01-11".
std::string utc_date_days_before(std::int64_t now, std::int64_t days) {
  // The clock never reads before 1970, so the division already rounds down.
  const admin::CivilDate civil = admin::civil_from_days(now / kSecondsPerDay - days);
  return admin::format_date(civil.year, civil.month, civil.day);
}

nlohmann::json save_leave(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_admin(connection, ctx.staff_id, settings::kAdminOnly);
  const std::string kind = modules::arg_choice(ctx, "kind", {"ANNUAL", "SICK", "UNPAID", "OTHER"});
  const std::string start_date = leave_date(ctx, "start_date");
  const std::string end_date = leave_date(ctx, "end_date");
  // The form is checked before the order, because `<` on the texts means "earlier" only for
  // canonical dates. Equal dates pass and make a leave of one day.
  if (!is_canonical_date(start_date) || !is_canonical_date(end_date) || end_date < start_date) {
    throw db::invalid_input_error(kLeaveDatesInvalid);
  }
  const std::int64_t staff_id = modules::arg_required_int(ctx, "staff_id");
  // Two ranges share a day when each starts no later than the other ends. Against a stored leave
  // from 2025-03-01 to 2025-03-05, a new one starting on 03-05 is refused and one starting on
  // 03-06 is accepted. The kind of leave makes no difference.
  const std::int64_t overlapping = connection.query_int64(
      "SELECT COUNT(*) FROM leaves WHERE staff_id = ?1 AND start_date <= ?3 AND end_date >= ?2",
      staff_id, start_date, end_date);
  if (overlapping > 0) throw db::refused_error(kLeaveOverlaps);
  const std::string note = modules::arg_text(ctx, "note", kLeaveNoteMaxChars);
  // A staff id without a member is refused by the table's foreign key.
  connection.execute(
      "INSERT INTO leaves (staff_id, kind, start_date, end_date, note, created_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      staff_id, kind, start_date, end_date, note, db::now_unix_seconds());
  // Runs on the same connection, so the new row is already visible. A leave that ended before the
  // list's cutoff is saved but does not appear in the answer.
  return leaves(connection, ctx);
}

nlohmann::json delete_leave(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_admin(connection, ctx.staff_id, settings::kAdminOnly);
  const std::int64_t id = modules::arg_required_int(ctx, "id");
  connection.execute("DELETE FROM leaves WHERE id = ?1", id);
  return leaves(connection, ctx);
}

nlohmann::json leaves(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  // The cutoff is a UTC date, as the list has always used, but taken from the program's clock.
  const std::string cutoff = utc_date_days_before(db::now_unix_seconds(), kLeaveListDays);
  // A leave that ended on the cutoff day is still listed: on 2025-06-30 the cutoff is 2025-04-01.
  return modules::json_or_error(modules::query_json(
      connection,
      "SELECT l.id, l.staff_id, s.name, l.kind, l.start_date, l.end_date, l.note\n"
      "FROM leaves AS l INNER JOIN staff AS s ON s.id = l.staff_id\n"
      "WHERE l.end_date >= ?1 ORDER BY l.start_date DESC",
      {cutoff}));
}

// Has no role check, and its answer carries neither ids nor the note. "Today" is the local date
// here, while the leave list cuts off by UTC.
nlohmann::json on_leave_today(db::Connection& connection, const modules::ActionContext&) {
  const std::string today = admin::local_day_range(std::nullopt, db::now_unix_seconds()).date;
  return modules::json_or_error(modules::query_json(
      connection,
      "SELECT s.name, l.kind, l.end_date FROM leaves AS l INNER JOIN staff AS s ON s.id = "
      "l.staff_id\n"
      "WHERE l.start_date <= ?1 AND l.end_date >= ?1",
      {today}));
}

nlohmann::json birthdays(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  const std::int64_t now = db::now_unix_seconds();
  nlohmann::json customers = nlohmann::json::array();
  // Eight passes, today included, with one query each. Asking for each day separately needs no
  // special case at the turn of the year, and lists the nearest birthdays first, by name within a
  // day.
  for (std::int64_t in_days = 0; in_days <= kBirthdayDaysAhead; ++in_days) {
    const std::string date =
        admin::local_day_range(std::nullopt, now + in_days * kSecondsPerDay).date;
    // "2025-03-07" leaves "03-07". The query tests for equality, so birth_date has to hold just
    // the month and day to match.
    const std::string month_day = date.substr(date.size() - kMonthDayChars);
    for (modules::JsonRow& row :
         modules::query_json(connection,
                             "SELECT id, name, phone, birth_date FROM customers\n"
                             "WHERE is_active = 1 AND birth_date = ?1 ORDER BY name",
                             {month_day})) {
      row["in_days"] = in_days;
      customers.push_back(std::move(row));
    }
  }
  return {{"customers", std::move(customers)},
          {"percent", settings::get_int(connection, settings::kBirthdayPercent)}};
}

// Handlers that change rows go in through add, the reporting ones through add_read_only; one that
// starts to write belongs under add.
void register_actions(modules::ActionTable& table) {
  table.add("save_leave", save_leave);
  table.add("delete_leave", delete_leave);
  table.add_read_only("leaves", leaves);
  table.add_read_only("on_leave_today", on_leave_today);
  table.add_read_only("pay_settings", pay_settings);
  table.add("save_pay", save_pay);
  table.add_read_only("payroll", payroll);
  table.add_read_only("birthdays", birthdays);
}

}  // namespace zelvorin::people
