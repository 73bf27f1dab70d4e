// The LAN server's readers, driven through its router: which requests read on them (the session
// check of every command, the commands and module actions that only read, the floor, the guest
// menu and its photos) and which keep the writer, that they see the writes just made, and that
// once the writer's lock is broken every one of those paths answers "veritabanı kilidi bozuk".

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/settings.hpp"
#include "lan/sessions.hpp"
#include "support/lan_test_support.hpp"

namespace zelvorin::testing {
namespace {

using nlohmann::json;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

class LanReadersTest : public LanTest {
 protected:
  void SetUp() override {
    LanTest::SetUp();
    settings::set_value(conn(), settings::kQrMenu, "1");
    table_id_ = cafe().seeded_table(0);
    conn().execute("INSERT INTO qr_tables (table_id, token) VALUES (?1, ?2)", table_id_, kToken);
    product_ = cafe().plain_seeded_product();
    conn().execute(
        "UPDATE products SET image = 'data:image/jpeg;base64,/9j/4AAQAA==' WHERE id = ?1",
        product_);
    cookie_ = login(cafe().admin.pin);
    order_id_ =
        body_of(send(command({{"cmd", "open_or_get_order"}, {"args", {{"table_id", table_id_}}}},
                             cookie_)))["order"]["id"];
  }
  std::uint64_t reads_served() { return state_->database.readers()->leases_served(); }
  lan::Response run(const char* cmd, const json& args) {
    return send(command({{"cmd", cmd}, {"args", args}}, cookie_));
  }

  std::int64_t table_id_ = 0;
  std::int64_t product_ = 0;
  std::int64_t order_id_ = 0;
  std::string cookie_;
};

TEST_F(LanReadersTest, TheLanHandleKeepsAFewReaders) {
  ASSERT_NE(state_->database.readers(), nullptr);
  EXPECT_EQ(state_->database.readers()->capacity(), lan::lan_reader_count());
  EXPECT_GE(lan::lan_reader_count(), 2u);
  EXPECT_LE(lan::lan_reader_count(), 8u);
}

TEST_F(LanReadersTest, ReadsGoToTheReadersAndWritesToTheWriter) {
  struct Case {
    const char* what;
    std::function<lan::Response()> send_it;
    int status;
    std::uint64_t reads;  // the session check counts as one
  };
  const std::vector<Case> cases = {
      {"get_order",
       [&] {
         return run("get_order", {{"order_id", order_id_}});
       },
       200, 2},
      {"the floor", [&] { return run("get_zones_with_tables", json::object()); }, 200, 2},
      {"a refused read",
       [&] {
         return run("get_order", {{"order_id", 987654}});
       },
       400, 2},
      {"a write",
       [&] {
         return run("add_order_item",
                    {{"order_id", order_id_}, {"product_id", product_}, {"quantity", 1}});
       },
       200, 1},
      {"a module action that writes",
       [&] {
         return run("module", {{"action", "qr_tables"}, {"payload", json::object()}});
       },
       200, 1},
      {"a module action that only reads",
       [&] {
         return run("module", {{"action", "ready_list"}, {"payload", json::object()}});
       },
       200, 2},
      {"the guest menu", [&] { return send(request("GET", std::string("/api/qr/") + kToken)); },
       200, 1},
      {"a photo of the guest menu",
       [&] { return send(request("GET", "/api/img/" + std::to_string(product_))); }, 200, 1},
      {"no session",
       [&] {
         return send(command({{"cmd", "get_order"}, {"args", json::object()}}));
       },
       401, 0},
      {"the login",
       [&] {
         return send(command({{"cmd", "verify_pin"}, {"args", {{"pin_code", cafe().admin.pin}}}}));
       },
       200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t before = reads_served();
    const lan::Response answer = c.send_it();
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(reads_served() - before, c.reads);
  }
}

// While another thread holds the writer, as a long write of the till's LAN twin would, the floor's
// strips still answer: their module actions read on a reader. An action that writes waits.
TEST_F(LanReadersTest, AModuleActionThatOnlyReadsAnswersWhileTheWriterIsHeld) {
  const std::int64_t ticket = conn().query_int64(
      "INSERT INTO kitchen_tickets (order_id, printer_target, status, place_label, created_at,\n"
      "  done_at) VALUES (?1, 'BAR', 'DONE', 'Salon', ?2, ?2) RETURNING id",
      order_id_, db::now_unix_seconds());
  std::promise<void> held;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread holder([&] {
    state_->database.with_lock([&](db::Connection&) {
      held.set_value();
      released.wait();
    });
  });
  held.get_future().wait();
  auto pick = std::async(std::launch::async, [&] {
    return run("module", {{"action", "pick_ready"}, {"payload", {{"ticket_id", ticket}}}});
  });
  // A read that waited for the writer would wait for ever; the deadline only ends the test.
  auto ready = std::async(std::launch::async, [&] {
    return run("module", {{"action", "ready_list"}, {"payload", json::object()}});
  });
  const bool answered = ready.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  const bool picked_meanwhile = pick.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  release.set_value();
  holder.join();
  ASSERT_TRUE(answered);
  const lan::Response listed = ready.get();
  ASSERT_EQ(listed.status, 200) << listed.body;
  ASSERT_EQ(body_of(listed).size(), 1u);
  EXPECT_EQ(body_of(listed)[0]["ticket_id"], ticket);
  EXPECT_FALSE(picked_meanwhile);
  EXPECT_EQ(pick.get().status, 200);
  EXPECT_EQ(body_of(run("module", {{"action", "ready_list"}, {"payload", json::object()}})),
            json::array());
}

TEST_F(LanReadersTest, AReadAfterAWriteSeesIt) {
  for (std::int64_t quantity : {1, 4}) {
    SCOPED_TRACE(quantity);
    ASSERT_EQ(run("add_order_item", {{"order_id", order_id_},
                                     {"product_id", product_},
                                     {"quantity", quantity},
                                     {"note", std::to_string(quantity)}})
                  .status,
              200);
    const json order = body_of(run("get_order", {{"order_id", order_id_}}));
    EXPECT_EQ(order["items"].size(),
              static_cast<std::size_t>(conn().query_int64(
                  "SELECT COUNT(*) FROM order_items WHERE order_id = ?1", order_id_)));
    const json floor = body_of(run("get_zones_with_tables", json::object()));
    bool found = false;
    for (const json& zone : floor) {
      for (const json& table : zone["tables"]) {
        if (table["id"] != table_id_) continue;
        found = true;
        EXPECT_EQ(table["open_total_kurus"], order["order"]["total_kurus"]);
      }
    }
    EXPECT_TRUE(found);
  }
  // A member switched off on another connection loses his session at the next check.
  conn().execute("UPDATE staff SET is_active = 0 WHERE id = ?1", cafe().admin.id);
  EXPECT_EQ(run("get_order", {{"order_id", order_id_}}).status, 401);
}

TEST_F(LanReadersTest, ABrokenLockAnswersOnEveryReadingPath) {
  ASSERT_EQ(run("get_order", {{"order_id", order_id_}}).status, 200);
  EXPECT_THROW(
      state_->database.with_lock([](db::Connection&) -> int { throw std::logic_error("bozuk"); }),
      std::logic_error);
  const std::uint64_t before = reads_served();

  const json broken = {{"error", "veritabanı kilidi bozuk"}};
  struct Case {
    const char* what;
    std::function<lan::Response()> send_it;
    int status;
  };
  const std::vector<Case> cases = {
      {"the guest menu", [&] { return send(request("GET", std::string("/api/qr/") + kToken)); },
       400},
      {"a photo", [&] { return send(request("GET", "/api/img/" + std::to_string(product_))); },
       404},
      {"the login",
       [&] {
         return send(command({{"cmd", "verify_pin"}, {"args", {{"pin_code", cafe().admin.pin}}}}));
       },
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const lan::Response answer = c.send_it();
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(body_of(answer), broken);
  }
  // The session check reads on a reader too, and fails the same way: no session is admitted.
  EXPECT_DB_ERROR(lan::verify_session_staff(state_->database, cafe().admin.id, "x"),
                  ErrorKind::Database, "veritabanı kilidi bozuk");
  EXPECT_EQ(run("get_order", {{"order_id", order_id_}}).status, 401);
  EXPECT_EQ(reads_served(), before);
}

}  // namespace
}  // namespace zelvorin::testing
