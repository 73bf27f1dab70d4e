// The time clock, shift corrections and the staff performance report, run through the action
// table and the module runner with the clock set to exact instants. Shifts are made by clocking
// in and out as the members do; orders, payments and refunds by their operations.

#include "staff/shifts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/pricing.hpp"
#include "core/calendar_day.hpp"
#include "money/refund.hpp"
#include "staff/staff.hpp"
#include "support/action_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using db::StaffRole;
using nlohmann::json;
using std::nullopt;
using Lines = std::vector<testing::LineSpec>;

constexpr const char* kAdminOnly = "bu ayarı yalnız yönetici değiştirir";
constexpr const char* kNotForWaiters = "bu işlem için yetkin yok";
constexpr std::int64_t kHour = 3600;

// Start of the local calendar day in Unix seconds. Local time is three hours ahead of UTC on these
// dates, so day_start("2025-03-15") is 21:00 UTC on 14 March.
std::int64_t day_start(const char* date) { return admin::local_day_range(date, 0).start; }

class ShiftsTest : public testing::ActionTest {
 protected:
  // The clock is set to local noon on 15 March, which leaves room for shifts earlier on the same
  // day and makes "today" the same on every run. The tests call actions by name, so both modules
  // have to be registered in table_ before the first run().
  void SetUp() override {
    ActionTest::SetUp();
    at(day_start("2025-03-15") + 12 * kHour);
    team::register_actions(table_);
    pricing::register_actions(table_);
  }
  // The instant stays in force for all later reads of the clock until the next call, so a test
  // that moves time has to move it back itself if it needs the old one.
  void at(std::int64_t instant) { db::set_clock_unix_seconds(instant); }
  json run(std::string_view action, json payload, std::optional<std::int64_t> staff_id) {
    return ActionTest::run(action, std::move(payload), staff_id);
  }
  // A shift of the member from one instant to the other, clocked in and out as he does.
  std::int64_t shift(std::int64_t member, std::int64_t from, std::optional<std::int64_t> to) {
    // Clocking in and out stamps the current instant, so the clock is moved to each end of the
    // shift and then put back; the caller's own "now" is unchanged. The member must have no open
    // shift at this point, or start_shift refuses. Without an end the shift is left open.
    const std::int64_t saved = db::now_unix_seconds();
    at(from);
    const std::int64_t id = run("start_shift", json::object(), member).at("id");
    if (to) {
      at(*to);
      run("end_shift", json::object(), member);
    }
    at(saved);
    return id;
  }
  // Run as the administrator, because waiters are refused this report. Empty dates give a period
  // that includes the current day.
  json report(const char* start, const char* end) {
    return run("staff_report", {{"start", start}, {"end", end}}, cafe().admin.id);
  }
  // The report row of the member, or null.
  json row_of(const json& rows, std::int64_t member) {
    for (const json& row : rows) {
      if (row.at("staff_id") == member) return row;
    }
    // The report leaves out members with nothing to show, so a missing row is an expected result
    // that callers test with is_null().
    return nullptr;
  }
  struct Stored {
    std::int64_t started_at;
    std::optional<std::int64_t> ended_at;
    std::optional<std::int64_t> edited_by;
  };
  // Reads the table directly, so that a test checks what was saved and not what an action answers.
  // Parameters are bound from 1, while columns are read from 0. An open shift has no ended_at, and
  // edited_by stays empty until a correction is made.
  Stored stored(std::int64_t id) {
    auto row = conn().prepare("SELECT started_at, ended_at, edited_by FROM shifts WHERE id = ?1");
    row.bind(1, id);
    EXPECT_TRUE(row.step());
    return {row.int64(0), row.opt_int64(1), row.opt_int64(2)};
  }
};

TEST_F(ShiftsTest, AMemberClocksInOnceAndOutOnce) {
  const std::int64_t waiter = cafe().waiter.id;
  EXPECT_TRUE(run("shift_status", json::object(), waiter).is_null());
  const json opened = run("start_shift", json::object(), waiter);
  // The whole object is compared, so an additional key in the answer would fail the test. The id
  // is taken from the answer itself, since the database assigns it.
  EXPECT_EQ(opened, (json{{"id", opened.at("id")}, {"started_at", db::now_unix_seconds()}}));
  EXPECT_EQ(run("shift_status", json::object(), waiter), opened);
  EXPECT_DB_ERROR(run("start_shift", json::object(), waiter), ErrorKind::RuleRefused,
                  team::kShiftAlreadyOpen);
  // Another member's clock is his own.
  EXPECT_TRUE(run("shift_status", json::object(), cafe().cashier.id).is_null());
  EXPECT_DB_ERROR(run("end_shift", json::object(), cafe().cashier.id), ErrorKind::RuleRefused,
                  team::kNoOpenShift);

  // Ten minutes pass so that the end differs from the start; otherwise a stored end equal to
  // started_at would go unnoticed.
  at(db::now_unix_seconds() + 600);
  EXPECT_TRUE(run("end_shift", json::object(), waiter).is_null());
  EXPECT_EQ(stored(opened.at("id")).ended_at, db::now_unix_seconds());
  EXPECT_TRUE(run("shift_status", json::object(), waiter).is_null());
  EXPECT_DB_ERROR(run("end_shift", json::object(), waiter), ErrorKind::RuleRefused,
                  team::kNoOpenShift);
  // The refused second start and the refused ends must not have added a row. Clocking in and out
  // leaves no audit record either; the correction of a shift does.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM shifts"), 1);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM audit_logs WHERE action LIKE 'SHIFT%'"), 0);

  for (const char* action : {"start_shift", "end_shift", "shift_status"}) {
    EXPECT_DB_ERROR(run(action, json::object(), nullopt), ErrorKind::Pin, staff::kLoginFirst);
  }
}

TEST_F(ShiftsTest, EndingAfterTheClockWentBackGivesAShiftOfNoLength) {
  const std::int64_t id = shift(cafe().cashier.id, db::now_unix_seconds(), nullopt);
  // The shift starts at 12:00 and the clock then shows 09:00. The end is raised to the start, so
  // 12:00 is stored for both and the length is zero instead of minus three hours.
  at(db::now_unix_seconds() - 3 * kHour);
  run("end_shift", json::object(), cafe().cashier.id);
  const Stored row = stored(id);
  EXPECT_EQ(row.ended_at, row.started_at);
}

TEST_F(ShiftsTest, FixShiftChecksTheTimesBeforeTheShift) {
  const std::int64_t now = db::now_unix_seconds();
  const std::int64_t id = shift(cafe().waiter.id, now - 8 * kHour, now - kHour);
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t started_at;
    std::int64_t ended_at;
    bool accepted;
  };
  // Both limits are inclusive: a length of 86400 seconds and an end 60 seconds ahead of the clock
  // pass, and one second more fails. The row from kMax - 10 is only ten seconds long, so it is
  // refused for lying in the future and not for its length. The row from kMin is accepted because
  // there is no lower limit on the start.
  const Case cases[] = {
      {now - 5 * kHour, now - 5 * kHour, true},   // no length
      {now - 86400 - kHour, now - kHour, true},   // 24 hours
      {now - 86401 - kHour, now - kHour, false},  // a second more
      {now - kHour, now + 60, true},              // a minute ahead of the clock
      {now - kHour, now + 61, false},             // a second further
      {now - kHour, now - kHour - 1, false},      // end before start
      {kMin, kMax, false},                        // no overflow in the length
      {kMax - 10, kMax, false},                   // far in the future
      {kMin, kMin + 10, true},                    // absurd, but short and in the past
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.started_at) + " .. " + std::to_string(c.ended_at));
    // Accepted rows change the same shift, so each turn compares with the state the previous one
    // left behind and not with the shift as first made. The audit count is taken afresh for the
    // same reason.
    const Stored before = stored(id);
    const std::int64_t records = cafe().audit_count("SHIFT_EDITED");
    const json payload = {{"id", id}, {"started_at", c.started_at}, {"ended_at", c.ended_at}};
    if (!c.accepted) {
      EXPECT_DB_ERROR(run("fix_shift", payload, cafe().admin.id), ErrorKind::InvalidInput,
                      team::kShiftTimesInvalid);
      // The times are checked first: an unknown shift gives the same answer.
      json unknown = payload;
      unknown["id"] = 9999;
      EXPECT_DB_ERROR(run("fix_shift", unknown, cafe().admin.id), ErrorKind::InvalidInput,
                      team::kShiftTimesInvalid);
      const Stored after = stored(id);
      EXPECT_EQ(after.started_at, before.started_at);
      EXPECT_EQ(after.ended_at, before.ended_at);
      EXPECT_EQ(cafe().audit_count("SHIFT_EDITED"), records);
      continue;
    }
    EXPECT_TRUE(run("fix_shift", payload, cafe().admin.id).is_null());
    const Stored after = stored(id);
    EXPECT_EQ(after.started_at, c.started_at);
    EXPECT_EQ(after.ended_at, c.ended_at);
    EXPECT_EQ(after.edited_by, cafe().admin.id);
    // Earlier accepted rows have written records too, so the one with the highest id is the record
    // of this turn.
    auto record = conn().prepare(
        "SELECT entity_type, entity_id, details, staff_id, approved_by_staff_id FROM audit_logs\n"
        "WHERE action = 'SHIFT_EDITED' ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(record.step());
    EXPECT_EQ(record.text(0), "shift");
    EXPECT_EQ(record.int64(1), id);
    // A json object keeps its keys in alphabetical order, so the stored text has ended_at before
    // started_at whatever order they were written in here. The comparison is of the exact text.
    EXPECT_EQ(record.text(2),
              json({{"ended_at", c.ended_at}, {"started_at", c.started_at}}).dump());
    EXPECT_EQ(record.int64(3), cafe().admin.id);
    // The administrator acts in his own right, so he is recorded as the actor and no approver is
    // stored.
    EXPECT_TRUE(record.is_null(4));
    EXPECT_EQ(cafe().audit_count("SHIFT_EDITED"), records + 1);
  }
}

TEST_F(ShiftsTest, FixShiftRefusalsOfRightsKeysAndUnknownShifts) {
  const std::int64_t now = db::now_unix_seconds();
  const std::int64_t open = shift(cafe().waiter.id, now - kHour, nullopt);
  // A payload that would be accepted from an administrator, so the two refusals that follow can
  // come only from the role of the caller. The same payload succeeds at the end of the test.
  const json good = {{"id", open}, {"started_at", now - kHour}, {"ended_at", now}};
  EXPECT_DB_ERROR(run("fix_shift", good, cafe().cashier.id), ErrorKind::Denied, kAdminOnly);
  EXPECT_DB_ERROR(run("fix_shift", good, cafe().waiter.id), ErrorKind::Denied, kAdminOnly);
  EXPECT_DB_ERROR(run("fix_shift", {{"id", open}, {"ended_at", now}}, cafe().admin.id),
                  ErrorKind::InvalidInput, "started_at gerekli");
  // A time sent as text gets the same answer as a missing one: "1" is not converted to a number.
  EXPECT_DB_ERROR(
      run("fix_shift", {{"id", open}, {"started_at", now}, {"ended_at", "1"}}, cafe().admin.id),
      ErrorKind::InvalidInput, "ended_at gerekli");
  EXPECT_DB_ERROR(
      run("fix_shift", {{"started_at", now - kHour}, {"ended_at", now}}, cafe().admin.id),
      ErrorKind::InvalidInput, "id gerekli");
  // The table holds a single shift, so the next id belongs to none. The times are valid here,
  // which lets the call get as far as looking the shift up.
  EXPECT_DB_ERROR(
      run("fix_shift", {{"id", open + 1}, {"started_at", now - kHour}, {"ended_at", now}},
          cafe().admin.id),
      ErrorKind::NotFound, team::kShiftNotFound);
  EXPECT_FALSE(stored(open).ended_at.has_value());
  EXPECT_EQ(cafe().audit_count("SHIFT_EDITED"), 0);

  // A correction closes an open shift.
  run("fix_shift", good, cafe().admin.id);
  EXPECT_EQ(stored(open).ended_at, now);
  EXPECT_TRUE(run("shift_status", json::object(), cafe().waiter.id).is_null());
}

TEST_F(ShiftsTest, ACorrectionMayMakeShiftsOverlapAndBothCount) {
  const std::int64_t today = day_start("2025-03-15");
  const std::int64_t cashier = cafe().cashier.id;
  const std::int64_t morning = shift(cashier, today + 8 * kHour, today + 10 * kHour);
  // It starts at 09:00, inside the first shift, and is still accepted: the helper has already
  // closed that one at 10:00, and clocking in asks only whether a shift is open.
  shift(cashier, today + 9 * kHour, today + 11 * kHour);
  run("fix_shift",
      {{"id", morning}, {"started_at", today + 9 * kHour}, {"ended_at", today + 11 * kHour}},
      cafe().admin.id);
  // Nothing compares one shift with another: the same two hours are counted twice.
  EXPECT_EQ(row_of(report("2025-03-15", "2025-03-15"), cashier).at("worked_minutes"), 240);
}

TEST_F(ShiftsTest, TheListHoldsEveryShiftTouchingThePeriodNewestFirst) {
  const std::int64_t today = day_start("2025-03-15");
  const std::int64_t waiter = cafe().waiter.id;
  const std::int64_t cashier = cafe().cashier.id;
  // The four shifts run from 19:00 to 23:00 yesterday, from 23:00 to 01:00 across midnight, from
  // 02:00 to 03:00, and from 04:00 with no end. The first touches yesterday only, the second both
  // days, and the last two today only.
  const std::int64_t before = shift(waiter, today - 5 * kHour, today - kHour);
  const std::int64_t across = shift(waiter, today - kHour, today + kHour);
  const std::int64_t edited = shift(cashier, today + 2 * kHour, today + 3 * kHour);
  const std::int64_t open = shift(cashier, today + 4 * kHour, nullopt);
  run("fix_shift",
      {{"id", edited}, {"started_at", today + 2 * kHour}, {"ended_at", today + 2 * kHour + 1800}},
      cafe().admin.id);

  // An empty payload asks for the current day. A cashier may read the list, though he may not
  // correct a shift in it.
  const json list = run("shifts", json::object(), cashier);
  const std::string cashier_name =
      conn().query_text("SELECT name FROM staff WHERE id = ?1", cashier);
  // Stops the test on a wrong size, because the lines below index into the list.
  ASSERT_EQ(list.size(), 3u) << list.dump();
  EXPECT_EQ(list[0], (json{{"id", open},
                           {"staff_id", cashier},
                           {"name", cashier_name},
                           {"started_at", today + 4 * kHour},
                           {"ended_at", nullptr},
                           {"is_edited", false}}));
  EXPECT_EQ(list[1].at("id"), edited);
  EXPECT_EQ(list[1].at("is_edited"), true);
  EXPECT_EQ(list[2].at("id"), across);
  EXPECT_EQ(list[2].at("is_edited"), false);

  // The shift across midnight is listed for this day as well as for today, so the lists of two
  // neighbouring days can share an entry.
  const json yesterday = run("shifts", {{"start", "2025-03-14"}, {"end", "2025-03-14"}}, cashier);
  ASSERT_EQ(yesterday.size(), 2u);
  EXPECT_EQ(yesterday[0].at("id"), across);
  EXPECT_EQ(yesterday[1].at("id"), before);
  EXPECT_DB_ERROR(run("shifts", json::object(), waiter), ErrorKind::Denied, kNotForWaiters);
  EXPECT_DB_ERROR(run("staff_report", json::object(), waiter), ErrorKind::Denied, kNotForWaiters);
}

TEST_F(ShiftsTest, WorkedTimeSplitsAShiftOverTheLocalDaysItCrosses) {
  const std::int64_t waiter = cafe().waiter.id;
  // 22:00 to 02:00 local time: 19:00 to 23:00 UTC, so the split is at local midnight only.
  shift(waiter, day_start("2025-03-14") + 22 * kHour, day_start("2025-03-15") + 2 * kHour);
  struct Case {
    const char* start;
    const char* end;
    std::int64_t minutes;
  };
  // Two hours fall on each side of midnight, so each day alone gives 120 minutes and both together
  // 240. On 13 March the waiter has neither work nor sales, so his row is missing from the report
  // instead of showing zero.
  const Case cases[] = {{"2025-03-14", "2025-03-14", 120},
                        {"2025-03-15", "2025-03-15", 120},
                        {"2025-03-14", "2025-03-15", 240},
                        {"2025-03-13", "2025-03-13", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " .. " + c.end);
    const json row = row_of(report(c.start, c.end), waiter);
    if (c.minutes == 0) {
      EXPECT_TRUE(row.is_null());
      continue;
    }
    EXPECT_EQ(row.at("worked_minutes"), c.minutes);
    // The report and the function behind other totals have to agree on the same period, one in
    // minutes and the other in seconds: 120 minutes must be 7200 seconds.
    EXPECT_EQ(team::worked_seconds(conn(), waiter, day_start(c.start),
                                   admin::local_day_range(c.end, 0).end, db::now_unix_seconds()),
              c.minutes * 60);
  }
}

TEST_F(ShiftsTest, AnOpenShiftRunsUntilNow) {
  const std::int64_t now = db::now_unix_seconds();
  // The shift has run for 90 minutes and 59 seconds, that is 5459 seconds. The report drops the
  // unfinished minute and shows 90; rounding would give 91.
  shift(cafe().waiter.id, now - 90 * 60 - 59, nullopt);
  EXPECT_EQ(row_of(report("", ""), cafe().waiter.id).at("worked_minutes"), 90);
}

TEST_F(ShiftsTest, TheReportCountsSalesRefundsAndTipsAndSortsByNetSales) {
  const std::int64_t today = day_start("2025-03-15");
  const std::int64_t product = cafe().product_at(db::PrinterTarget::Bar, "Limonata", 2500);
  const testing::Member ayse = cafe().add_member("Ayşe", StaffRole::Cashier, "3101");
  const testing::Member berk = cafe().add_member("Berk", StaffRole::Waiter, "3102");
  const testing::Member cem = cafe().add_member("Cem", StaffRole::Waiter, "3103");
  const testing::Member idle = cafe().add_member("Deniz Boş", StaffRole::Cashier, "3104");
  cafe().add_member("Eski", StaffRole::Waiter, "3105", false);
  // The order belongs to the member who opened it, and the report credits him with its sales. Each
  // call is given a table of its own. The drawer has to be opened before the first payment.
  const auto paid_order = [&](std::int64_t by, int table, std::int64_t quantity) {
    const std::int64_t order = cafe().table_order(cafe().seeded_table(table), by);
    cafe().add(order, product, quantity);
    return cafe().pay_in_full(order);
  };

  // Yesterday Cem's order was paid; today part of it is refunded.
  at(today - 2 * kHour);
  cafe().open_drawer();
  const db::PaymentOutcome old = paid_order(cem.id, 0, 2);
  at(today + 10 * kHour);
  // The administrator makes the refund, but its 700 kuruş are taken from Cem, whose order it was,
  // and on the day of the refund instead of the day of the sale.
  refund::refund_payment(conn(), old.payment.id, 700, "eksik", cafe().admin.id, nullopt);
  // Ayşe and Berk sell the same today; Ayşe has a second order and a tip.
  paid_order(berk.id, 1, 1);
  // Ayşe's two orders come to 2500 + 2 x 2500 = 7500, so her average is 3750. The tip of 300 is
  // reported in its own column and raises neither figure.
  paid_order(ayse.id, 2, 1);
  const db::PaymentOutcome tipped = paid_order(ayse.id, 3, 2);
  run("add_tip", {{"order_id", tipped.order.order.id}, {"method", "CARD"}, {"amount_kurus", 300}},
      ayse.id);
  at(today + 12 * kHour);

  const json rows = report("2025-03-15", "2025-03-15");
  const auto names = [&] {
    std::vector<std::string> out;
    for (const json& row : rows) out.push_back(row.at("name"));
    return out;
  }();
  // Ayşe leads; among equal sales the name order holds; Cem's refund puts him last.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names.front(), "Ayşe");
  EXPECT_EQ(names.back(), "Cem");
  EXPECT_EQ(row_of(rows, ayse.id), (json{{"staff_id", ayse.id},
                                         {"name", "Ayşe"},
                                         {"role", "CASHIER"},
                                         {"order_count", 2},
                                         {"sales_kurus", 7500},
                                         {"average_kurus", 3750},
                                         {"tips_kurus", 300},
                                         {"worked_minutes", 0}}));
  EXPECT_EQ(row_of(rows, berk.id).at("sales_kurus"), 2500);
  // With no order today the average is 0, not a division by zero, and the refund alone makes the
  // sales negative. Cem keeps his row because there is something to report for him; a member with
  // no activity gets none.
  EXPECT_EQ(row_of(rows, cem.id), (json{{"staff_id", cem.id},
                                        {"name", "Cem"},
                                        {"role", "WAITER"},
                                        {"order_count", 0},
                                        {"sales_kurus", -700},
                                        {"average_kurus", 0},
                                        {"tips_kurus", 0},
                                        {"worked_minutes", 0}}));
  EXPECT_TRUE(row_of(rows, idle.id).is_null());
  for (const json& row : rows) EXPECT_NE(row.at("name"), "Eski");
  // Neighbouring rows are compared in pairs, so the check holds for any number of rows: sales do
  // not rise, and where they are equal the name must.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::int64_t previous = rows[i - 1].at("sales_kurus");
    const std::int64_t current = rows[i].at("sales_kurus");
    EXPECT_GE(previous, current);
    if (previous == current) {
      EXPECT_LT(rows[i - 1].at("name").get<std::string>(), rows[i].at("name").get<std::string>());
    }
  }
  // Today's refund leaves the earlier day as it was: two items at 2500 still make 5000 from one
  // order.
  const json yesterday = report("2025-03-14", "2025-03-14");
  EXPECT_EQ(row_of(yesterday, cem.id).at("sales_kurus"), 5000);
  EXPECT_EQ(row_of(yesterday, cem.id).at("order_count"), 1);
}

TEST_F(ShiftsTest, EqualSalesKeepTheNameOrder) {
  const std::int64_t product = cafe().product_at(db::PrinterTarget::Bar, "Ayran", 1800);
  cafe().open_drawer();
  std::vector<std::int64_t> ids;
  // Saved in reverse name order, so the id order differs from the name order.
  int table = 0;
  for (const char* name : {"Zehra", "Mert", "Ahmet"}) {
    // The counter gives both the PIN and the table: 3210, 3211 and 3212 on tables 0, 1 and 2. It
    // is raised only when the order is made, so the PIN is built from the value before that.
    const testing::Member member =
        cafe().add_member(name, StaffRole::Waiter, "32" + std::to_string(10 + table));
    const std::int64_t order = cafe().table_order(cafe().seeded_table(table++), member.id);
    cafe().add(order, product);
    cafe().pay_in_full(order);
  }
  std::vector<std::string> names;
  for (const json& row : report("", "")) {
    // Each of the three sold one item at 1800; picking the rows by that amount keeps other members
    // out of the comparison.
    if (row.at("sales_kurus") == 1800) names.push_back(row.at("name"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Ahmet", "Mert", "Zehra"}));
}

}  // namespace
}  // namespace zelvorin
