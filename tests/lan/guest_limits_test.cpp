// The guest posts' rate limits and the writers' gate: token buckets that let a burst through and
// then no more than their minute's share, on the process clock; a bounded table that drops the
// key used longest ago; through the router, 429 with its text past each limit with nothing
// written, no counter for a token or key that does not resolve, the machine's own address free of
// the address limit, the load runs' switch that lifts them all; and the gate that lets one guest
// write at a time, and only while no staff write is held.

#include "lan/guest_limits.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/settings.hpp"
#include "lan/writer_gate.hpp"
#include "support/lan_test_support.hpp"

namespace zelvorin::testing {
namespace {

using nlohmann::json;

constexpr std::int64_t kStart = 1'760'000'000;
constexpr const char* kToken = "00112233445566778899aabbccddeeff";
constexpr const char* kKioskKey = "ffeeddccbbaa99887766554433221100";

TEST(RateLimiterTest, ABurstGoesAtOnceAndEveryMinuteStaysWithinItsLimit) {
  for (const lan::RateLimit limit :
       {lan::kQrTokenLimit, lan::kKioskKeyLimit, lan::kGuestAddressLimit}) {
    SCOPED_TRACE(limit.per_minute);
    lan::RateLimiter limiter(limit, 8);
    // The burst at one instant, and not one more.
    for (std::int64_t i = 0; i < limit.burst; ++i) EXPECT_TRUE(limiter.take("a", kStart)) << i;
    EXPECT_FALSE(limiter.take("a", kStart));
    // Another key has a bucket of its own.
    EXPECT_TRUE(limiter.take("b", kStart));

    // A post every second for five minutes: no window of 60 seconds lets more than the limit
    // through, and a steady sender gets the limit's whole rate beyond the burst.
    std::vector<std::int64_t> passed_at;
    for (std::int64_t second = 0; second < 300; ++second) {
      if (limiter.take("c", kStart + second)) passed_at.push_back(second);
    }
    for (std::size_t first = 0; first < passed_at.size(); ++first) {
      std::size_t in_window = 0;
      for (std::size_t later = first; later < passed_at.size(); ++later) {
        if (passed_at[later] - passed_at[first] <= 60) ++in_window;
      }
      EXPECT_LE(in_window, static_cast<std::size_t>(limit.per_minute)) << passed_at[first];
    }
    const std::int64_t rate = limit.per_minute - limit.burst;
    EXPECT_GE(static_cast<std::int64_t>(passed_at.size()), limit.burst + rate * 299 / 60);
  }
}

TEST(RateLimiterTest, RefillsByTheClockAndNotWhenItIsSetBack) {
  lan::RateLimiter limiter(lan::RateLimit{10, 5}, 4);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(limiter.take("k", kStart));
  // Five posts a minute come back: one every 12 seconds.
  EXPECT_FALSE(limiter.take("k", kStart + 11));
  EXPECT_TRUE(limiter.take("k", kStart + 12));
  EXPECT_FALSE(limiter.take("k", kStart + 12));
  // A clock set back gives nothing back, nor does its return to where it was.
  EXPECT_FALSE(limiter.take("k", kStart - 3600));
  EXPECT_FALSE(limiter.take("k", kStart + 12));
  EXPECT_TRUE(limiter.take("k", kStart + 24));
  // A long quiet fills the bucket to its burst, not beyond.
  int passed = 0;
  while (limiter.take("k", kStart + 86400)) ++passed;
  EXPECT_EQ(passed, 5);
}

TEST(RateLimiterTest, HoldsABoundedNumberOfKeysAndDropsTheOneUsedLongestAgo) {
  lan::RateLimiter limiter(lan::RateLimit{2, 1}, 3);
  for (const char* key : {"a", "b", "c"}) ASSERT_TRUE(limiter.take(key, kStart));
  EXPECT_FALSE(limiter.take("a", kStart));  // used again: now the newest
  EXPECT_TRUE(limiter.take("d", kStart));   // makes room by dropping b
  EXPECT_EQ(limiter.size(), 3u);
  EXPECT_FALSE(limiter.holds("b"));
  for (const char* key : {"a", "c", "d"}) EXPECT_TRUE(limiter.holds(key)) << key;
  // A dropped key starts again with a full bucket.
  EXPECT_TRUE(limiter.take("b", kStart));
  EXPECT_FALSE(limiter.holds("c"));
  // Many new keys never grow the table.
  for (int i = 0; i < 1000; ++i) limiter.take("x" + std::to_string(i), kStart);
  EXPECT_EQ(limiter.size(), 3u);
}

class GuestLimitsRouteTest : public LanTest {
 protected:
  void SetUp() override {
    LanTest::SetUp();
    db::set_clock_unix_seconds(kStart);
    settings::set_value(conn(), settings::kQrMenu, "1");
    settings::set_value(conn(), settings::kQrOrdering, "1");
    settings::set_value(conn(), settings::kFeedback, "1");
    settings::set_value(conn(), settings::kKiosk, "1");
    settings::set_value(conn(), settings::kKioskKey, kKioskKey);
    conn().execute("INSERT INTO qr_tables (table_id, token) VALUES (?1, ?2)",
                   cafe().seeded_table(0), kToken);
    tea_ = cafe().product(cafe().category("Sınır İçecek"), "Sınır Çay", 2000);
  }
  void TearDown() override {
    db::reset_clock();
    LanTest::TearDown();
  }

  static lan::Request post_from(const std::string& target, const json& body,
                                const std::string& peer) {
    lan::Request made = request("POST", target, body.dump());
    made.headers.emplace_back("Content-Type", "application/json");
    made.peer.ip = peer;
    return made;
  }
  json basket() const { return {{"items", {{{"product_id", tea_}, {"quantity", 1}}}}}; }
  std::vector<std::int64_t> written() {
    std::vector<std::int64_t> counts;
    for (const char* sql : {"SELECT COUNT(*) FROM qr_requests", "SELECT COUNT(*) FROM orders",
                            "SELECT COUNT(*) FROM feedback"}) {
      counts.push_back(conn().query_int64(sql));
    }
    return counts;
  }
  static void expect_limited(const lan::Response& answer) {
    EXPECT_EQ(answer.status, 429) << answer.body;
    EXPECT_EQ(body_of(answer), json({{"error", lan::kTooManyGuestRequests}}));
  }

  std::int64_t tea_ = 0;
};

TEST_F(GuestLimitsRouteTest, EachLimitAnswers429PastItsBurstAndWritesNothing) {
  struct Case {
    std::string name;
    std::string target;
    json body;
    std::int64_t burst;
    std::string peer;  // the machine's own, so that only the token's or key's limit counts
  };
  const std::vector<Case> cases = {
      {"a table's requests and ratings share the token's limit", "/api/qr/" + std::string(kToken),
       json{{"kind", "WAITER"}}, lan::kQrTokenLimit.burst, "127.0.0.1"},
      {"the kiosk's baskets", "/api/kiosk/" + std::string(kKioskKey), basket(),
       lan::kKioskKeyLimit.burst, "::1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::int64_t i = 0; i < c.burst; ++i) {
      const lan::Response answer = send(post_from(c.target, c.body, c.peer));
      EXPECT_EQ(answer.status, 200) << i << " " << answer.body;
    }
    const std::vector<std::int64_t> before = written();
    expect_limited(send(post_from(c.target, c.body, c.peer)));
    if (c.target.starts_with("/api/qr/")) {
      expect_limited(send(post_from(c.target + "/feedback", json{{"rating", 5}}, c.peer)));
    }
    EXPECT_EQ(written(), before);
    // The refill lets one more through after its share of a minute.
    db::set_clock_unix_seconds(kStart + 60);
    EXPECT_EQ(send(post_from(c.target, c.body, c.peer)).status, 200);
    db::set_clock_unix_seconds(kStart);
  }
  // The kiosk's 20 baskets made exactly that many orders.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM orders WHERE source = 'KIOSK'"),
            lan::kKioskKeyLimit.burst + 1);
}

TEST_F(GuestLimitsRouteTest, AnAddressIsLimitedOverAllItsGuestPostsExceptTheMachinesOwn) {
  const std::vector<std::string> targets = {"/api/qr/nope", "/api/qr/nope/feedback",
                                            "/api/kiosk/nope"};
  for (std::int64_t i = 0; i < lan::kGuestAddressLimit.burst; ++i) {
    const lan::Response answer = send(post_from(targets[i % 3], basket(), "10.0.0.9"));
    EXPECT_EQ(answer.status, 400) << i << " " << answer.body;
  }
  for (const std::string& target : targets) {
    expect_limited(send(post_from(target, basket(), "10.0.0.9")));
  }
  // Even a body the HTTP layer would refuse is counted and limited first.
  lan::Request not_json = post_from(targets[0], basket(), "10.0.0.9");
  not_json.body = "{";
  expect_limited(send(not_json));
  // Another address has its own limit; the machine's own has none.
  EXPECT_EQ(send(post_from(targets[0], basket(), "10.0.0.10")).status, 400);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(send(post_from(targets[i % 3], basket(), i % 2 ? "127.0.0.1" : "::1")).status, 400);
  }
  // None of those tokens or keys resolved, so none has a counter.
  EXPECT_EQ(state_->guest_limits.qr_tokens().size(), 0u);
  EXPECT_EQ(state_->guest_limits.kiosk_keys().size(), 0u);
  EXPECT_EQ(state_->guest_limits.addresses().size(), 2u);

  // A switched-off kiosk does not resolve its key either.
  settings::set_value(conn(), settings::kKiosk, "0");
  EXPECT_EQ(send(post_from("/api/kiosk/" + std::string(kKioskKey), basket(), "::1")).status, 400);
  EXPECT_FALSE(state_->guest_limits.kiosk_keys().holds(kKioskKey));
}

TEST_F(GuestLimitsRouteTest, TheLoadRunSwitchLiftsEveryLimitAndAnyOtherValueKeepsThem) {
  for (const char* value : {"", "0", "OFF", "off "}) {
    ::setenv(std::string(lan::kGuestLimitsVariable).c_str(), value, 1);
    EXPECT_EQ(lan::guest_limiting_from_environment(), lan::GuestLimiting::Shipped) << value;
  }
  ::setenv(std::string(lan::kGuestLimitsVariable).c_str(), "off", 1);
  EXPECT_EQ(lan::guest_limiting_from_environment(), lan::GuestLimiting::Lifted);
  db::LanStatus status{true, 8788, {"http://127.0.0.1:8788"}, std::nullopt};
  auto lifted = std::make_shared<lan::LanState>(db::Database::open(db_path()), status, std::nullopt,
                                                lan::AssetLookup{});
  ::unsetenv(std::string(lan::kGuestLimitsVariable).c_str());
  const lan::Router router = lan::build_router(lifted);
  for (int i = 0; i < 3 * lan::kGuestAddressLimit.per_minute; ++i) {
    const lan::Response call = router.handle(
        post_from("/api/qr/" + std::string(kToken), json{{"kind", "WAITER"}}, "10.0.0.9"));
    ASSERT_EQ(call.status, 200) << i << " " << call.body;
  }
  EXPECT_EQ(lifted->guest_limits.qr_tokens().size(), 0u);
  EXPECT_EQ(lifted->guest_limits.addresses().size(), 0u);
}

// Spins until the condition holds; the other thread is then exactly where the test needs it.
template <class F>
void wait_until(F&& condition) {
  while (!condition()) std::this_thread::yield();
}

TEST(WriterGateTest, AGuestWriteWaitsForTheStaffsWritesAndForAnotherGuest) {
  lan::WriterGate gate(std::chrono::hours(1));
  std::atomic<int> stage = 0;
  auto staff = std::make_unique<lan::WriterGate::StaffWrite>(gate);
  std::thread first([&] {
    const lan::WriterGate::GuestWrite turn(gate);
    stage = 1;
    wait_until([&] { return stage == 2; });
  });
  wait_until([&] { return gate.guests_waiting() == 1; });
  EXPECT_FALSE(gate.guest_writing());
  staff.reset();
  wait_until([&] { return stage == 1; });
  EXPECT_TRUE(gate.guest_writing());

  // A second guest waits behind the first; a staff write arriving meanwhile goes ahead of it.
  std::atomic<bool> second_in = false;
  std::thread second([&] {
    const lan::WriterGate::GuestWrite turn(gate);
    second_in = true;
  });
  wait_until([&] { return gate.guests_waiting() == 1; });
  staff = std::make_unique<lan::WriterGate::StaffWrite>(gate);
  stage = 2;
  first.join();
  for (int i = 0; i < 100000; ++i) ASSERT_FALSE(second_in.load()) << i;
  EXPECT_EQ(gate.guests_waiting(), 1u);
  staff.reset();
  second.join();
  EXPECT_TRUE(second_in);
  EXPECT_FALSE(gate.guest_writing());
}

TEST(WriterGateTest, GuestsWriteOneAtATimeAndGoAheadOnceTheirPatienceRunsOut) {
  lan::WriterGate gate(std::chrono::hours(1));
  std::atomic<int> writing = 0;
  std::atomic<int> most = 0;
  std::vector<std::thread> guests;
  for (int g = 0; g < 8; ++g) {
    guests.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        const lan::WriterGate::GuestWrite turn(gate);
        const int now = ++writing;
        int seen = most;
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        --writing;
      }
    });
  }
  for (std::thread& guest : guests) guest.join();
  EXPECT_EQ(most, 1);

  // With no patience a guest does not wait for a staff write that never ends.
  lan::WriterGate impatient(std::chrono::milliseconds(0));
  const lan::WriterGate::StaffWrite staff(impatient);
  {
    const lan::WriterGate::GuestWrite turn(impatient);
    EXPECT_TRUE(impatient.guest_writing());
  }
  EXPECT_EQ(impatient.staff_writes(), 1u);
}

}  // namespace
}  // namespace zelvorin::testing
