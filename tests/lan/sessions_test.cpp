/*
 * Checks LAN session handling from the small parts up to the whole command gate: token and cookie
 * text, client addresses, idle expiry, PIN attempt limits, and lastly answer_command on a real
 * database. Time-dependent tests give the session store and the limiter one hand-moved clock, so
 * hours pass without waiting and limits can be hit to the millisecond. In the gate tests a login
 * answer's cookie is cut down to a Cookie header and passed into later calls, which must clear the
 * session check and the staff binding before the limiter and the dispatcher see them. Proxy tests
 * change the process environment and put it back, so they must not run beside other threads that
 * read it.
 */
#include "lan/sessions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "core/database.hpp"
#include "staff/staff.hpp"
#include "support/test_support.hpp"

namespace zelvorin::lan {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// A monotonic clock that stands still until the test moves it.
struct ManualClock {
  // Starts far from the clock's zero point, so now minus a 12-hour or 300-second window is still a
  // positive time.
  Clock::time_point now = Clock::time_point{} + 1000h;
  // The returned function reads the live member through this, so moving now takes effect at once.
  // The ManualClock must stay in place and outlive whatever holds the function.
  MonotonicClock seam() {
    return [this] { return now; };
  }
};

// Sets or clears ZELVORIN_TRUST_PROXY for one test and restores the previous value afterwards.
class TrustProxy {
 public:
  // A null value means the variable is unset, which differs from setting it to an empty string.
  // The old value is copied into a string because setenv may invalidate the pointer that getenv
  // returned.
  explicit TrustProxy(const char* value) {
    if (const char* old = std::getenv(kName)) old_ = old;
    if (value) {
      setenv(kName, value, 1);
    } else {
      unsetenv(kName);
    }
  }
  ~TrustProxy() {
    if (old_) {
      setenv(kName, old_->c_str(), 1);
    } else {
      unsetenv(kName);
    }
  }

 private:
  static constexpr const char* kName = "ZELVORIN_TRUST_PROXY";
  // Empty when the variable was not set before, so the destructor can tell "unset it again" from
  // "restore an empty value".
  std::optional<std::string> old_;
};

// Also true for an empty string, so callers check the length separately.
bool lower_hex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(SessionTokenTest, IsSixtyFourLowerHexDigitsAndFresh) {
  // The explicit length 4 is needed because the first byte is NUL, which would otherwise end the
  // string at once. Bytes 0x00 and 0x0f show that each byte keeps its leading zero.
  EXPECT_EQ(encode_hex(std::string("\x00\x0f\xa5\xff", 4)), "000fa5ff");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string token = new_session_token();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_TRUE(lower_hex(token)) << token;
    seen.insert(token);
  }
  // A set drops duplicates, so a size of 50 means no token was repeated.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(SessionCookieTest, ReadsTheTokenFromTheCookieHeader) {
  struct Case {
    std::optional<std::string> header;
    std::optional<std::string> token;
  };
  // The expected results fit trimming each pair as a whole and then splitting at its first "=": "=
  // abc" keeps the inner space, while "=  " trims down to an empty value and is skipped. The first
  // non-empty session value wins. The NUL case gives its length as 22, which is 20 characters of
  // text, the NUL and the x.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"zelvorin_session=abc", "abc"},
      // An unrelated pair and an empty session value are skipped.
      {"theme=dark; zelvorin_session=; zelvorin_session=abc", "abc"},
      {"   zelvorin_session=abc   ;x=1", "abc"},
      {"\tzelvorin_session=abc\t", "abc"},
      // A space before "=" breaks the name; one after it belongs to the token.
      {"zelvorin_session =abc", std::nullopt},
      {"zelvorin_session= abc", " abc"},
      {"zelvorin_session=  ; zelvorin_session=x", "x"},
      {"zelvorin_session=one; zelvorin_session=two", "one"},
      {"zelvorin_session=a=b", "a=b"},
      {"zelvorin_session=x abc", "x abc"},
      {"zelvorin_sessionx=abc", std::nullopt},
      {"xzelvorin_session=abc", std::nullopt},
      {"ZELVORIN_SESSION=abc", std::nullopt},
      {";;;", std::nullopt},
      {"zelvorin_session", std::nullopt},
      // Bytes outside visible ASCII (tabs aside) refuse the whole header.
      {"zelvorin_session=abc; note=\xc3\xa7", std::nullopt},
      {"zelvorin_session=abc\x7f", std::nullopt},
      {"zelvorin_session=abc\r\n", std::nullopt},
      {std::string("zelvorin_session=abc\0x", 22), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.value_or("<no header>"));
    // The view borrows from c.header, which lives for the whole loop, so nothing dangles during
    // the call.
    const auto header = c.header ? std::optional<std::string_view>(*c.header) : std::nullopt;
    EXPECT_EQ(read_session_cookie(header), c.token);
  }
}

// There is no expectation on the result; the test passes as long as no call throws or crashes.
TEST(SessionCookieTest, NeverFailsOnArbitraryBytes) {
  std::string header;
  for (int i = 0; i < 4096; ++i) {
    // 131 is odd, so the sequence 7, 138, 13, ... passes through all 256 byte values every 256
    // steps. Each growing prefix is parsed, and so is its second half, to vary the starting byte
    // as well.
    header.push_back(static_cast<char>((i * 131 + 7) % 256));
    (void)read_session_cookie(std::string_view(header));
    (void)read_session_cookie(std::string_view(header).substr(header.size() / 2));
  }
}

TEST(SessionCookieTest, LoginCookieAddsSecureOnlyForExactlyOne) {
  const std::string token(64, 'a');
  const std::string plain = "zelvorin_session=" + token + "; Path=/; HttpOnly; SameSite=Lax";
  struct Case {
    const char* env;
    bool secure;
  };
  for (const Case c : {Case{nullptr, false}, Case{"1", true}, Case{"0", false}, Case{"11", false},
                       Case{" 1", false}, Case{"", false}, Case{"true", false}}) {
    SCOPED_TRACE(c.env ? c.env : "<unset>");
    // Lives for one iteration, so the variable is restored before the next case sets its own
    // value.
    TrustProxy env(c.env);
    EXPECT_EQ(trust_proxy_enabled(), c.secure);
    EXPECT_EQ(login_cookie(token), c.secure ? plain + "; Secure" : plain);
  }
  // With the proxy setting on, the logout cookie still carries no Secure attribute, since it is a
  // constant and not built from the environment.
  TrustProxy on("1");
  EXPECT_EQ(kLogoutCookie, "zelvorin_session=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
  SessionState state;
  // Logging out without any cookie is not an error; the answer still tells the browser to drop its
  // cookie.
  EXPECT_EQ(answer_logout(state, std::nullopt).set_cookie, std::string(kLogoutCookie));
}

TEST(ClientAddressTest, LoopbackPeersAreNamedByTheProxyOnlyWhenTrusted) {
  struct Case {
    const char* trust;
    std::string peer;
    std::optional<std::string> header;
    std::string client;
  };
  const std::vector<Case> cases = {
      {"1", "127.0.0.1", "10.0.0.5", "10.0.0.5"},
      {"1", "127.3.4.5", " 10.0.0.5\t", "10.0.0.5"},
      {"1", "::1", "2001:db8::7", "2001:db8::7"},
      {"1", "0:0:0:0:0:0:0:1", "10.0.0.9", "10.0.0.9"},
      {"1", "127.0.0.1", std::nullopt, "127.0.0.1"},
      {"1", "127.0.0.1", "", "127.0.0.1"},
      {"1", "127.0.0.1", "not an address", "127.0.0.1"},
      {"1", "127.0.0.1", "10.0.0.5, 10.0.0.6", "127.0.0.1"},
      {"1", "127.0.0.1", "10.0.0.5\xc3\xa7", "127.0.0.1"},
      {"1", "127.0.0.1", std::string("10.0.0.5\0", 9), "127.0.0.1"},
      {"1", "127.0.0.1", "fe80::1%eth0", "127.0.0.1"},
      // Peers on the network are their own clients whatever they send.
      {"1", "192.168.1.20", "10.0.0.5", "192.168.1.20"},
      {"1", "::ffff:127.0.0.1", "10.0.0.5", "::ffff:127.0.0.1"},
      {"1", "2001:db8::1", "10.0.0.5", "2001:db8::1"},
      // Without the trusted proxy the header is never read.
      {nullptr, "127.0.0.1", "10.0.0.5", "127.0.0.1"},
      {"0", "127.0.0.1", "10.0.0.5", "127.0.0.1"},
      // Canonical text, so one address is one limiter entry however it is written.
      {nullptr, "2001:DB8:0:0::1", std::nullopt, "2001:db8::1"},
      {"1", "127.0.0.1", "2001:DB8::0:1", "2001:db8::1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peer + " / " + c.header.value_or("<none>"));
    // Must be in place before resolve_client_ip runs, because the answer depends on the variable.
    TrustProxy env(c.trust);
    const auto header = c.header ? std::optional<std::string_view>(*c.header) : std::nullopt;
    EXPECT_EQ(resolve_client_ip(c.peer, header), c.client);
  }
}

TEST(SessionStoreTest, IdleLimitIsTwelveWholeHoursAndUseSlidesIt) {
  ManualClock clock;
  SessionStore store(clock.seam());
  const std::string token = store.open(5, "h1:hash");
  EXPECT_EQ(token.size(), 64u);

  // One millisecond short of 12 hours (43200 s), so the session is still admitted.
  clock.now += 43199s + 999ms;
  const auto admitted = store.touch(token);
  ASSERT_TRUE(admitted.has_value());
  EXPECT_EQ(admitted->staff_id, 5);
  EXPECT_EQ(admitted->pin_hash, "h1:hash");

  // The touch above renewed the last use, so the window starts again from here.
  clock.now += 43199s;
  EXPECT_TRUE(store.touch(token).has_value());
  // Exactly 43200 s after the last use is already too late: the limit itself is excluded.
  clock.now += 43200s;
  EXPECT_FALSE(store.touch(token).has_value());
  EXPECT_FALSE(store.touch(token).has_value()) << "a refused touch must not renew";

  // Refused but kept until a login prunes it.
  EXPECT_EQ(store.size(), 1u);
  // Opening a session removes the expired one, so the size stays 1 instead of growing to 2.
  const std::string other = store.open(6, "h1:other");
  EXPECT_EQ(store.size(), 1u);
  EXPECT_TRUE(store.touch(other).has_value());
  EXPECT_FALSE(store.touch("").has_value());
  EXPECT_FALSE(store.touch(std::string(64, '0')).has_value());
}

// A member may hold several sessions at once. Ending one leaves his other two and the other
// member's session alone, and an unknown token is ignored: 4 - 1 = 3.
TEST(SessionStoreTest, EndsOneSession) {
  ManualClock clock;
  SessionStore store(clock.seam());
  const std::string a1 = store.open(1, "h1:a");
  const std::string a2 = store.open(1, "h1:a");
  const std::string a3 = store.open(1, "h1:a");
  const std::string b = store.open(2, "h1:b");
  EXPECT_NE(a1, a2);

  store.end(a1);
  store.end("unknown");
  EXPECT_FALSE(store.touch(a1).has_value());
  EXPECT_EQ(store.size(), 3u);
  EXPECT_TRUE(store.touch(a2).has_value());
  EXPECT_TRUE(store.touch(a3).has_value());
  EXPECT_TRUE(store.touch(b).has_value());
}

TEST(PinLimiterTest, TenAttemptsWithinTheWindowThenRefusedWithoutRecording) {
  ManualClock clock;
  PinLimiter limiter(clock.seam());
  const auto first = clock.now;
  // Records attempts at first + 0 s to first + 9 s and leaves the clock at first + 10 s.
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(limiter.try_record("10.0.0.5")) << i;
    clock.now += 1s;
  }
  EXPECT_FALSE(limiter.try_record("10.0.0.5"));
  EXPECT_EQ(limiter.stored_attempts("10.0.0.5"), 10u) << "the refused call is not recorded";
  EXPECT_TRUE(limiter.try_record("10.0.0.6")) << "addresses count apart";

  // The oldest attempt still counts at 299.999 s and leaves the window at 300 s.
  clock.now = first + 299s + 999ms;
  EXPECT_FALSE(limiter.try_record("10.0.0.5"));
  clock.now = first + 300s;
  // The attempt made at first has dropped out, leaving nine, so this one brings the list back to
  // ten. The next oldest, at first + 1 s, still counts, which is why the call after it is refused.
  EXPECT_TRUE(limiter.try_record("10.0.0.5"));
  EXPECT_EQ(limiter.stored_attempts("10.0.0.5"), 10u);
  EXPECT_FALSE(limiter.try_record("10.0.0.5"));

  // Long after, every list has left the window and its entry is gone.
  clock.now += 1h;
  EXPECT_TRUE(limiter.try_record("10.0.0.7"));
  EXPECT_EQ(limiter.stored_attempts("10.0.0.5"), 0u);
  EXPECT_EQ(limiter.stored_attempts("10.0.0.6"), 0u);
}

TEST(PinLimiterTest, WithdrawRemovesTheNewestAttemptOnly) {
  ManualClock clock;
  PinLimiter limiter(clock.seam());
  const auto first = clock.now;
  // Withdrawing for an address with no attempts does nothing and creates no count.
  limiter.withdraw("10.0.0.5");
  EXPECT_EQ(limiter.stored_attempts("10.0.0.5"), 0u);
  // Attempts land at first + 0, 10, ... 90 s; the clock ends at first + 100 s, and the withdrawal
  // below removes the one at 90 s.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(limiter.try_record("10.0.0.5"));
    clock.now += 10s;
  }
  limiter.withdraw("10.0.0.5");
  EXPECT_EQ(limiter.stored_attempts("10.0.0.5"), 9u);
  // The oldest (at first) stayed: it still leaves the window at first + 300 s.
  ASSERT_TRUE(limiter.try_record("10.0.0.5"));
  EXPECT_FALSE(limiter.try_record("10.0.0.5"));
  clock.now = first + 300s;
  // This shows which attempt was withdrawn. Had the oldest gone, the list would hold 10 s to 100
  // s, all ten still inside the window, and this call would be refused.
  EXPECT_TRUE(limiter.try_record("10.0.0.5"));
}

TEST(SessionBindingTest, ArgumentsRunAsTheSessionMember) {
  struct Case {
    json args;
    std::optional<std::string_view> refusal;
  };
  // An absent or null staff_id is accepted and filled in; a given one must be an integer equal to
  // the session's member. Text, booleans and even 5.0 are refused rather than converted, and the
  // largest unsigned 64-bit value is a plain mismatch, not a failure. Arguments that are not an
  // object get their own refusal.
  const std::vector<Case> cases = {
      {json::object(), std::nullopt},
      {{{"staff_id", nullptr}}, std::nullopt},
      {{{"staff_id", 5}}, std::nullopt},
      {{{"staff_id", 5u}}, std::nullopt},
      {{{"staff_id", 4}}, kSessionStaffMismatch},
      {{{"staff_id", "5"}}, kSessionStaffMismatch},
      {{{"staff_id", 5.0}}, kSessionStaffMismatch},
      {{{"staff_id", true}}, kSessionStaffMismatch},
      {{{"staff_id", json::array({5})}}, kSessionStaffMismatch},
      {{{"staff_id", {{"id", 5}}}}, kSessionStaffMismatch},
      {{{"staff_id", 18446744073709551615u}}, kSessionStaffMismatch},
      {json::array({1, 2}), kBadCommandArgs},
      {"text", kBadCommandArgs},
      {nullptr, kBadCommandArgs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // bind_session_staff writes into its argument, so each case works on a copy.
    json args = c.args;
    EXPECT_EQ(bind_session_staff(args, 5), c.refusal);
    if (!c.refusal) {
      // After acceptance the id is there whether or not the caller sent it, so a command can rely
      // on finding it.
      EXPECT_TRUE(args["staff_id"].is_number_integer());
      EXPECT_EQ(args["staff_id"].get<std::int64_t>(), 5);
    }
  }
}

TEST(PinCountingTest, WhatBearsAPinAndWhichFailuresStayCounted) {
  // verify_pin counts as bearing a PIN whatever its arguments look like. For other commands
  // manager_pin must be a string that is not blank, and a no-break space (bytes c2 a0) counts as
  // blank too.
  EXPECT_TRUE(is_pin_bearing("verify_pin", json::object()));
  EXPECT_TRUE(is_pin_bearing("verify_pin", json::array()));
  EXPECT_TRUE(is_pin_bearing("apply_discount", {{"manager_pin", "6071"}}));
  EXPECT_TRUE(is_pin_bearing("apply_discount", {{"manager_pin", " x "}}));
  EXPECT_FALSE(is_pin_bearing("apply_discount", {{"manager_pin", "   "}}));
  EXPECT_FALSE(is_pin_bearing("apply_discount", {{"manager_pin", "\xc2\xa0\t"}}));
  EXPECT_FALSE(is_pin_bearing("apply_discount", {{"manager_pin", ""}}));
  EXPECT_FALSE(is_pin_bearing("apply_discount", {{"manager_pin", 6071}}));
  EXPECT_FALSE(is_pin_bearing("apply_discount", {{"manager_pin", nullptr}}));
  EXPECT_FALSE(is_pin_bearing("apply_discount", json::object()));
  EXPECT_FALSE(is_pin_bearing("VERIFY_PIN", json::object()));

  // For a login each of these errors stays counted, even a database failure. For a manager PIN the
  // message decides: "personel pasif" is kept but the longer "personel pasif değil" is not, so
  // matching the beginning is not enough.
  EXPECT_TRUE(keeps_pin_attempt(PinCall::Login, "PIN hatalı"));
  EXPECT_TRUE(keeps_pin_attempt(PinCall::Login, "pin_code gerekli"));
  EXPECT_TRUE(keeps_pin_attempt(PinCall::Login, "veritabanı hatası: disk I/O error"));
  EXPECT_TRUE(
      keeps_pin_attempt(PinCall::ManagerPin, "indirim veya ikram için yönetici PIN'i gerekli"));
  EXPECT_TRUE(keeps_pin_attempt(PinCall::ManagerPin, "PIN hatalı"));
  EXPECT_TRUE(keeps_pin_attempt(PinCall::ManagerPin, "personel pasif"));
  EXPECT_FALSE(keeps_pin_attempt(PinCall::ManagerPin, "personel pasif değil"));
  EXPECT_FALSE(keeps_pin_attempt(PinCall::ManagerPin, "pin yanlış"));
  EXPECT_FALSE(keeps_pin_attempt(PinCall::ManagerPin, "indirim negatif olamaz"));
}

// The gate on a real database and the real LAN dispatcher, with the clocks under the test's hand.
class SessionGateTest : public testing::HandleTest {
 protected:
  // Sends one command from the current peer_ through the gate. An empty dispatch selects the real
  // dispatcher; one supplied by the test replaces it and leaves dispatched_ unchanged.
  GateAnswer call(std::string_view cmd, json args, std::optional<std::string> cookie = {},
                  const LanDispatch& dispatch = {}) {
    ClientRequest request{peer_, std::move(cookie), std::nullopt};
    const LanDispatch real = [this](std::string_view name, const json& a) {
      ++dispatched_;
      return commands::dispatch_lan_command(*database_, name, a);
    };
    return answer_command(state_, *database_, request, cmd, std::move(args),
                          dispatch ? dispatch : real);
  }
  // The Cookie header a browser sends back after the login answer.
  static std::string cookie_of(const GateAnswer& login) {
    // value() throws when the login set no cookie, so a failed login stops the test here instead
    // of passing an empty cookie on.
    const std::string& set = login.set_cookie.value();
    return set.substr(0, set.find(';'));
  }
  GateAnswer login(const char* pin) { return call("verify_pin", {{"pin_code", pin}}); }

  ManualClock clock_;
  // The store and the limiter share clock_, so one step ages sessions and attempts together.
  // clock_ is declared first because both hold its address, and members are destroyed in reverse
  // order.
  SessionState state_{SessionStore(clock_.seam()), PinLimiter(clock_.seam())};
  // Tests change this between calls to act as another device with its own attempt count.
  std::string peer_ = "192.168.1.30";
  // Counts runs of the real dispatcher, to prove that a refused command never reached it.
  int dispatched_ = 0;
};

TEST_F(SessionGateTest, LoginOpensASessionThatBindsEveryCommandToTheMember) {
  EXPECT_EQ(call("get_staff_list", json::object()).status, 401u);
  EXPECT_EQ(call("get_staff_list", json::object()).body, json({{"error", kLoginFirst}}));
  EXPECT_EQ(dispatched_, 0);

  // The spaces around the PIN are ignored by the login.
  const GateAnswer answer = login(" 6071 ");
  ASSERT_EQ(answer.status, 200u) << answer.body.dump();
  EXPECT_EQ(answer.body["id"], cafe().admin.id);
  EXPECT_EQ(answer.body["role"], "ADMIN");
  const std::string& set = answer.set_cookie.value();
  // Fatal on failure, because substr(17, 64) below relies on this length: 17 characters of
  // "zelvorin_session=" and then the 64-digit token.
  ASSERT_EQ(set.size(),
            std::string("zelvorin_session=; Path=/; HttpOnly; SameSite=Lax").size() + 64);
  EXPECT_TRUE(set.starts_with("zelvorin_session="));
  EXPECT_TRUE(lower_hex(set.substr(17, 64)));
  EXPECT_TRUE(set.ends_with("; Path=/; HttpOnly; SameSite=Lax"));
  EXPECT_EQ(state_.limiter.stored_attempts(peer_), 0u) << "a good login is withdrawn";

  const std::string cookie = "theme=dark; " + cookie_of(answer);
  json seen;
  const LanDispatch spy = [&](std::string_view, const json& args) {
    seen = args;
    return commands::LanReply{true, json::array(), ""};
  };
  // Null arguments arrive at the dispatcher as an object holding just the staff id.
  // bind_session_staff alone refuses null, so the gate has to replace it with an object before
  // binding.
  EXPECT_EQ(call("get_staff_list", nullptr, cookie, spy).status, 200u);
  EXPECT_EQ(seen, json({{"staff_id", cafe().admin.id}}));
  const GateAnswer mismatch = call("get_staff_list", {{"staff_id", cafe().waiter.id}}, cookie, spy);
  EXPECT_EQ(mismatch.status, 400u);
  EXPECT_EQ(mismatch.body, json({{"error", kSessionStaffMismatch}}));
  EXPECT_EQ(call("get_staff_list", json::array(), cookie, spy).body,
            json({{"error", kBadCommandArgs}}));

  // The real dispatcher answers under the session, and the session slides with use.
  EXPECT_EQ(call("get_staff_list", json::object(), cookie).status, 200u);
  // One second short of the limit, and the successful call restarts the window. The following step
  // of exactly 43200 s therefore expires the session by itself, not through the sum of both steps.
  clock_.now += 43199s;
  EXPECT_EQ(call("get_staff_list", json::object(), cookie).status, 200u);
  clock_.now += 43200s;
  EXPECT_EQ(call("get_staff_list", json::object(), cookie).status, 401u);
}

TEST_F(SessionGateTest, SessionEndsWhenTheMemberChangesPinOrIsDeactivated) {
  const std::string cashier = cookie_of(login("8096"));
  const std::string waiter = cookie_of(login("9052"));
  EXPECT_EQ(call("get_menu", json::object(), cashier).status, 200u);
  EXPECT_EQ(call("get_menu", json::object(), waiter).status, 200u);

  // These edits go straight to the database and never touch state_, so the refusals below can only
  // come from rechecking the member on each command. The cashier gets a new PIN, the waiter is
  // made inactive.
  database_->with_lock([&](db::Connection& c) {
    staff::upsert_staff(c, cafe().cashier.id, "Kasiyer", db::StaffRole::Cashier, "1234", true);
    staff::upsert_staff(c, cafe().waiter.id, "Garson", db::StaffRole::Waiter, "", false);
  });
  EXPECT_EQ(call("get_menu", json::object(), cashier).status, 401u);
  EXPECT_EQ(call("get_menu", json::object(), waiter).status, 401u);

  // A new login with the new PIN works again; the old session stays refused.
  const std::string renewed = cookie_of(login("1234"));
  EXPECT_EQ(call("get_menu", json::object(), renewed).status, 200u);
  EXPECT_EQ(call("get_menu", json::object(), cashier).status, 401u);

  // Saving the member again with the same PIN keeps his session.
  database_->with_lock([&](db::Connection& c) {
    // An empty PIN here leaves the stored one as it is, so the hash kept in the session still
    // matches although the name changed.
    staff::upsert_staff(c, cafe().cashier.id, "Kasiyer Ayşe", db::StaffRole::Cashier, "", true);
  });
  EXPECT_EQ(call("get_menu", json::object(), renewed).status, 200u);

  const GateAnswer out = answer_logout(state_, renewed);
  EXPECT_EQ(out.body, json({{"ok", true}}));
  // The token was removed from the store, so sending the same cookie again does not revive the
  // session.
  EXPECT_EQ(call("get_menu", json::object(), renewed).status, 401u);
}

TEST_F(SessionGateTest, SessionRecheckComparesTheStoredHash) {
  const std::int64_t admin = cafe().admin.id;
  // The session holds the stored form of the PIN, so the test reads that column directly instead
  // of computing a hash.
  const std::string stored = conn().query_text("SELECT pin_code FROM staff WHERE id = ?1", admin);
  EXPECT_TRUE(verify_session_staff(*database_, admin, stored));
  EXPECT_EQ(login_pin_hash(*database_, "\t6071 "), stored);
  EXPECT_FALSE(verify_session_staff(*database_, admin, "6071")) << "the clear PIN is not the hash";
  EXPECT_FALSE(verify_session_staff(*database_, admin, ""));
  EXPECT_FALSE(verify_session_staff(*database_, admin + 1000, stored));
  // A hash that is valid for one member does not admit another; id and hash must belong together.
  EXPECT_FALSE(verify_session_staff(*database_, cafe().waiter.id, stored));
}

TEST_F(SessionGateTest, WrongPinsUseUpTheAddressAndTheEleventhIsRefusedUnrun) {
  const auto first = clock_.now;
  for (int i = 0; i < 10; ++i) {
    const GateAnswer wrong = login("1111");
    EXPECT_EQ(wrong.status, 400u);
    EXPECT_EQ(wrong.body, json({{"error", staff::kPinWrong}}));
    EXPECT_FALSE(wrong.set_cookie.has_value());
    clock_.now += 1s;
  }
  const int before = dispatched_;
  // The PIN is correct, yet the full list refuses it before it is looked at, so the answer does
  // not reveal whether it would have worked.
  const GateAnswer refused = login("6071");
  EXPECT_EQ(refused.status, 429u);
  EXPECT_EQ(refused.body, json({{"error", kTooManyPinAttempts}}));
  EXPECT_FALSE(refused.set_cookie.has_value());
  EXPECT_EQ(dispatched_, before);
  EXPECT_EQ(state_.limiter.stored_attempts(peer_), 10u);

  // Another address logs in meanwhile; this one again once its oldest failure is 300 s old.
  peer_ = "192.168.1.31";
  EXPECT_EQ(login("6071").status, 200u);
  peer_ = "192.168.1.30";
  clock_.now = first + 300s;
  EXPECT_EQ(login("6071").status, 200u);
  // The failure at first has left the window, leaving nine. The login is recorded as the tenth and
  // withdrawn on success, so nine remain: a good login does not clear earlier failures.
  EXPECT_EQ(state_.limiter.stored_attempts(peer_), 9u);
}

TEST_F(SessionGateTest, LoginArgumentFailuresCountAndBlankManagerPinsDoNot) {
  // Null arguments and a malformed PIN never amount to a real guess, but each uses up one attempt.
  EXPECT_EQ(call("verify_pin", nullptr).status, 400u);
  EXPECT_EQ(call("verify_pin", {{"pin_code", "12"}}).body, json({{"error", staff::kPinFormat}}));
  EXPECT_EQ(state_.limiter.stored_attempts(peer_), 2u);

  // The successful login takes back its own attempt, so the count is still two when the discount
  // calls start.
  const std::string cookie = cookie_of(login("6071"));
  const LanDispatch fails = [](std::string_view, const json&) {
    return commands::LanReply{false, nullptr, "indirim negatif olamaz",
                              db::DbError::Kind::InvalidInput};
  };
  EXPECT_EQ(call("apply_discount", {{"manager_pin", "   "}}, cookie, fails).status, 400u);
  EXPECT_EQ(call("apply_discount", {{"manager_pin", 1234}}, cookie, fails).status, 400u);
  EXPECT_EQ(state_.limiter.stored_attempts(peer_), 2u);
}

TEST_F(SessionGateTest, ManagerPinFailuresCountOnlyWhenThePinFailed) {
  const std::string cookie = cookie_of(login("8096"));
  struct Case {
    commands::LanReply reply;
    std::size_t attempts_after;
  };
  // attempts_after is a running total over the cases, so their order matters. The first two
  // failures concern the PIN and add one each; the invalid discount and the success are withdrawn
  // and leave it at two.
  const std::vector<Case> cases = {
      {{false, nullptr, "indirim veya ikram için yönetici PIN'i gerekli", db::DbError::Kind::Pin},
       1},
      {{false, nullptr, "personel pasif", db::DbError::Kind::Inactive}, 2},
      {{false, nullptr, "indirim negatif olamaz", db::DbError::Kind::InvalidInput}, 2},
      {{true, json::object(), ""}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.error);
    const LanDispatch fixed = [&](std::string_view, const json&) { return c.reply; };
    const GateAnswer answer = call("apply_discount", {{"manager_pin", "0000"}}, cookie, fixed);
    EXPECT_EQ(answer.status, c.reply.ok ? 200u : 400u);
    // A correct manager PIN approves one command; it does not open a session for the manager.
    EXPECT_FALSE(answer.set_cookie.has_value());
    EXPECT_EQ(state_.limiter.stored_attempts(peer_), c.attempts_after);
  }

  // A session check or binding refusal comes before the limiter and never counts.
  for (int i = 0; i < 10; ++i) call("apply_discount", {{"manager_pin", "0000"}}, "x=y");
  call("apply_discount", {{"manager_pin", "0000"}, {"staff_id", 999}}, cookie);
  EXPECT_EQ(state_.limiter.stored_attempts(peer_), 2u);

  // Filled up by wrong manager PINs, the address cannot even log in.
  const LanDispatch wrong = [](std::string_view, const json&) {
    return commands::LanReply{false, nullptr, "PIN hatalı", db::DbError::Kind::Pin};
  };
  // Two attempts are already stored, so eight more reach ten and the next call is refused. Logins
  // and manager PINs share one list per address, which is why the login with a correct PIN is
  // refused too.
  for (int i = 0; i < 8; ++i) call("apply_discount", {{"manager_pin", "0000"}}, cookie, wrong);
  EXPECT_EQ(call("apply_discount", {{"manager_pin", "0000"}}, cookie, wrong).status, 429u);
  EXPECT_EQ(login("6071").status, 429u);
  // Commands without a PIN still pass.
  EXPECT_EQ(call("get_menu", json::object(), cookie).status, 200u);
}

}  // namespace
}  // namespace zelvorin::lan
