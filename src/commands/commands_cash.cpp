// The cash sheet and report commands: one declaration each, wired to its operation. Only the
// daily summary checks rights in its own body; every other operation makes its own check. None
// of them prints, writes a file or has a step after its body.

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "commands/keys.hpp"
#include "money/cash.hpp"
#include "money/daily_summary.hpp"
#include "money/history.hpp"
#include "money/period.hpp"

namespace zelvorin::commands {
namespace {

constexpr auto kOpeningFloatKurus = integer("opening_float_kurus");
constexpr auto kCountedCashKurus = integer("counted_cash_kurus");

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

void register_cash_sheet(CommandTable& table) {
  using db::Connection;
  table.add(reads_only(
      locked("get_cash_status", keys(), [](Connection& c) { return cash::get_cash_status(c); })));
  table.add(locked("open_cash_session", keys(kOpeningFloatKurus, kStaffId),
                   [](Connection& c, Id opening_float_kurus, OptId staff_id) {
                     return cash::open_cash_session(c, opening_float_kurus, staff_id);
                   }));
  table.add(locked("close_cash_session", keys(kCountedCashKurus, kStaffId),
                   [](Connection& c, Id counted_cash_kurus, OptId staff_id) {
                     return cash::close_cash_session(c, counted_cash_kurus, staff_id);
                   }));
  table.add(locked("record_cash_move", keys(kKind, kAmountKurus, kReason, kStaffId),
                   [](Connection& c, const std::string& kind, Id amount_kurus,
                      const std::string& reason, OptId staff_id) {
                     return cash::record_cash_move(c, kind, amount_kurus, reason, staff_id);
                   }));
  table.add(reads_only(
      locked("get_cash_moves", keys(kLimit, kStaffId), [](Connection& c, Id limit, OptId staff_id) {
        return cash::get_cash_moves(c, limit, staff_id);
      })));
}

void register_reports(CommandTable& table) {
  using db::Connection;
  // On the LAN the acting member is read and checked before the date is looked at.
  CommandSpec summary = locked("get_daily_summary", keys(kDateStr, read_first(kStaffId)),
                               [](Connection& c, OptText date, OptId) {
                                 return admin::get_daily_summary(c, view_of(date));
                               });
  // The summary operation itself takes nobody, so the body makes the report check; a call that
  // names nobody is refused like a waiter.
  summary.check = check(keys(kStaffId), [](Connection& c, OptId staff_id) {
    history::require_report_right(c, staff_id);
  });
  summary.lan_check_after = 1;
  table.add(reads_only(std::move(summary)));

  table.add(reads_only(locked("get_closed_orders", keys(kDateStr, kStaffId),
                              [](Connection& c, OptText date, OptId staff_id) {
                                return history::get_closed_orders(c, view_of(date), staff_id);
                              })));
  table.add(reads_only(locked("get_period_report", keys(kStartDate, kEndDate, kStaffId),
                              [](Connection& c, const std::string& start_date,
                                 const std::string& end_date, OptId staff_id) {
                                return period::get_period_report(c, start_date, end_date, staff_id);
                              })));
  table.add(reads_only(locked(
      "get_period_csv", keys(kStartDate, kEndDate, kStaffId),
      [](Connection& c, const std::string& start_date, const std::string& end_date,
         OptId staff_id) { return period::get_period_csv(c, start_date, end_date, staff_id); })));
}

}  // namespace

void register_cash_commands(CommandTable& table) {
  register_cash_sheet(table);
  register_reports(table);
}

}  // namespace zelvorin::commands
