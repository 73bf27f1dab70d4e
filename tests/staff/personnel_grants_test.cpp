// The rights module's actions as the program runs them, through the action table and the module
// runner: the permission screen and its save, the loss report and the alerts, on a seeded café
// whose voids, comps, discounts and refunds are made by the order and refund operations.

#include "staff/personnel_grants.hpp"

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
#include "orders/order_adjust.hpp"
#include "orders/order_open.hpp"
#include "staff/loss_report.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"
#include "support/action_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using db::StaffRole;
using nlohmann::json;
using std::nullopt;
using Lines = std::vector<testing::LineSpec>;

// PIN given to the "Müdür" administrator the tests create. void_line and the refund pass it as the
// approval a cashier needs.
constexpr const char* kManagerPin = "4321";
// Refusal a logged-in cashier or waiter gets when saving grants. A call with no login fails
// earlier with staff::kLoginFirst and another error kind.
constexpr const char* kAdminOnly = "bu ayarı yalnız yönetici değiştirir";

// The start of a local day, Unix seconds.
std::int64_t day_start(const char* date) { return admin::local_day_range(date, 0).start; }

// Base fixture for both suites. It registers the actions on top of ActionTest, so tests reach them
// by name through run(), and it adds readers that look at the tables directly, so a test can
// compare an action's reply with what was really stored.
class GrantsTest : public testing::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    // Noon, 43200 seconds into the local day, keeps records made without a further clock change
    // well inside 2025-03-15, the day the alert tests ask for.
    db::set_clock_unix_seconds(day_start("2025-03-15") + 12 * 3600);
    rights::register_actions(table_);
    pricing::register_actions(table_);
  }

  using ActionTest::run;

  // The stored grants as "ROLE:permission", sorted.
  std::vector<std::string> stored_grants() {
    std::vector<std::string> out;
    // Sorting on the joined text makes the result independent of insertion order, so tests can
    // compare whole vectors. CASHIER rows come before WAITER rows.
    conn().for_each_row("SELECT role || ':' || permission FROM role_permissions ORDER BY 1",
                        [&out](const db::Statement& row) { out.push_back(row.text(0)); });
    return out;
  }
  // Counts the audit records of saves. The refusal tests expect 0, which shows that a rejected
  // save leaves no trace in the log either.
  std::int64_t saved_records() { return cafe().audit_count("PERMISSIONS_SAVED"); }

  // Reads the name from the database, so expected texts follow whatever names the seeded staff
  // carry.
  std::string name_of(std::int64_t id) {
    return conn().query_text("SELECT name FROM staff WHERE id = ?1", id);
  }
};

// The list is read as the waiter, which shows that reading the permissions, unlike saving them,
// does not take an administrator.
TEST_F(GrantsTest, AFreshFileListsTheFivePermissionsWithoutRoles) {
  const json list = run("permissions", json::object(), cafe().waiter.id);
  // Must be an ASSERT: the loop uses the same index for the reply and the catalogue, so differing
  // sizes could read past the end of one of them.
  ASSERT_EQ(list.size(), rights::kPermissionCatalogue.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].at("key"), std::string(rights::kPermissionCatalogue[i].key));
    EXPECT_EQ(list[i].at("label"), std::string(rights::kPermissionCatalogue[i].label));
    EXPECT_EQ(list[i].at("roles"), json::array());
  }
  // The loop only compares the reply with the catalogue itself, so a reordered catalogue would
  // pass it. These two lines pin the first and last key, on whose positions the next test relies.
  EXPECT_EQ(list[0].at("key"), "discount");
  EXPECT_EQ(list[4].at("key"), "stock");
}

TEST_F(GrantsTest, SaveReplacesEveryGrantStoresAPairOnceAndRecordsTheListAsGiven) {
  // This grant is absent from the list saved below, so it must be gone afterwards. It would
  // survive if the save merged instead of replacing.
  cafe().grant("CASHIER", "stock");
  // Four elements but three distinct pairs: WAITER with reports comes twice, and the last element
  // has an extra key "x" that must not cause a refusal.
  const json grants =
      json::parse(R"([{"r":"CASHIER","p":"discount"},{"r":"WAITER","p":"reports"},)"
                  R"({"r":"WAITER","p":"reports"},{"r":"CASHIER","p":"reports","x":1}])");
  const json list = run("save_permissions", {{"grants", grants}}, cafe().admin.id);

  EXPECT_EQ(stored_grants(),
            (std::vector<std::string>{"CASHIER:discount", "CASHIER:reports", "WAITER:reports"}));
  // The save answers with the same list a fresh read gives, so a caller need not ask again.
  EXPECT_EQ(list, run("permissions", json::object(), cafe().admin.id));
  // Positions follow the catalogue: 0 is discount, 3 is reports, 4 is stock. Reports has 2 roles
  // although 3 elements named it, because the repeated pair counts once.
  EXPECT_EQ(list[0].at("roles"), json::array({"CASHIER"}));
  EXPECT_EQ(list[3].at("roles").size(), 2u);
  EXPECT_EQ(list[4].at("roles"), json::array());

  auto row = conn().prepare(
      "SELECT entity_type, entity_id, details, created_at, staff_id, approved_by_staff_id\n"
      "FROM audit_logs WHERE action = 'PERMISSIONS_SAVED'");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.text(0), "settings");
  EXPECT_EQ(row.int64(1), 0);
  // The record keeps what was sent, not what was stored: all four elements in their order, the
  // duplicate and "x" included. Only the keys inside each object move, since nlohmann::json sorts
  // object keys, which puts "p" before "r".
  EXPECT_EQ(row.text(2), R"([{"p":"discount","r":"CASHIER"},{"p":"reports","r":"WAITER"},)"
                         R"({"p":"reports","r":"WAITER"},{"p":"reports","r":"CASHIER","x":1}])");
  EXPECT_EQ(row.int64(3), db::now_unix_seconds());
  EXPECT_EQ(row.int64(4), cafe().admin.id);
  // No approver is stored, as the administrator saves in their own right.
  EXPECT_TRUE(row.is_null(5));
  // A single record covers the whole save, not one for each grant.
  EXPECT_FALSE(row.step());
}

TEST_F(GrantsTest, AnEmptyOrMissingListClearsEveryGrantAndStillRecordsAnEmptyList) {
  // Four ways to give no usable list: key missing, empty array, a string and an object. The last
  // two are not refused as invalid input but treated as an empty list, so they clear the grants as
  // well.
  const json payloads[] = {json::object(),
                           {{"grants", json::array()}},
                           {{"grants", "CASHIER"}},
                           {{"grants", json::object()}}};
  for (const json& payload : payloads) {
    SCOPED_TRACE(payload.dump());
    // Removes the previous round's record so that the query below can only find this round's. The
    // grant on the next line is likewise renewed, or there would be nothing left to clear.
    conn().execute("DELETE FROM audit_logs WHERE action = 'PERMISSIONS_SAVED'");
    cafe().grant("WAITER", "reports");
    const json list = run("save_permissions", payload, cafe().admin.id);
    EXPECT_TRUE(stored_grants().empty());
    for (const json& entry : list) EXPECT_EQ(entry.at("roles"), json::array());
    // The value is written as "[]" even when the payload held a string or an object, so here the
    // record shows the list as understood and not the raw input.
    EXPECT_EQ(
        conn().query_text("SELECT details FROM audit_logs WHERE action = 'PERMISSIONS_SAVED'"),
        "[]");
  }
}

TEST_F(GrantsTest, AnyElementOutsideTheTwoRolesAndFiveKeysRefusesTheWholeSave) {
  cafe().grant("WAITER", "reports");
  // Covers a role that cannot be granted, an unknown key, wrong letter case, a leading space,
  // missing or non-text fields and an element that is no object. The last list starts with a valid
  // pair and fails on its second element, so storing pairs before checking them all would show.
  const char* lists[] = {
      R"([{"r":"ADMIN","p":"discount"}])",
      R"([{"r":"WAITER","p":"export"}])",
      R"([{"r":"waiter","p":"reports"}])",
      R"([{"r":"WAITER","p":"Reports"}])",
      R"([{"r":" WAITER","p":"reports"}])",
      R"([{"r":"CASHIER"}])",
      R"([{"p":"discount"}])",
      R"([{"r":1,"p":"discount"}])",
      R"(["CASHIER:discount"])",
      R"([{"r":"CASHIER","p":"discount"},{"role":"WAITER","permission":"stock"}])",
  };
  for (const char* text : lists) {
    SCOPED_TRACE(text);
    EXPECT_DB_ERROR(run("save_permissions", {{"grants", json::parse(text)}}, cafe().admin.id),
                    ErrorKind::InvalidInput, rights::kGrantInvalid);
    // The grant from before must still be there, so a refused save may not have deleted the old
    // rows, and CASHIER:discount from the last list may not have slipped in.
    EXPECT_EQ(stored_grants(), std::vector<std::string>{"WAITER:reports"});
    EXPECT_EQ(saved_records(), 0);
  }
}

TEST_F(GrantsTest, OnlyAnActiveAdministratorSaves) {
  cafe().grant("CASHIER", "discount");
  // An empty list would wipe the grants, so a save wrongly let through would show up in the
  // stored_grants check below.
  const json payload = {{"grants", json::array()}};
  EXPECT_DB_ERROR(run("save_permissions", payload, cafe().cashier.id), ErrorKind::Denied,
                  kAdminOnly);
  EXPECT_DB_ERROR(run("save_permissions", payload, cafe().waiter.id), ErrorKind::Denied,
                  kAdminOnly);
  // With nobody logged in the error kind is Pin, asking for a login, and not Denied as for a
  // member with the wrong role.
  EXPECT_DB_ERROR(run("save_permissions", payload, nullopt), ErrorKind::Pin, staff::kLoginFirst);
  EXPECT_EQ(stored_grants(), std::vector<std::string>{"CASHIER:discount"});
  EXPECT_EQ(saved_records(), 0);
}

// Follows one cashier through three states with the same action: no grant, granted by a save, and
// taken away by a later save. No PIN is sent in any of the calls.
TEST_F(GrantsTest, ASavedDiscountGrantSparesTheCashierTheManagerPinUntilItIsTakenAway) {
  staff::upsert_staff(conn(), nullopt, "Müdür", StaffRole::Admin, kManagerPin, true);
  const auto order =
      cafe().table_order(cafe().seeded_table(0), Lines{{cafe().plain_seeded_product()}});
  const json discount = {{"order_id", order.id}, {"percent", 10}};
  const std::string needs_pin = "indirim veya ikram için yönetici PIN'i gerekli";

  EXPECT_DB_ERROR(run("discount_percent", discount, cafe().cashier.id), ErrorKind::Pin, needs_pin);
  run("save_permissions", {{"grants", json::parse(R"([{"r":"CASHIER","p":"discount"}])")}},
      cafe().admin.id);
  // The very payload refused above now passes, so the grant alone makes the difference.
  run("discount_percent", discount, cafe().cashier.id);
  EXPECT_GT(cafe().details(order.id).order.discount_kurus, 0);
  auto record = conn().prepare(
      "SELECT staff_id, approved_by_staff_id FROM audit_logs WHERE action = 'DISCOUNT_APPLIED'");
  ASSERT_TRUE(record.step());
  EXPECT_EQ(record.int64(0), cafe().cashier.id);
  // The cashier acted on their own right, so the record names them and no approver.
  EXPECT_TRUE(record.is_null(1));

  // A later save without the grant takes it away again.
  run("save_permissions", {{"grants", json::parse(R"([{"r":"WAITER","p":"discount"}])")}},
      cafe().admin.id);
  // The second save names only WAITER, and a save replaces the whole set, so the cashier is back
  // to needing a PIN.
  EXPECT_DB_ERROR(
      run("discount_percent", {{"order_id", order.id}, {"percent", 20}}, cafe().cashier.id),
      ErrorKind::Pin, needs_pin);
}

// ---- Loss report ----

class LossReportTest : public GrantsTest {
 protected:
  // Runs after the base setup, which provides the connection and the clock. The prices set here,
  // 4000 for a latte and 1500 for a tea, are the source of the amounts expected in the tests
  // below.
  void SetUp() override {
    GrantsTest::SetUp();
    manager_ =
        staff::upsert_staff(conn(), nullopt, "Müdür", StaffRole::Admin, kManagerPin, true).id;
    latte_ = cafe().product_at(db::PrinterTarget::Kitchen, "Latte", 4000);
    tea_ = cafe().product_at(db::PrinterTarget::Bar, "Çay", 1500);
  }
  // Moves the test clock to a local time, which then becomes the time of the records made next.
  // For example, 10:05 is 10 * 3600 + 5 * 60 = 36300 seconds after the start of the day.
  void at(const char* date, std::int64_t hour, std::int64_t minute = 0) {
    db::set_clock_unix_seconds(day_start(date) + hour * 3600 + minute * 60);
  }
  // Both dates are included: start and end on the same day cover that whole day.
  json report(const char* start, const char* end, std::int64_t staff_id) {
    return run("loss_report", {{"start", start}, {"end", end}}, staff_id);
  }
  json alerts(const char* start, const char* end) {
    return run("alerts", {{"start", start}, {"end", end}}, cafe().admin.id);
  }
  // Passes the manager PIN whoever voids. For a cashier the manager is then recorded as approver;
  // for an administrator the report shows none.
  void void_line(std::int64_t line, std::int64_t staff_id, const char* reason = "vazgeçti") {
    ops::void_order_item(conn(), line, reason, staff_id, kManagerPin);
  }
  void set(std::string_view name, std::string_view value) {
    settings::set_value(conn(), name, value);
  }
  // A sent line of its own table order, opened by `by`.
  std::int64_t sent_line(int table, std::int64_t by) {
    // Each call needs a free table, so callers pass different table numbers. The order is sent
    // whole, which makes a later void of this line count as a kitchen loss.
    const std::int64_t order = cafe().table_order(cafe().seeded_table(table), by);
    const std::int64_t line = cafe().add(order, latte_);
    cafe().send(order);
    return line;
  }

  std::int64_t manager_ = 0;
  std::int64_t latte_ = 0;
  std::int64_t tea_ = 0;
};

// Builds one loss of each kind at its own minute, then checks the lines, the sums per person and
// the sales figure. Between them the losses cover both staff members, with and without an
// approver, and a refund that names nobody.
TEST_F(LossReportTest, ListsEveryLossNewestFirstWithItsPeopleAndSumsThemPerPerson) {
  const std::int64_t cashier = cafe().cashier.id;
  const std::int64_t admin = cafe().admin.id;
  at("2025-03-14", 18);
  // Lies on the day before, so it must be missing from the one-day report and appear only when the
  // range reaches back to 2025-03-14.
  const std::int64_t yesterday_line = sent_line(5, admin);
  void_line(yesterday_line, admin, "dün");

  at("2025-03-15", 10);
  const auto a = cafe().table_order(cafe().seeded_table(0), Lines{{latte_, 2}, {tea_, 1}});
  cafe().send(a.id);
  at("2025-03-15", 10, 5);
  // Voids the line of two lattes, so the loss is 2 * 4000 = 8000.
  void_line(a.lines[0], cashier, "müşteri vazgeçti");
  at("2025-03-15", 10, 10);
  // Added after the order was sent and voided before another send, so it is listed as a loss of
  // 1500 but with is_sent false.
  const std::int64_t pending = cafe().add(a.id, tea_);
  void_line(pending, admin, "yanlış giriş");
  at("2025-03-15", 10, 15);
  ops::comp_order_item(conn(), a.lines[1], "ikram", admin, nullopt);

  at("2025-03-15", 10, 20);
  const auto b = cafe().table_order(cafe().seeded_table(1), Lines{{latte_, 1}});
  ops::apply_discount(conn(), b.id, 500, "sadakat", admin, nullopt);
  at("2025-03-15", 10, 21);
  // Set back to nothing: its record carries 0 and is no loss.
  ops::apply_discount(conn(), b.id, 0, "geri alındı", admin, nullopt);
  at("2025-03-15", 10, 30);
  cafe().open_drawer(10000);
  // The discount is back to 0 by now, so the order closes at its full 4000.
  const db::PaymentOutcome paid = cafe().pay_in_full(b.id);
  at("2025-03-15", 10, 40);
  refund::refund_payment(conn(), paid.payment.id, 1000, "soğuk", cashier, kManagerPin);
  // Refunds of older files may name no member.
  conn().execute(
      "INSERT INTO refunds (payment_id, order_id, amount_kurus, method, reason, staff_id,\n"
      "  approved_by_staff_id, created_at) VALUES (?1, ?2, 300, 'CASH', 'eski', NULL, NULL, ?3)",
      paid.payment.id, b.id, day_start("2025-03-15") + 11 * 3600);

  const json result = report("2025-03-15", "2025-03-15", admin);
  const std::string cashier_name = name_of(cashier);
  const std::string admin_name = name_of(admin);
  const json lines = result.at("lines");
  // Six and not eight: the discount set to 0 and yesterday's void are left out. The loop below
  // also indexes the expected rows by this size.
  ASSERT_EQ(lines.size(), 6u) << lines.dump();

  // One expected report line. A ref_id of 0 means it is not compared, and approved_by is json so
  // that it can hold either a name or null.
  struct Expected {
    const char* kind;
    std::int64_t ref_id;
    std::int64_t order_id;
    std::string label;
    std::int64_t amount;
    std::int64_t minute;  // after 10:00
    std::string staff_name;
    json approved_by;
    const char* reason;
    bool is_sent;
  };
  const std::string b_label = "Adisyon #" + std::to_string(b.id);
  // Newest first, so the minutes fall from 60 to 5. A discount refers to its order, a void or comp
  // to its order line, and only the void label carries the quantity.
  const Expected expected[] = {
      {"REFUND", 0, b.id, b_label, 300, 60, "Sistem", nullptr, "eski", true},
      {"REFUND", 0, b.id, b_label, 1000, 40, cashier_name, "Müdür", "soğuk", true},
      {"DISCOUNT", b.id, b.id, b_label, 500, 20, admin_name, nullptr, "sadakat", true},
      {"COMP", a.lines[1], a.id, "Çay", 1500, 15, admin_name, nullptr, "ikram", true},
      {"VOID", pending, a.id, "1× Çay", 1500, 10, admin_name, nullptr, "yanlış giriş", false},
      {"VOID", a.lines[0], a.id, "2× Latte", 8000, 5, cashier_name, "Müdür", "müşteri vazgeçti",
       true},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].dump());
    const Expected& e = expected[i];
    EXPECT_EQ(lines[i].at("kind"), e.kind);
    if (e.ref_id != 0) {
      EXPECT_EQ(lines[i].at("ref_id"), e.ref_id);
    }
    EXPECT_EQ(lines[i].at("order_id"), e.order_id);
    EXPECT_EQ(lines[i].at("label"), e.label);
    EXPECT_EQ(lines[i].at("amount_kurus"), e.amount);
    EXPECT_EQ(lines[i].at("created_at"), day_start("2025-03-15") + 10 * 3600 + e.minute * 60);
    EXPECT_EQ(lines[i].at("staff_name"), e.staff_name);
    EXPECT_EQ(lines[i].at("approved_by"), e.approved_by);
    EXPECT_EQ(lines[i].at("reason"), e.reason);
    EXPECT_EQ(lines[i].at("is_sent"), e.is_sent);
  }
  EXPECT_TRUE(lines[1].at("approved_by_staff_id") == manager_);
  EXPECT_TRUE(lines[0].at("staff_id").is_null());

  const json people = result.at("people");
  ASSERT_EQ(people.size(), 3u);
  // People stand in the order in which they first appear in the lines, and their counts 1 + 2 + 3
  // add up to the six lines.
  EXPECT_EQ(people[0], (json{{"staff_name", "Sistem"},
                             {"void_kurus", 0},
                             {"comp_kurus", 0},
                             {"discount_kurus", 0},
                             {"refund_kurus", 300},
                             {"count", 1}}));
  EXPECT_EQ(people[1], (json{{"staff_name", cashier_name},
                             {"void_kurus", 8000},
                             {"comp_kurus", 0},
                             {"discount_kurus", 0},
                             {"refund_kurus", 1000},
                             {"count", 2}}));
  // The void of the unsent tea is included, so is_sent does not decide whether an amount enters a
  // person's sum.
  EXPECT_EQ(people[2], (json{{"staff_name", admin_name},
                             {"void_kurus", 1500},
                             {"comp_kurus", 1500},
                             {"discount_kurus", 500},
                             {"refund_kurus", 0},
                             {"count", 3}}));
  EXPECT_EQ(result.at("sales_kurus"),
            conn().query_int64("SELECT SUM(total_kurus) FROM orders WHERE status = 'CLOSED'"));
  // Only the closed order counts, as order a is still open. The refunds of 1000 and 300 do not
  // lower the figure.
  EXPECT_EQ(result.at("sales_kurus"), 4000);

  // The day before holds only its own void; a two-day range holds both days.
  const json before = report("2025-03-14", "2025-03-14", admin);
  ASSERT_EQ(before.at("lines").size(), 1u);
  EXPECT_EQ(before.at("lines")[0].at("reason"), "dün");
  EXPECT_EQ(before.at("sales_kurus"), 0);
  // Yesterday's single line plus the six of the day.
  EXPECT_EQ(report("2025-03-14", "2025-03-15", admin).at("lines").size(), 7u);
}

TEST_F(LossReportTest, TheReportsRightIsCheckedBeforeTheDates) {
  // Start lies after end, so the error shows which check ran first. The waiter is stopped by the
  // missing right, while the cashier gets past it without a grant and meets the date error.
  const json bad_dates = {{"start", "2025-03-16"}, {"end", "2025-03-15"}};
  for (const char* action : {"loss_report", "alerts"}) {
    SCOPED_TRACE(action);
    EXPECT_DB_ERROR(run(action, bad_dates, cafe().waiter.id), ErrorKind::Denied,
                    rights::kReportsDenied);
    EXPECT_DB_ERROR(run(action, bad_dates, cafe().cashier.id), ErrorKind::InvalidInput,
                    "başlangıç bitişten sonra olamaz");
  }
  cafe().grant("WAITER", "reports");
  EXPECT_EQ(report("2025-03-15", "2025-03-15", cafe().waiter.id).at("lines"), json::array());
  // The dates may be left out for alerts; an empty payload is accepted.
  EXPECT_EQ(run("alerts", json::object(), cafe().waiter.id), json::array());
}

// ---- Alerts ----

TEST_F(LossReportTest, VoidAlertCountsOnlyLinesSentToTheKitchenFromItsThresholdOn) {
  const std::int64_t cashier = cafe().cashier.id;
  set(settings::kAlertVoids, "3");
  for (int i = 0; i < 2; ++i) void_line(sent_line(i, cashier), cashier);
  // Unsent voids never count.
  const std::int64_t order = cafe().table_order(cafe().seeded_table(4), cashier);
  // Three unsent voids would lift the count from 2 to 5, past the threshold of 3, if they were
  // counted.
  for (int i = 0; i < 3; ++i) void_line(cafe().add(order, latte_), cashier);
  EXPECT_EQ(alerts("2025-03-15", "2025-03-15"), json::array());

  // The third sent void brings the count to exactly 3, and the alert fires at the threshold, not
  // only above it.
  void_line(sent_line(2, cashier), cashier);
  EXPECT_EQ(alerts("2025-03-15", "2025-03-15"),
            json::array({{{"level", "warn"},
                          {"text", name_of(cashier) + ": mutfağa gitmiş 3 ürünü iptal etti"}}}));
  set(settings::kAlertVoids, "4");
  EXPECT_EQ(alerts("2025-03-15", "2025-03-15"), json::array());
}

TEST_F(LossReportTest, CompAlertFiresWhenTheMembersSumReachesTheThreshold) {
  const std::int64_t admin = cafe().admin.id;
  const auto order = cafe().table_order(cafe().seeded_table(0), Lines{{latte_, 1}, {tea_, 1}});
  ops::comp_order_item(conn(), order.lines[0], "ikram", admin, nullopt);
  ops::comp_order_item(conn(), order.lines[1], "ikram", admin, nullopt);
  struct Case {
    const char* threshold;
    bool fires;
  };
  // The comps sum to 4000 + 1500 = 5500. Reaching the threshold is enough, one kuruş more is not
  // met, and 0 or a negative value switches the alert off instead of matching any sum.
  const Case cases[] = {{"5500", true}, {"5501", false}, {"1", true}, {"0", false}, {"-5", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    set(settings::kAlertCompKurus, c.threshold);
    const json expected = c.fires
                              ? json::array({{{"level", "warn"},
                                              {"text", name_of(admin) + ": ikram toplamı 55,00"},
                                              {"amount_kurus", 5500}}})
                              : json::array();
    EXPECT_EQ(alerts("2025-03-15", "2025-03-15"), expected);
  }
}

TEST_F(LossReportTest, CompAlertWritesTheSumAsMoneyText) {
  const std::int64_t small = cafe().product_at(db::PrinterTarget::Bar, "Şeker", 5);
  const std::int64_t odd = cafe().product_at(db::PrinterTarget::Bar, "Kurabiye", 1205);
  set(settings::kAlertCompKurus, "1");
  struct Case {
    std::int64_t product;
    const char* money;
  };
  // 5 kuruş must keep the leading zero of its fraction, and 5 + 1205 = 1210 must keep the trailing
  // one.
  const Case cases[] = {{small, "0,05"}, {odd, "12,10"}};
  // Each case adds to the admin's comps, so the sums grow: 5, then 5 + 1205.
  for (const Case& c : cases) {
    const std::int64_t order = cafe().takeaway("Paket");
    ops::comp_order_item(conn(), cafe().add(order, c.product), "ikram", cafe().admin.id, nullopt);
    const json list = alerts("2025-03-15", "2025-03-15");
    // Still one alert after the second comp, because the sum is kept per member and not per order.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].at("text"), name_of(cafe().admin.id) + ": ikram toplamı " + c.money);
  }
}

TEST_F(LossReportTest, DiscountAlertFiresAtTheThresholdPercentOfTheOrder) {
  const std::int64_t product = cafe().product_at(db::PrinterTarget::Bar, "Tost", 1000);
  set(settings::kAlertDiscountPct, "20");
  cafe().open_drawer();
  std::vector<std::int64_t> orders;
  // Out of 1000 these are 19.9, 20 and 100 percent. The first must not be rounded up to the
  // threshold of 20.
  for (const std::int64_t discount : {199, 200, 1000}) {
    const auto order = cafe().table_order(cafe().seeded_table(static_cast<int>(orders.size())),
                                          Lines{{product, 1}});
    ops::apply_discount(conn(), order.id, discount, "indirim", cafe().admin.id, nullopt);
    // The fully discounted order is left unpaid and still gives its alert, so the check is not
    // limited to paid orders.
    if (discount < 1000) cafe().pay_in_full(order.id);
    orders.push_back(order.id);
  }
  // The alert names the cashier, although the administrator gave the discount.
  const std::string by = " indirim (" + name_of(cafe().cashier.id) + ")";
  EXPECT_EQ(
      alerts("2025-03-15", "2025-03-15"),
      json::array({{{"level", "warn"},
                    {"text", "Adisyon #" + std::to_string(orders[1]) + ": yüzde 20" + by}},
                   {{"level", "warn"},
                    {"text", "Adisyon #" + std::to_string(orders[2]) + ": yüzde 100" + by}}}));
  set(settings::kAlertDiscountPct, "21");
  // Only the order at 100 percent is left once the threshold passes 20.
  EXPECT_EQ(alerts("2025-03-15", "2025-03-15").size(), 1u);
}

TEST_F(LossReportTest, WithEveryThresholdOffOnlyKitchenCancellationsAndDrawerOpeningsRemain) {
  const std::int64_t admin = cafe().admin.id;
  // Would pass every threshold of 1 if they were on.
  const std::int64_t voided = sent_line(0, cafe().cashier.id);
  void_line(voided, admin);
  // sent_line returns only the line, so its order is looked up here. With that line voided the
  // order counts as empty and can be cancelled, yet it had a product sent to the kitchen, which is
  // what raises the alert.
  const std::int64_t cancelled =
      conn().query_int64("SELECT order_id FROM order_items WHERE id = ?1", voided);
  ops::cancel_empty_order(conn(), cancelled, admin);
  const auto comped = cafe().table_order(cafe().seeded_table(1), Lines{{latte_, 1}});
  ops::comp_order_item(conn(), comped.lines[0], "ikram", admin, nullopt);
  // An order cancelled before anything went to the kitchen gives no alert.
  const std::int64_t empty = cafe().table_order(cafe().seeded_table(2), admin);
  ops::cancel_empty_order(conn(), empty, admin);
  // The drawer writes this record when its kick went out on a printer.
  for (int i = 0; i < 2; ++i) {
    conn().execute(
        "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, staff_id)\n"
        "VALUES ('DRAWER_OPENED', 'drawer', 0, '{}', ?1, ?2)",
        db::now_unix_seconds(), admin);
  }

  // The void and the comp made above give no alert here. The cancellation names the cashier who
  // opened the order, not the administrator who cancelled it, and the two drawer records are
  // merged into one line.
  const json expected = json::array(
      {{{"level", "danger"},
        {"text", "Adisyon #" + std::to_string(cancelled) +
                     ": mutfağa gitmiş ürünle iptal edildi (" + name_of(cafe().cashier.id) + ")"}},
       {{"level", "info"}, {"text", "Para çekmecesi satışsız 2 kez açıldı"}}});
  EXPECT_EQ(alerts("2025-03-15", "2025-03-15"), expected);
  EXPECT_EQ(rights::count_drawer_openings(conn(), day_start("2025-03-15"), day_start("2025-03-16")),
            2);
  // Alerts go by the time of the records, so the next day has none.
  EXPECT_EQ(alerts("2025-03-16", "2025-03-16"), json::array());

  // Switched on, the alerts come in their fixed order: voids, comps, then the rest.
  set(settings::kAlertVoids, "1");
  set(settings::kAlertCompKurus, "1");
  const json on = alerts("2025-03-15", "2025-03-15");
  ASSERT_EQ(on.size(), 4u) << on.dump();
  // Here the administrator is named, as a void alert belongs to the member who voided, while the
  // cancellation of the same order names its opener.
  EXPECT_EQ(on[0].at("text"), name_of(admin) + ": mutfağa gitmiş 1 ürünü iptal etti");
  EXPECT_EQ(on[1].at("text"), name_of(admin) + ": ikram toplamı 40,00");
  // The two alerts without a threshold are unchanged and only move behind the new ones.
  EXPECT_EQ(on[2], expected[0]);
  EXPECT_EQ(on[3], expected[1]);
}

}  // namespace
}  // namespace zelvorin
