// The time clock, shift corrections and the staff performance report of the team module.

#include "staff/shifts.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "staff/audit.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::team {
namespace {

// __extension__ keeps pedantic builds from warning about __int128, which is not standard C++.
__extension__ typedef __int128 Int128;

// Turns the optional id into a plain one. A missing id ends the action with a PIN error before any
// shift is read or written.
std::int64_t acting_member(const modules::ActionContext& ctx) {
  if (!ctx.staff_id) throw db::pin_error(staff::kLoginFirst);
  return *ctx.staff_id;
}

// A shift is open while ended_at is NULL. start_shift refuses a second one and fix_shift always
// writes an end, so taking the first row is enough. The null result is what start_shift tests for.
nlohmann::json open_shift_of(db::Connection& connection, std::int64_t staff_id) {
  const std::vector<modules::JsonRow> rows = modules::query_json(
      connection, "SELECT id, started_at FROM shifts WHERE staff_id = ?1 AND ended_at IS NULL",
      {staff_id});
  if (rows.empty()) return nullptr;
  return rows.front();
}

}  // namespace

std::int64_t worked_seconds(db::Connection& connection, std::int64_t staff_id, std::int64_t from,
                            std::int64_t to, std::int64_t now) {
  // Each row yields its overlap with the period. With from 1000, to 2000 and now 1500, an open
  // shift started at 900 gives MIN(1500, 2000) - MAX(900, 1000) = 500. The outer MAX matters when
  // an open shift starts after now, as when the clock went back: a start at 1600 would give -100
  // and counts as 0.
  return modules::query_sum(
      connection,
      "SELECT MAX(MIN(COALESCE(ended_at, ?4), ?3) - MAX(started_at, ?2), 0) FROM shifts\n"
      "WHERE staff_id = ?1 AND started_at < ?3 AND COALESCE(ended_at, ?4) > ?2",
      {staff_id, from, to, now});
}

// The period is half open, here and in the sums below: an order closed exactly at `to` belongs to
// the next period, so adjacent periods never count it twice.
std::int64_t closed_order_count(db::Connection& connection, std::int64_t staff_id,
                                std::int64_t from, std::int64_t to) {
  return connection.query_int64(
      "SELECT COUNT(*) FROM orders\n"
      "WHERE staff_id = ?1 AND status = 'CLOSED' AND closed_at >= ?2 AND closed_at < ?3",
      staff_id, from, to);
}

// The floor applies to each order before summing, not to the total. Paid amounts of 500 and -200
// give 500 with AtZero and 300 with None.
std::int64_t closed_paid_sum(db::Connection& connection, std::int64_t staff_id, std::int64_t from,
                             std::int64_t to, PaidFloor floor) {
  if (floor == PaidFloor::AtZero) {
    return modules::query_sum(
        connection,
        "SELECT MAX(paid_kurus, 0) FROM orders\n"
        "WHERE staff_id = ?1 AND status = 'CLOSED' AND closed_at >= ?2 AND closed_at < ?3",
        {staff_id, from, to});
  }
  return modules::query_sum(
      connection,
      "SELECT paid_kurus FROM orders\n"
      "WHERE staff_id = ?1 AND status = 'CLOSED' AND closed_at >= ?2 AND closed_at < ?3",
      {staff_id, from, to});
}

// The join credits the refund to the member on the order, and the period is tested against the
// refund's own time. An order closed last month and refunded today therefore lowers today's
// figure.
std::int64_t refunded_sum(db::Connection& connection, std::int64_t staff_id, std::int64_t from,
                          std::int64_t to) {
  return modules::query_sum(
      connection,
      "SELECT r.amount_kurus FROM refunds AS r INNER JOIN orders AS o ON o.id = r.order_id\n"
      "WHERE o.staff_id = ?1 AND r.created_at >= ?2 AND r.created_at < ?3",
      {staff_id, from, to});
}

std::int64_t tips_sum(db::Connection& connection, std::int64_t staff_id, std::int64_t from,
                      std::int64_t to) {
  return modules::query_sum(
      connection,
      "SELECT amount_kurus FROM tips WHERE staff_id = ?1 AND created_at >= ?2 AND created_at < ?3",
      {staff_id, from, to});
}

nlohmann::json start_shift(db::Connection& connection, const modules::ActionContext& ctx) {
  // shift_status does two jobs here: it refuses a missing login and finds a shift that is still
  // open. This test has to stay ahead of the insert, since the other queries rely on one open
  // shift per member.
  if (!shift_status(connection, ctx).is_null()) throw db::refused_error(kShiftAlreadyOpen);
  connection.execute("INSERT INTO shifts (staff_id, started_at) VALUES (?1, ?2)",
                     acting_member(ctx), db::now_unix_seconds());
  return shift_status(connection, ctx);
}

nlohmann::json end_shift(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t now = db::now_unix_seconds();
  const std::int64_t member = acting_member(ctx);
  // A clock that went back before the start closes the shift at its start, never earlier.
  const int changed = connection.execute(
      "UPDATE shifts SET ended_at = MAX(?1, started_at) WHERE staff_id = ?2 AND ended_at IS NULL",
      now, member);
  // The UPDATE's own WHERE looks for the open shift, so no read is needed beforehand; zero changed
  // rows means there was none.
  if (changed != 1) throw db::refused_error(kNoOpenShift);
  return nullptr;
}

nlohmann::json shift_status(db::Connection& connection, const modules::ActionContext& ctx) {
  return open_shift_of(connection, acting_member(ctx));
}

nlohmann::json shifts(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  const modules::DateRange range = modules::read_date_range(ctx);
  // An open shift is treated as ending at the end of the period, so it is listed whenever it
  // started before that, without asking the clock. is_edited comes from edited_by, which fix_shift
  // fills in.
  return modules::json_or_error(modules::query_json(
      connection,
      "SELECT h.id, h.staff_id, s.name, h.started_at, h.ended_at, h.edited_by IS NOT NULL AS "
      "is_edited\n"
      "FROM shifts AS h INNER JOIN staff AS s ON s.id = h.staff_id\n"
      "WHERE h.started_at < ?2 AND COALESCE(h.ended_at, ?2) > ?1 ORDER BY h.started_at DESC",
      {range.from, range.to}));
}

nlohmann::json fix_shift(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_admin(connection, ctx.staff_id, settings::kAdminOnly);
  const std::int64_t started_at = modules::arg_required_int(ctx, "started_at");
  const std::int64_t ended_at = modules::arg_required_int(ctx, "ended_at");
  // With now at 100000, an end of 100060 passes and 100061 is refused. For that end, a start of
  // 13660 makes exactly 86400 seconds and passes, while 13659 is refused. Equal times pass as a
  // shift of no length.
  const std::int64_t now = db::now_unix_seconds();
  // The length and the slack are compared in 128 bits: any two 64-bit times may be given.
  if (ended_at < started_at || Int128{ended_at} - started_at > kMaxShiftSeconds ||
      Int128{ended_at} > Int128{now} + kShiftEndSlackSeconds) {
    throw db::invalid_input_error(kShiftTimesInvalid);
  }
  const std::int64_t id = modules::arg_required_int(ctx, "id");
  // Both times are overwritten, so correcting an open shift also closes it. An unknown id changes
  // no row and throws before the audit entry is written.
  const int changed = connection.execute(
      "UPDATE shifts SET started_at = ?1, ended_at = ?2, edited_by = ?3 WHERE id = ?4", started_at,
      ended_at, ctx.staff_id, id);
  if (changed != 1) throw db::not_found_error(kShiftNotFound);
  audit::log_action(connection, audit::kShiftEdited, audit::kEntityShift, id,
                    {{"ended_at", ended_at}, {"started_at", started_at}}, ctx.staff_id,
                    std::nullopt);
  return nullptr;
}

nlohmann::json staff_report(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  const modules::DateRange range = modules::read_date_range(ctx);
  // Read once, so the open shifts of all members are measured up to the same instant.
  const std::int64_t now = db::now_unix_seconds();

  // There is no filter on is_active: members who have since been deactivated still appear with
  // their figures. The name order is what the stable sort below falls back on.
  std::vector<modules::JsonRow> rows = modules::query_json_no_params(
      connection, "SELECT id AS staff_id, name, role FROM staff ORDER BY name");
  std::vector<modules::JsonRow> kept;
  for (modules::JsonRow& row : rows) {
    const std::int64_t member = row.at("staff_id").get<std::int64_t>();
    const std::int64_t order_count = closed_order_count(connection, member, range.from, range.to);
    const std::int64_t paid =
        closed_paid_sum(connection, member, range.from, range.to, PaidFloor::None);
    const std::int64_t refunded = refunded_sum(connection, member, range.from, range.to);
    const std::int64_t tips = tips_sum(connection, member, range.from, range.to);
    const std::int64_t worked = worked_seconds(connection, member, range.from, range.to, now);
    // Goes negative when refunds exceed the period's payments: nothing paid and 3000 refunded
    // gives -3000, and such a member stays in the report.
    const std::int64_t sales = modules::checked_sub(paid, refunded);
    // Whole minutes, rounded down once over the summed seconds. A member with only 59 seconds gets
    // 0 and is dropped by the next test unless another figure is nonzero.
    const std::int64_t minutes = worked / 60;
    if (order_count == 0 && sales == 0 && tips == 0 && minutes == 0) continue;
    row["order_count"] = order_count;
    row["sales_kurus"] = sales;
    // Guards the division for members who have only refunds, tips or hours. Integer division drops
    // the fraction: 1000 over 3 orders gives 333.
    row["average_kurus"] = order_count == 0 ? 0 : sales / order_count;
    row["tips_kurus"] = tips;
    row["worked_minutes"] = minutes;
    kept.push_back(std::move(row));
  }
  // Must remain a stable sort, because the comparison looks at sales alone and equal members keep
  // their name order only that way.
  std::stable_sort(
      kept.begin(), kept.end(), [](const modules::JsonRow& a, const modules::JsonRow& b) {
        return a.at("sales_kurus").get<std::int64_t>() > b.at("sales_kurus").get<std::int64_t>();
      });
  return modules::json_or_error(std::move(kept));
}

void register_actions(modules::ActionTable& table) {
  table.add("start_shift", start_shift);
  table.add("end_shift", end_shift);
  table.add_read_only("shift_status", shift_status);
  table.add_read_only("shifts", shifts);
  table.add("fix_shift", fix_shift);
  table.add_read_only("staff_report", staff_report);
}

}  // namespace zelvorin::team
