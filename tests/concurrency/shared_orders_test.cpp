// The window's database connection and the LAN server's write the same orders at the same time,
// as on a busy evening: two waiters on tablets and the till add lines to one table's order while
// the cashier at the till takes a string of part payments for another table. Afterwards every line
// is on its order exactly once, the paid order is closed with every payment counted, no caller was
// told "database is locked" or any database failure, and no call waited longer than the busy
// time-out of the file. The two sides meet only in SQLite's own file locking, exactly as in the
// program: the till goes through the desktop dispatcher on its own handle, the tablets through
// HTTP to a LAN server started in this process on its own handle.

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <cstdint>
#include <latch>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_table.hpp"
#include "lan/server.hpp"
#include "orders/kitchen/kitchen_send.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

// The busy time-out the program sets on every connection: the longest a write may wait for the
// other connection's transaction. A call that takes longer has waited past it.
constexpr auto kBusyTimeout = std::chrono::milliseconds(5000);
// Only keeps a broken server from hanging the suite; no assertion depends on it.
constexpr auto kExchangeLimit = std::chrono::seconds(60);

constexpr const char* kWaiterPin = "9052";
constexpr const char* kSecondWaiterPin = "4821";

// What one call answered and how long it took, whichever side made it.
struct Outcome {
  bool ok = false;
  std::string text;  // the JSON result, or the error text
  Clock::duration took{};
};

// One tablet: a keep-alive connection to the LAN server and the session cookie of its login.
class Tablet {
 public:
  explicit Tablet(std::uint16_t port) : stream_(io_) {
    stream_.expires_after(kExchangeLimit);
    stream_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }

  Outcome call(const std::string& cmd, const nlohmann::json& args) {
    http::request<http::string_body> request{http::verb::post, "/api/command", 11};
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    if (!cookie_.empty()) request.set(http::field::cookie, cookie_);
    request.body() = nlohmann::json{{"cmd", cmd}, {"args", args}}.dump();
    request.prepare_payload();

    http::response<http::string_body> response;
    beast::error_code failure;
    const auto started = Clock::now();
    stream_.expires_after(kExchangeLimit);
    http::async_write(stream_, request, [&](beast::error_code error, std::size_t) {
      if (error) {
        failure = error;
        return;
      }
      http::async_read(stream_, buffer_, response,
                       [&](beast::error_code read_error, std::size_t) { failure = read_error; });
    });
    io_.restart();
    io_.run();
    Outcome outcome;
    outcome.took = Clock::now() - started;
    if (failure) {
      outcome.text = "HTTP: " + failure.message();
      return outcome;
    }
    outcome.ok = response.result_int() == 200;
    outcome.text = response.body();
    if (!outcome.ok) {
      const auto parsed = nlohmann::json::parse(response.body(), nullptr, false);
      if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string()) {
        outcome.text = parsed["error"].get<std::string>();
      }
      outcome.text = std::to_string(response.result_int()) + " " + outcome.text;
    }
    if (cmd == "verify_pin" && outcome.ok) {
      const std::string set_cookie(response[http::field::set_cookie]);
      cookie_ = set_cookie.substr(0, set_cookie.find(';'));
    }
    return outcome;
  }

 private:
  asio::io_context io_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::string cookie_;
};

class SharedOrdersTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    till_.database.emplace(db::Database::open(db_path()));
    till_.lan_status = lan::make_disabled_status(std::string(commands::kLanSwitchedOff));
    server_ = lan::LanServer::start(db_path(), lan::BindAddress{"127.0.0.1", 0}, std::nullopt,
                                    lan::AssetLookup{});
  }
  void TearDown() override {
    server_.reset();
    till_.database.reset();
    DbTest::TearDown();
  }

  Outcome at_till(const std::string& cmd, const nlohmann::json& args) {
    const auto started = Clock::now();
    std::optional<commands::CommandReply> reply = commands::dispatch_command(till_, cmd, args);
    Outcome outcome;
    outcome.took = Clock::now() - started;
    outcome.ok = reply && reply->ok;
    outcome.text = reply ? reply->text : "no such command";
    return outcome;
  }
  nlohmann::json ok_at_till(const std::string& cmd, const nlohmann::json& args) {
    const Outcome outcome = at_till(cmd, args);
    EXPECT_TRUE(outcome.ok) << cmd << ": " << outcome.text;
    return outcome.ok ? nlohmann::json::parse(outcome.text) : nlohmann::json();
  }
  std::uint16_t port() const { return server_->status().port; }

  commands::AppState till_;
  std::unique_ptr<lan::LanServer> server_;
};

// Every outcome of every worker, checked after all have finished (gtest assertions stay on the
// test's own thread).
struct Journal {
  void add(std::string who, std::string cmd, Outcome outcome) {
    std::lock_guard guard(mutex);
    entries.push_back({std::move(who), std::move(cmd), std::move(outcome)});
  }
  struct Entry {
    std::string who;
    std::string cmd;
    Outcome outcome;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
};

TEST_F(SharedOrdersTest, TillAndTabletsAddLinesAndPayAtOnceWithoutLosingAnything) {
  constexpr int kLinesEach = 40;
  constexpr int kSendEvery = 10;
  constexpr int kPayments = 24;

  const std::int64_t admin = cafe().admin.id;
  const std::int64_t cashier = cafe().cashier.id;
  const std::int64_t product = cafe().plain_seeded_product();
  ok_at_till("upsert_staff", {{"name", "İkinci Garson"},
                              {"role", "WAITER"},
                              {"pin_code", kSecondWaiterPin},
                              {"is_active", true},
                              {"staff_id", admin}});
  ok_at_till("open_cash_session", {{"opening_float_kurus", 0}, {"staff_id", cashier}});

  // Table 1 is the busy one; table 2 already ate and is paying.
  const std::int64_t busy_order =
      ok_at_till("open_or_get_order", {{"table_id", 1}, {"staff_id", admin}})["order"]["id"];
  const std::int64_t paying_order =
      ok_at_till("open_or_get_order", {{"table_id", 2}, {"staff_id", admin}})["order"]["id"];
  for (int i = 0; i < 6; ++i) {
    ok_at_till("add_order_item", {{"order_id", paying_order},
                                  {"product_id", product},
                                  {"quantity", 1},
                                  {"note", "yemek " + std::to_string(i)}});
  }
  ok_at_till("send_to_kitchen", {{"order_id", paying_order}});
  const std::int64_t due =
      ok_at_till("get_order", {{"order_id", paying_order}})["order"]["remaining_kurus"];
  ASSERT_GE(due, kPayments) << "the paying order must be worth at least a kuruş per payment";

  Tablet first(port());
  Tablet second(port());
  ASSERT_TRUE(first.call("verify_pin", {{"pin_code", kWaiterPin}}).ok);
  ASSERT_TRUE(second.call("verify_pin", {{"pin_code", kSecondWaiterPin}}).ok);

  Journal journal;
  std::latch start(4);
  // A waiter's round: a line with a note of its own each time, and the lines so far to the
  // kitchen every few lines.
  auto waiter_round = [&](const std::string& who, auto&& call) {
    start.arrive_and_wait();
    for (int i = 0; i < kLinesEach; ++i) {
      const nlohmann::json line = {{"order_id", busy_order},
                                   {"product_id", product},
                                   {"quantity", 1},
                                   {"note", who + " " + std::to_string(i)}};
      journal.add(who, "add_order_item", call("add_order_item", line));
      if ((i + 1) % kSendEvery == 0) {
        journal.add(who, "send_to_kitchen", call("send_to_kitchen", {{"order_id", busy_order}}));
      }
    }
  };
  std::vector<std::thread> workers;
  workers.emplace_back([&] {
    waiter_round("tablet-1", [&](const std::string& cmd, const nlohmann::json& args) {
      return first.call(cmd, args);
    });
  });
  workers.emplace_back([&] {
    waiter_round("tablet-2", [&](const std::string& cmd, const nlohmann::json& args) {
      return second.call(cmd, args);
    });
  });
  workers.emplace_back([&] {
    waiter_round("till", [&](const std::string& cmd, const nlohmann::json& args) {
      return at_till(cmd, args);
    });
  });
  // The cashier splits the bill into equal parts by card, the last part taking the rest.
  workers.emplace_back([&] {
    start.arrive_and_wait();
    const std::int64_t part = due / kPayments;
    for (int i = 0; i < kPayments; ++i) {
      const std::int64_t amount = i + 1 < kPayments ? part : due - part * (kPayments - 1);
      journal.add("cashier", "add_payment",
                  at_till("add_payment", {{"order_id", paying_order},
                                          {"amount_kurus", amount},
                                          {"method", "CARD"},
                                          {"staff_id", cashier}}));
    }
  });
  for (std::thread& worker : workers) worker.join();

  // Every call answered, none with a database failure, none after the busy time-out.
  std::size_t calls = 0;
  for (const Journal::Entry& entry : journal.entries) {
    ++calls;
    // Another waiter may have just sent every waiting line; that is the one answer a send may
    // give instead of success.
    const bool nothing_left_to_send =
        entry.cmd == "send_to_kitchen" && entry.outcome.text.ends_with(ops::kNothingToSend);
    EXPECT_TRUE(entry.outcome.ok || nothing_left_to_send)
        << entry.who << " " << entry.cmd << ": " << entry.outcome.text;
    EXPECT_EQ(entry.outcome.text.find("database is locked"), std::string::npos) << entry.who;
    EXPECT_EQ(entry.outcome.text.find("veritabanı"), std::string::npos)
        << entry.who << " " << entry.cmd << ": " << entry.outcome.text;
    EXPECT_LT(entry.outcome.took, kBusyTimeout)
        << entry.who << " " << entry.cmd << " took "
        << std::chrono::duration_cast<std::chrono::milliseconds>(entry.outcome.took).count()
        << " ms";
  }
  EXPECT_EQ(calls, 3u * (kLinesEach + kLinesEach / kSendEvery) + kPayments);

  // Every line is on the busy order exactly once, with its quantity, and nothing else is.
  reopen();
  for (const char* who : {"tablet-1", "tablet-2", "till"}) {
    for (int i = 0; i < kLinesEach; ++i) {
      const std::string note = std::string(who) + " " + std::to_string(i);
      EXPECT_EQ(conn().query_int64(
                    "SELECT COUNT(*) FROM order_items WHERE order_id = ?1 AND note = ?2 AND "
                    "quantity = 1",
                    busy_order, note),
                1)
          << note;
    }
  }
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM order_items WHERE order_id = ?1", busy_order),
            3 * kLinesEach);
  // The order's total was kept in step with its lines by every writer (plain lines: no
  // modifiers, components or campaigns add to them).
  const nlohmann::json busy = ok_at_till("get_order", {{"order_id", busy_order}});
  EXPECT_EQ(busy["order"]["total_kurus"].get<std::int64_t>(),
            conn().query_int64(
                "SELECT SUM(unit_price_kurus * quantity) FROM order_items WHERE order_id = ?1",
                busy_order));
  EXPECT_EQ(busy["order"]["status"], "OPEN");

  // The paid order is closed, with every part payment counted once and nothing left to pay.
  const nlohmann::json paid = ok_at_till("get_order", {{"order_id", paying_order}});
  EXPECT_EQ(paid["order"]["status"], "CLOSED");
  EXPECT_EQ(paid["order"]["paid_kurus"].get<std::int64_t>(), due);
  EXPECT_EQ(paid["order"]["remaining_kurus"].get<std::int64_t>(), 0);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM payments WHERE order_id = ?1", paying_order),
            kPayments);
  EXPECT_EQ(conn().query_int64("SELECT SUM(amount_kurus) FROM payments WHERE order_id = ?1",
                               paying_order),
            due);
  EXPECT_EQ(conn().query_text("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace zelvorin::testing
