#pragma once
// The time clock and the staff performance report (the team module): a member clocks in and out
// for himself, an administrator corrects a shift, and the report gives each member's closed
// orders, net sales, tips and worked minutes over a period. The worked-time rule and the sales
// measures are shared with the payroll (people.hpp), which must count exactly as the report does.
//
// Every function runs on the caller's connection inside the module runner's transaction; none
// opens a transaction. team::register_actions puts the six actions into the action table.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::team {

inline constexpr std::string_view kShiftAlreadyOpen = "vardiyan zaten açık";
inline constexpr std::string_view kNoOpenShift = "açık vardiyan yok";
inline constexpr std::string_view kShiftTimesInvalid = "vardiya saatleri geçersiz";
inline constexpr std::string_view kShiftNotFound = "vardiya bulunamadı";

// The longest shift a correction may make, and how far past the clock its end may lie.
inline constexpr std::int64_t kMaxShiftSeconds = 86400;
inline constexpr std::int64_t kShiftEndSlackSeconds = 60;

// The seconds the member worked in [from, to): each shift counts the part of it inside the
// period, an open one as running until `now`. A shift across midnight is thereby split over its
// days. Checked sum ("tutar taştı").
std::int64_t worked_seconds(db::Connection& connection, std::int64_t staff_id, std::int64_t from,
                            std::int64_t to, std::int64_t now);

// The sales measures of a member over [from, to), as the report and the payroll count them.
// The member's orders closed in the period.
std::int64_t closed_order_count(db::Connection& connection, std::int64_t staff_id,
                                std::int64_t from, std::int64_t to);
// The paid amounts of those orders; with PaidFloor::AtZero a negative amount counts as 0.
enum class PaidFloor { None, AtZero };
std::int64_t closed_paid_sum(db::Connection& connection, std::int64_t staff_id, std::int64_t from,
                             std::int64_t to, PaidFloor floor);
// The refunds made in the period on the member's orders, whenever those were closed.
std::int64_t refunded_sum(db::Connection& connection, std::int64_t staff_id, std::int64_t from,
                          std::int64_t to);
// The tips given to the member in the period, paid out or not, cash and card.
std::int64_t tips_sum(db::Connection& connection, std::int64_t staff_id, std::int64_t from,
                      std::int64_t to);

// Action `start_shift`: opens a shift of the acting member now; {id, started_at}. Refuses
// "önce PIN ile giriş yap" and "vardiyan zaten açık".
nlohmann::json start_shift(db::Connection& connection, const modules::ActionContext& ctx);
// Action `end_shift`: closes the acting member's open shift now, never before its start; null.
// Refuses "önce PIN ile giriş yap" and "açık vardiyan yok".
nlohmann::json end_shift(db::Connection& connection, const modules::ActionContext& ctx);
// Action `shift_status`: the acting member's open shift {id, started_at}, or null.
nlohmann::json shift_status(db::Connection& connection, const modules::ActionContext& ctx);
// Action `shifts`, payload `start`, `end`: every shift that overlaps the period, newest first,
// {id, staff_id, name, started_at, ended_at, is_edited}. Not for waiters.
nlohmann::json shifts(db::Connection& connection, const modules::ActionContext& ctx);
// Action `fix_shift`, payload `id`, `started_at`, `ended_at`: an administrator sets both times of
// a shift (the times are checked before the id) and SHIFT_EDITED is written; null. Corrections
// may make a member's shifts overlap: nothing compares one shift with another.
nlohmann::json fix_shift(db::Connection& connection, const modules::ActionContext& ctx);
// Action `staff_report`, payload `start`, `end`: per member {staff_id, name, role, order_count,
// sales_kurus, average_kurus, tips_kurus, worked_minutes}; members with nothing in the period
// are left out; highest sales first, equal sales in name order. Not for waiters.
nlohmann::json staff_report(db::Connection& connection, const modules::ActionContext& ctx);

void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::team
