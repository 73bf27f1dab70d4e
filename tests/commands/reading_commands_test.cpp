// The commands declared as only reading: each one changes nothing and answers on a reader of the
// LAN handle exactly what the writer answers; the others keep the writer; a reader sees what was
// just written, by either handle; a broken lock refuses them all; and the table refuses a
// declaration that only reads but could not run on a reader.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "commands/keys.hpp"
#include "support/command_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// 2025-03-01 12:00:00 UTC: the clock stays here, so durations read twice agree.
constexpr std::int64_t kNoon = 1740830400;

// Two handles share one database file here: the one the base fixture's calls go through, and lan_,
// which has a pool of readers. A test runs a command on either side and then looks at the lease
// counter or the file to see which way the command went and what it left behind.
class ReadingCommandsTest : public testing::CommandTest {
 protected:
  // db_path() and cafe() belong to the base fixture, so its SetUp must run before the clock is set
  // and the second handle is opened.
  void SetUp() override {
    CommandTest::SetUp();
    cafe().at(kNoon);
    lan_.emplace(db::Database::open(db_path()));
    lan_->open_readers(2);
  }
  // Closes the LAN handle and its readers first, so nothing here still holds the file when the
  // base fixture tears down.
  void TearDown() override {
    lan_.reset();
    CommandTest::TearDown();
  }
  commands::LanReply on_lan(std::string_view name, const json& args) {
    return commands::dispatch_lan_command(*lan_, name, args);
  }
  // Read before and after a call: one more means a reader was leased for it, the same number means
  // none was.
  std::uint64_t reads_served() { return lan_->readers()->leases_served(); }
  // Changes when another connection than the test's own commits.
  std::int64_t data_version() { return conn().query_int64("PRAGMA data_version"); }

  // Built from the declarations in the program's own table, so a command newly declared as
  // ReadsOnly joins these tests without being listed here.
  std::vector<std::string> reading_commands() {
    std::vector<std::string> names;
    const commands::CommandTable& table = commands::program_commands();
    for (std::string_view name : table.names()) {
      if (table.find(name)->access == commands::Access::ReadsOnly) names.emplace_back(name);
    }
    return names;
  }

  // Optional because the handle can only be opened once SetUp has a path, and must be closed
  // before the base fixture goes.
  std::optional<db::Database> lan_;
};

TEST_F(ReadingCommandsTest, EachChangesNothingAndAnswersOnAReaderAsOnTheWriter) {
  // A café with something in every list: an open drawer with a move, a paid and an open order
  // with lines in the kitchen, a takeaway, stock, an ingredient with its move and a recipe.
  const std::int64_t admin = cafe().admin.id;
  cafe().open_drawer(10000);
  ok("record_cash_move",
     {{"kind", "IN"}, {"amount_kurus", 500}, {"reason", "bozuk para"}, {"staff_id", admin}});
  const std::int64_t product = cafe().plain_seeded_product();
  cafe().paid_order(cafe().seeded_table(1), {{product, 2}});
  const testing::PlacedOrder open = cafe().table_order(cafe().seeded_table(0), {{product, 1}});
  cafe().send(open.id);
  // Added after the send, so these three were not part of what went to the kitchen.
  cafe().add(open.id, product, 3);
  cafe().takeaway("Ayşe", {{product, 1}});
  cafe().track_stock(product, 40);
  const std::int64_t milk =
      ok("upsert_ingredient",
         {{"name", "Süt"}, {"unit", "ml"}, {"stock_qty", 500}, {"staff_id", admin}})["id"];
  ok("receive_ingredient", {{"ingredient_id", milk}, {"qty", 50}, {"staff_id", admin}});
  ok("set_recipe", {{"product_id", product},
                    {"lines", json::array({json::array({milk, 120})})},
                    {"staff_id", admin}});
  const std::int64_t category =
      conn().query_int64("SELECT category_id FROM products WHERE id = ?1", product);

  // Must match the table both ways: a reading command without an entry fails in the first loop
  // below, and an entry whose command is not declared ReadsOnly fails in the second. The report
  // ranges, February to the end of March 2025, contain the fixed clock's 1 March.
  const std::map<std::string, json> args = {
      {"get_order", {{"order_id", open.id}}},
      {"get_open_takeaway_orders", json::object()},
      {"get_zones_with_tables", json::object()},
      {"get_menu", json::object()},
      {"get_open_kitchen_tickets", json::object()},
      {"get_staff_list", {{"staff_id", admin}}},
      {"get_audit_logs", {{"limit", 50}, {"staff_id", admin}}},
      {"get_catalog", {{"staff_id", admin}}},
      {"get_modifier_groups", {{"staff_id", admin}}},
      {"get_modifiers_for_category", {{"category_id", category}}},
      {"get_cash_status", json::object()},
      {"get_cash_moves", {{"limit", 50}, {"staff_id", admin}}},
      {"get_daily_summary", {{"staff_id", admin}}},
      {"get_closed_orders", {{"staff_id", admin}}},
      {"get_period_report",
       {{"start_date", "2025-02-01"}, {"end_date", "2025-03-31"}, {"staff_id", admin}}},
      {"get_period_csv",
       {{"start_date", "2025-02-01"}, {"end_date", "2025-03-31"}, {"staff_id", admin}}},
      {"get_stock_moves", {{"limit", 50}, {"staff_id", admin}}},
      {"get_stock_levels", {{"staff_id", admin}}},
      {"get_ingredients", {{"staff_id", admin}}},
      {"get_ingredient_moves", {{"limit", 50}, {"staff_id", admin}}},
      {"get_recipe", {{"product_id", product}, {"staff_id", admin}}},
      {"get_printers", {{"staff_id", admin}}},
      {"get_print_jobs", {{"limit", 50}}},
  };

  const std::vector<std::string> names = reading_commands();
  // With no names the loop would check nothing and the test would still pass.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto found = args.find(name);
    if (found == args.end()) {
      // A recorded failure instead of a fatal one, so the remaining commands are still checked.
      ADD_FAILURE() << "no arguments for a command that only reads";
      continue;
    }
    // SQLite's data_version only means something against an earlier value from the same
    // connection, so every comparison below goes through the test's own.
    const std::int64_t version = data_version();
    const commands::CommandReply on_writer = call(name, found->second);
    // Fatal, because the text is parsed as JSON further down and an error text need not parse.
    ASSERT_TRUE(on_writer.ok) << on_writer.text;
    EXPECT_EQ(data_version(), version) << "the command changed the file";

    // Taken after the writer's call, so the one extra lease can only come from the LAN call.
    const std::uint64_t served = reads_served();
    const commands::LanReply on_reader = on_lan(name, found->second);
    ASSERT_TRUE(on_reader.ok) << on_reader.error;
    EXPECT_EQ(reads_served(), served + 1);
    // The writer answers with text and the reader with a JSON value; comparing parsed values
    // leaves spacing out of it.
    EXPECT_EQ(on_reader.value, json::parse(on_writer.text));
    EXPECT_EQ(data_version(), version) << "the command changed the file";
  }
  for (const auto& [name, unused] : args) {
    EXPECT_TRUE(commands::program_commands().find(name)->access == commands::Access::ReadsOnly)
        << name << " is listed here but does not only read";
  }
}

TEST_F(ReadingCommandsTest, CommandsThatWriteOrMakeASessionKeepTheWriter) {
  const std::int64_t table_id = cafe().seeded_table(0);
  const std::int64_t order_id = ok("open_or_get_order", {{"table_id", table_id}})["order"]["id"];
  const std::int64_t product = cafe().plain_seeded_product();
  struct Case {
    const char* command;
    json args;
  };
  const std::vector<Case> cases = {
      {"add_order_item", {{"order_id", order_id}, {"product_id", product}, {"quantity", 1}}},
      {"open_or_get_order", {{"table_id", table_id}}},
      {"verify_pin", {{"pin_code", cafe().admin.pin}}},
      {"module",
       {{"action", "qr_tables"}, {"payload", json::object()}, {"staff_id", cafe().admin.id}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_NE(commands::program_commands().find(c.command)->access, commands::Access::ReadsOnly);
    const std::uint64_t served = reads_served();
    // The reply is dropped: what counts is that no reader was leased, whether or not the command
    // succeeded.
    on_lan(c.command, c.args);
    EXPECT_EQ(reads_served(), served);
  }
}

TEST_F(ReadingCommandsTest, AReaderSeesTheWriteJustMadeByEitherHandle) {
  const std::int64_t table_id = cafe().seeded_table(0);
  const std::int64_t order_id = ok("open_or_get_order", {{"table_id", table_id}})["order"]["id"];
  const std::int64_t product = cafe().plain_seeded_product();
  // The readers have read the order before each write.
  ASSERT_TRUE(on_lan("get_order", {{"order_id", order_id}}).ok);

  const json line = {{"order_id", order_id}, {"product_id", product}, {"note", "az şekerli"}};
  struct Case {
    const char* writer;
    std::int64_t quantity;
  };
  // Both passes add the same product with the same note, and the check for a single item expects
  // the second to join the first one's line.
  for (const Case& c : std::vector<Case>{{"LAN", 2}, {"desktop", 5}}) {
    SCOPED_TRACE(c.writer);
    json args = line;
    args["quantity"] = c.quantity;
    // Made a std::string first, since comparing two const char* would compare addresses and not
    // letters.
    if (std::string(c.writer) == "LAN") {
      ASSERT_TRUE(on_lan("add_order_item", args).ok);
    } else {
      ok("add_order_item", args);
    }
    // Asks the file for the quantity, so the test need not assume how 2 and then 5 combine on the
    // line.
    const std::int64_t stored = conn().query_int64(
        "SELECT quantity FROM order_items WHERE order_id = ?1 AND note = 'az şekerli'", order_id);
    const commands::LanReply read = on_lan("get_order", {{"order_id", order_id}});
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.value["items"].size(), 1u);
    EXPECT_EQ(read.value["items"][0]["quantity"], stored);
    EXPECT_EQ(read.value["order"]["total_kurus"],
              conn().query_int64("SELECT total_kurus FROM orders WHERE id = ?1", order_id));
  }
}

TEST_F(ReadingCommandsTest, ABrokenLockRefusesOnTheReadersToo) {
  const std::int64_t order_id =
      ok("open_or_get_order", {{"table_id", cafe().seeded_table(0)}})["order"]["id"];
  // Shows that this read works beforehand, so the refusals below come from the throw.
  ASSERT_TRUE(on_lan("get_order", {{"order_id", order_id}}).ok);
  // An exception leaving the callback is what breaks the lock, and it still reaches the caller.
  // The return type is spelled out because a lambda that only throws would deduce void.
  EXPECT_THROW(lan_->with_lock([](db::Connection&) -> int { throw std::logic_error("bozuk"); }),
               std::logic_error);

  // Counted after the successful read above, so any further lease would belong to a refused call.
  const std::uint64_t served = reads_served();
  for (const std::string& name : reading_commands()) {
    SCOPED_TRACE(name);
    // Even without its arguments: the lock is asked before anything is read.
    const commands::LanReply reply = on_lan(name, json::object());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "veritabanı kilidi bozuk");
  }
  EXPECT_EQ(reads_served(), served);
  // The desktop handle has a lock of its own.
  EXPECT_TRUE(call("get_order", {{"order_id", order_id}}).ok);
}

TEST(ReadingDeclarationTest, OnlyALockedBodyWithoutStepsMayBeDeclaredAsReading) {
  using commands::CommandSpec;
  // Does nothing when run; only its presence in a declaration matters.
  const auto step = commands::after([](db::Database&, const commands::CommandResult&) {});
  struct Case {
    const char* what;
    CommandSpec spec;
    bool accepted;
  };
  // The bodies are never run: each case is judged by table.add() alone, from how the command is
  // declared.
  std::vector<Case> cases;
  cases.push_back(
      {"locked body",
       commands::reads_only(commands::locked("okur", commands::keys(commands::kOrderId),
                                             [](db::Connection&, std::int64_t id) { return id; })),
       true});
  cases.push_back({"locked body with a step after it",
                   commands::reads_only(commands::locked(
                       "adimli", commands::keys(), [](db::Connection&) { return 1; }, {step})),
                   false});
  cases.push_back({"handle body",
                   commands::reads_only(commands::handle("tutamak", commands::keys(),
                                                         [](db::Database&) { return 1; })),
                   false});
  CommandSpec module = commands::reads_only(
      commands::handle("modul", commands::keys(), [](db::Database&) { return 1; }));
  // Starts as a handle body marked as reading, then has its kind changed, so the Module kind is
  // tested with the reading mark already on it.
  module.kind = commands::BodyKind::Module;
  cases.push_back({"module body", module, false});
  // The same kind of body as the refused handle case but without reads_only, which shows that the
  // refusal comes from the combination and not from the handle body itself.
  cases.push_back({"writing handle body",
                   commands::handle("yazan", commands::keys(), [](db::Database&) { return 1; }),
                   true});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh table for each case, so a size of 1 or 0 speaks for this declaration alone.
    commands::CommandTable table;
    if (c.accepted) {
      EXPECT_NO_THROW(table.add(std::move(c.spec)));
      EXPECT_EQ(table.size(), 1u);
    } else {
      EXPECT_THROW(table.add(std::move(c.spec)), std::logic_error);
      // A refused declaration must leave no entry behind, as well as throw.
      EXPECT_EQ(table.size(), 0u);
    }
  }
}

}  // namespace
}  // namespace zelvorin
