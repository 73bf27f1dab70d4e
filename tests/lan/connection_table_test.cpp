// The table of a server's open connections, on a clock the test sets and real socket pairs: each
// phase's deadline, the share of one address, the cap with the oldest waiting connection shut to
// make room, and what a shut connection's client sees.

#include "lan/connection_table.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvorin::testing {
namespace {

using namespace std::chrono_literals;
using Phase = lan::ConnectionTable::Phase;

// A connected pair of sockets: the server's end goes into the table, the client's end shows what
// the table did to it.
struct SocketPair {
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds.data()), 0); }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  ~SocketPair() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  int server() const { return fds[0]; }
  // True when the server's end was shut down: the client reads the end of the stream at once.
  bool shut() const {
    std::array<char, 1> byte{};
    return ::recv(fds[1], byte.data(), byte.size(), MSG_DONTWAIT) == 0;
  }
  std::array<int, 2> fds{-1, -1};
};

class ConnectionTableTest : public ::testing::Test {
 protected:
  lan::ConnectionTable& table(lan::ConnectionLimits limits, std::size_t cap) {
    table_ = std::make_unique<lan::ConnectionTable>(limits, cap, [this] { return now_; });
    return *table_;
  }
  // Admits a fresh pair from the address; the handle, or nothing when refused.
  std::optional<lan::ConnectionTable::Handle> admit(std::string_view address) {
    pairs_.push_back(std::make_unique<SocketPair>());
    return table_->admit(address, pairs_.back()->server());
  }
  SocketPair& pair(std::size_t index) { return *pairs_.at(index); }
  void close(lan::ConnectionTable::Handle handle) {
    table_->close(handle, [] {});
  }

  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  std::unique_ptr<lan::ConnectionTable> table_;
  std::vector<std::unique_ptr<SocketPair>> pairs_;
};

TEST_F(ConnectionTableTest, EachPhaseHasItsOwnDeadline) {
  const lan::ConnectionLimits limits{10s, 30s, 75s, 60s, 10s, 32, 0};
  struct Case {
    std::string what;
    std::optional<Phase> phase;  // nothing: as admitted (Fresh)
    std::optional<std::chrono::milliseconds> deadline;
  };
  const std::vector<Case> cases = {
      {"a fresh connection without its header", std::nullopt, 10s},
      {"a later request's header", Phase::Header, 10s},
      {"idle between requests", Phase::Idle, 75s},
      {"a body", Phase::Body, 30s},
      {"the answer", Phase::Answering, 60s},
      {"reading past an unread body", Phase::Lingering, 10s},
      {"the server's own work", Phase::Working, std::nullopt},
  };
  for (const Case& c : cases) {
    table(limits, 100);
    const auto handle = admit("192.168.1.40");
    ASSERT_TRUE(handle) << c.what;
    if (c.phase) table_->enter(*handle, *c.phase);
    const std::size_t index = pairs_.size() - 1;
    if (!c.deadline) {
      now_ += 24h;
      EXPECT_EQ(table_->expire(), 0u) << c.what;
      EXPECT_FALSE(pair(index).shut()) << c.what;
      continue;
    }
    now_ += *c.deadline - 1ms;
    EXPECT_EQ(table_->expire(), 0u) << c.what;
    EXPECT_FALSE(pair(index).shut()) << c.what;
    now_ += 1ms;
    EXPECT_EQ(table_->expire(), 1u) << c.what;
    EXPECT_TRUE(pair(index).shut()) << c.what;
    // Shut once: the connection stays in the table until it closes, and is not shut again.
    EXPECT_EQ(table_->expire(), 0u) << c.what;
    EXPECT_EQ(table_->open(), 1u) << c.what;
    close(*handle);
    EXPECT_EQ(table_->open(), 0u) << c.what;
  }
}

TEST_F(ConnectionTableTest, ANewPhaseStartsItsTimeAfresh) {
  table(lan::ConnectionLimits{10s, 30s, 75s, 60s, 10s, 32, 0}, 100);
  const auto handle = admit("192.168.1.40");
  ASSERT_TRUE(handle);
  now_ += 9s;
  table_->enter(*handle, Phase::Body);
  now_ += 29s;
  table_->enter(*handle, Phase::Working);
  now_ += 10min;
  table_->enter(*handle, Phase::Answering);
  now_ += 59s;
  table_->enter(*handle, Phase::Idle);
  now_ += 74s;
  table_->enter(*handle, Phase::Header);
  now_ += 9s;
  EXPECT_EQ(table_->expire(), 0u);
  EXPECT_FALSE(pair(0).shut());
  now_ += 1s;
  EXPECT_EQ(table_->expire(), 1u);
}

TEST_F(ConnectionTableTest, OneAddressKeepsItsShareAndTheMachineItselfHasNone) {
  table(lan::ConnectionLimits{10s, 30s, 75s, 60s, 10s, 3, 0}, 100);
  std::vector<lan::ConnectionTable::Handle> phone;
  for (int i = 0; i < 3; ++i) {
    const auto handle = admit("192.168.1.40");
    ASSERT_TRUE(handle);
    phone.push_back(*handle);
  }
  EXPECT_FALSE(admit("192.168.1.40")) << "a fourth from the same address";
  EXPECT_TRUE(admit("192.168.1.41")) << "another address has its own share";
  EXPECT_TRUE(admit("fd00::40")) << "and so has an IPv6 one";
  for (const std::string own : {"127.0.0.1", "::1"}) {
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(admit(own)) << own << " " << i;
  }
  // 127.0.0.2 is a loopback address, but not the one the machine's own clients use.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(admit("127.0.0.2"));
  EXPECT_FALSE(admit("127.0.0.2"));
  EXPECT_EQ(table_->open_from("192.168.1.40"), 3u);
  // The refused ones were never shut: they were never taken in.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(pair(i).shut());

  close(phone[0]);
  EXPECT_TRUE(admit("192.168.1.40")) << "a closed connection gives its place back";
  EXPECT_FALSE(admit("192.168.1.40"));
}

TEST_F(ConnectionTableTest, AtTheCapTheLongestWaitingConnectionMakesRoom) {
  table(lan::ConnectionLimits{10s, 30s, 75s, 60s, 10s, 32, 0}, 4);
  // 0: a request being worked on; 1: a fresh one; 2: idle after an answer, since before 1 came;
  // 3: fresh, the newest.
  std::vector<lan::ConnectionTable::Handle> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(*admit("192.168.1.40"));
    now_ += 1s;
  }
  table_->enter(held[0], Phase::Working);
  table_->enter(held[2], Phase::Working);
  table_->enter(held[2], Phase::Answering);
  table_->enter(held[2], Phase::Idle);
  // The idle one's wait began when its answer went out: after 1 was accepted.
  held.push_back(*admit("127.0.0.1"));
  EXPECT_EQ(table_->open(), 4u);

  // A fifth connection: 1 has waited longest, and is shut to make room.
  ASSERT_TRUE(admit("192.168.1.41"));
  EXPECT_TRUE(pair(1).shut());
  for (std::size_t i : {0u, 2u, 3u}) EXPECT_FALSE(pair(i).shut()) << i;
  // Until 1 has closed it is still held, but it already counts as gone: the next one shuts 2.
  ASSERT_TRUE(admit("192.168.1.42"));
  EXPECT_TRUE(pair(2).shut());
  // A later request's first byte does not move a connection back in the line.
  table_->enter(held[3], Phase::Header);
  ASSERT_TRUE(admit("192.168.1.43"));
  EXPECT_TRUE(pair(3).shut());
  EXPECT_FALSE(pair(0).shut());
  close(held[1]);
  close(held[2]);
  close(held[3]);
  EXPECT_EQ(table_->open(), 4u);
}

TEST_F(ConnectionTableTest, WhenNoConnectionWaitsANewOneIsRefused) {
  table(lan::ConnectionLimits{10s, 30s, 75s, 60s, 10s, 32, 0}, 2);
  const auto first = admit("192.168.1.40");
  const auto second = admit("192.168.1.41");
  table_->enter(*first, Phase::Working);
  table_->enter(*second, Phase::Body);
  EXPECT_FALSE(admit("192.168.1.42"));
  EXPECT_FALSE(admit("127.0.0.1")) << "the cap holds for the machine's own connections too";
  EXPECT_FALSE(pair(0).shut());
  EXPECT_FALSE(pair(1).shut());
  table_->enter(*second, Phase::Idle);
  EXPECT_TRUE(admit("192.168.1.42"));
  EXPECT_TRUE(pair(1).shut());
}

TEST_F(ConnectionTableTest, ShutConnectionsThatDoNotCloseStopTheTableBeforeTheReserve) {
  table(lan::ConnectionLimits{10s, 30s, 75s, 60s, 10s, 32, 0}, 2);
  // Every new connection shuts the oldest waiting one; none of them closes. Past the slack the
  // new ones are refused, so that the descriptors beyond the cap stay bounded.
  std::size_t admitted = 0;
  for (std::size_t i = 0; i < 2 + lan::kClosingSlack + 10; ++i) {
    if (admit("127.0.0.1")) ++admitted;
  }
  EXPECT_EQ(admitted, 2 + lan::kClosingSlack);
  EXPECT_EQ(table_->open(), 2 + lan::kClosingSlack);
}

TEST(LanConnectionCap, TheFileLimitLessTheReserve) {
  EXPECT_EQ(lan::connection_cap(1024), 1024 - lan::kFileReserve);
  EXPECT_EQ(lan::connection_cap(524288), 524288 - lan::kFileReserve);
  EXPECT_EQ(lan::connection_cap(lan::kFileReserve), 16u);
  EXPECT_EQ(lan::connection_cap(0), 16u);
}

TEST(LanConnectionCap, TheSoftFileLimitIsRaisedToTheHardOne) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  lowered.rlim_cur = std::min<rlim_t>(before.rlim_max, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const std::size_t raised = lan::raise_file_limit();
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_max);
  EXPECT_EQ(raised, static_cast<std::size_t>(after.rlim_cur));
  ::setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
}  // namespace zelvorin::testing
