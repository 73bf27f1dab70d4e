// The server on a real socket of 127.0.0.1: start-up and status, answers over keep-alive
// connections, the body limit and drained bodies on the wire, and health, status and files
// answered while the database lock is held by someone else.

#include "lan/server.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lan/http.hpp"
#include "lan/state.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Holds the writer's lock of a handle on a thread of its own, from construction until release().
class HeldWriterLock {
 public:
  explicit HeldWriterLock(db::Database& database)
      : holder_([this, &database] {
          database.with_lock([&](db::Connection&) {
            locked_.set_value();
            released_.get_future().wait();
          });
        }) {
    locked_.get_future().wait();
  }
  HeldWriterLock(const HeldWriterLock&) = delete;
  HeldWriterLock& operator=(const HeldWriterLock&) = delete;
  ~HeldWriterLock() { release(); }

  void release() {
    if (!holder_.joinable()) return;
    released_.set_value();
    holder_.join();
  }

 private:
  std::promise<void> locked_;
  std::promise<void> released_;
  std::thread holder_;
};

using Reply = http::response<http::string_body>;

// Sends the raw requests over one connection and reads one answer per request; an answer that
// does not come ends the list early. The expiry only keeps a broken server from hanging the
// suite; no test depends on how fast an answer comes.
std::vector<Reply> exchange(std::uint16_t port, const std::vector<std::string>& requests) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  std::vector<Reply> replies;
  beast::flat_buffer buffer;
  stream.expires_after(std::chrono::seconds(60));
  beast::error_code error;
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
  if (error) return replies;
  for (const std::string& raw : requests) {
    bool done = false;
    asio::async_write(stream, asio::buffer(raw), [&](beast::error_code e, std::size_t) {
      if (e) return;
      auto reply = std::make_shared<Reply>();
      http::async_read(stream, buffer, *reply,
                       [&, reply](beast::error_code read_error, std::size_t) {
                         if (!read_error) {
                           replies.push_back(std::move(*reply));
                           done = true;
                         }
                       });
    });
    io.restart();
    io.run();
    if (!done) break;
  }
  return replies;
}

std::string get(std::string_view path) {
  return "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string post(std::string_view path, std::string_view body,
                 std::string_view content_type = "application/json") {
  return "POST " + std::string(path) +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + std::string(content_type) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

constexpr std::string_view kHealth = R"({"ok":true,"service":"zelvorin"})";

class LanServerTest : public DbTest {
 protected:
  std::unique_ptr<lan::LanServer> start(std::uint16_t port = 0,
                                        std::optional<std::filesystem::path> dist = std::nullopt) {
    return lan::LanServer::start(db_path(), lan::BindAddress{"127.0.0.1", port}, std::move(dist),
                                 lan::AssetLookup{});
  }
  // Logs in as the seeded admin; the session cookie ("zelvorin_session=...").
  std::string login(std::uint16_t port) {
    const auto reply = exchange(
        port, {post("/api/command", R"({"cmd":"verify_pin","args":{"pin_code":"6071"}})")});
    if (reply.size() != 1) return {};
    const std::string set_cookie(reply[0][http::field::set_cookie]);
    return set_cookie.substr(0, set_cookie.find(';'));
  }
  static std::string command(const std::string& cookie, const std::string& body) {
    return "POST /api/command HTTP/1.1\r\nHost: x\r\nCookie: " + cookie +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  }
};

TEST_F(LanServerTest, StartsOnAFreePortAndAnswersHealthOverKeepAlive) {
  auto server = start();
  const db::LanStatus& status = server->status();
  ASSERT_TRUE(status.running);
  ASSERT_NE(status.port, 0);
  const std::string port = std::to_string(status.port);
  ASSERT_FALSE(status.urls.empty());
  EXPECT_EQ(status.urls[0], "http://127.0.0.1:" + port);
  for (std::size_t i = 1; i < status.urls.size(); ++i) {
    EXPECT_TRUE(status.urls[i].starts_with("http://")) << status.urls[i];
    EXPECT_TRUE(status.urls[i].ends_with(":" + port)) << status.urls[i];
    EXPECT_FALSE(status.urls[i].starts_with("http://127.")) << status.urls[i];
  }
  EXPECT_LE(status.urls.size(), 2u);
  EXPECT_FALSE(status.message.has_value());

  const auto replies = exchange(status.port, {get("/api/health"), get("/api/status"),
                                              get("/api/command"), get("/kiosk/abc")});
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].result_int(), 200);
  EXPECT_EQ(replies[0][http::field::content_type], "application/json");
  EXPECT_EQ(replies[0].body(), kHealth);
  EXPECT_EQ(replies[1].body(), db::to_json_text(status));
  EXPECT_EQ(replies[2].result_int(), 405);
  EXPECT_EQ(replies[2].body(), "");
  EXPECT_EQ(replies[3].result_int(), 200);
  EXPECT_EQ(replies[3].body(), "Zelvorin LAN açık. Arayüz için dist klasörü gerekli.");
}

TEST_F(LanServerTest, ASecondServerOnTheSamePortIsRefused) {
  auto first = start();
  try {
    start(first->status().port);
    ADD_FAILURE() << "the second server started";
  } catch (const db::DbError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("LAN açılamadı: ")) << error.what();
  }
  EXPECT_EQ(exchange(first->status().port, {get("/api/health")}).size(), 1u);
}

TEST_F(LanServerTest, BodyLimitOnTheWire) {
  auto server = start();
  const std::uint16_t port = server->status().port;
  const std::string two_mib(2 * 1024 * 1024, ' ');

  // Refused from its declared length, before it is read; the connection then closes.
  auto refused = exchange(port, {post("/api/command", two_mib), get("/api/health")});
  ASSERT_GE(refused.size(), 1u);
  EXPECT_EQ(refused[0].result_int(), 413);
  EXPECT_TRUE(refused[0].body().starts_with("Failed to buffer the request body"));
  EXPECT_FALSE(refused[0].keep_alive());

  // A chunked body is counted as it arrives.
  std::string chunked =
      "POST /api/command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 3; ++i) chunked += "80000\r\n" + std::string(0x80000, ' ') + "\r\n";
  chunked += "0\r\n\r\n";
  auto chunked_refused = exchange(port, {chunked});
  ASSERT_EQ(chunked_refused.size(), 1u);
  EXPECT_EQ(chunked_refused[0].result_int(), 413);

  // A route that reads no body reads past any size and keeps the connection.
  auto drained = exchange(port, {post("/api/logout", two_mib), get("/api/health")});
  ASSERT_EQ(drained.size(), 2u);
  EXPECT_EQ(drained[0].result_int(), 200);
  EXPECT_EQ(drained[0].body(), R"({"ok":true})");
  EXPECT_EQ(drained[1].body(), kHealth);

  auto status = exchange(port, {post("/api/command", R"({"cmd":"get_lan_status"})"),
                                post("/api/command", "{", "application/json")});
  ASSERT_EQ(status.size(), 2u);
  EXPECT_EQ(status[0].result_int(), 200);
  EXPECT_EQ(status[1].result_int(), 400);
}

// A request line may name the server in full, and a browser may carry many cookies that other
// local services set on the same address; both are ordinary requests and get their answers.
TEST_F(LanServerTest, AbsoluteTargetsAndLargeCookieHeadersAreOrdinaryRequests) {
  auto server = start();
  const std::uint16_t port = server->status().port;
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  const std::string other_cookies(20 * 1024, 'c');
  const auto replies = exchange(
      port, {get(origin + "/api/health?x=1"),
             post(origin + "/api/command", R"({"cmd":"get_lan_status"})"),
             "GET /api/health HTTP/1.1\r\nHost: x\r\nCookie: other=" + other_cookies + "\r\n\r\n"});
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].body(), kHealth);
  EXPECT_EQ(replies[1].body(), db::to_json_text(server->status()));
  EXPECT_EQ(replies[2].result_int(), 200);
  EXPECT_EQ(replies[2].body(), kHealth);
}

TEST(LanOriginForm, AbsoluteTargetsKeepOnlyTheirPathAndQuery) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/api/health?x=1", "/api/health?x=1"},
      {"http://10.0.0.2:8788/api/command", "/api/command"},
      {"HTTP://host/kiosk/abc?lang=en", "/kiosk/abc?lang=en"},
      {"http://host", "/"},
      {"http://host?q=1", "/?q=1"},
      {"*", "*"},
      {"/x://y", "/x://y"},
  };
  for (const auto& [target, expected] : cases) {
    EXPECT_EQ(lan::origin_form(target), expected) << target;
  }
}

TEST(LanHeaderText, NamesCompareWithoutAsciiCaseAndValuesLoseOnlyTheirBlanks) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  // '[' and '{' differ only in the bit that ASCII case flips, but neither is a letter; nor are
  // the bytes of "İ" and "i" one letter in two cases.
  const Case names[] = {
      {"Content-Type", "content-type", true},
      {"GZIP", "gzip", true},
      {"gzip", "gzi", false},
      {"x-gzip", "gzip", false},
      {"[", "{", false},
      {"@", "`", false},
      {"\xC4\xB0", "i", false},
      {"\xC4\xB0", "\xC4\xB0", true},
      {"", "", true},
  };
  for (const Case& c : names) {
    EXPECT_EQ(lan::same_ascii_case_insensitive(c.a, c.b), c.same) << c.a << " ~ " << c.b;
    EXPECT_EQ(lan::same_ascii_case_insensitive(c.b, c.a), c.same) << c.b << " ~ " << c.a;
  }
  const std::pair<std::string_view, std::string_view> values[] = {
      {" \tgzip\t ", "gzip"},   {"br, gzip", "br, gzip"}, {" a b ", "a b"}, {" \t ", ""}, {"", ""},
      {"\rgzip\n", "\rgzip\n"},
  };
  for (const auto& [value, trimmed] : values) {
    EXPECT_EQ(lan::trim_blanks(value), trimmed) << value;
  }
}

TEST_F(LanServerTest, AClientWaitingForConsentGetsItBeforeSendingTheBody) {
  auto server = start();
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect(
      asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->status().port));
  const std::string body = R"({"cmd":"get_lan_status"})";
  const std::string head =
      "POST /api/command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Expect: 100-continue\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  asio::write(socket, asio::buffer(head));
  beast::flat_buffer buffer;
  http::response<http::empty_body> interim;
  http::read(socket, buffer, interim);
  EXPECT_EQ(interim.result_int(), 100);
  asio::write(socket, asio::buffer(body));
  Reply reply;
  http::read(socket, buffer, reply);
  EXPECT_EQ(reply.result_int(), 200);
  EXPECT_TRUE(reply.body().starts_with(R"({"running":true)")) << reply.body();
}

TEST_F(LanServerTest, HealthStatusAndFilesAnswerWhileTheDatabaseLockIsHeld) {
  auto server = start();
  const std::uint16_t port = server->status().port;
  const std::string cookie = login(port);
  ASSERT_FALSE(cookie.empty());
  const auto command = [&cookie](const std::string& body) {
    return "POST /api/command HTTP/1.1\r\nHost: x\r\nCookie: " + cookie +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  };
  const std::string menu = command(R"({"cmd":"get_menu"})");
  const std::string takeaway = command(R"({"cmd":"create_takeaway_order"})");

  HeldWriterLock held(server->state().database);

  // A command that only reads, its session check included, is answered on a reader meanwhile.
  const auto read = exchange(port, {menu});
  EXPECT_EQ(read.size(), 1u);
  for (const auto& reply : read) {
    EXPECT_EQ(reply.result_int(), 200) << reply.body();
    EXPECT_TRUE(reply.body().starts_with("[{")) << reply.body();
  }

  // A command that writes runs under the lock, so none can be answered before the lock is free.
  // There are more of them waiting than connection threads: were they waiting on those threads,
  // nothing else could be answered.
  std::vector<std::future<std::vector<Reply>>> waiting;
  for (unsigned i = 0; i <= std::max(1u, std::thread::hardware_concurrency()); ++i) {
    waiting.push_back(
        std::async(std::launch::async, [port, &takeaway] { return exchange(port, {takeaway}); }));
  }

  const auto quick = exchange(port, {get("/api/health"), get("/api/status"), get("/")});
  ASSERT_EQ(quick.size(), 3u);
  EXPECT_EQ(quick[0].body(), kHealth);
  EXPECT_EQ(quick[1].result_int(), 200);
  EXPECT_EQ(quick[2].result_int(), 200);
  EXPECT_EQ(exchange(port, {get("/api/health")}).size(), 1u) << "a new connection is served";
  for (auto& command : waiting) {
    EXPECT_NE(command.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  }

  held.release();
  for (auto& command : waiting) {
    const auto answered = command.get();
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].result_int(), 200) << answered[0].body();
    EXPECT_NE(answered[0].body().find(R"("order_type":"TAKEAWAY")"), std::string::npos)
        << answered[0].body();
  }
}

// Sends the pieces one by one, a short pause between them so that the server is likely to read
// each on its own (the answers must not depend on it), then reads `answers` replies.
std::vector<Reply> send_in_pieces(std::uint16_t port, const std::vector<std::string>& pieces,
                                  std::size_t answers) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  std::vector<Reply> replies;
  beast::error_code error;
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
  if (error) return replies;
  for (const std::string& piece : pieces) {
    asio::write(stream.socket(), asio::buffer(piece), error);
    if (error) return replies;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The expiry only keeps a broken server from hanging the suite.
  stream.expires_after(std::chrono::seconds(60));
  beast::flat_buffer buffer;
  for (std::size_t i = 0; i < answers; ++i) {
    auto reply = std::make_shared<Reply>();
    bool done = false;
    http::async_read(stream, buffer, *reply,
                     [&](beast::error_code read_error, std::size_t) { done = !read_error; });
    io.restart();
    io.run();
    if (!done) break;
    replies.push_back(std::move(*reply));
  }
  return replies;
}

// A command's body is read the same however it arrives: with its header, after it, cut in two,
// chunked, or followed at once by the next request on the connection.
TEST_F(LanServerTest, ACommandBodyIsReadWhicheverWayItArrives) {
  auto server = start();
  const std::uint16_t port = server->status().port;
  const std::string body = R"({"cmd":"get_lan_status"})";
  const std::string head =
      "POST /api/command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  const std::string sized = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
  const auto chunk = [](std::string_view text) {
    std::array<char, 20> size{};
    std::snprintf(size.data(), size.size(), "%zx", text.size());
    return std::string(size.data()) + "\r\n" + std::string(text) + "\r\n";
  };
  const std::string chunks = chunk(body.substr(0, 5)) + chunk(body.substr(5)) + "0\r\n\r\n";
  const std::string bad_body = "{\"cmd\":";
  const std::string bad =
      head + "Content-Length: " + std::to_string(bad_body.size()) + "\r\n\r\n" + bad_body;
  const std::string status_text = db::to_json_text(server->status());

  struct Case {
    std::string name;
    std::vector<std::string> pieces;
    std::vector<std::pair<int, std::string>> answers;  // status and body
  };
  const std::vector<Case> cases = {
      {"with its header", {sized + body}, {{200, status_text}}},
      {"after its header", {sized, body}, {{200, status_text}}},
      {"cut in two", {sized + body.substr(0, 7), body.substr(7)}, {{200, status_text}}},
      {"chunked, whole", {chunked + chunks}, {{200, status_text}}},
      {"chunked, cut inside a chunk",
       {chunked + chunks.substr(0, 6), chunks.substr(6)},
       {{200, status_text}}},
      {"followed by the next request",
       {sized + body + get("/api/health") + sized + body},
       {{200, status_text}, {200, std::string(kHealth)}, {200, status_text}}},
      {"that does not parse, then another", {bad + sized + body}, {{400, ""}, {200, status_text}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto replies = send_in_pieces(port, c.pieces, c.answers.size());
    ASSERT_EQ(replies.size(), c.answers.size());
    for (std::size_t i = 0; i < replies.size(); ++i) {
      EXPECT_EQ(replies[i].result_int(), c.answers[i].first) << i;
      if (c.answers[i].first == 200) {
        EXPECT_EQ(replies[i].body(), c.answers[i].second) << i;
      }
      EXPECT_TRUE(replies[i].keep_alive()) << i;
    }
  }
}

// A command may run on a connection thread, the rest on the worker pool. Wave after wave of
// commands held up by the lock, some more than every thread of both kinds, must each leave health
// and new connections answered, and every command answered once the lock is free: commands let
// onto more connection threads than the limit would leave none free for health.
TEST_F(LanServerTest, WavesOfCommandsWaitingOnTheLockLeaveQuickRoutesAnswered) {
  auto server = start();
  const std::uint16_t port = server->status().port;
  const std::string cookie = login(port);
  ASSERT_FALSE(cookie.empty());
  const std::string zones_body = R"({"cmd":"get_zones_with_tables"})";
  const std::string zones =
      "POST /api/command HTTP/1.1\r\nHost: x\r\nCookie: " + cookie +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(zones_body.size()) +
      "\r\n\r\n" + zones_body;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  // One command, then more than half the connection threads, then more than both kinds of thread
  // together, then a single one again.
  const unsigned waves[] = {1, threads / 2 + 1, 2 * threads + 3, 1};

  for (const unsigned count : waves) {
    SCOPED_TRACE("wave of " + std::to_string(count));
    HeldWriterLock held(server->state().database);
    std::vector<std::future<std::vector<Reply>>> waiting;
    for (unsigned i = 0; i < count; ++i) {
      waiting.push_back(
          std::async(std::launch::async, [port, &zones] { return exchange(port, {zones}); }));
    }
    const auto quick = exchange(port, {get("/api/health"), get("/api/status")});
    held.release();
    ASSERT_EQ(quick.size(), 2u);
    EXPECT_EQ(quick[0].body(), kHealth);
    EXPECT_EQ(quick[1].body(), db::to_json_text(server->status()));
    for (auto& command : waiting) {
      const auto answered = command.get();
      ASSERT_EQ(answered.size(), 1u);
      EXPECT_EQ(answered[0].result_int(), 200) << answered[0].body();
      EXPECT_TRUE(answered[0].body().starts_with("[{")) << answered[0].body();
    }
  }
}

// A command that only reads runs wholly on the writer while its lock is free, and otherwise takes
// one reader for the whole request, the session check included; a command that writes checks the
// session on a reader of its own and then takes the writer.
TEST_F(LanServerTest, AReadTakesTheFreeWriterOrOneReaderForItsWholeRequest) {
  auto server = start();
  const std::uint16_t port = server->status().port;
  const std::string cookie = login(port);
  ASSERT_FALSE(cookie.empty());
  const db::ReadPool& readers = *server->state().database.readers();
  struct Case {
    const char* body;
    bool writer_busy;
    std::uint64_t leases;
  };
  for (const Case& c :
       {Case{R"({"cmd":"get_menu"})", false, 0}, Case{R"(["get_zones_with_tables"])", false, 0},
        Case{R"({"cmd":"get_menu"})", true, 1}, Case{R"(["get_zones_with_tables"])", true, 1},
        Case{R"({"cmd":"create_takeaway_order"})", false, 1}}) {
    SCOPED_TRACE(std::string(c.body) + (c.writer_busy ? ", writer busy" : ""));
    std::optional<HeldWriterLock> busy;
    if (c.writer_busy) busy.emplace(server->state().database);
    const std::uint64_t before = readers.leases_served();
    const auto replies = exchange(port, {command(cookie, c.body)});
    busy.reset();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].result_int(), 200) << replies[0].body();
    EXPECT_EQ(readers.leases_served() - before, c.leases);
  }
}

// Every reader of the server's handle is out (held here, as long reports would hold them) and the
// writer is busy: the reads that come meanwhile, more of them than threads of both kinds, wait
// for a reader without holding up health, status or new connections, and are each answered once
// readers are free.
TEST_F(LanServerTest, ReadsWaitingForAReaderLeaveQuickRoutesAnswered) {
  auto server = start();
  const std::uint16_t port = server->status().port;
  const std::string cookie = login(port);
  ASSERT_FALSE(cookie.empty());
  const std::string menu = command(cookie, R"({"cmd":"get_menu"})");
  ASSERT_TRUE(exchange(port, {menu}).size() == 1u) << "the readers are opened";

  db::ReadPool& readers = *server->state().database.readers();
  std::vector<std::optional<db::ReadPool::Lease>> held;
  for (std::size_t i = 0; i < readers.capacity(); ++i) held.emplace_back(readers.acquire());
  HeldWriterLock writer_busy(server->state().database);

  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::future<std::vector<Reply>>> waiting;
  for (unsigned i = 0; i < 2 * threads + 3; ++i) {
    waiting.push_back(
        std::async(std::launch::async, [port, &menu] { return exchange(port, {menu}); }));
  }
  const auto quick = exchange(port, {get("/api/health"), get("/api/status")});
  const auto fresh = exchange(port, {get("/api/health")});
  std::vector<bool> answered_early;
  for (auto& read : waiting) {
    answered_early.push_back(read.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
  }
  held.clear();
  writer_busy.release();

  ASSERT_EQ(quick.size(), 2u);
  EXPECT_EQ(quick[0].body(), kHealth);
  EXPECT_EQ(quick[1].body(), db::to_json_text(server->status()));
  EXPECT_EQ(fresh.size(), 1u) << "a new connection is served";
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    EXPECT_FALSE(answered_early[i]) << "read " << i << " had no reader to read on";
    const auto answered = waiting[i].get();
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].result_int(), 200) << answered[0].body();
    EXPECT_TRUE(answered[0].body().starts_with("[{")) << answered[0].body();
  }
}

// Answers that the socket takes at once and answers far larger than it can hold (written as it
// drains; the client here reads answers of up to 8 MiB) arrive whole and in order on one
// keep-alive connection.
TEST_F(LanServerTest, AnswersOfEverySizeArriveWholeAndTheConnectionCarriesOn) {
  const std::filesystem::path dist = dir() / "dist";
  std::filesystem::create_directories(dist);
  const std::string index = "<!doctype html><title>Zelvorin</title>";
  std::string large(6 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + (i * 7) % 26);
  const auto write_file = [](const std::filesystem::path& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
  };
  write_file(dist / "index.html", index);
  write_file(dist / "large.bin", large);

  auto server = start(0, dist);
  const std::uint16_t port = server->status().port;
  const std::string cookie = login(port);
  ASSERT_FALSE(cookie.empty());
  const auto replies =
      exchange(port, {get("/large.bin"), get("/api/health"), get("/large.bin"),
                      command(cookie, R"({"cmd":"get_zones_with_tables"})"), get("/index.html")});
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_TRUE(replies[0].body() == large) << "size " << replies[0].body().size();
  EXPECT_EQ(replies[1].body(), kHealth);
  EXPECT_TRUE(replies[2].body() == large) << "size " << replies[2].body().size();
  EXPECT_EQ(replies[3].result_int(), 200);
  EXPECT_TRUE(replies[3].body().starts_with("[{")) << replies[3].body();
  EXPECT_EQ(replies[4].body(), index);
  for (const Reply& reply : replies) EXPECT_TRUE(reply.keep_alive());
}

// The LAN's threads run below the priority of the thread that started the server, so the till's
// own work comes first on a busy machine.
TEST_F(LanServerTest, TheLanThreadsYieldToTheCounter) {
  errno = 0;
  const int own = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  ASSERT_EQ(errno, 0);
  auto server = start();
  // The threads are found by name in the system's list of this process's threads; a thread takes
  // its name and priority as it starts, so the list is read again until both kinds are there.
  std::map<std::string, int> lowest;
  for (int attempt = 0; attempt < 5000; ++attempt) {
    lowest.clear();
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (!name.starts_with("zelvorin-lan")) continue;
      const auto tid = static_cast<id_t>(std::stol(task.path().filename().string()));
      errno = 0;
      const int nice = ::getpriority(PRIO_PROCESS, tid);
      if (errno != 0) continue;
      auto [at, added] = lowest.emplace(name, nice);
      if (!added) at->second = std::min(at->second, nice);
    }
    if (lowest.count("zelvorin-lan-io") == 1 && lowest.count("zelvorin-lan-db") == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(lowest.count("zelvorin-lan-io"), 1u);
  ASSERT_EQ(lowest.count("zelvorin-lan-db"), 1u);
  for (const auto& [name, nice] : lowest) {
    EXPECT_EQ(nice, std::max(own, lan::kLanThreadNice)) << name;
  }
}

}  // namespace
}  // namespace zelvorin::testing
