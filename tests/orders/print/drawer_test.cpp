// The test page and the cash drawer: the drawer kick reaches a real listener as its five bytes
// alone, on request with a rights check and one audit row, and after a payment only for cash with
// drawer_auto "1".

#include "orders/print/drawer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/module_runner.hpp"
#include "core/settings.hpp"
#include "orders/print/print_transport.hpp"
#include "support/print_listener.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Tests compare this with everything the listener received, so set-up bytes before the kick or a
// paper cut after it would fail them.
const Bytes kKick{0x1B, 0x70, 0x00, 0x19, 0xFA};

class DrawerTest : public testing::HandleTest {
 protected:
  // The target is bound as ?1 although it stands last in the statement. This is an UPDATE, so a
  // target without a row changes nothing and raises no error.
  void set_printer(const char* target, const std::string& host, std::int64_t port, bool enabled) {
    conn().execute("UPDATE printers SET host = ?2, port = ?3, enabled = ?4 WHERE target = ?1",
                   target, host, port, enabled);
  }
  // Counts drawer rows of all staff, so a test that expects 0 or 1 relies on starting without any.
  std::int64_t drawer_rows() {
    return conn().query_int64("SELECT COUNT(*) FROM audit_logs WHERE action = 'DRAWER_OPENED'");
  }
  std::int64_t job_rows() { return conn().query_int64("SELECT COUNT(*) FROM print_jobs"); }
};

TEST_F(DrawerTest, TestPageChecksRightsFirstThenPrintsOnTheTarget) {
  // Lower-case "bar" is no valid target either, so getting Denied here instead of InvalidInput
  // shows that rights are checked before the target.
  EXPECT_DB_ERROR(print::test_printer(database(), "bar", cafe().waiter.id), ErrorKind::Denied,
                  "yönetim için yetkin yok");
  EXPECT_DB_ERROR(print::test_printer(database(), "BAR", std::nullopt), ErrorKind::Denied,
                  "yönetim için yetkin yok");
  // The cashier passes the rights check, which lets the target check answer. Case matters:
  // "receipt" is refused although RECEIPT exists.
  EXPECT_DB_ERROR(print::test_printer(database(), "receipt", cafe().cashier.id),
                  ErrorKind::InvalidInput, "yazıcı hedefi BAR, KITCHEN veya RECEIPT olmalı");
  EXPECT_EQ(job_rows(), 0);

  // The spaces around the target are trimmed before the lookup, and the job stores the trimmed
  // name. The printer still has its seeded spool setting, so no listener is needed.
  const db::PrintJob spooled = print::test_printer(database(), " RECEIPT ", cafe().admin.id);
  EXPECT_EQ(spooled.kind, "TEST");
  EXPECT_EQ(spooled.target, "RECEIPT");
  EXPECT_EQ(spooled.status, "PRINTED");
  EXPECT_EQ(spooled.preview, "ZELVORIN\nYAZICI DENEME\nRECEIPT\n");
  EXPECT_EQ(spooled.order_id, std::nullopt);
  EXPECT_EQ(spooled.ticket_id, std::nullopt);

  // A disabled printer still yields a job row with the full preview, but its status is SKIPPED.
  // Nothing has to listen on the address given here.
  set_printer("KITCHEN", "127.0.0.1", 9100, false);
  const db::PrintJob skipped = print::test_printer(database(), "KITCHEN", cafe().admin.id);
  EXPECT_EQ(skipped.status, "SKIPPED");
  EXPECT_EQ(skipped.preview, "ZELVORIN\nYAZICI DENEME\nKITCHEN\n");
}

TEST_F(DrawerTest, KickOnRequestSendsTheFiveBytesAndLeavesOneAuditRow) {
  testing::PrinterListener printer;
  ASSERT_TRUE(printer.valid());
  set_printer("RECEIPT", "127.0.0.1", printer.port(), true);
  const std::int64_t cashier = cafe().cashier.id;

  print::open_cash_drawer(database(), cashier, print::DrawerCheck::RightsAndAudit);
  EXPECT_EQ(printer.receive_job(), kKick);
  EXPECT_EQ(drawer_rows(), 1);
  // Together with the total of 1 above, this proves that the single row is the right one: it names
  // the cashier, uses entity id 0 because a drawer has no record of its own, and carries empty
  // details.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM audit_logs WHERE action = 'DRAWER_OPENED' "
                               "AND entity_type = 'drawer' AND entity_id = 0 AND details = '{}' "
                               "AND staff_id = ?1",
                               cashier),
            1);
  // A kick bypasses the print job table, so it can be neither listed nor retried there.
  EXPECT_EQ(job_rows(), 0);
}

TEST_F(DrawerTest, KickOnRequestRefusalsWriteNoAuditRow) {
  // The port is bound but not listening, so a connect is refused at once and no other program can
  // take the port during the test.
  testing::PrinterListener closed({.listen = false});
  ASSERT_TRUE(closed.valid());
  const std::int64_t admin = cafe().admin.id;
  struct Case {
    const char* name;
    std::string host;
    std::int64_t port;
    bool enabled;
    std::optional<std::int64_t> staff_id;
    ErrorKind kind;
    std::string error;
  };
  const std::string needs_printer = "çekmece fiş yazıcısına bağlı olmalı; önce yazıcı adresini gir";
  // Each case breaks one condition. The two Denied cases use an enabled network printer, so only
  // the rights check can refuse them; had the kick been tried first, the closed port would have
  // given a File error. In the last case rights and settings are fine and the connect itself
  // fails.
  const std::vector<Case> cases = {
      {"seeded spool", "spool", 9100, true, admin, ErrorKind::RuleRefused, needs_printer},
      {"disabled", "127.0.0.1", closed.port(), false, admin, ErrorKind::RuleRefused, needs_printer},
      {"waiter", "127.0.0.1", closed.port(), true, cafe().waiter.id, ErrorKind::Denied,
       "çekmeceyi yalnız kasa açar"},
      {"no acting member", "127.0.0.1", closed.port(), true, std::nullopt, ErrorKind::Denied,
       "çekmeceyi yalnız kasa açar"},
      {"unreachable", "127.0.0.1", closed.port(), true, admin, ErrorKind::File,
       std::string(print::kConnectFailed)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Host, port and enabled are all rewritten for each case, so nothing carries over from the one
    // before.
    set_printer("RECEIPT", c.host, c.port, c.enabled);
    EXPECT_DB_ERROR(
        print::open_cash_drawer(database(), c.staff_id, print::DrawerCheck::RightsAndAudit), c.kind,
        c.error);
  }
  // One check after the loop covers all five cases. The unreachable one matters most: a kick that
  // passed the rights check but was not delivered must leave no audit row.
  EXPECT_EQ(drawer_rows(), 0);
}

TEST_F(DrawerTest, ModuleActionOpensTheDrawerAndAnswersNull) {
  testing::PrinterListener printer;
  ASSERT_TRUE(printer.valid());
  set_printer("RECEIPT", "127.0.0.1", printer.port(), true);
  // The action is found by name in a table filled by register_actions. The hooks passed to the
  // dispatcher are empty, so the kick can come only from the action itself.
  modules::ActionTable table;
  print::register_actions(table);
  const nlohmann::json result = modules::dispatch_action(
      table, modules::PostCommitHooks{}, database(), "open_drawer",
      modules::ActionContext{cafe().admin.id, std::nullopt, nlohmann::json::object()});
  EXPECT_TRUE(result.is_null());
  EXPECT_EQ(printer.receive_job(), kKick);
  // The action path audits just as the direct call with RightsAndAudit does.
  EXPECT_EQ(drawer_rows(), 1);
}

TEST_F(DrawerTest, AutomaticKickOnlyAfterCashWithTheSettingOn) {
  testing::PrinterListener printer;
  ASSERT_TRUE(printer.valid());
  set_printer("RECEIPT", "127.0.0.1", printer.port(), true);
  struct Case {
    db::PaymentMethod method;
    std::optional<std::string> drawer_auto;
    bool kicks;
  };
  // The setting must be exactly "1": " 1" is not trimmed and "true" is not understood. With no
  // value stored, the drawer stays shut.
  const std::vector<Case> cases = {
      {db::PaymentMethod::Cash, "1", true},           {db::PaymentMethod::Card, "1", false},
      {db::PaymentMethod::MealCard, "1", false},      {db::PaymentMethod::Cash, "0", false},
      {db::PaymentMethod::Cash, " 1", false},         {db::PaymentMethod::Cash, "true", false},
      {db::PaymentMethod::Cash, std::nullopt, false},
  };
  const modules::PostCommitHooks hooks = print::post_commit_hooks();
  // Stops the test here if the hook was not filled in, before the loop calls it.
  ASSERT_TRUE(hooks.drawer_after_payment);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(db::spelling(c.method)) + " " + c.drawer_auto.value_or("unset"));
    // Without this delete, the last case would still find the "true" stored by the case before it
    // and would not test a missing setting.
    conn().execute("DELETE FROM app_settings WHERE key = 'mod_drawer_auto'");
    if (c.drawer_auto) settings::set_value(conn(), settings::kDrawerAuto, *c.drawer_auto);
    hooks.drawer_after_payment(database(), c.method);
    if (c.kicks) {
      // Reading the job also takes the connection off the listener. If it stayed there, the next
      // case would see it as waiting and fail.
      EXPECT_EQ(printer.receive_job(), kKick);
    } else {
      EXPECT_FALSE(printer.has_waiting_connection());
    }
  }
  // Unlike a kick on request, the automatic one writes no audit row, even in the case that opened
  // the drawer.
  EXPECT_EQ(drawer_rows(), 0);
  EXPECT_EQ(job_rows(), 0);
}

TEST_F(DrawerTest, AutomaticKickSwallowsEveryFailure) {
  // With the setting on and cash as the method, each call below gets past the early exits and
  // meets a real failure. An exception from any of them would fail the test.
  settings::set_value(conn(), settings::kDrawerAuto, "1");
  // The seeded spool receipt printer cannot carry a drawer; an unreachable one cannot either.
  print::open_drawer_after_cash_payment(database(), db::PaymentMethod::Cash);
  testing::PrinterListener closed({.listen = false});
  ASSERT_TRUE(closed.valid());
  set_printer("RECEIPT", "127.0.0.1", closed.port(), true);
  print::open_drawer_after_cash_payment(database(), db::PaymentMethod::Cash);
  // Third failure: there is no receipt printer row at all, so the lookup itself finds nothing.
  conn().execute("DELETE FROM printers WHERE target = 'RECEIPT'");
  print::open_drawer_after_cash_payment(database(), db::PaymentMethod::Cash);
  EXPECT_EQ(drawer_rows(), 0);
  // The swallowed failures must also leave the shared database handle usable for the calls that
  // follow.
  EXPECT_FALSE(database().lock_broken());
}

}  // namespace
}  // namespace zelvorin
