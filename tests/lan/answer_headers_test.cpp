// The headers every answer of the LAN server carries, through the router of a server with
// embedded files: nosniff on all of them, the content policy and the referrer rule on pages only,
// no-store on every API answer, while the web files keep their caching rule; and what the header
// step leaves of an answer that already has its own.

#include "lan/answer_headers.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/lan_test_support.hpp"

namespace zelvorin::testing {
namespace {

// Checks the header step from two sides: through a router whose web files come from a small
// in-memory map, and by calling add_answer_headers directly on a bare response. For the router
// half, SetUp builds a LanState with that map as its file lookup, then the router over it, and the
// test sends one request per kind of answer. The direct half needs no server, so it can start from
// headers and content types that it picks itself.
class LanAnswerHeadersTest : public LanTest {
 protected:
  void SetUp() override {
    LanTest::SetUp();
    db::LanStatus status{true, 8788, {"http://127.0.0.1:8788"}, std::nullopt};
    const std::map<std::string, lan::AssetFile> files = {
        {"index.html", {"<!doctype html><div id=\"root\"></div>", "text/html; charset=utf-8"}},
        {"assets/index-AbCd1234.js", {"console.log(1)", "text/javascript; charset=utf-8"}},
        {"favicon.svg", {"<svg/>", "image/svg+xml"}},
    };
    // The lookup captures the map by value because the local map ends with SetUp, while the state
    // goes on calling the lookup for as long as it lives.
    served_ = std::make_shared<lan::LanState>(
        db::Database::open(db_path()), status, std::nullopt,
        [files](std::string_view path, lan::ContentCoding) -> std::optional<lan::AssetFile> {
          // The map's default ordering compares std::string keys only, so the string_view has to
          // become a string before the search.
          const auto found = files.find(std::string(path));
          // The map holds neither /qr/abc nor /api/nothing, yet both are expected to be pages
          // below, so their page cannot come from a file stored under their own name.
          if (found == files.end()) return std::nullopt;
          return found->second;
        });
    served_router_ = lan::build_router(served_);
  }
  void TearDown() override {
    served_.reset();
    LanTest::TearDown();
  }

  std::shared_ptr<lan::LanState> served_;
  lan::Router served_router_;
};

TEST_F(LanAnswerHeadersTest, PagesFilesAndApiAnswersEachCarryTheirs) {
  const std::string cookie = login("6071");
  // One flag, page, decides two headers together, the content policy and the referrer rule. An
  // empty cache would mean that no Cache-Control may be sent at all.
  struct Case {
    std::string what;
    lan::Request request;
    bool page;
    std::optional<std::string> cache;
  };
  // The same command is listed again without the cookie, so no-store is checked with and without a
  // session.
  lan::Request logged_in = command({{"cmd", "get_menu"}}, cookie);
  // The prefix /api alone does not bring no-store: /api/nothing matches no route and gets the page
  // with no-cache, while GET on /api/command, a known path with the wrong method, still gets
  // no-store. Among the files, the script with a hash in its name may be kept for 31536000
  // seconds, which is 365 days, and the icon under its fixed name must be checked again on each
  // use.
  const std::vector<Case> cases = {
      {"the staff application", request("GET", "/"), true, "no-cache"},
      {"a guest page", request("GET", "/qr/abc"), true, "no-cache"},
      {"a path under /api that names no route", request("GET", "/api/nothing"), true, "no-cache"},
      {"the script", request("GET", "/assets/index-AbCd1234.js"), false,
       "public, max-age=31536000, immutable"},
      {"the icon", request("GET", "/favicon.svg"), false, "no-cache"},
      {"health", request("GET", "/api/health"), false, "no-store"},
      {"the status", request("GET", "/api/status"), false, "no-store"},
      {"a command", logged_in, false, "no-store"},
      {"a command refused for its session", command({{"cmd", "get_menu"}}), false, "no-store"},
      {"a body of the wrong type", request("POST", "/api/command", "{}"), false, "no-store"},
      {"logout", request("POST", "/api/logout"), false, "no-store"},
      {"the guest menu", request("GET", "/api/qr/abc"), false, "no-store"},
      {"a guest request", request("POST", "/api/qr/abc", "{}"), false, "no-store"},
      {"a rating", request("POST", "/api/qr/abc/feedback", "{}"), false, "no-store"},
      {"the kiosk", request("GET", "/api/kiosk/abc"), false, "no-store"},
      {"a basket", request("POST", "/api/kiosk/abc", "{}"), false, "no-store"},
      {"the display", request("GET", "/api/ekran/abc"), false, "no-store"},
      {"the ready board", request("GET", "/api/sira/abc"), false, "no-store"},
      {"a platform order", request("POST", "/api/platform-order", "{}"), false, "no-store"},
      {"a call", request("POST", "/api/caller", "{}"), false, "no-store"},
      {"a missing photo", request("GET", "/api/img/1"), false, "no-store"},
      {"a wrong method", request("GET", "/api/command"), false, "no-store"},
  };
  for (const Case& c : cases) {
    const lan::Response answer = served_router_.handle(c.request);
    // The whole list of values is compared, so a header sent twice fails just as a missing one
    // does.
    EXPECT_EQ(headers_named(answer, "X-Content-Type-Options"), std::vector<std::string>{"nosniff"})
        << c.what;
    const std::vector<std::string> policy =
        c.page ? std::vector<std::string>{std::string(lan::kContentSecurityPolicy)}
               : std::vector<std::string>{};
    EXPECT_EQ(headers_named(answer, "Content-Security-Policy"), policy) << c.what;
    const std::vector<std::string> referrer =
        c.page ? std::vector<std::string>{"no-referrer"} : std::vector<std::string>{};
    EXPECT_EQ(headers_named(answer, "Referrer-Policy"), referrer) << c.what;
    const std::vector<std::string> cache =
        c.cache ? std::vector<std::string>{*c.cache} : std::vector<std::string>{};
    EXPECT_EQ(headers_named(answer, "Cache-Control"), cache) << c.what;
  }
}

// Whole directives are compared, so a source added to one of those listed, as in "script-src
// 'self' 'unsafe-inline'", no longer matches. A set makes their order irrelevant.
TEST(LanAnswerHeaders, TheContentPolicyKeepsEverythingToTheServerAndNoFrame) {
  // The policy's directives, each as sent; nothing in it lets an inline script or style run.
  std::set<std::string> directives;
  std::string_view rest = lan::kContentSecurityPolicy;
  while (!rest.empty()) {
    // For "a 1; b 2" the first search finds 3, stores "a 1" and drops 5 characters. The second
    // finds nothing, so substr takes the rest, "b 2".
    const std::size_t end = rest.find("; ");
    directives.emplace(rest.substr(0, end));
    // The loop has to stop here: npos + 2 wraps round to 1, so the next step would cut one
    // character off the last directive and store the remainder as another one.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  for (const std::string directive :
       {"default-src 'self'", "script-src 'self'", "style-src 'self'",
        "img-src 'self' data: blob:", "connect-src 'self'", "object-src 'none'", "base-uri 'none'",
        "form-action 'self'", "frame-ancestors 'none'"}) {
    EXPECT_TRUE(directives.contains(directive)) << directive;
  }
  // One search over the whole text covers 'unsafe-inline' and 'unsafe-eval' in whichever directive
  // they might appear.
  EXPECT_EQ(std::string_view(lan::kContentSecurityPolicy).find("unsafe"), std::string::npos);
}

TEST(LanAnswerHeaders, WhatAnAnswerSetsItselfIsKept) {
  // own is what the answer holds before the step, and sent is the complete list afterwards, in
  // order.
  struct Case {
    std::string what;
    std::optional<std::string> content_type;
    std::vector<std::pair<std::string, std::string>> own;
    lan::CacheRule rule;
    std::vector<std::pair<std::string, std::string>> sent;
  };
  const std::string csp(lan::kContentSecurityPolicy);
  // The type counts as a page whatever its case and with parameters after it, but not by prefix
  // alone, as text/htmlx shows. Names of existing headers are matched without regard to case: the
  // lower-case cache-control stops NoStore from adding a second one. A policy already present
  // stays even though its value differs from the server's.
  const std::vector<Case> cases = {
      {"an answer with no type",
       std::nullopt,
       {},
       lan::CacheRule::AsSet,
       {{"X-Content-Type-Options", "nosniff"}}},
      {"a page in upper case",
       "TEXT/HTML",
       {},
       lan::CacheRule::AsSet,
       {{"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", csp},
        {"Referrer-Policy", "no-referrer"}}},
      {"not a page",
       "text/htmlx",
       {},
       lan::CacheRule::NoStore,
       {{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}}},
      {"a caching rule of its own",
       "image/jpeg",
       {{"cache-control", "public, max-age=300"}},
       lan::CacheRule::NoStore,
       {{"cache-control", "public, max-age=300"}, {"X-Content-Type-Options", "nosniff"}}},
      {"headers already added",
       "text/html; charset=utf-8",
       {{"X-Content-Type-Options", "nosniff"}, {"Content-Security-Policy", "default-src 'none'"}},
       lan::CacheRule::AsSet,
       {{"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", "default-src 'none'"},
        {"Referrer-Policy", "no-referrer"}}},
  };
  for (const Case& c : cases) {
    lan::Response response;
    response.content_type = c.content_type;
    response.headers = c.own;
    lan::add_answer_headers(response, c.rule);
    // Vector equality also fixes the order, so headers the answer already had stay in front and
    // new ones follow them.
    EXPECT_EQ(response.headers, c.sent) << c.what;
    // Running the step again on its own result must change nothing, since each header is added
    // only where its name is absent.
    lan::add_answer_headers(response, c.rule);
    EXPECT_EQ(response.headers, c.sent) << c.what << ", twice";
  }
}

}  // namespace
}  // namespace zelvorin::testing
