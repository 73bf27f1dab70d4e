// The LAN-wide budget of PIN guesses: wrong PINs from addresses that have not logged in lately
// close logins from such addresses, for longer each time the guessing resumes without a quiet
// spell; addresses that logged in keep only their own limit. First the budget on its own with a
// clock the test moves, then through the login gate with the real dispatcher, so that which
// failures count is decided by what the commands really raise.

#include "lan/pin_budget.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "core/open.hpp"
#include "lan/command_endpoint.hpp"
#include "lan/sessions.hpp"
#include "staff/staff.hpp"
#include "support/lan_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin::lan {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Outcome = LanPinBudget::Outcome;
using nlohmann::json;
using std::chrono::seconds;

struct ManualClock {
  Clock::time_point start = Clock::time_point{} + 1000h;
  Clock::time_point now = start;
  MonotonicClock seam() {
    return [this] { return now; };
  }
  void at(seconds since_start) { now = start + since_start; }
};

// A budget on a clock of the test's, with its log lines kept.
class BudgetTest : public ::testing::Test {
 protected:
  // A login from an address nobody has used before, settled at once.
  void wrong_pin_from_new_address() {
    LanPinBudget::Ticket ticket = budget_.admit("10.1." + std::to_string(next_++));
    ASSERT_TRUE(ticket.counted()) << "refused at " << (clock_.now - clock_.start) / 1s << " s";
    ticket.settle(Outcome::WrongPin);
  }
  void log_in(const std::string& client) { budget_.admit(client).settle(Outcome::LoggedIn); }
  bool admits_new_address() { return !budget_.admit("10.2." + std::to_string(next_++)).refused(); }

  // How long logins stay closed from now on: the first whole second at which they open again.
  std::optional<seconds> closed_for() {
    if (!budget_.closed()) return std::nullopt;
    const Clock::time_point from = clock_.now;
    seconds length = 0s;
    while (budget_.closed() && length < 2h) {
      length += 1s;
      clock_.now = from + length;
    }
    clock_.now = from;
    return length;
  }

  ManualClock clock_;
  std::vector<std::string> log_;
  LanPinBudget budget_{clock_.seam(), [this](std::string_view line) { log_.emplace_back(line); }};
  int next_ = 0;
};

// Bursts of wrong PINs from new addresses at set times, and how long each one closes logins.
TEST_F(BudgetTest, BurstsCloseLoginsForLongerUntilAQuietSpell) {
  struct Burst {
    seconds at;            // the first wrong PIN, from the start of the case
    int wrong;             // wrong PINs, one a second
    seconds spacing = 1s;  // between the wrong PINs of the burst
    // How long logins from new addresses are closed right after the burst (none: still open).
    std::optional<seconds> closes_for = std::nullopt;
  };
  struct Case {
    const char* name;
    std::vector<Burst> bursts;
  };
  // Closing ends: a burst at 0 s closes at 29 s; 300 s later, at 329 s, logins open again.
  const std::vector<Case> cases = {
      {"thirty wrong PINs close logins for five minutes", {{0s, 30, 1s, 300s}}},
      {"twenty-nine do not", {{0s, 29, 1s, std::nullopt}}},
      {"the thirtieth within five minutes of the first closes",
       {{0s, 29, 1s, std::nullopt}, {299s, 1, 1s, 300s}}},
      {"a failure leaves the window after 300 whole seconds",
       {{0s, 29, 1s, std::nullopt}, {300s, 1, 1s, std::nullopt}, {301s, 1, 1s, std::nullopt}}},
      {"guessing slower than the window never closes", {{0s, 60, 11s, std::nullopt}}},
      {"each closing that follows another at once doubles, up to an hour",
       {{0s, 30, 1s, 300s},
        {329s, 30, 1s, 600s},
        {958s, 30, 1s, 1200s},
        {2187s, 30, 1s, 2400s},
        {4616s, 30, 1s, 3600s},
        {8245s, 30, 1s, 3600s}}},
      {"a quiet five minutes after the closing starts over",
       {{0s, 30, 1s, 300s}, {629s, 30, 1s, 300s}}},
      {"a second less is not quiet", {{0s, 30, 1s, 300s}, {628s, 30, 1s, 600s}}},
      {"a lone wrong PIN in between keeps the spell from being quiet",
       {{0s, 30, 1s, 300s}, {529s, 1, 1s, std::nullopt}, {828s, 30, 1s, 600s}}},
      {"after a reset the doubling begins again from five minutes",
       {{0s, 30, 1s, 300s}, {329s, 30, 1s, 600s}, {1258s, 30, 1s, 300s}, {1587s, 30, 1s, 600s}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    std::vector<std::string> log;
    LanPinBudget budget(clock.seam(), [&](std::string_view line) { log.emplace_back(line); });
    int address = 0;
    std::vector<std::string> expected_log;
    for (const Burst& burst : c.bursts) {
      for (int i = 0; i < burst.wrong; ++i) {
        clock.at(burst.at + i * burst.spacing);
        LanPinBudget::Ticket ticket = budget.admit("10.3." + std::to_string(address++));
        ASSERT_TRUE(ticket.counted()) << "refused at " << (clock.now - clock.start) / 1s << " s";
        ticket.settle(Outcome::WrongPin);
      }
      if (!burst.closes_for) {
        EXPECT_FALSE(budget.closed()) << "after the burst at " << burst.at.count() << " s";
        continue;
      }
      expected_log.push_back(login_closing_line(*burst.closes_for));
      const Clock::time_point closed_at = clock.now;
      clock.now = closed_at + *burst.closes_for - 1s;
      EXPECT_TRUE(budget.closed())
          << "a second before the end of the burst at " << burst.at.count();
      EXPECT_TRUE(budget.admit("10.4." + std::to_string(address++)).refused());
      clock.now = closed_at + *burst.closes_for;
      EXPECT_FALSE(budget.closed()) << "at the end of the burst at " << burst.at.count();
    }
    EXPECT_EQ(log, expected_log);
  }
}

TEST_F(BudgetTest, TheLogLineSaysHowLongLoginsAreClosed) {
  EXPECT_EQ(login_closing_line(600s),
            "LAN PIN koruması: ağda yeni adreslerden 300 saniyede 30 yanlış PIN; yeni cihazlardan "
            "giriş 600 saniye kapalı");
}

TEST_F(BudgetTest, AddressesThatLoggedInWithinTwelveHoursKeepLoggingIn) {
  struct Case {
    const char* name;
    seconds logged_in_before_flood;  // 0: never
    bool admitted;
  };
  const Case cases[] = {
      {"just before", 1s, true},
      {"a second short of twelve hours", 43199s, true},
      {"twelve hours ago", 43200s, false},
      {"never", 0s, false},
  };
  const seconds flood = 50000s;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].logged_in_before_flood > 0s) {
      clock_.at(flood - cases[i].logged_in_before_flood);
      log_in("192.168.5." + std::to_string(i));
    }
  }
  clock_.at(flood);
  for (int i = 0; i < 30; ++i) wrong_pin_from_new_address();
  ASSERT_TRUE(budget_.closed());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(budget_.admit("192.168.5." + std::to_string(i)).refused(), !cases[i].admitted);
  }
}

TEST_F(BudgetTest, WrongPinsOfKnownAddressesAndOtherFailuresSpendNothing) {
  log_in("192.168.5.1");
  for (int i = 0; i < 100; ++i) budget_.admit("192.168.5.1").settle(Outcome::WrongPin);
  for (const Outcome outcome : {Outcome::OtherFailure, Outcome::NotRun}) {
    for (int i = 0; i < 100; ++i) budget_.admit("10.5." + std::to_string(i)).settle(outcome);
  }
  EXPECT_FALSE(budget_.closed());
  // The budget is still whole: thirty more wrong PINs are needed to close it.
  for (int i = 0; i < 29; ++i) wrong_pin_from_new_address();
  EXPECT_FALSE(budget_.closed());
  wrong_pin_from_new_address();
  EXPECT_TRUE(budget_.closed());
  // A new address that logs in with a right PIN after the closing ends is known from then on.
  clock_.now += 300s;
  log_in("10.6.0.1");
  for (int i = 0; i < 30; ++i) wrong_pin_from_new_address();
  EXPECT_TRUE(budget_.closed());
  EXPECT_FALSE(budget_.admit("10.6.0.1").refused());
}

TEST_F(BudgetTest, LoginsRunningSideBySideCannotSpendMoreThanTheBudget) {
  std::vector<std::optional<LanPinBudget::Ticket>> running;
  for (int i = 0; i < 30; ++i) running.emplace_back(budget_.admit("10.7." + std::to_string(i)));
  EXPECT_FALSE(admits_new_address()) << "thirty places are taken";
  EXPECT_FALSE(budget_.closed());
  // A place comes back by the login's outcome, or when its ticket goes without one.
  running[0]->settle(Outcome::LoggedIn);
  running[1]->settle(Outcome::OtherFailure);
  running[2].reset();
  for (int i = 0; i < 3; ++i) {
    running.emplace_back(budget_.admit("10.8." + std::to_string(i)));
    EXPECT_TRUE(running.back()->counted());
  }
  EXPECT_FALSE(admits_new_address());
  // Settling twice counts once: 29 wrong PINs leave logins open, the thirtieth closes them.
  for (std::size_t i = 3; i < running.size(); ++i) {
    if (i + 1 == running.size()) {
      EXPECT_FALSE(budget_.closed());
    }
    running[i]->settle(Outcome::WrongPin);
    running[i]->settle(Outcome::WrongPin);
  }
  EXPECT_EQ(closed_for(), std::optional<seconds>(300s));
}

TEST_F(BudgetTest, KnownAddressesAreBoundedAndTheOldestGoFirst) {
  for (std::size_t i = 0; i < kKnownAddressCapacity + 10; ++i) {
    clock_.now += 1s;
    log_in("172.16." + std::to_string(i / 256) + "." + std::to_string(i % 256));
  }
  EXPECT_EQ(budget_.known_addresses(), kKnownAddressCapacity);
  for (int i = 0; i < 30; ++i) wrong_pin_from_new_address();
  ASSERT_TRUE(budget_.closed());
  EXPECT_TRUE(budget_.admit("172.16.0.0").refused()) << "the oldest was pushed out";
  EXPECT_TRUE(budget_.admit("172.16.0.9").refused());
  EXPECT_FALSE(budget_.admit("172.16.0.10").refused());
  const std::size_t last = kKnownAddressCapacity + 9;
  EXPECT_FALSE(
      budget_.admit("172.16." + std::to_string(last / 256) + "." + std::to_string(last % 256))
          .refused());
}

// ---- through the login gate ----

class BudgetGateTest : public testing::HandleTest {
 protected:
  GateAnswer call(const std::string& client, std::string_view cmd, json args,
                  std::optional<std::string> cookie = std::nullopt,
                  const LanDispatch& dispatch = {}) {
    ClientRequest request{client, std::move(cookie), std::nullopt};
    const LanDispatch real = [this](std::string_view name, const json& a) {
      ++dispatched_;
      return commands::dispatch_lan_command(*database_, name, a);
    };
    return answer_command(state_, *database_, request, cmd, std::move(args),
                          dispatch ? dispatch : real);
  }
  GateAnswer login(const std::string& client, const char* pin) {
    return call(client, "verify_pin", {{"pin_code", pin}});
  }
  static std::string cookie_of(const GateAnswer& login) {
    const std::string& set = login.set_cookie.value();
    return set.substr(0, set.find(';'));
  }
  // Forty failed logins of one form, each from a new address.
  void forty_from_new_addresses(const json& args, const std::string& expected_error) {
    for (int i = 0; i < 40; ++i) {
      const GateAnswer answer = call("10.20." + std::to_string(next_++), "verify_pin", args);
      if (answer.status == 429) break;
      EXPECT_EQ(answer.status, 400u);
      EXPECT_EQ(answer.body, json({{"error", expected_error}}));
    }
  }
  std::string new_address() { return "10.30." + std::to_string(next_++); }

  ManualClock clock_;
  std::vector<std::string> log_;
  SessionState state_{
      SessionStore(clock_.seam()), PinLimiter(clock_.seam()),
      LanPinBudget(clock_.seam(), [this](std::string_view line) { log_.emplace_back(line); })};
  int dispatched_ = 0;
  int next_ = 0;
};

TEST_F(BudgetGateTest, OnlyMissedGuessesAtLoginSpendTheBudget) {
  database_->with_lock([&](db::Connection& c) {
    staff::upsert_staff(c, std::nullopt, "Eski Garson", db::StaffRole::Waiter, "4242", false);
  });
  struct Case {
    const char* name;
    json args;
    std::string error;
    bool closes;
  };
  const std::vector<Case> cases = {
      {"the PIN's format", {{"pin_code", "12"}}, std::string(staff::kPinFormat), false},
      {"a missing PIN", json::object(), "pin_code gerekli", false},
      {"a PIN of another type", {{"pin_code", 6071}}, "pin_code gerekli", false},
      {"an inactive member", {{"pin_code", "4242"}}, std::string(staff::kStaffInactive), false},
      {"a wrong PIN", {{"pin_code", "1111"}}, std::string(staff::kPinWrong), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forty_from_new_addresses(c.args, c.error);
    EXPECT_EQ(state_.budget.closed(), c.closes);
    const int before = dispatched_;
    const std::string fresh = new_address();
    const GateAnswer right = login(fresh, "6071");
    EXPECT_EQ(right.status, c.closes ? 429u : 200u);
    if (c.closes) {
      EXPECT_EQ(right.body, json({{"error", kTooManyPinAttempts}}));
      EXPECT_FALSE(right.set_cookie.has_value());
      EXPECT_EQ(dispatched_, before) << "a refused login never runs";
      EXPECT_EQ(state_.limiter.stored_attempts(fresh), 0u) << "nor meets the address's limiter";
    }
  }
  EXPECT_EQ(log_, std::vector<std::string>{login_closing_line(300s)});
}

TEST_F(BudgetGateTest, AKnownAddressKeepsOnlyItsOwnLimitDuringAFlood) {
  const std::string tablet = "192.168.1.50";
  ASSERT_EQ(login(tablet, "8096").status, 200u);
  forty_from_new_addresses({{"pin_code", "1111"}}, std::string(staff::kPinWrong));
  ASSERT_TRUE(state_.budget.closed());

  EXPECT_EQ(login(tablet, "9052").status, 200u);
  // Its own wrong PINs count in its own limit, which still refuses it after ten.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(login(tablet, "1111").status, 400u);
  EXPECT_EQ(login(tablet, "1111").status, 400u);
  const GateAnswer refused = login(tablet, "8096");
  EXPECT_EQ(refused.status, 429u);
  EXPECT_EQ(refused.body, json({{"error", kTooManyPinAttempts}}));

  // Once both are over, new addresses log in again.
  clock_.now += 300s;
  EXPECT_FALSE(state_.budget.closed());
  EXPECT_EQ(login(tablet, "8096").status, 200u);
  EXPECT_EQ(login(new_address(), "6071").status, 200u);
}

TEST_F(BudgetGateTest, ManagerPinsCountOnlyInTheAddressLimit) {
  const std::string cookie = cookie_of(login("192.168.1.60", "9052"));
  // The approval meets the same missed guess as a login does.
  const LanDispatch missed = [](std::string_view, const json&) -> commands::LanReply {
    throw db::wrong_pin_error(staff::kPinWrong);
  };
  const json discount = {{"order_id", 1}, {"discount_kurus", 100}, {"manager_pin", "1111"}};
  // Wrong manager PINs under the session, each from an address that never logged in: eight from
  // each of five, so that no address limit is reached either.
  for (int i = 0; i < 40; ++i) {
    const std::string client = "10.40." + std::to_string(i % 5);
    const GateAnswer answer = call(client, "apply_discount", discount, cookie, missed);
    EXPECT_EQ(answer.status, 400u);
    EXPECT_EQ(answer.body, json({{"error", staff::kPinWrong}}));
    if (i >= 35) {
      EXPECT_EQ(state_.limiter.stored_attempts(client), 8u);
    }
  }
  EXPECT_FALSE(state_.budget.closed());
  EXPECT_EQ(login(new_address(), "6071").status, 200u);
  // The address's own limit: two more wrong manager PINs fill it.
  for (int i = 0; i < 2; ++i) call("10.40.0", "apply_discount", discount, cookie, missed);
  EXPECT_EQ(login("10.40.0", "6071").status, 429u);
  EXPECT_FALSE(state_.budget.closed());
}

// ---- the staff pages' banner ----

// The drawer's status, which the staff pages poll, tells them when the server has closed logins
// from new devices; the window's answer has no such server behind it and always says false.
class BudgetBannerTest : public testing::LanTest {
 protected:
  nlohmann::json over_lan(const std::string& cookie, const std::string& cmd, json args) {
    const Response answer = send(command({{"cmd", cmd}, {"args", std::move(args)}}, cookie));
    EXPECT_EQ(answer.status, 200) << cmd << ": " << answer.body;
    return body_of(answer);
  }
  nlohmann::json on_desktop(const std::string& cmd, const json& args) {
    commands::AppState desktop;
    desktop.database.emplace(db::Database::open(db_path()));
    const auto reply = commands::dispatch_command(desktop, cmd, args);
    EXPECT_TRUE(reply && reply->ok) << cmd << ": " << (reply ? reply->text : "no such command");
    return reply && reply->ok ? json::parse(reply->text) : json();
  }
  void flood() {
    for (int i = 0; i < 30; ++i) {
      Request wrong = command({{"cmd", "verify_pin"}, {"args", {{"pin_code", "1111"}}}});
      wrong.peer.ip = "10.60.0." + std::to_string(i);
      EXPECT_EQ(send(wrong).status, 400);
    }
  }
};

TEST_F(BudgetBannerTest, TheCashStatusCarriesTheClosingOverTheLanOnly) {
  const std::string cookie = login("6071");
  const std::string key = "new_device_login_closed";
  EXPECT_EQ(over_lan(cookie, "get_cash_status", json::object())[key], false);
  flood();
  ASSERT_TRUE(state_->login.budget.closed());

  // Every answer that is the drawer's status carries it, whichever command gave it.
  struct Case {
    const char* cmd;
    json args;
  };
  const Case cases[] = {
      {"get_cash_status", json::object()},
      {"open_cash_session", {{"opening_float_kurus", 1000}}},
      {"record_cash_move", {{"kind", "IN"}, {"amount_kurus", 500}, {"reason", "bozuk para"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    const json status = over_lan(cookie, c.cmd, c.args);
    EXPECT_EQ(status[key], true);
    EXPECT_TRUE(status.contains("expected_cash_kurus")) << status.dump();
  }
  EXPECT_EQ(on_desktop("get_cash_status", json::object())[key], false);
  EXPECT_EQ(on_desktop("record_cash_move", {{"kind", "IN"},
                                            {"amount_kurus", 500},
                                            {"reason", "bozuk para"},
                                            {"staff_id", cafe().admin.id}})[key],
            false);
  // Other answers gain nothing.
  EXPECT_FALSE(over_lan(cookie, "get_lan_status", json::object()).contains(key));
}

}  // namespace
}  // namespace zelvorin::lan
