// The cash sheet and report commands: one declaration each, wired to its operation. Only the
// daily summary checks rights in its own body; every other operation makes its own check. None
// of them prints, writes a file or has a step after its body.

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "money/cash.hpp"
#include "money/daily_summary.hpp"
#include "money/history.hpp"
#include "money/period.hpp"

namespace zelvorin::commands {
namespace {

const ArgSpec kStaffId = optional("staff_id", ArgType::Integer);

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

void register_cash_sheet(CommandTable& table) {
  using db::Connection;
  table.add(locked("get_cash_status", {}, [](Connection& c, const Args&) {
    return CommandResult::of(cash::get_cash_status(c));
  }));
  table.add(locked("open_cash_session",
                   {required("opening_float_kurus", ArgType::Integer), kStaffId},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(cash::open_cash_session(
                         c, a.integer("opening_float_kurus"), a.opt_integer("staff_id")));
                   }));
  table.add(locked("close_cash_session",
                   {required("counted_cash_kurus", ArgType::Integer), kStaffId},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(cash::close_cash_session(
                         c, a.integer("counted_cash_kurus"), a.opt_integer("staff_id")));
                   }));
  table.add(locked("record_cash_move",
                   {required("kind", ArgType::Text), required("amount_kurus", ArgType::Integer),
                    required("reason", ArgType::Text), kStaffId},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(
                         cash::record_cash_move(c, a.text("kind"), a.integer("amount_kurus"),
                                                a.text("reason"), a.opt_integer("staff_id")));
                   }));
  table.add(locked("get_cash_moves", {required("limit", ArgType::Integer), kStaffId},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(
                         cash::get_cash_moves(c, a.integer("limit"), a.opt_integer("staff_id")));
                   }));
}

void register_reports(CommandTable& table) {
  using db::Connection;
  ArgSpec summary_staff = kStaffId;
  // On the LAN the acting member is read and checked before the date is looked at.
  summary_staff.lan_read_first = true;
  CommandSpec summary =
      locked("get_daily_summary", {optional("date_str", ArgType::Text), summary_staff},
             [](Connection& c, const Args& a) {
               const auto date = a.opt_text("date_str");
               return CommandResult::of(admin::get_daily_summary(c, view_of(date)));
             });
  // The summary operation itself takes nobody, so the body makes the report check; a call that
  // names nobody is refused like a waiter.
  summary.check = [](Connection& c, const Args& a) {
    history::require_report_right(c, a.opt_integer("staff_id"));
  };
  summary.lan_check_after = 1;
  table.add(std::move(summary));

  table.add(locked("get_closed_orders", {optional("date_str", ArgType::Text), kStaffId},
                   [](Connection& c, const Args& a) {
                     const auto date = a.opt_text("date_str");
                     return CommandResult::of(
                         history::get_closed_orders(c, view_of(date), a.opt_integer("staff_id")));
                   }));
  table.add(
      locked("get_period_report",
             {required("start_date", ArgType::Text), required("end_date", ArgType::Text), kStaffId},
             [](Connection& c, const Args& a) {
               return CommandResult::of(period::get_period_report(
                   c, a.text("start_date"), a.text("end_date"), a.opt_integer("staff_id")));
             }));
  table.add(
      locked("get_period_csv",
             {required("start_date", ArgType::Text), required("end_date", ArgType::Text), kStaffId},
             [](Connection& c, const Args& a) {
               return CommandResult::of(period::get_period_csv(
                   c, a.text("start_date"), a.text("end_date"), a.opt_integer("staff_id")));
             }));
}

}  // namespace

void register_cash_commands(CommandTable& table) {
  register_cash_sheet(table);
  register_reports(table);
}

}  // namespace zelvorin::commands
