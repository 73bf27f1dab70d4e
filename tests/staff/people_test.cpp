// The personnel module through the action table and the module runner: leaves and their dates,
// pay rates, the payroll of a period and the birthdays of the coming week, with the clock set to
// exact instants. Shifts are clocked in and out, orders and refunds made by their operations;
// customers are written as rows, since no operation of the program makes them yet.

#include "staff/people.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/pricing.hpp"
#include "core/calendar_day.hpp"
#include "core/settings.hpp"
#include "money/refund.hpp"
#include "staff/shifts.hpp"
#include "staff/staff.hpp"
#include "support/action_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using db::StaffRole;
using nlohmann::json;
using std::nullopt;

// The refusal texts are spelled out here, so a changed message makes the tests fail.
constexpr const char* kAdminOnly = "bu ayarı yalnız yönetici değiştirir";
constexpr const char* kNotForWaiters = "bu işlem için yetkin yok";
// Clock instants are Unix seconds, so this is an hour in seconds.
constexpr std::int64_t kHour = 3600;

// The instant at which a local calendar day begins. Adding hours to it gives local wall-clock
// time, which runs three hours ahead of UTC in these tests.
std::int64_t day_start(const char* date) { return admin::local_day_range(date, 0).start; }

// Runs the personnel actions by name, as a chosen member and at a chosen instant. Tests that do
// not move the clock take place at local noon on April 10th, 2025.
class PeopleTest : public testing::ActionTest {
 protected:
  // The base set-up comes first, since the steps after it use what it prepares. An action can be
  // run only once its module is registered in table_, so the modules whose actions the tests call
  // are added here.
  void SetUp() override {
    ActionTest::SetUp();
    at(day_start("2025-04-10") + 12 * kHour);
    people::register_actions(table_);
    team::register_actions(table_);
    pricing::register_actions(table_);
  }
  // Moves the program's clock. It stays at that instant until the next call, so a test that goes
  // back in time has to return by itself.
  void at(std::int64_t instant) { db::set_clock_unix_seconds(instant); }
  json run(std::string_view action, json payload, std::optional<std::int64_t> staff_id) {
    return ActionTest::run(action, std::move(payload), staff_id);
  }
  json as_admin(std::string_view action, json payload) {
    return run(action, std::move(payload), cafe().admin.id);
  }
  // Saves one leave as the administrator and returns the action's answer, which is the list of
  // leaves after the change.
  json leave(std::int64_t staff_id, const char* kind, const char* start, const char* end,
             const char* note = "") {
    return as_admin("save_leave", {{"staff_id", staff_id},
                                   {"kind", kind},
                                   {"start_date", start},
                                   {"end_date", end},
                                   {"note", note}});
  }
  // Counts the rows of the table itself, because the list that the actions answer leaves out old
  // leaves.
  std::int64_t leave_rows() { return conn().query_int64("SELECT COUNT(*) FROM leaves"); }
  // Gives each row as "start..end" in list order, so one comparison checks both the content and
  // the sorting.
  std::vector<std::string> listed_spans(const json& list) {
    std::vector<std::string> out;
    for (const json& row : list) {
      out.push_back(row.at("start_date").get<std::string>() + ".." +
                    row.at("end_date").get<std::string>());
    }
    return out;
  }
};

// ---- Leaves ----

TEST_F(PeopleTest, LeavesOfOneMemberNeverShareADayWhateverTheirKinds) {
  const std::int64_t waiter = cafe().waiter.id;
  // The leave that the next four attempts collide with. Both of its dates are days off, so it
  // covers the 10th, 11th and 12th.
  leave(waiter, "SICK", "2025-03-10", "2025-03-12");
  // Shares only the 12th, the last day of one and the first of the other. That one day is enough
  // for a refusal.
  EXPECT_DB_ERROR(leave(waiter, "ANNUAL", "2025-03-12", "2025-03-14"), ErrorKind::RuleRefused,
                  people::kLeaveOverlaps);
  // Encloses the stored leave. Neither of its own end dates falls inside it, so testing just the
  // two ends would miss this overlap.
  EXPECT_DB_ERROR(leave(waiter, "UNPAID", "2025-03-01", "2025-03-31"), ErrorKind::RuleRefused,
                  people::kLeaveOverlaps);
  EXPECT_DB_ERROR(leave(waiter, "OTHER", "2025-03-11", "2025-03-11"), ErrorKind::RuleRefused,
                  people::kLeaveOverlaps);
  EXPECT_DB_ERROR(leave(waiter, "SICK", "2025-03-08", "2025-03-10"), ErrorKind::RuleRefused,
                  people::kLeaveOverlaps);
  // The four refused leaves left nothing behind.
  EXPECT_EQ(leave_rows(), 1);
  // Starts on the day after the stored leave, and the next one ends on the day before it.
  // Neighbouring leaves are allowed.
  leave(waiter, "ANNUAL", "2025-03-13", "2025-03-14");
  leave(waiter, "OTHER", "2025-03-09", "2025-03-09");
  // Another member's leave on the same days is no overlap.
  const json list = leave(cafe().cashier.id, "ANNUAL", "2025-03-10", "2025-03-12", "  tatil  ");
  EXPECT_EQ(leave_rows(), 4);
  ASSERT_EQ(list.size(), 4u);
  // The latest start date comes first, whatever the order of saving: March 13th was saved second
  // and March 9th third.
  EXPECT_EQ(list[0].at("start_date"), "2025-03-13");
  EXPECT_EQ(list.back().at("start_date"), "2025-03-09");
  // The note was sent with blanks on both sides and is stored without them.
  EXPECT_EQ(conn().query_text("SELECT note FROM leaves WHERE staff_id = ?1", cafe().cashier.id),
            "tatil");
  const json& first = list[0];
  // Compares the whole object, so an added or renamed key fails too. The id is copied from the row
  // itself and is therefore not tested here.
  EXPECT_EQ(first,
            (json{{"id", first.at("id")},
                  {"staff_id", waiter},
                  {"name", conn().query_text("SELECT name FROM staff WHERE id = ?1", waiter)},
                  {"kind", "ANNUAL"},
                  {"start_date", "2025-03-13"},
                  {"end_date", "2025-03-14"},
                  {"note", ""}}));
}

TEST_F(PeopleTest, LeaveDatesMustBeCanonicalRealDaysInOrder) {
  // Each pair breaks one rule. The ten-character oddities matter most, because a length check
  // alone would let them through.
  const char* refused[][2] = {
      {"2025-03-12", "2025-03-11"},  // end before start
      {"2025-02-30", "2025-03-01"},  // no such day
      {"2025-3-01", "2025-03-02"},   // nine characters
      {"+2025-3-01", "2025-03-02"},  // ten characters the date reader accepts
      {"2025-03-01", "+2025-3-02"}, {"2025-03-+1", "2025-03-02"}, {"2025-003-1", "2025-03-02"},
      {"02025-3-01", "2025-03-02"}, {"2025/03/01", "2025-03-02"}, {"", "2025-03-02"},
      {"2025-03-01", ""},           {"2025-13-01", "2025-13-02"},
  };
  for (const auto& dates : refused) {
    SCOPED_TRACE(std::string(dates[0]) + " .. " + dates[1]);
    // One message covers all of these faults, whether the date is malformed, does not exist or
    // comes after the end.
    EXPECT_DB_ERROR(leave(cafe().waiter.id, "UNPAID", dates[0], dates[1]), ErrorKind::InvalidInput,
                    people::kLeaveDatesInvalid);
  }
  // Eleven characters go over the text limit, which is checked before the date is read and has its
  // own message.
  EXPECT_DB_ERROR(leave(cafe().waiter.id, "UNPAID", "2025-03-011", "2025-03-12"),
                  ErrorKind::InvalidInput, "metin en fazla 10 karakter olabilir");
  EXPECT_EQ(leave_rows(), 0);

  // Surrounding white space is trimmed away, and the canonical text is what is stored.
  leave(cafe().waiter.id, "UNPAID", " 2024-02-29 ", "2024-02-29");
  // The padded start date was twelve characters long, so trimming has to come before the limit of
  // ten. 2024 is a leap year, which makes February 29th a real day.
  EXPECT_EQ(conn().query_text("SELECT start_date FROM leaves"), "2024-02-29");
  EXPECT_TRUE(people::is_canonical_date("2025-03-01"));
  EXPECT_FALSE(people::is_canonical_date("+2025-3-01"));
  EXPECT_FALSE(people::is_canonical_date("2025-02-29"));
}

TEST_F(PeopleTest, SaveLeaveRefusesItsOtherFaultsInOrderAndSavesNothing) {
  const std::int64_t waiter = cafe().waiter.id;
  // Has no note, so the final save also shows that nothing but the note is being tried there; each
  // case below replaces or adds one key of this payload.
  const json good = {{"staff_id", waiter},
                     {"kind", "ANNUAL"},
                     {"start_date", "2025-05-01"},
                     {"end_date", "2025-05-02"}};
  struct Case {
    const char* key;
    json value;
    ErrorKind kind;
    std::string error;
  };
  // The kind must match exactly: neither another case nor a leading blank is forgiven. Member 9999
  // is a well-formed id, so it gets as far as the insert and is refused by the foreign key, which
  // is why its error is of the Database kind.
  const Case cases[] = {
      {"kind", "annual", ErrorKind::InvalidInput, "kind geçersiz"},
      {"kind", " ANNUAL", ErrorKind::InvalidInput, "kind geçersiz"},
      {"kind", nullptr, ErrorKind::InvalidInput, "kind geçersiz"},
      {"staff_id", "1", ErrorKind::InvalidInput, "staff_id gerekli"},
      {"staff_id", 9999, ErrorKind::Database, "veritabanı hatası: FOREIGN KEY constraint failed"},
      {"note", std::string(121, 'a'), ErrorKind::InvalidInput,
       "metin en fazla 120 karakter olabilir"},
  };
  for (const Case& c : cases) {
    // The brackets join the text to a std::string first. Without them, two C string pointers would
    // be added, which does not compile.
    SCOPED_TRACE(c.key + (" = " + c.value.dump()));
    json payload = good;
    payload[c.key] = c.value;
    EXPECT_DB_ERROR(as_admin("save_leave", payload), c.kind, c.error);
  }
  // A bad kind is reported before bad dates, bad dates before a bad member.
  EXPECT_DB_ERROR(as_admin("save_leave", {{"kind", "x"}, {"start_date", "x"}}),
                  ErrorKind::InvalidInput, "kind geçersiz");
  EXPECT_DB_ERROR(as_admin("save_leave", {{"kind", "SICK"}, {"start_date", "x"}}),
                  ErrorKind::InvalidInput, people::kLeaveDatesInvalid);
  // The payload is valid, so the role is the only possible cause of the refusal.
  EXPECT_DB_ERROR(run("save_leave", good, cafe().cashier.id), ErrorKind::Denied, kAdminOnly);
  // No leave exists at this point. Deleting an unknown id is not an error, so this refusal too can
  // come only from the role.
  EXPECT_DB_ERROR(run("delete_leave", {{"id", 1}}, cafe().cashier.id), ErrorKind::Denied,
                  kAdminOnly);
  EXPECT_EQ(leave_rows(), 0);
  json note = good;
  // Exactly 120 characters are accepted, one fewer than the refused note above.
  note["note"] = std::string(120, 'a');
  EXPECT_EQ(as_admin("save_leave", note).size(), 1u);
}

TEST_F(PeopleTest, DeleteLeaveAnswersTheListAndIgnoresUnknownIds) {
  leave(cafe().waiter.id, "SICK", "2025-04-01", "2025-04-02");
  const json list = leave(cafe().waiter.id, "SICK", "2025-04-05", "2025-04-06");
  // The latest leave is first in the list, so this is the id of April 5th to 6th.
  const std::int64_t id = list[0].at("id");
  // No row has this id. The answer is the unchanged list, not an error.
  EXPECT_EQ(listed_spans(as_admin("delete_leave", {{"id", id + 100}})),
            (std::vector<std::string>{"2025-04-05..2025-04-06", "2025-04-01..2025-04-02"}));
  EXPECT_EQ(listed_spans(as_admin("delete_leave", {{"id", id}})),
            std::vector<std::string>{"2025-04-01..2025-04-02"});
  // An unknown id is ignored, but a missing one is refused.
  EXPECT_DB_ERROR(as_admin("delete_leave", json::object()), ErrorKind::InvalidInput, "id gerekli");
}

TEST_F(PeopleTest, TheListReachesNinetyDaysBackByTheProgramsClockInUtc) {
  // Three one-day leaves around the cut-off, so moving it by one day changes the list by one row.
  for (const char* end : {"2025-03-31", "2025-04-01", "2025-04-02"}) {
    leave(cafe().waiter.id, "OTHER", end, end);
  }
  // 01:00 on July 1st local time is still June 30th in UTC: 90 days before is April 1st.
  at(day_start("2025-07-01") + kHour);
  // The cut-off day itself is still shown: a leave that ended on April 1st stays, and the one of
  // March 31st drops out.
  EXPECT_EQ(listed_spans(run("leaves", json::object(), cafe().cashier.id)),
            (std::vector<std::string>{"2025-04-02..2025-04-02", "2025-04-01..2025-04-01"}));
  // 04:00 local time is 01:00 UTC on July 1st. The cut-off moves to April 2nd, and the leave of
  // April 1st disappears.
  at(day_start("2025-07-01") + 4 * kHour);
  EXPECT_EQ(listed_spans(run("leaves", json::object(), cafe().cashier.id)),
            std::vector<std::string>{"2025-04-02..2025-04-02"});
  // Checks the date helper directly at the first of the two instants. With the local date it would
  // give April 2nd.
  EXPECT_EQ(people::utc_date_days_before(day_start("2025-07-01") + kHour, 90), "2025-04-01");
  EXPECT_DB_ERROR(run("leaves", json::object(), cafe().waiter.id), ErrorKind::Denied,
                  kNotForWaiters);
}

TEST_F(PeopleTest, OnLeaveTodayUsesTheLocalDate) {
  const std::int64_t waiter = cafe().waiter.id;
  const std::int64_t cashier = cafe().cashier.id;
  // One leave ends on June 30th and the other begins on July 1st, so the kind in the answer tells
  // which date was used.
  leave(waiter, "SICK", "2025-06-28", "2025-06-30");
  leave(cashier, "ANNUAL", "2025-07-01", "2025-07-05");
  // 00:30 local on July 1st, 21:30 UTC on June 30th.
  at(day_start("2025-07-01") + 1800);
  // Taking the UTC date would find the waiter's sick leave here instead of the cashier's. Unlike
  // the full list, this action is open to a waiter.
  const json today = run("on_leave_today", json::object(), waiter);
  // The answer holds just these three fields; the note of the leave is not among them.
  EXPECT_EQ(
      today,
      json::array({{{"name", conn().query_text("SELECT name FROM staff WHERE id = ?1", cashier)},
                    {"kind", "ANNUAL"},
                    {"end_date", "2025-07-05"}}}));
  // The last second of June 30th. The sick leave counts through the whole of its last day.
  at(day_start("2025-07-01") - 1);
  const json yesterday = run("on_leave_today", json::object(), waiter);
  ASSERT_EQ(yesterday.size(), 1u);
  EXPECT_EQ(yesterday[0].at("kind"), "SICK");
}

// ---- Pay rates ----

TEST_F(PeopleTest, SavePayChecksTheCommissionThenTheAmountsThenTheMember) {
  const std::int64_t waiter = cafe().waiter.id;
  // Adds the waiter's id when the payload names no member, so a case can still aim at someone
  // else.
  const auto pay = [&](json payload) {
    payload["staff_id"] = payload.value("staff_id", json(waiter));
    return as_admin("save_pay", payload);
  };
  const json base = {{"hourly_kurus", 10000}, {"monthly_kurus", 0}};
  // The commission is raw JSON, so values of the wrong type can be sent as well as numbers out of
  // range.
  struct Case {
    json commission;
    std::optional<std::int64_t> stored;  // none: refused
  };
  // Whole numbers from 0 to 50 are stored as they are, and 51 and -1 are refused. A string, a
  // fraction or null is not an error but is saved as 0.
  const Case cases[] = {{51, nullopt}, {-1, nullopt}, {50, 50},    {0, 0},
                        {"7", 0},      {7.5, 0},      {nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commission.dump());
    // Starts each case from 9, a value that no case expects. A saved 0 then differs from a column
    // left alone, and a refusal must leave the 9.
    conn().execute("UPDATE staff SET commission_pct = 9 WHERE id = ?1", waiter);
    json payload = base;
    payload["commission_pct"] = c.commission;
    if (!c.stored) {
      EXPECT_DB_ERROR(pay(payload), ErrorKind::InvalidInput, people::kCommissionOutOfRange);
      EXPECT_EQ(conn().query_int64("SELECT commission_pct FROM staff WHERE id = ?1", waiter), 9);
      continue;
    }
    pay(payload);
    EXPECT_EQ(conn().query_int64("SELECT commission_pct FROM staff WHERE id = ?1", waiter),
              *c.stored);
  }
  // This answer is kept and compared at the end, when the refused calls in between have changed
  // nothing.
  const json list = pay(base);  // no commission key at all
  EXPECT_EQ(conn().query_int64("SELECT commission_pct FROM staff WHERE id = ?1", waiter), 0);

  // Both values are wrong, and the message names the commission, so that check runs first.
  EXPECT_DB_ERROR(pay({{"commission_pct", 60}, {"hourly_kurus", -1}}), ErrorKind::InvalidInput,
                  people::kCommissionOutOfRange);
  EXPECT_DB_ERROR(pay({{"hourly_kurus", -1}, {"monthly_kurus", 0}}), ErrorKind::InvalidInput,
                  "tutar geçersiz");
  EXPECT_DB_ERROR(pay({{"hourly_kurus", 100000000001}, {"monthly_kurus", 0}}),
                  ErrorKind::InvalidInput, "tutar geçersiz");
  // Unlike the commission, both amounts must be present; leaving one out does not mean zero.
  EXPECT_DB_ERROR(pay({{"monthly_kurus", 0}}), ErrorKind::InvalidInput, "hourly_kurus gerekli");
  EXPECT_DB_ERROR(pay({{"hourly_kurus", 0}}), ErrorKind::InvalidInput, "monthly_kurus gerekli");
  // An unknown member is reported as not found, whereas save_leave leaves that to the foreign key.
  EXPECT_DB_ERROR(pay({{"hourly_kurus", 0}, {"monthly_kurus", 0}, {"staff_id", 9999}}),
                  ErrorKind::NotFound, staff::kStaffNotFound);
  EXPECT_DB_ERROR(run("save_pay", base, cafe().cashier.id), ErrorKind::Denied, kAdminOnly);
  EXPECT_DB_ERROR(run("pay_settings", json::object(), cafe().cashier.id), ErrorKind::Denied,
                  kAdminOnly);
  // Still the rate from the last accepted call, so none of the refused ones wrote part of its
  // values.
  EXPECT_EQ(conn().query_int64("SELECT hourly_kurus FROM staff WHERE id = ?1", waiter), 10000);

  // The list shows the active members only, by name, with their rates.
  ASSERT_EQ(list.size(), conn().query_int64("SELECT COUNT(*) FROM staff WHERE is_active = 1"));
  for (const json& row : list) {
    // The other members are skipped; only the waiter has rates set by this test.
    if (row.at("staff_id") != waiter) continue;
    EXPECT_EQ(row,
              (json{{"staff_id", waiter},
                    {"name", conn().query_text("SELECT name FROM staff WHERE id = ?1", waiter)},
                    {"role", "WAITER"},
                    {"hourly_kurus", 10000},
                    {"monthly_kurus", 0},
                    {"commission_pct", 0}}));
  }
  // An inactive member's rates are saved too, though the list does not show him.
  const testing::Member gone = cafe().add_member("Ayrılan", StaffRole::Waiter, "4401", false);
  const json after = pay({{"staff_id", gone.id}, {"hourly_kurus", 5}, {"monthly_kurus", 6}});
  EXPECT_EQ(conn().query_int64("SELECT monthly_kurus FROM staff WHERE id = ?1", gone.id), 6);
  for (const json& row : after) EXPECT_NE(row.at("staff_id"), gone.id);
}

// ---- Payroll ----

TEST_F(PeopleTest, PayrollExamples) {
  // The price is chosen for the rounding: 7 percent of 10,050 is 703.5, which must become 704.
  const std::int64_t product = cafe().product_at(db::PrinterTarget::Bar, "Menü", 10050);
  // The float pays the cash refund of an order sold before the session.
  cafe().open_drawer(100000);
  // Each case names only what differs from the defaults, so an expected value it does not mention
  // is 0, and a total it does not mention means that the member must not be listed.
  struct Case {
    const char* what;
    std::int64_t hourly = 0;
    std::int64_t monthly = 0;
    std::int64_t commission = 0;
    std::int64_t worked_seconds = 0;
    bool sells = false;         // one order of 10,050 kuruş closed in the period
    bool refund_older = false;  // a refund in the period of an order closed before it
    std::int64_t tip = 0;
    const char* leave_start = nullptr;  // an UNPAID leave
    const char* leave_end = nullptr;
    const char* start = "2025-03-01";
    const char* end = "2025-03-31";
    // The day of the shift, the sale, the refund and the tip.
    const char* event_day = "2025-03-05";
    // Expected, or -1 for a member that is not listed.
    std::int64_t monthly_pay = 0;
    // Counts only the days that fall in both the leave and the period. February 27th to March 2nd
    // against March gives 2.
    std::int64_t unpaid_days = 0;
    std::int64_t hourly_pay = 0;
    // Whole minutes, rounded down: 5,430 seconds are 90.5 minutes and show as 90, while the pay is
    // worked out from the seconds.
    std::int64_t worked_minutes = 0;
    std::int64_t sales = 0;
    std::int64_t commission_pay = 0;
    std::int64_t total = -1;
  };
  // The monthly rate is paid per day as a thirtieth, less the unpaid days: 3,000,000 × 31 / 30 =
  // 3,100,000 for March, and × 29 / 30 = 2,900,000 with two unpaid days. Hourly pay is 10,000 ×
  // 5,430 / 3,600 = 15,083.3, stored as 15,083. In the cases where the pay comes to nothing, a
  // small tip keeps the member in the list, so that the zeros can be seen.
  const Case cases[] = {
      {.what = "a 31-day month pays 31/30",
       .monthly = 3000000,
       .monthly_pay = 3100000,
       .total = 3100000},
      {.what = "only the unpaid days inside the period count",
       .monthly = 3000000,
       .leave_start = "2025-02-27",
       .leave_end = "2025-03-02",
       .monthly_pay = 2900000,
       .unpaid_days = 2,
       .total = 2900000},
      {.what = "an unpaid leave longer than the period pays nothing, never less",
       .monthly = 3000000,
       .tip = 1,
       .leave_start = "2025-02-01",
       .leave_end = "2025-04-05",
       .monthly_pay = 0,
       .unpaid_days = 31,
       .total = 1},
      {.what = "hours round half up",
       .hourly = 10000,
       .worked_seconds = 5430,
       .hourly_pay = 15083,
       .worked_minutes = 90,
       .total = 15083},
      {.what = "worked time alone lists a member without rates",
       .worked_seconds = 600,
       .worked_minutes = 10,
       .total = 0},
      {.what = "commission rounds half up",
       .commission = 7,
       .sells = true,
       .sales = 10050,
       .commission_pay = 704,
       .total = 704},
      {.what = "refunds beyond the paid amount leave no sales and no commission",
       .commission = 7,
       .refund_older = true,
       .tip = 100,
       .sales = 0,
       .commission_pay = 0,
       .total = 100},
      {.what = "tips alone", .tip = 1234, .total = 1234},
      {.what = "all of it adds up",
       .hourly = 10000,
       .monthly = 3000000,
       .commission = 7,
       .worked_seconds = 5430,
       .sells = true,
       .tip = 1000,
       .monthly_pay = 3100000,
       .hourly_pay = 15083,
       .worked_minutes = 90,
       .sales = 10050,
       .commission_pay = 704,
       .total = 3100000 + 15083 + 704 + 1000},
      {.what = "without a period the payroll covers today: one day of thirty",
       .monthly = 3000000,
       .start = "",
       .end = "",
       .monthly_pay = 100000,
       .total = 100000},
      {.what = "an unpaid leave today takes the one day away",
       .monthly = 3000000,
       .tip = 1,
       .leave_start = "2025-04-10",
       .leave_end = "2025-04-10",
       .start = "",
       .end = "",
       .event_day = "2025-04-10",
       .monthly_pay = 0,
       .unpaid_days = 1,
       .total = 1},
      {.what = "an active member with nothing in the period is left out", .start = "2025-03-01"},
  };
  // Gives each case its own member, with a separate name and PIN. Members of earlier cases stay in
  // the database with their rates and work.
  int pin = 5000;
  int table = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::Member member = cafe().add_member(std::string("Personel ") + std::to_string(pin),
                                                     StaffRole::Cashier, std::to_string(pin));
    // Already moved on for the next case, which is why the expected name further down uses pin -
    // 1.
    ++pin;
    as_admin("save_pay", {{"staff_id", member.id},
                          {"hourly_kurus", c.hourly},
                          {"monthly_kurus", c.monthly},
                          {"commission_pct", c.commission}});
    // 10:00 local time on the day of the case, well inside the period.
    const std::int64_t in_period = day_start(c.event_day) + 10 * kHour;
    // The shift goes through the real actions, with the clock moved between them by the seconds to
    // be worked.
    if (c.worked_seconds > 0) {
      at(in_period);
      run("start_shift", json::object(), member.id);
      at(in_period + c.worked_seconds);
      run("end_shift", json::object(), member.id);
    }
    // Sets the clock, then opens a table order for the member, adds one product and pays it in
    // full. Payment closes the order, so the six seeded tables can be used in turn.
    const auto sell = [&](std::int64_t when) {
      at(when);
      const std::int64_t order = cafe().table_order(cafe().seeded_table(table++ % 6), member.id);
      cafe().add(order, product);
      return cafe().pay_in_full(order);
    };
    if (c.sells) sell(in_period);
    // The sale is on February 20th, before the period, and only the refund falls inside it. The
    // period then holds 5,000 of refunds against no sales, and both sales and commission must stop
    // at 0 instead of going negative.
    if (c.refund_older) {
      const db::PaymentOutcome old = sell(day_start("2025-02-20") + 10 * kHour);
      at(in_period);
      refund::refund_payment(conn(), old.payment.id, 5000, "iade", cafe().admin.id, nullopt);
    }
    if (c.tip > 0) {
      at(in_period);
      // This order gets no products, so the tip is recorded without adding to the member's sales.
      const std::int64_t order = cafe().takeaway("Paket", member.id);
      run("add_tip", {{"order_id", order}, {"method", "CARD"}, {"amount_kurus", c.tip}}, member.id);
    }
    if (c.leave_start) leave(member.id, "UNPAID", c.leave_start, c.leave_end);
    // Returns to April 10th before asking, because the cases with empty dates are paid for
    // "today".
    at(day_start("2025-04-10") + 12 * kHour);

    // Empty start and end texts count as no period and are not refused as bad dates.
    const json rows = as_admin("payroll", {{"start", c.start}, {"end", c.end}});
    const json* row = nullptr;
    // Picks the row by member id, since members of earlier cases may be listed as well.
    for (const json& r : rows) {
      if (r.at("staff_id") == member.id) row = &r;
    }
    // A row is expected when there is pay or worked time. Ten minutes without any rate still give
    // a row with a total of 0; with neither, the member is missing.
    if (c.total == -1 || (c.total == 0 && c.worked_minutes == 0)) {
      EXPECT_EQ(row, nullptr) << (row ? row->dump() : "");
      continue;
    }
    ASSERT_NE(row, nullptr) << rows.dump();
    EXPECT_EQ(*row, (json{{"staff_id", member.id},
                          {"name", std::string("Personel ") + std::to_string(pin - 1)},
                          {"role", "CASHIER"},
                          {"hourly_kurus", c.hourly},
                          {"monthly_kurus", c.monthly},
                          {"commission_pct", c.commission},
                          {"worked_minutes", c.worked_minutes},
                          {"sales_kurus", c.sales},
                          {"hourly_pay_kurus", c.hourly_pay},
                          {"monthly_pay_kurus", c.monthly_pay},
                          {"commission_kurus", c.commission_pay},
                          {"tips_kurus", c.tip},
                          {"unpaid_leave_days", c.unpaid_days},
                          {"total_kurus", c.total}}));
  }
}

TEST_F(PeopleTest, PayrollListsActiveMembersByNameAndIsForAdministratorsOnly) {
  // With no period given, the payroll covers one day, so this rate gives 300,000 / 30 = 10,000 and
  // is enough to be listed.
  as_admin("save_pay",
           {{"staff_id", cafe().waiter.id}, {"hourly_kurus", 0}, {"monthly_kurus", 300000}});
  as_admin("save_pay",
           {{"staff_id", cafe().cashier.id}, {"hourly_kurus", 0}, {"monthly_kurus", 300000}});
  const testing::Member gone = cafe().add_member("Ayrılan", StaffRole::Waiter, "4402", false);
  // The inactive member has the same rate as the others, so only his status can keep him out.
  as_admin("save_pay", {{"staff_id", gone.id}, {"hourly_kurus", 0}, {"monthly_kurus", 300000}});
  const json rows = as_admin("payroll", json::object());
  std::vector<std::string> names;
  for (const json& row : rows) names.push_back(row.at("name"));
  std::vector<std::string> expected;
  // The database supplies the expected order, so the test does not depend on the seeded names.
  conn().for_each_row(
      "SELECT name FROM staff WHERE id IN (?1, ?2) ORDER BY name",
      [&](const db::Statement& row) { expected.push_back(row.text(0)); }, cafe().waiter.id,
      cafe().cashier.id);
  // Equality also shows that members without pay or work, such as the administrator, are not in
  // the list.
  EXPECT_EQ(names, expected);
  EXPECT_DB_ERROR(run("payroll", json::object(), cafe().cashier.id), ErrorKind::Denied, kAdminOnly);
  EXPECT_DB_ERROR(as_admin("payroll", {{"start", "2025-04-11"}, {"end", "2025-04-10"}}),
                  ErrorKind::InvalidInput, "başlangıç bitişten sonra olamaz");
}

// ---- Birthdays ----

class BirthdaysTest : public PeopleTest {
 protected:
  // Writes the customer row directly. The birth date is free text here, so a test can also store a
  // form that the list does not accept.
  std::int64_t customer(const char* name, const char* birth_date, bool active = true) {
    conn().execute(
        "INSERT INTO customers (name, phone, birth_date, is_active, created_at)\n"
        "VALUES (?1, '', ?2, ?3, 0)",
        name, birth_date, active ? 1 : 0);
    return conn().last_insert_rowid();
  }
  // (name, in_days) of the list.
  std::vector<std::pair<std::string, std::int64_t>> found(const json& result) {
    // Keeps the order of the answer, so comparing the pairs checks the sorting as well.
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const json& row : result.at("customers")) {
      out.emplace_back(row.at("name"), row.at("in_days"));
    }
    return out;
  }
};

TEST_F(BirthdaysTest, TheNextEightDaysRunOverTheNewYear) {
  // Added before Ada although both have the same day, so only sorting by name can put Ada first.
  customer("Zeki", "12-28");
  customer("Ada", "12-28");
  customer("Bora", "12-31");
  customer("Can", "01-01");
  customer("Dila", "01-04");
  // Yesterday, seen from December 28th. Geç on January 5th is 8 days ahead and so one day too
  // late, because the window runs from 0 to 7.
  customer("Erken", "12-27");
  customer("Geç", "01-05");
  // Has a birthday inside the window and is left out only for being inactive; the next customer,
  // only because the stored date includes a year.
  customer("Pasif", "12-29", false);
  customer("Yılsız", "2000-12-29");
  const std::int64_t ada = conn().query_int64("SELECT id FROM customers WHERE name = 'Ada'");
  // Settings are stored as text, and the action answers this one as a number.
  settings::set_value(conn(), settings::kBirthdayPercent, "15");
  at(day_start("2025-12-28") + 60);
  // At 00:01 local time it is still December 27th in UTC, so the result below depends on using the
  // local date.
  const json result = run("birthdays", json::object(), cafe().cashier.id);
  using Found = std::vector<std::pair<std::string, std::int64_t>>;
  // The count runs on past the end of the year: December 31st is 3 days away, January 1st is 4 and
  // January 4th is 7.
  EXPECT_EQ(found(result), (Found{{"Ada", 0}, {"Zeki", 0}, {"Bora", 3}, {"Can", 4}, {"Dila", 7}}));
  EXPECT_EQ(result.at("percent"), 15);
  EXPECT_EQ(
      result.at("customers")[0],
      (json{{"id", ada}, {"name", "Ada"}, {"phone", ""}, {"birth_date", "12-28"}, {"in_days", 0}}));
  // One second earlier it is still December 27th.
  at(day_start("2025-12-28") - 1);
  EXPECT_EQ(found(run("birthdays", json::object(), cafe().cashier.id)).front(),
            (std::pair<std::string, std::int64_t>{"Erken", 0}));
  EXPECT_DB_ERROR(run("birthdays", json::object(), cafe().waiter.id), ErrorKind::Denied,
                  kNotForWaiters);
}

TEST_F(BirthdaysTest, FebruaryTheTwentyNinthOnlyInLeapYears) {
  customer("Şubat", "02-29");
  // Text that is not a number must not break the action; the percentage is then answered as 0.
  settings::set_value(conn(), settings::kBirthdayPercent, "on");
  using Found = std::vector<std::pair<std::string, std::int64_t>>;
  at(day_start("2024-02-25") + 12 * kHour);
  json result = run("birthdays", json::object(), cafe().cashier.id);
  // From February 25th, 2024 the 29th is four days away.
  EXPECT_EQ(found(result), (Found{{"Şubat", 4}}));
  EXPECT_EQ(result.at("percent"), 0);
  at(day_start("2025-02-25") + 12 * kHour);
  // In 2025 the window runs from February 25th to March 4th and contains no 29th. The birthday is
  // not moved to a neighbouring day, so the list is empty.
  EXPECT_TRUE(found(run("birthdays", json::object(), cafe().cashier.id)).empty());
}

}  // namespace
}  // namespace zelvorin
