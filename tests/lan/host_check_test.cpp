// The host names the server answers and the posts it takes: how a Host, X-Forwarded-Host and
// Origin value is read, which names a café's network gives its machines, the decision on a whole
// request (a table of cases), and that through the router this decision comes before every other
// refusal.

#include "lan/host_check.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/lan_test_support.hpp"

namespace zelvorin::testing {
namespace {

// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnv {
 public:
  // Passing nullopt removes the variable for the life of the object. The environment belongs to
  // the whole process, so objects for the same name must end in the reverse order of their
  // creation, as nested scopes do.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string at once, because the pointer from getenv may stop being valid when
    // setenv or unsetenv runs below.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A copy would put the old value back a second time, at whatever moment it happened to be
  // destroyed.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  // A variable that was absent is removed again and not set to an empty string, since a reader can
  // tell the two apart.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals and constants
  // do.
  const char* name_;
  // Empty optional: the variable did not exist before. An empty string in it means it existed with
  // no value.
  std::optional<std::string> old_;
};

TEST(LanHostNames, HostValuesAreReadWithoutTheirPort) {
  struct Case {
    std::string value;
    // nullopt means the value must be refused as a whole.
    std::optional<lan::HostName> host;
  };
  // The flag beside the text tells an IP address from a name; the two helpers differ in nothing
  // else.
  const auto name = [](std::string text) { return lan::HostName{std::move(text), false}; };
  const auto ip = [](std::string text) { return lan::HostName{std::move(text), true}; };
  const std::vector<Case> cases = {
      {"kafe.local", name("kafe.local")},
      {"Kafe.LOCAL:8788", name("kafe.local")},
      {"kafe.local.", name("kafe.local")},
      {"kasa", name("kasa")},
      {"kasa:", name("kasa")},
      {"192.168.1.20:8788", ip("192.168.1.20")},
      {"127.0.0.1", ip("127.0.0.1")},
      {"[::1]", ip("::1")},
      {"[::1]:8788", ip("::1")},
      {"[0:0:0:0:0:0:0:1]:80", ip("::1")},
      {"[FD00::A]", ip("fd00::a")},
      {"::1", ip("::1")},
      {"attacker.example", name("attacker.example")},
      // What no host has: the value is refused, not cut down to something that passes.
      {"", std::nullopt},
      {":8788", std::nullopt},
      {".local", std::nullopt},
      {"kafe.local:80x", std::nullopt},
      {"kafe.local:123456", std::nullopt},
      {"kafe.local:80:81", std::nullopt},
      {"user@kafe.local", std::nullopt},
      {"kafe.local/x", std::nullopt},
      {"kafe local", std::nullopt},
      {"kafe%2elocal", std::nullopt},
      {"[::1", std::nullopt},
      {"[::1]x", std::nullopt},
      {"[kafe.local]", std::nullopt},
      {"[127.0.0.1]", std::nullopt},
      {"[fe80::1%25eth0]", std::nullopt},
      {"k\xc3\xa4"
       "fe.local",
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(lan::parse_host(c.value), c.host) << c.value;
}

TEST(LanHostNames, OriginsGiveTheirHostAndNothingElseDoes) {
  // An origin is a scheme, a host and an optional port. A path, even a lone slash, or a user name
  // makes it something else and gives no host. Browsers send the word null for pages without an
  // origin of their own, such as sandboxed ones, so it must not be read as a machine called null.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"http://kafe.local:8788", "kafe.local"},
      {"https://KAFE.local", "kafe.local"},
      {"http://[::1]:8788", "::1"},
      {"http://127.0.0.1:5173", "127.0.0.1"},
      {"null", std::nullopt},
      {"", std::nullopt},
      {"kafe.local", std::nullopt},
      {"://kafe.local", std::nullopt},
      {"http://kafe.local/", std::nullopt},
      {"http://user@kafe.local", std::nullopt},
      {"ht tp://kafe.local", std::nullopt},
  };
  for (const auto& [value, host] : cases) {
    const auto read = lan::parse_origin_host(value);
    // Compares the text alone; whether the host counts as an address is left to the test of
    // parse_host.
    EXPECT_EQ(read ? std::optional(read->text) : std::nullopt, host) << value;
  }
}

TEST(LanHostNames, TheNamesOfTheLocalNetworkTheMachineAndTheListAreServed) {
  // The first argument is the machine's own name, in mixed case on purpose, as requests may spell
  // it either way. The list holds a blank entry and one with a space inside, and the good entry
  // beside them must still be served.
  const lan::HostPolicy policy("Kasa-1.ev", {"menu.kafe.com.tr", "  ", "[fd00::9]:8788", "a b"});
  // Local suffixes count at the end of the name and after a dot, so local.attacker.example fails
  // while kafe.local passes. The machine's name and the listed names must match whole: with
  // menu.kafe.com.tr listed, neither its parent kafe.com.tr nor x.menu.kafe.com.tr is served.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"192.168.1.20", true},
      {"[fd00::1]", true},
      {"localhost", true},
      {"kasa", true},
      {"kafe.local", true},
      {"kafe.lan", true},
      {"kafe.home", true},
      {"kafe.home.arpa", true},
      {"tablet.kafe.internal", true},
      {"kasa-1.ev", true},
      {"KASA-1.EV:8788", true},
      {"menu.kafe.com.tr", true},
      {"menu.kafe.com.tr:443", true},
      {"attacker.example", false},
      {"local.attacker.example", false},
      {"attackerlocal", true},  // no dot: a bare name, which only the local network resolves
      {"attacker.example.local.evil", false},
      {"kafe.com.tr", false},
      {"x.menu.kafe.com.tr", false},
      {"kasa-1.ev.attacker.example", false},
      {"localhost.attacker.example", false},
      {"kafe.zelvorin.test", false},
  };
  for (const auto& [value, served] : cases) {
    const auto host = lan::parse_host(value);
    // Stops the test here, because the next line dereferences the result.
    ASSERT_TRUE(host) << value;
    EXPECT_EQ(policy.serves(*host), served) << value;
  }
}

TEST(LanHostNames, TheListIsReadFromTheEnvironmentAtTheStart) {
  // Optional so that the policy can be built inside the block below and outlive the environment it
  // was read from.
  std::optional<lan::HostPolicy> policy;
  {
    // Blanks around an entry, a port and the empty entries left by the trailing commas must not
    // spoil the two names.
    const ScopedEnv listed(lan::kLanHostsVariable, " kafe.zelvorin.test ,menu.example:8788,,");
    policy = lan::HostPolicy::from_environment();
  }
  // The variable now names another host. The policy built above must keep its old list, while a
  // new one built from the environment sees the change.
  const ScopedEnv changed(lan::kLanHostsVariable, "other.example");
  for (const std::string value : {"kafe.zelvorin.test", "menu.example"}) {
    EXPECT_TRUE(policy->serves(*lan::parse_host(value))) << value;
  }
  EXPECT_FALSE(policy->serves(*lan::parse_host("other.example")));
  EXPECT_TRUE(lan::HostPolicy::from_environment().serves(*lan::parse_host("other.example")));
}

// One request and the decision expected for it. The members with defaults stand last, so a case
// that needs no proxy can end at its status.
struct RequestCase {
  std::string what;
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  int status;  // 0: goes on to the router
  // An address of another machine, so a forwarded host does not count unless a case sets both this
  // and trust_proxy.
  std::string peer = "192.168.1.30";
  bool trust_proxy = false;
};

TEST(LanHostChecks, ARequestForAnotherHostOrFromAnotherSiteIsRefused) {
  const lan::HostPolicy policy("kasa", {"menu.example"});
  const std::vector<RequestCase> cases = {
      {"no Host at all", "GET", "/", {}, 0},
      {"an empty Host", "GET", "/", {{"Host", ""}}, 0},
      {"the address", "GET", "/", {{"Host", "192.168.1.20:8788"}}, 0},
      {"a listed name", "POST", "/api/command", {{"Host", "menu.example"}}, 0},
      {"a foreign name", "GET", "/", {{"Host", "attacker.example"}}, 421},
      {"a foreign name on the status", "GET", "/api/status", {{"host", "attacker.example"}}, 421},
      {"a Host that is no host", "GET", "/", {{"Host", "kafe.local/x"}}, 421},
      {"two Hosts that differ", "GET", "/", {{"Host", "kasa"}, {"Host", "kafe.local"}}, 421},
      {"two equal Hosts", "GET", "/", {{"Host", "kasa:8788"}, {"Host", "KASA"}}, 0},
      {"health, whatever it carries", "GET", "/api/health", {{"Host", "attacker.example"}}, 0},
      {"health posted from another site",
       "POST",
       "/api/health",
       {{"Host", "attacker.example"}, {"Origin", "http://attacker.example"}},
       0},
      {"a post from its own page",
       "POST",
       "/api/command",
       {{"Host", "kasa:8788"}, {"Origin", "http://kasa:8788"}},
       0},
      {"another port of the same host",
       "POST",
       "/api/command",
       {{"Host", "kasa:8788"}, {"Origin", "http://kasa:5173"}},
       0},
      {"an IPv6 page",
       "POST",
       "/api/qr/abc",
       {{"Host", "[fd00::1]:8788"}, {"Origin", "http://[fd00:0::1]:8788"}},
       0},
      {"a post from another site",
       "POST",
       "/api/command",
       {{"Host", "kasa:8788"}, {"Origin", "http://attacker.example"}},
       403},
      {"a post from another served name",
       "POST",
       "/api/command",
       {{"Host", "kasa:8788"}, {"Origin", "http://kafe.local:8788"}},
       403},
      {"a post from a sandboxed page",
       "POST",
       "/api/kiosk/key",
       {{"Host", "kasa"}, {"Origin", "null"}},
       403},
      {"a second Origin from another site",
       "POST",
       "/api/command",
       {{"Host", "kasa"}, {"Origin", "http://kasa"}, {"Origin", "http://attacker.example"}},
       403},
      {"a foreign Host comes before the Origin",
       "POST",
       "/api/command",
       {{"Host", "attacker.example"}, {"Origin", "http://attacker.example"}},
       421},
      {"a GET from another site's page",
       "GET",
       "/api/qr/abc",
       {{"Host", "kasa"}, {"Origin", "http://attacker.example"}},
       0},
      {"a post without Host from a served page",
       "POST",
       "/api/command",
       {{"Origin", "http://kafe.local"}},
       0},
      {"a post without Host from another site",
       "POST",
       "/api/command",
       {{"Origin", "http://attacker.example"}},
       403},
      // The forwarded host counts only from the trusted proxy on this machine.
      {"a forwarded host without the trusted proxy",
       "POST",
       "/api/command",
       {{"Host", "127.0.0.1:8788"},
        {"X-Forwarded-Host", "attacker.example"},
        {"Origin", "http://127.0.0.1"}},
       0,
       "127.0.0.1"},
      {"a forwarded host from another machine",
       "POST",
       "/api/command",
       {{"Host", "kasa"}, {"X-Forwarded-Host", "attacker.example"}, {"Origin", "http://kasa"}},
       0,
       "192.168.1.30",
       true},
      {"a foreign forwarded host behind the proxy",
       "GET",
       "/",
       {{"Host", "127.0.0.1:8788"}, {"X-Forwarded-Host", "attacker.example"}},
       421,
       "127.0.0.1",
       true},
      {"the proxy's own page",
       "POST",
       "/api/command",
       {{"Host", "127.0.0.1:8788"},
        {"X-Forwarded-Host", "menu.example, 10.0.0.1"},
        {"Origin", "https://menu.example"}},
       0,
       "127.0.0.1",
       true},
      {"the proxy from ::1",
       "POST",
       "/api/command",
       {{"Host", "[::1]:8788"},
        {"X-Forwarded-Host", "menu.example:443"},
        {"Origin", "https://menu.example"}},
       0,
       "::1",
       true},
      {"a page of the proxy's own address behind it",
       "POST",
       "/api/command",
       {{"Host", "127.0.0.1:8788"},
        {"X-Forwarded-Host", "menu.example"},
        {"Origin", "http://127.0.0.1:8788"}},
       403,
       "127.0.0.2",
       true},
      {"an empty forwarded host",
       "POST",
       "/api/command",
       {{"Host", "127.0.0.1:8788"}, {"X-Forwarded-Host", " "}, {"Origin", "http://127.0.0.1"}},
       0,
       "127.0.0.1",
       true},
  };
  for (const RequestCase& c : cases) {
    // Set or removed anew for each case, so a value already in the tester's environment cannot
    // change a result. It lives to the end of the loop body, which covers the call below, and the
    // continue restores it too.
    const ScopedEnv proxy("ZELVORIN_TRUST_PROXY",
                          c.trust_proxy ? std::optional<std::string>("1") : std::nullopt);
    lan::Request request;
    request.method = c.method;
    request.target = c.path;
    request.headers = c.headers;
    request.peer = lan::PeerAddress{c.peer, 50000};
    // Called directly, without a router or a server, so a case depends on the request, the policy
    // and the environment alone.
    const std::optional<lan::Response> refused = lan::refuse_foreign_request(request, policy);
    // Zero stands for no refusal, matching the table's status for requests that go on.
    EXPECT_EQ(refused ? refused->status : 0, c.status) << c.what;
    // A request that goes on has no refusal body to compare.
    if (!refused) continue;
    // The text follows the status: 421 is about the host, the other refusal, 403, about the
    // origin.
    const std::string text(c.status == 421 ? lan::kUnknownHost : lan::kForeignOrigin);
    EXPECT_EQ(nlohmann::json::parse(refused->body), (nlohmann::json{{"error", text}})) << c.what;
  }
}

using LanHostRouterTest = LanTest;

TEST_F(LanHostRouterTest, TheHostAndOriginChecksComeBeforeEveryOtherRefusal) {
  // Large enough that the same request gets 413 when it comes from the server's own page.
  const std::string two_mib(2 * 1024 * 1024, 'x');
  // The two statuses work as a pair. The one from home shows what the router says once host and
  // origin are in order; the foreign one must differ, or the case would say nothing about which
  // check came first.
  struct Case {
    std::string what;
    lan::Request request;
    int status;
    int status_from_home;  // the same request for this server's own host from its own page
  };
  // Takes the request by value and adds to it, so the headers the test helpers have already set
  // stay in place.
  const auto with = [](lan::Request request,
                       std::vector<std::pair<std::string, std::string>> headers) {
    for (auto& header : headers) request.headers.push_back(std::move(header));
    return request;
  };
  // With text/plain, for example, the foreign post gets 403 and the home one 415, so the origin
  // was judged before the body's type. The login with a right PIN is the strongest case: at home
  // it succeeds with 200, from another site it is stopped at 403.
  const std::vector<Case> cases = {
      {"a body of the wrong type from another site",
       with(request("POST", "/api/command", R"({"cmd":"get_menu"})"),
            {{"Content-Type", "text/plain"}, {"Origin", "http://attacker.example"}}),
       403, 415},
      {"a body over the limit from another site",
       with(request("POST", "/api/command", two_mib),
            {{"Content-Type", "application/json"}, {"Origin", "http://attacker.example"}}),
       403, 413},
      {"a command without a session from another site",
       with(command({{"cmd", "get_menu"}}), {{"Origin", "http://attacker.example"}}), 403, 401},
      {"a login from another site",
       with(command({{"cmd", "verify_pin"}, {"args", {{"pin_code", "6071"}}}}),
            {{"Origin", "http://attacker.example"}}),
       403, 200},
      {"a guest request from another site",
       with(request("POST", "/api/qr/nothing", R"({"kind":"WAITER"})"),
            {{"Content-Type", "application/json"}, {"Origin", "null"}}),
       403, 400},
      {"a wrong method for another host", with(request("GET", "/api/command"), {}), 421, 405},
      {"a page for another host", with(request("GET", "/qr/abc"), {}), 421, 200},
  };
  for (const Case& c : cases) {
    // A copy, because the case's own request is read again below to build the home version.
    lan::Request foreign = c.request;
    // The foreign Host is added here and not in the table, so it cannot slip into the home
    // request, which copies the table's headers. The 403 cases carry their foreign Origin from the
    // table instead.
    if (c.status == 421) foreign.headers.emplace_back("Host", "attacker.example");
    const lan::Response refused = send(foreign);
    EXPECT_EQ(refused.status, c.status) << c.what << ": " << refused.body;
    // Refusals this early must still carry the header, and exactly once, so that no browser or
    // proxy keeps the answer.
    EXPECT_EQ(headers_named(refused, "Cache-Control"), std::vector<std::string>{"no-store"})
        << c.what;

    // Rebuilt field by field so that it differs from the foreign request in host and origin alone.
    // Method, target, body and peer stay the same, which lets a different status be put down to
    // those two headers.
    lan::Request home;
    home.method = c.request.method;
    home.target = c.request.target;
    home.body = c.request.body;
    home.peer = c.request.peer;
    for (const auto& [name, value] : c.request.headers) {
      // The foreign Origin is dropped, not joined by a second one, because a single foreign value
      // among several is enough for a refusal.
      if (name != "Origin") home.headers.emplace_back(name, value);
    }
    home.headers.emplace_back("Host", "192.168.1.20:8788");
    // Names the same host as the line above, as a POST needs. The GET cases go without, since
    // their Origin is not judged.
    if (c.request.method == "POST") home.headers.emplace_back("Origin", "http://192.168.1.20:8788");
    EXPECT_EQ(send(home).status, c.status_from_home) << c.what;
  }
}

}  // namespace
}  // namespace zelvorin::testing
