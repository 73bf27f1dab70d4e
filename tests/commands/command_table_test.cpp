// The command surface driven as the bridge and the LAN endpoint drive it: exact names only,
// arguments refused before anything runs, error texts, the steps after a body, and the LAN
// readers' quirks.

#include "commands/command_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "support/command_test_support.hpp"
#include "support/print_listener.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// The fixture reaches the commands by two paths: `call` answers a desktop reply with one text,
// `lan` a LAN reply with a JSON value or an error. `ok` gives the parsed answer of a call that is
// meant to succeed, so set-up steps go through commands too.
class CommandTableTest : public testing::CommandTest {
 protected:
  // `nth` counts from 0, since it is bound as the OFFSET, and the ORDER BY id keeps the pick
  // stable. A table name cannot be a bound parameter in SQL, so it is joined into the text; pass
  // only literals.
  std::int64_t nth_id(const char* table, std::int64_t nth) {
    return conn().query_int64(
        std::string("SELECT id FROM ") + table + " WHERE 1 ORDER BY id LIMIT 1 OFFSET ?1", nth);
  }
  // A table order with one pending line of `quantity`; answers (order id, item id).
  std::pair<std::int64_t, std::int64_t> order_with_line(std::int64_t quantity = 1) {
    // `items[0]` below is the new line only while the order has no earlier one. The drawer test
    // calls this three times for the same table, which works because each pass closes its order
    // before the next begins.
    const json order = ok("open_or_get_order", {{"table_id", nth_id("tables", 0)}});
    const std::int64_t order_id = order["order"]["id"];
    const json added = ok("add_order_item", {{"order_id", order_id},
                                             {"product_id", cafe().plain_seeded_product()},
                                             {"quantity", quantity}});
    return {order_id, added["items"][0]["id"].get<std::int64_t>()};
  }
};

TEST_F(CommandTableTest, OnlyExactNamesAreHandled) {
  // Wrong case, a trailing space, an empty name and an unknown name all give an empty optional
  // instead of an error reply, so the caller can tell "no such command" from "the command
  // refused".
  for (const char* name : {"Get_order", "get_order ", "", "bilinmeyen"}) {
    EXPECT_FALSE(commands::dispatch_command(state_, name, json::object()).has_value()) << name;
  }
  EXPECT_TRUE(commands::dispatch_command(state_, "get_menu", json::object()).has_value());
  // `get_lan_status` is answered on the desktop (see the reply order test) but not over the LAN,
  // where it gets the same text as a name that does not exist.
  for (const char* name : {"Get_order", "get_lan_status"}) {
    const commands::LanReply reply = lan(name, json::object());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "bilinmeyen komut");
  }
}

TEST_F(CommandTableTest, DesktopRefusesBadArgumentsNamingKeyAndCommandBeforeAnythingRuns) {
  // A real table id, so that in the `staff_id` case nothing but the staff id can cause the
  // refusal.
  const std::int64_t table_id = nth_id("tables", 0);
  struct Case {
    const char* command;
    json args;
    std::string text;
  };
  // A null counts as missing, while a text, a fraction and an integer out of range count as
  // invalid. 9223372036854775808 is 2^63, one more than the largest signed 64-bit value; it must
  // be refused, not wrapped to a negative id.
  const std::vector<Case> cases = {
      {"open_or_get_order", json::object(),
       "`open_or_get_order` komutunun `table_id` argümanı eksik"},
      {"open_or_get_order",
       {{"table_id", nullptr}},
       "`open_or_get_order` komutunun `table_id` argümanı eksik"},
      {"open_or_get_order",
       {{"table_id", std::to_string(table_id)}},
       "`open_or_get_order` komutunun `table_id` argümanı geçersiz: 64 bitlik tam sayı "
       "bekleniyordu"},
      {"open_or_get_order",
       {{"table_id", 2.5}},
       "`open_or_get_order` komutunun `table_id` argümanı geçersiz: 64 bitlik tam sayı "
       "bekleniyordu"},
      {"open_or_get_order",
       {{"table_id", 9223372036854775808ULL}},
       "`open_or_get_order` komutunun `table_id` argümanı geçersiz: 64 bitlik tam sayı "
       "bekleniyordu"},
      // An optional staff id given as a text is ill-typed on the desktop, not absent.
      {"open_or_get_order",
       {{"table_id", table_id}, {"staff_id", "1"}},
       "`open_or_get_order` komutunun `staff_id` argümanı geçersiz: 64 bitlik tam sayı "
       "bekleniyordu"},
      // The first failing argument in declared order is reported.
      {"add_payment", {{"amount_kurus", "x"}}, "`add_payment` komutunun `order_id` argümanı eksik"},
      {"add_payment",
       {{"order_id", 1}, {"amount_kurus", 100}, {"method", "cash"}},
       "`add_payment` komutunun `method` argümanı geçersiz: bilinmeyen değer `cash`, beklenen: "
       "`CASH`, `CARD`, `MEAL_CARD`, `ACCOUNT`, `GIFT_CARD`, `ONLINE`"},
      {"add_payment",
       {{"order_id", 1}, {"amount_kurus", 100}, {"method", "CASH"}, {"paid_item_ids", {1, "2"}}},
       "`add_payment` komutunun `paid_item_ids` argümanı geçersiz: tam sayı listesi "
       "bekleniyordu"},
      {"set_pending_modifiers",
       {{"item_id", 1}},
       "`set_pending_modifiers` komutunun `modifier_ids` argümanı eksik"},
      // The payload of a module action is a required key on the desktop, even though null is a
      // value it may hold.
      {"module", {{"action", "Pay"}}, "`module` komutunun `payload` argümanı eksik"},
      // Past the decoder, the dispatcher's own refusal: the payload may be null.
      {"module", {{"action", "Pay"}, {"payload", nullptr}}, "bilinmeyen modül işlemi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const commands::CommandReply reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.text, c.text);
  }
  // The `staff_id` case names an existing table, so an order would appear here if the body ran
  // before all arguments were decoded.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM orders"), 0);
}

TEST_F(CommandTableTest, ErrorsReachTheCallerAsTheirOneText) {
  const auto [order_id, item_id] = order_with_line();
  EXPECT_EQ(call("get_order", {{"order_id", order_id + 1000}}).text, "sipariş bulunamadı");
  // A constraint failure that no operation maps reaches the user with SQLite's own text.
  conn().execute("CREATE UNIQUE INDEX test_one_order_per_status ON orders(status)");
  // The index is made while the table holds a single order, so creating it succeeds. The takeaway
  // order then starts with the status that order already has and collides with it.
  const commands::CommandReply refused = call("create_takeaway_order", json::object());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "veritabanı hatası: UNIQUE constraint failed: orders.status");
  // The desktop attempt left no order behind and the first one still stands, so the LAN attempt
  // meets the same collision and must give the same text.
  EXPECT_EQ(lan("create_takeaway_order", json::object()).error, refused.text);
}

TEST_F(CommandTableTest, RepliesKeepDeclaredOrderOnTheDesktopAndSortedKeysOnTheLan) {
  const commands::CommandReply status = call("get_lan_status", json::object());
  ASSERT_TRUE(status.ok);
  // Compared as raw text on purpose: parsing into `nlohmann::json` sorts the keys and would hide
  // the declared order.
  EXPECT_EQ(status.text, R"({"running":false,"port":0,"urls":[],"message":"LAN kapalı"})");

  const auto [order_id, item_id] = order_with_line();
  const commands::CommandReply desktop = call("get_order", {{"order_id", order_id}});
  ASSERT_TRUE(desktop.ok);
  // `rfind` with position 0 can match only at the start, so a result of 0 means the text begins
  // with this prefix.
  EXPECT_EQ(desktop.text.rfind(R"({"order":{"id":)", 0), 0u) << desktop.text;
  const commands::LanReply over_lan = lan("get_order", {{"order_id", order_id}});
  ASSERT_TRUE(over_lan.ok) << over_lan.error;
  // Both sides are sorted-key objects here, so this compares content only; the key order is
  // checked separately on the next line.
  EXPECT_EQ(over_lan.value, json::parse(desktop.text));
  // "items" sorts before "order", so it comes first over the LAN, whereas the desktop text above
  // starts with "order".
  EXPECT_EQ(over_lan.value.begin().key(), "items");
}

TEST_F(CommandTableTest, SendToKitchenWritesItsTicketIntoTheSpoolFolder) {
  const auto [order_id, item_id] = order_with_line();
  // The spool folder lies beside the database file, so each test's tickets stay within its own
  // directory.
  const std::filesystem::path spool = db_path().parent_path() / "print-spool";
  const json sent = ok("send_to_kitchen", {{"order_id", order_id}});
  EXPECT_EQ(sent["order"]["id"], order_id);
  ASSERT_TRUE(std::filesystem::is_directory(spool));
  EXPECT_FALSE(std::filesystem::is_empty(spool));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM print_jobs WHERE kind = 'KITCHEN' AND status = 'PRINTED'"),
            1);
  // Nothing pending: the operation's refusal, and nothing more is printed.
  EXPECT_EQ(call("send_to_kitchen", {{"order_id", order_id}}).text, "gönderilecek ürün yok");
  // Still the one job of the first send: the refused second send did not even record a job.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM print_jobs"), 1);
}

TEST_F(CommandTableTest, ClosingCashPaymentKicksTheDrawerOnlyWithDrawerAuto) {
  // A local listener takes the place of the receipt printer. Only the RECEIPT row is pointed at
  // it, so a kitchen ticket does not arrive here.
  testing::PrinterListener printer;
  ASSERT_TRUE(printer.valid());
  conn().execute("UPDATE printers SET host = '127.0.0.1', port = ?1 WHERE target = 'RECEIPT'",
                 static_cast<std::int64_t>(printer.port()));
  // The received job is compared with these bytes as a whole, so the kick has to arrive as a job
  // of its own, not as a prefix of the receipt.
  const std::vector<std::uint8_t> kick{0x1B, 0x70, 0x00, 0x19, 0xFA};
  struct Case {
    const char* drawer_auto;
    const char* method;
    bool kicks;
  };
  // The first case meets both conditions; each of the others changes one of them, the setting or
  // the payment method, so each is shown to be needed.
  for (const Case& c :
       std::vector<Case>{{"1", "CASH", true}, {"0", "CASH", false}, {"1", "CARD", false}}) {
    SCOPED_TRACE(std::string(c.drawer_auto) + " " + c.method);
    settings::set_value(conn(), settings::kDrawerAuto, c.drawer_auto);
    const auto [order_id, item_id] = order_with_line();
    // The amount paid is the exact total, which is what closes the order; the steps checked below
    // depend on `order_closed` being true.
    const std::int64_t total = ok("get_order", {{"order_id", order_id}})["order"]["total_kurus"];
    const json outcome =
        ok("add_payment", {{"order_id", order_id}, {"amount_kurus", total}, {"method", c.method}});
    EXPECT_EQ(outcome["order_closed"], true);
    if (c.kicks) {
      EXPECT_EQ(printer.receive_job(), kick);
    }
    // Then the never-printed kitchen ticket and the receipt, both after the kick.
    EXPECT_TRUE(printer.receive_job().has_value());
    // This also catches an unwanted kick in the two cases without one: the kick would be taken as
    // the job above, and the receipt would still be waiting here.
    EXPECT_FALSE(printer.has_waiting_connection());
    // The highest id is the order of this pass, so receipts of earlier passes are not counted.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM print_jobs WHERE kind = 'RECEIPT' AND order_id = "
                   "(SELECT MAX(id) FROM orders)"),
              1);
  }
}

// The drawer setting is on, the method is CASH and the listener is ready, so a step that ran in
// spite of the refusal would be seen.
TEST_F(CommandTableTest, RefusedPaymentRunsNoStepAfterIt) {
  testing::PrinterListener printer;
  ASSERT_TRUE(printer.valid());
  conn().execute("UPDATE printers SET host = '127.0.0.1', port = ?1 WHERE target = 'RECEIPT'",
                 static_cast<std::int64_t>(printer.port()));
  settings::set_value(conn(), settings::kDrawerAuto, "1");
  const auto [order_id, item_id] = order_with_line();
  const commands::CommandReply reply =
      call("add_payment", {{"order_id", order_id}, {"amount_kurus", 0}, {"method", "CASH"}});
  EXPECT_EQ(reply.text, "ödeme tutarı en az 1 kuruş olmalı");
  EXPECT_FALSE(printer.has_waiting_connection());
  // Zero jobs covers the kitchen ticket as well as the receipt, although the order has a line that
  // was never sent.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM print_jobs"), 0);
}

TEST_F(CommandTableTest, LanReadersFollowTheirOwnRules) {
  const auto [order_id, item_id] = order_with_line(2);
  struct Case {
    const char* command;
    json args;
    std::string error;
  };
  // A number with a decimal point is refused even when whole, as 2.0 is. The list arguments are
  // read early: `add_order_item` without a product id, and `add_payment` without an order id,
  // still complain about the list. The desktop would report the first failing argument in declared
  // order instead.
  const std::vector<Case> cases = {
      {"get_order", {{"order_id", 2.0}}, "order_id gerekli"},
      {"set_pending_quantity", {{"item_id", item_id}, {"quantity", 2.5}}, "quantity gerekli"},
      {"add_order_item", {{"quantity", 1}, {"modifier_ids", "3"}}, "modifier_ids geçersiz"},
      {"add_order_item",
       {{"order_id", order_id}, {"modifier_ids", {3, "x"}}},
       "modifier_ids geçersiz"},
      {"add_payment", {{"paid_item_ids", "x"}}, "paid_item_ids geçersiz"},
      {"add_payment",
       {{"order_id", order_id}, {"amount_kurus", 1}, {"method", "cash"}},
       "ödeme yöntemi geçersiz"},
      {"void_order_item", {{"item_id", item_id}, {"reason", 5}}, "reason gerekli"},
      {"module", json::object(), "action gerekli"},
      // Over the LAN a missing payload is null, so the call reaches the dispatcher.
      {"module", {{"action", "Pay"}}, "bilinmeyen modül işlemi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const commands::LanReply reply = lan(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, c.error);
  }

  // An ill-typed optional counts as absent: a numeric note clears the note.
  const json noted = ok("set_pending_note", {{"item_id", item_id}, {"note", "az şekerli"}});
  EXPECT_EQ(noted["items"][0]["note"], "az şekerli");
  // The note is set beforehand so that the clearing shows: an ignored argument would leave the old
  // text, while an absent one writes null.
  const commands::LanReply cleared = lan("set_pending_note", {{"item_id", item_id}, {"note", 7}});
  ASSERT_TRUE(cleared.ok) << cleared.error;
  EXPECT_EQ(cleared.value["items"][0]["note"], nullptr);
  // A missing modifier list over the LAN is an empty one; the desktop requires it.
  EXPECT_TRUE(lan("set_pending_modifiers", {{"item_id", item_id}}).ok);
}

TEST_F(CommandTableTest, MissingStateIsRefusedNamingKeyAndCommand) {
  // A default state has nothing registered. The arguments below are valid, so only the missing
  // state can be the cause.
  commands::AppState empty;
  const auto reply = commands::dispatch_command(empty, "get_order", {{"order_id", 1}});
  // A known command without its state still gives a reply, unlike an unknown name, which gives an
  // empty optional. The assertion also guards the dereference that follows.
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->text, "`get_order` komutu için `db` durumu kayıtlı değil");
  const auto status = commands::dispatch_command(empty, "get_lan_status", json::object());
  EXPECT_EQ(status->text, "`get_lan_status` komutu için `status` durumu kayıtlı değil");
}

}  // namespace
}  // namespace zelvorin
