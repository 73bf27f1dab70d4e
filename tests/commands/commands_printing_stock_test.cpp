// The printing and stock commands driven through the command surface: where each rights check
// falls, the printing commands answering their job whatever became of the print, and the LAN
// readers' quirks of these groups (a boolean given as 1, a fractional limit, the recipe lines).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "support/command_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// Fixture for the printing and stock groups. Each test drives a command through the inherited ok
// and call on the desktop path or lan on the LAN path: ok hands back parsed JSON for a call that
// must succeed, while call and lan hand back the whole reply, so refusals and raw text can be
// inspected. Stored results are then counted with rows.
class PrintingStockCommandsTest : public testing::CommandTest {
 protected:
  // The base class sets up first, because the three ids come from its cafe().
  void SetUp() override {
    CommandTest::SetUp();
    admin_ = cafe().admin.id;
    cashier_ = cafe().cashier.id;
    waiter_ = cafe().waiter.id;
  }
  // Builds the order through the commands themselves, with one unit of a plain product, so that
  // the printing commands have a line to work on. Returns the order id, not the table's.
  std::int64_t order_with_line() {
    const std::int64_t table_id = cafe().seeded_table(0);
    const std::int64_t order_id = ok("open_or_get_order", {{"table_id", table_id}})["order"]["id"];
    ok("add_order_item",
       {{"order_id", order_id}, {"product_id", cafe().plain_seeded_product()}, {"quantity", 1}});
    return order_id;
  }

  // One row of a refusal table. The text is the complete expected message, compared exactly, so
  // any change of wording breaks the row.
  struct Refusal {
    const char* command;
    json args;
    std::string text;
  };
  void expect_desktop_refusals(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
      // The expectations sit on the same lines for every row, so the trace is what tells which
      // command and arguments failed. They are EXPECTs, so one wrong row does not hide the rows
      // after it.
      SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
      const commands::CommandReply reply = call(c.command, c.args);
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.text, c.text);
    }
  }
  // LAN twin of expect_desktop_refusals: the message is read from error here, not from text.
  void expect_lan_refusals(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
      SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
      const commands::LanReply reply = lan(c.command, c.args);
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.error, c.text);
    }
  }
  std::int64_t admin_ = 0;
  std::int64_t cashier_ = 0;
  std::int64_t waiter_ = 0;
};

TEST_F(PrintingStockCommandsTest, ListingPrintersNeedsTheManagementRightOnBothReaders) {
  // A waiter's id and no id at all must get the same refusal, so leaving out staff_id is no way
  // round the right.
  for (const json& refused : {json{{"staff_id", waiter_}}, json::object()}) {
    SCOPED_TRACE(refused.dump());
    EXPECT_EQ(call("get_printers", refused).text, "yönetim için yetkin yok");
    EXPECT_EQ(lan("get_printers", refused).error, "yönetim için yetkin yok");
  }
  // The cashier holds the management right too, so the check is not limited to the admin.
  EXPECT_EQ(ok("get_printers", {{"staff_id", cashier_}}).size(), 3u);
  EXPECT_EQ(lan("get_printers", {{"staff_id", cashier_}}).value.size(), 3u);
}

TEST_F(PrintingStockCommandsTest, PrinterSettingsCheckRightsAndKeepDeclaredOrder) {
  const commands::CommandReply listed = call("get_printers", {{"staff_id", cashier_}});
  ASSERT_TRUE(listed.ok) << listed.text;
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test. It works on the raw text because parsing into json sorts an object's keys, which
  // would put enabled before target and lose the declared order.
  EXPECT_EQ(listed.text.rfind(R"([{"target":"BAR","host":"spool","port":9100,"enabled":true})", 0),
            0u)
      << listed.text;
  EXPECT_EQ(json::parse(listed.text).size(), 3u);

  // The host goes in with two leading spaces and one trailing space, and the saved row must come
  // back without them.
  const json saved = ok("upsert_printer", {{"target", "BAR"},
                                           {"host", "  192.0.2.7 "},
                                           {"port", 9101},
                                           {"enabled", false},
                                           {"staff_id", admin_}});
  EXPECT_EQ(saved,
            json({{"target", "BAR"}, {"host", "192.0.2.7"}, {"port", 9101}, {"enabled", false}}));

  // Port 0 is refused for its range and enabled given as 1 for its type. The type message of the
  // desktop reader names both the command and the argument.
  expect_desktop_refusals({
      {"get_printers", {{"staff_id", waiter_}}, "yönetim için yetkin yok"},
      {"get_printers", json::object(), "yönetim için yetkin yok"},
      {"upsert_printer",
       {{"target", "BAR"}, {"host", "x"}, {"port", 0}, {"enabled", true}, {"staff_id", admin_}},
       "yazıcı portu geçersiz"},
      {"upsert_printer",
       {{"target", "BAR"}, {"host", "x"}, {"port", 9100}, {"enabled", 1}, {"staff_id", admin_}},
       "`upsert_printer` komutunun `enabled` argümanı geçersiz: true veya false bekleniyordu"},
  });
  // The LAN reader gives an ill-typed value the same text as a missing one. The second row lacks
  // both port and staff_id yet reports port, so the arguments are read before the rights are
  // checked.
  expect_lan_refusals({
      {"upsert_printer",
       {{"target", "BAR"}, {"host", "x"}, {"port", 9100}, {"enabled", 1}, {"staff_id", admin_}},
       "enabled gerekli"},
      {"upsert_printer", {{"target", "BAR"}, {"host", "x"}, {"enabled", true}}, "port gerekli"},
      // The target is read as plain text, so a number is missing text, not a bad target.
      {"upsert_printer", {{"target", 1}}, "target gerekli"},
      // An ill-typed staff id counts as no member at all.
      {"get_printers", {{"staff_id", std::to_string(admin_)}}, "yönetim için yetkin yok"},
      {"get_print_jobs", {{"limit", 2.5}}, "limit gerekli"},
  });
  // Still three printers: saving BAR changed the existing row and did not add a fourth.
  EXPECT_EQ(lan("get_printers", {{"staff_id", admin_}}).value.size(), 3u);
  // The refused calls carried the host x, so finding the saved host once shows that none of them
  // overwrote it.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM printers WHERE host = '192.0.2.7'"), 1);
}

TEST_F(PrintingStockCommandsTest, TestPrinterChecksRightsBeforeTheTargetAndAnswersItsJob) {
  // Spaces around the target are trimmed, but its case is not folded: " RECEIPT " is accepted here
  // and "receipt" is refused below.
  const json job = ok("test_printer", {{"target", " RECEIPT "}, {"staff_id", admin_}});
  EXPECT_EQ(job["kind"], "TEST");
  EXPECT_EQ(job["target"], "RECEIPT");
  // A job can be PRINTED and still carry an error text. Here the text only notes that the output
  // went to a file, so success has to be judged by status and not by an empty error.
  EXPECT_EQ(job["status"], "PRINTED");
  EXPECT_EQ(job["error"], "dosyaya yazıldı, gerçek yazıcı tanımlı değil");
  EXPECT_EQ(job["preview"], "ZELVORIN\nYAZICI DENEME\nRECEIPT\n");

  // The waiter's row has a bad target as well, and the rights message wins, so an unauthorised
  // caller learns nothing about which targets exist.
  expect_desktop_refusals({
      {"test_printer",
       {{"target", "receipt"}, {"staff_id", admin_}},
       "yazıcı hedefi BAR, KITCHEN veya RECEIPT olmalı"},
      {"test_printer", {{"target", "nope"}, {"staff_id", waiter_}}, "yönetim için yetkin yok"},
      {"test_printer", {{"target", "BAR"}}, "yönetim için yetkin yok"},
  });
  expect_lan_refusals({{"test_printer", {{"staff_id", admin_}}, "target gerekli"}});
  const commands::LanReply over_lan =
      lan("test_printer", {{"target", "BAR"}, {"staff_id", admin_}});
  ASSERT_TRUE(over_lan.ok) << over_lan.error;
  EXPECT_EQ(over_lan.value["target"], "BAR");
  // One job from the desktop call and one from the LAN call; the four refusals in between recorded
  // none.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM print_jobs"), 2);
}

TEST_F(PrintingStockCommandsTest, FailedJobsAreResultsAndRetryRecordsANewOne) {
  conn().execute("UPDATE printers SET enabled = 0 WHERE target = 'KITCHEN'");
  // Nothing is printed, yet ok is the right helper: a closed printer gives a successful reply
  // holding a SKIPPED job, with the reason in its error.
  const json skipped = ok("test_printer", {{"target", "KITCHEN"}, {"staff_id", admin_}});
  EXPECT_EQ(skipped["status"], "SKIPPED");
  EXPECT_EQ(skipped["error"], "yazıcı kapalı");

  conn().execute("UPDATE printers SET enabled = 1 WHERE target = 'KITCHEN'");
  // The retry works from the stored job and records its outcome under a new id, so the skipped job
  // stays as history. Kind and preview carry over unchanged.
  const json retried = ok("retry_print_job", {{"job_id", skipped["id"]}});
  EXPECT_NE(retried["id"], skipped["id"]);
  EXPECT_EQ(retried["status"], "PRINTED");
  EXPECT_EQ(retried["preview"], skipped["preview"]);
  EXPECT_EQ(retried["kind"], "TEST");

  // The retried job is PRINTED and so cannot be retried again. An unknown id surfaces as the
  // database's own no-rows error behind a prefix, not as a message of its own.
  expect_desktop_refusals({
      {"retry_print_job", {{"job_id", retried["id"]}}, "fiş zaten yazıldı"},
      {"retry_print_job", {{"job_id", 999999}}, "veritabanı hatası: Query returned no rows"},
  });
  expect_lan_refusals({{"retry_print_job", {{"job_id", "1"}}, "job_id gerekli"}});

  // The list is held to one job for a limit of 0, newest first, on both paths.
  const json newest = ok("get_print_jobs", {{"limit", 0}});
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0]["id"], retried["id"]);
  // Two jobs exist, the skipped one and its retry, so a limit of 500 returns both; the refused
  // retries added nothing.
  EXPECT_EQ(lan("get_print_jobs", {{"limit", 500}}).value.size(), 2u);
}

TEST_F(PrintingStockCommandsTest, DocumentsPrintOnTheirPrinterOrRecordNoJob) {
  const std::int64_t order_id = order_with_line();
  const json receipt = ok("print_receipt", {{"order_id", order_id}});
  EXPECT_EQ(receipt["kind"], "RECEIPT");
  EXPECT_EQ(receipt["target"], "RECEIPT");
  EXPECT_EQ(receipt["order_id"], order_id);
  // The receipt is const, and reading a const json by key requires the key to exist, so the job
  // must carry ticket_id as null and not leave it out.
  EXPECT_EQ(receipt["ticket_id"], nullptr);

  ok("send_to_kitchen", {{"order_id", order_id}});
  const std::int64_t ticket_id =
      conn().query_int64("SELECT id FROM kitchen_tickets ORDER BY id LIMIT 1");
  // A ticket that already printed prints again as a new job.
  const commands::LanReply ticket = lan("print_kitchen_ticket", {{"ticket_id", ticket_id}});
  ASSERT_TRUE(ticket.ok) << ticket.error;
  EXPECT_EQ(ticket.value["kind"], "KITCHEN");
  EXPECT_EQ(ticket.value["ticket_id"], ticket_id);
  // Sending the order already printed its ticket once; the explicit print makes the second job.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM print_jobs WHERE kind = 'KITCHEN'"), 2);

  const json z = ok("print_z_report", {{"staff_id", admin_}});
  EXPECT_EQ(z["kind"], "Z");
  EXPECT_EQ(z["target"], "RECEIPT");
  // A date that is not a text counts as absent over the LAN: today's report.
  const commands::LanReply lan_z = lan("print_z_report", {{"date_str", 5}, {"staff_id", admin_}});
  ASSERT_TRUE(lan_z.ok) << lan_z.error;
  // Both previews must be equal, so nothing that changes the report's figures may be placed
  // between the two calls.
  EXPECT_EQ(lan_z.value["preview"], z["preview"]);

  // Counted after the successful prints. The refusals that follow, including the one for a deleted
  // printer, must leave this number as it is.
  const std::int64_t jobs = rows("SELECT COUNT(*) FROM print_jobs");
  expect_desktop_refusals({
      {"print_receipt", {{"order_id", order_id + 1000}}, "sipariş bulunamadı"},
      {"print_kitchen_ticket", {{"ticket_id", ticket_id + 1000}}, "fiş bulunamadı"},
      {"print_z_report", {{"staff_id", waiter_}}, "raporlar için yetkin yok"},
      {"print_z_report", json::object(), "raporlar için yetkin yok"},
  });
  expect_lan_refusals({
      {"print_receipt", {{"order_id", 1.5}}, "order_id gerekli"},
      {"print_kitchen_ticket", json::object(), "ticket_id gerekli"},
  });
  // A deleted printer differs from a disabled one: disabling gives a SKIPPED job, while a missing
  // row refuses the command and records nothing. This comes last because the Z report prints on
  // RECEIPT as well.
  conn().execute("DELETE FROM printers WHERE target = 'RECEIPT'");
  expect_desktop_refusals({{"print_receipt", {{"order_id", order_id}}, "yazıcı tanımı yok"}});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM print_jobs"), jobs);
}

TEST_F(PrintingStockCommandsTest, ProductStockCommandsRunTheirOperations) {
  const std::int64_t product_id = cafe().plain_seeded_product();
  const json counted = ok("set_product_stock", {{"product_id", product_id},
                                                {"track_stock", true},
                                                {"stock_qty", 5},
                                                {"staff_id", cashier_}});
  EXPECT_EQ(counted["track_stock"], true);
  EXPECT_EQ(counted["stock_qty"], 5);
  // Receiving adds to the counted stock: 5 + 3 = 8.
  const json received =
      ok("receive_product_stock", {{"product_id", product_id}, {"qty", 3}, {"staff_id", admin_}});
  EXPECT_EQ(received["stock_qty"], 8);
  const json moves = ok("get_stock_moves", {{"limit", 10}, {"staff_id", admin_}});
  // Just the receipt of 3 is listed; setting the stock to 5 left no entry here.
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0]["reason"], "MAL_KABUL");
  // A reversal is a move of its own with the opposite delta, linked to the original through
  // reverses_id. The stock goes from 8 back to 5.
  const json reversal =
      ok("reverse_stock_move", {{"move_id", moves[0]["id"]}, {"staff_id", admin_}});
  EXPECT_EQ(reversal["delta"], -3);
  EXPECT_EQ(reversal["reverses_id"], moves[0]["id"]);

  // A minimum level answers null on both paths.
  const commands::CommandReply min_set =
      call("set_min_stock",
           {{"kind", "PRODUCT"}, {"id", product_id}, {"min_qty", 6}, {"staff_id", admin_}});
  EXPECT_TRUE(min_set.ok);
  EXPECT_EQ(min_set.text, "null");
  const commands::LanReply lan_min =
      lan("set_min_stock",
          {{"kind", "PRODUCT"}, {"id", product_id}, {"min_qty", 7}, {"staff_id", admin_}});
  ASSERT_TRUE(lan_min.ok) << lan_min.error;
  EXPECT_EQ(lan_min.value, nullptr);
  const json levels = ok("get_stock_levels", {{"staff_id", admin_}});
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels[0]["id"], product_id);
  // The desktop call set 6 and the LAN call 7, so reading 7 shows that the LAN write took effect.
  EXPECT_EQ(levels[0]["min_qty"], 7);
  // Stock 5 is under the minimum of 7. Had the reversal not been applied, the stock would be 8 and
  // the product would not be low.
  EXPECT_EQ(levels[0]["low"], true);

  // The second row passes the id of the reversal, not of the receipt: only a goods receipt can be
  // reversed, so a reversal cannot itself be undone.
  expect_desktop_refusals({
      {"get_stock_levels", {{"staff_id", waiter_}}, "yönetim için yetkin yok"},
      {"reverse_stock_move",
       {{"move_id", reversal["id"]}, {"staff_id", admin_}},
       "yalnız mal kabul terslenebilir"},
      {"get_stock_moves",
       {{"staff_id", admin_}},
       "`get_stock_moves` komutunun `limit` argümanı eksik"},
  });
  // The rows without a staff_id still report the unreadable key, because reading the arguments
  // comes before the rights check.
  expect_lan_refusals({
      {"get_stock_moves", {{"limit", 2.5}, {"staff_id", admin_}}, "limit gerekli"},
      {"set_product_stock",
       {{"product_id", product_id}, {"track_stock", 1}, {"stock_qty", 1}},
       "track_stock gerekli"},
      {"set_min_stock", {{"kind", 1}, {"id", product_id}, {"min_qty", 1}}, "kind gerekli"},
      {"receive_product_stock", {{"product_id", product_id}, {"staff_id", admin_}}, "qty gerekli"},
  });
}

TEST_F(PrintingStockCommandsTest, IngredientCommandsRunTheirOperations) {
  // An id given as a string of digits counts as absent over the LAN: a new ingredient.
  const commands::LanReply created = lan(
      "upsert_ingredient",
      {{"id", "5"}, {"name", " Süt "}, {"unit", "ml"}, {"stock_qty", 100}, {"staff_id", admin_}});
  ASSERT_TRUE(created.ok) << created.error;
  EXPECT_EQ(created.value["name"], "Süt");
  const std::int64_t milk = created.value["id"];
  // With an integer id the same command updates the existing ingredient, and the reply must keep
  // that id.
  const json renamed = ok("upsert_ingredient", {{"id", milk},
                                                {"name", "Tam yağlı süt"},
                                                {"unit", "ml"},
                                                {"stock_qty", 100},
                                                {"staff_id", admin_}});
  EXPECT_EQ(renamed["id"], milk);
  EXPECT_EQ(ok("get_ingredients", {{"staff_id", admin_}}).size(),
            static_cast<std::size_t>(rows("SELECT COUNT(*) FROM ingredients")));

  const json received =
      ok("receive_ingredient", {{"ingredient_id", milk}, {"qty", 50}, {"staff_id", admin_}});
  EXPECT_EQ(received["stock_qty"], 150);
  const json moves = ok("get_ingredient_moves", {{"limit", 5}, {"staff_id", admin_}});
  // Only the receipt of 50 counts as a move; creating the ingredient with a stock of 100 and
  // renaming it recorded none.
  ASSERT_EQ(moves.size(), 1u);
  const json reversal =
      ok("reverse_ingredient_move", {{"move_id", moves[0]["id"]}, {"staff_id", admin_}});
  EXPECT_EQ(reversal["delta"], -50);

  // This reuses the id of the original receipt. A receipt can be reversed once, otherwise 50 would
  // be taken off the stock twice.
  expect_desktop_refusals({
      {"get_ingredients", {{"staff_id", waiter_}}, "yönetim için yetkin yok"},
      {"reverse_ingredient_move",
       {{"move_id", moves[0]["id"]}, {"staff_id", admin_}},
       "bu giriş zaten terslendi"},
  });
  expect_lan_refusals({
      {"upsert_ingredient", {{"name", "Şeker"}, {"unit", 3}, {"stock_qty", 1}}, "unit gerekli"},
      {"receive_ingredient", {{"qty", 1}}, "ingredient_id gerekli"},
  });
}

TEST_F(PrintingStockCommandsTest, RecipeLinesAreReadFirstAndCheckedPairByPair) {
  const std::int64_t product_id = cafe().plain_seeded_product();
  const std::int64_t milk =
      ok("upsert_ingredient",
         {{"name", "Süt"}, {"unit", "ml"}, {"stock_qty", 0}, {"staff_id", admin_}})["id"];
  // Each line is a pair of ingredient id and quantity. The reply adds the ingredient's name and
  // unit to it.
  const json saved = ok("set_recipe", {{"product_id", product_id},
                                       {"lines", json::array({json::array({milk, 120})})},
                                       {"staff_id", admin_}});
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0],
            json({{"ingredient_id", milk}, {"name", "Süt"}, {"unit", "ml"}, {"qty", 120}}));
  EXPECT_EQ(ok("get_recipe", {{"product_id", product_id}, {"staff_id", admin_}}), saved);

  // Members after the second are not read over the LAN.
  const commands::LanReply three =
      lan("set_recipe", {{"product_id", product_id},
                         {"lines", json::array({json::array({milk, 80, 9})})},
                         {"staff_id", admin_}});
  ASSERT_TRUE(three.ok) << three.error;
  // The new list replaces the old one, so the quantity is now 80 and no longer 120.
  EXPECT_EQ(three.value[0]["qty"], 80);

  // The lines are read before the product: the first row lacks both and reports lines, and the
  // last gets past an empty list and then reports product_id. A flat list such as [milk, 1] fails
  // because its members are not pairs, and 1.5 is refused, not rounded.
  expect_lan_refusals({
      {"set_recipe", {{"staff_id", admin_}}, "lines gerekli"},
      {"set_recipe", {{"lines", "x"}}, "lines gerekli"},
      {"set_recipe", {{"lines", json::array({json::array({milk})})}}, "reçete satırı geçersiz"},
      {"set_recipe",
       {{"lines", json::array({json::array({milk, 1.5})})}},
       "reçete satırı geçersiz"},
      {"set_recipe", {{"lines", json::array({milk, 1})}}, "reçete satırı geçersiz"},
      {"set_recipe", {{"lines", json::array()}}, "product_id gerekli"},
  });
  // The desktop reader wants exactly two integers per line, so the three-member line that the LAN
  // accepted is refused here. The last row is well formed and fails on the waiter's rights alone.
  expect_desktop_refusals({
      {"set_recipe", {{"product_id", product_id}}, "`set_recipe` komutunun `lines` argümanı eksik"},
      {"set_recipe",
       {{"product_id", product_id},
        {"lines", json::array({json::array({milk})})},
        {"staff_id", admin_}},
       "`set_recipe` komutunun `lines` argümanı geçersiz: tam sayı çiftleri listesi bekleniyordu"},
      {"set_recipe",
       {{"product_id", product_id},
        {"lines", json::array({json::array({milk, 80, 9})})},
        {"staff_id", admin_}},
       "`set_recipe` komutunun `lines` argümanı geçersiz: tam sayı çiftleri listesi bekleniyordu"},
      {"set_recipe",
       {{"product_id", product_id},
        {"lines", json::array({json::array({milk, 5})})},
        {"staff_id", waiter_}},
       "yönetim için yetkin yok"},
  });
  // One line remains from the two successful saves, and the refused calls neither added to it nor
  // removed it.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM recipe_lines"), 1);
}

}  // namespace
}  // namespace zelvorin
