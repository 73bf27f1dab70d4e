// The server's deadlines and shares on real sockets of the loopback network, with short limits:
// a header, a body or an idle keep-alive connection that takes too long is closed while a client
// that keeps its pace is served on; one address holds only its share of connections, the
// machine's own address any number; and at the cap a new connection closes the oldest one still
// waiting for a request. Only lower bounds of time are checked (a connection is never closed
// before its time); how soon after it closes is left to the waits' generous bounds.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lan/server.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A blocking client socket to the server on 127.0.0.1, from the given loopback source address.
class Client {
 public:
  Client(std::uint16_t port, const char* source = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Only a bound on waiting, so that a broken server cannot hang the suite.
    timeval wait{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client() { ::close(fd_); }

  bool send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Reads until one whole answer with a Content-Length has come; its status line, or nothing when
  // the server closed (or reset) the connection first.
  std::optional<std::string> answer() {
    std::string got;
    for (;;) {
      const std::size_t end = got.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::size_t length_at = got.find("Content-Length: ");
        const std::size_t length = length_at < end ? std::stoul(got.substr(length_at + 16)) : 0;
        if (got.size() >= end + 4 + length) {
          rest_ = got.substr(end + 4 + length);
          return got.substr(0, got.find("\r\n"));
        }
      }
      char chunk[4096];
      const ssize_t read = ::recv(fd_, chunk, sizeof chunk, 0);
      if (read <= 0) return std::nullopt;
      got.append(chunk, static_cast<std::size_t>(read));
    }
  }
  // True when the server closes the connection without sending anything more.
  bool closed_by_server() {
    char byte;
    const ssize_t read = ::recv(fd_, &byte, 1, 0);
    return read == 0 || (read < 0 && errno == ECONNRESET);
  }

 private:
  int fd_ = -1;
  std::string rest_;
};

constexpr std::string_view kHealth = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
constexpr std::string_view kOk = "HTTP/1.1 200 OK";

class LanConnectionsTest : public DbTest {
 protected:
  std::uint16_t start(const lan::ConnectionLimits& limits) {
    server_ = lan::LanServer::start(db_path(), lan::BindAddress{"127.0.0.1", 0}, std::nullopt,
                                    lan::AssetLookup{}, limits);
    return server_->status().port;
  }
  // Waits until the server holds that many connections (accepting is asynchronous).
  void wait_open(std::size_t count) {
    const auto until = Clock::now() + 20s;
    while (server_->connections().open() != count && Clock::now() < until) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(server_->connections().open(), count);
  }
  std::unique_ptr<lan::LanServer> server_;
};

TEST_F(LanConnectionsTest, AHeaderABodyOrAnIdleWaitThatTakesTooLongIsClosed) {
  lan::ConnectionLimits limits;
  limits.header = 400ms;
  limits.body = 600ms;
  limits.idle = 800ms;
  const std::uint16_t port = start(limits);
  struct Case {
    std::string what;
    std::string sent;
    bool answered_first;  // one whole request is answered before the wait begins
    std::chrono::milliseconds at_least;
  };
  const std::vector<Case> cases = {
      {"nothing sent on a new connection", "", false, limits.header},
      {"half a header", "GET /api/health HTTP/1.1\r\nHo", false, limits.header},
      {"half a body",
       "POST /api/command HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
       "Content-Length: 20\r\n\r\n{\"cmd\"",
       false, limits.body},
      {"half a body that the route does not read",
       "POST /api/logout HTTP/1.1\r\nHost: x\r\nContent-Length: 20\r\n\r\nabc", false, limits.body},
      {"idle after an answer", std::string(kHealth), true, limits.idle},
      {"half of a later request's header", std::string(kHealth) + "GET /api/health HTTP/1.1\r\n",
       true, limits.header},
  };
  for (const Case& c : cases) {
    Client client(port);
    const auto sent_at = Clock::now();
    ASSERT_TRUE(client.send(c.sent)) << c.what;
    if (c.answered_first) {
      EXPECT_EQ(client.answer(), std::string(kOk)) << c.what;
    }
    const auto waited_from = c.answered_first ? Clock::now() : sent_at;
    EXPECT_TRUE(client.closed_by_server()) << c.what;
    EXPECT_GE(Clock::now() - waited_from, c.at_least - 50ms) << c.what;
  }
}

TEST_F(LanConnectionsTest, AClientThatKeepsItsPaceIsServedOnPastEveryLimit) {
  lan::ConnectionLimits limits;
  limits.header = 400ms;
  limits.body = 600ms;
  limits.idle = 800ms;
  const std::uint16_t port = start(limits);
  Client client(port);
  const std::string body = R"({"cmd":"get_lan_status"})";
  const std::string post =
      "POST /api/command HTTP/1.1\r\nHost: x\r\nContent-Type: "
      "application/json\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  // Six requests, each but the first after a pause longer than the header time and shorter than
  // the idle time, each header and body sent in pieces within their times: well over every limit
  // in all. (A new connection's first header counts from the connection's start.)
  for (int i = 0; i < 6; ++i) {
    if (i > 0) std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(client.send(post.substr(0, 20))) << i;
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(client.send(post.substr(20))) << i;
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(client.send(body.substr(0, 5))) << i;
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(client.send(body.substr(5))) << i;
    EXPECT_EQ(client.answer(), std::string(kOk)) << i;
  }
}

TEST_F(LanConnectionsTest, OneAddressHoldsItsShareAndTheMachineItselfAnyNumber) {
  lan::ConnectionLimits limits;
  limits.per_address = 4;
  const std::uint16_t port = start(limits);
  std::vector<std::unique_ptr<Client>> phone;
  for (int i = 0; i < 4; ++i) {
    phone.push_back(std::make_unique<Client>(port, "127.0.0.2"));
    ASSERT_TRUE(phone.back()->send(kHealth));
    EXPECT_EQ(phone.back()->answer(), std::string(kOk)) << i;
  }
  Client fifth(port, "127.0.0.2");
  fifth.send(kHealth);
  EXPECT_EQ(fifth.answer(), std::nullopt) << "a fifth connection from the phone is closed";

  Client other(port, "127.0.0.3");
  other.send(kHealth);
  EXPECT_EQ(other.answer(), std::string(kOk)) << "another address has a share of its own";

  std::vector<std::unique_ptr<Client>> own;
  for (int i = 0; i < 12; ++i) {
    own.push_back(std::make_unique<Client>(port, "127.0.0.1"));
    ASSERT_TRUE(own.back()->send(kHealth));
    EXPECT_EQ(own.back()->answer(), std::string(kOk)) << i;
  }
  // The phone's first connections were kept open all along, and one closed makes room again.
  for (auto& client : phone) {
    ASSERT_TRUE(client->send(kHealth));
    EXPECT_EQ(client->answer(), std::string(kOk));
  }
  phone.pop_back();
  wait_open(3 + 1 + 12);
  Client again(port, "127.0.0.2");
  again.send(kHealth);
  EXPECT_EQ(again.answer(), std::string(kOk));
}

TEST_F(LanConnectionsTest, AtTheCapANewConnectionClosesTheOldestStillWaitingForARequest) {
  lan::ConnectionLimits limits;
  limits.total = 4;
  const std::uint16_t port = start(limits);
  // The first connection's request is answered and it goes idle: from then on it waits too.
  std::vector<std::unique_ptr<Client>> slow;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(slow.back()->send("GET /api/health HTTP/1.1\r\n"));
    wait_open(static_cast<std::size_t>(i) + 1);
  }
  // A new connection at the cap is served, and the first of the slow ones is closed for it.
  Client health(port);
  ASSERT_TRUE(health.send(kHealth));
  EXPECT_EQ(health.answer(), std::string(kOk));
  EXPECT_TRUE(slow[0]->closed_by_server());
  // The others finish their requests.
  for (std::size_t i = 1; i < slow.size(); ++i) {
    ASSERT_TRUE(slow[i]->send("Host: x\r\n\r\n"));
    EXPECT_EQ(slow[i]->answer(), std::string(kOk)) << i;
  }
  // They are now idle, and so waiting again, since after the health connection went idle: that
  // one has waited longest, and the next new connection closes it.
  Client next(port);
  ASSERT_TRUE(next.send(kHealth));
  EXPECT_EQ(next.answer(), std::string(kOk));
  EXPECT_TRUE(health.closed_by_server());
}

}  // namespace
}  // namespace zelvorin::testing
