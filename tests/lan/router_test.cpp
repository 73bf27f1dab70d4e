// The route table: which handler answers, 405 for a known path with another method, the body
// limit only where a body is read, and the two open status endpoints.

#include "lan/router.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "lan/sessions.hpp"
#include "lan/static_files.hpp"
#include "support/lan_test_support.hpp"

namespace zelvorin::testing {
namespace {

using LanRouterTest = LanTest;

TEST_F(LanRouterTest, HealthAnswersTheSameWhateverTheRequestCarries) {
  lan::Request noisy = request("GET", "/api/health?probe=1", "ignored body");
  noisy.headers.emplace_back("Cookie", "zelvorin_session=nonsense");
  noisy.headers.emplace_back("Content-Type", "text/plain");
  for (const lan::Request& asked : {request("GET", "/api/health"), noisy}) {
    const lan::Response answer = send(asked);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.content_type, "application/json");
    EXPECT_EQ(answer.body, R"({"ok":true,"service":"zelvorin"})");
  }
}

TEST_F(LanRouterTest, StatusIsTheStartStatusInDeclaredKeyOrder) {
  const lan::Response answer = send(request("GET", "/api/status"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.content_type, "application/json");
  EXPECT_EQ(
      answer.body,
      R"({"running":true,"port":8788,"urls":["http://127.0.0.1:8788","http://10.0.0.2:8788"],)"
      R"("message":null})");
}

TEST_F(LanRouterTest, KnownPathWithAnotherMethodIsRefusedWithEmpty405) {
  for (const auto& [method, path] : {std::pair{"GET", "/api/command"},
                                     {"PUT", "/api/command"},
                                     {"POST", "/api/health"},
                                     {"DELETE", "/api/status"},
                                     {"GET", "/api/logout"},
                                     {"HEAD", "/api/command"}}) {
    const lan::Response answer = send(request(method, path));
    EXPECT_EQ(answer.status, 405) << method << " " << path;
    EXPECT_TRUE(answer.body.empty()) << method << " " << path;
    EXPECT_FALSE(answer.content_type.has_value()) << method << " " << path;
  }
}

TEST_F(LanRouterTest, HeadReachesTheGetRoute) {
  const lan::Response answer = send(request("HEAD", "/api/health"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"ok":true,"service":"zelvorin"})");
}

TEST_F(LanRouterTest, EveryOtherPathAndMethodFallsThroughToTheWebFiles) {
  // Without embedded files or a web folder the fallback says so in plain text.
  for (const auto& [method, path] : {std::pair{"GET", "/api/nothing"},
                                     {"GET", "/kiosk/abc"},
                                     {"GET", "/api/command/"},
                                     {"GET", "/API/health"},
                                     {"GET", "/api/health/x"},
                                     {"POST", "/qr/abc"},
                                     {"DELETE", "/"}}) {
    const lan::Response answer = send(request(method, path));
    EXPECT_EQ(answer.status, 200) << method << " " << path;
    EXPECT_EQ(answer.body, lan::kNoInterfaceText) << method << " " << path;
  }
}

TEST_F(LanRouterTest, BodyLimitHoldsOnlyOnRoutesThatReadTheirBody) {
  const std::string status_command = R"({"cmd":"get_lan_status"})";
  std::string at_limit = status_command + std::string(lan::kBodyLimit - status_command.size(), ' ');
  lan::Request largest = request("POST", "/api/command", at_limit);
  largest.headers.emplace_back("Content-Type", "application/json");
  EXPECT_EQ(send(largest).status, 200) << "a body of exactly the limit is read";

  // One byte more is refused before the handler runs: no content type would otherwise get 415.
  const lan::Response over = send(request("POST", "/api/command", at_limit + " "));
  EXPECT_EQ(over.status, 413);
  EXPECT_TRUE(over.body.starts_with("Failed to buffer the request body")) << over.body;

  const std::string two_mib(2 * 1024 * 1024, 'x');
  EXPECT_EQ(send(request("POST", "/api/command", two_mib)).status, 413);
  const lan::Response logout = send(request("POST", "/api/logout", two_mib));
  EXPECT_EQ(logout.status, 200);
  EXPECT_EQ(logout.body, R"({"ok":true})");
  EXPECT_EQ(send(request("GET", "/kiosk/abc", two_mib)).status, 200);
}

TEST_F(LanRouterTest, LogoutEndsTheSessionAndClearsTheCookie) {
  const std::string cookie = login("6071");
  ASSERT_EQ(send(command({{"cmd", "get_menu"}}, cookie)).status, 200);

  lan::Request logout = request("POST", "/api/logout");
  logout.headers.emplace_back("Cookie", cookie);
  const lan::Response answer = send(logout);
  EXPECT_EQ(answer.status, 200);
  ASSERT_EQ(answer.headers.size(), 1u);
  EXPECT_EQ(answer.headers[0].first, "Set-Cookie");
  EXPECT_EQ(answer.headers[0].second, lan::kLogoutCookie);

  EXPECT_EQ(send(command({{"cmd", "get_menu"}}, cookie)).status, 401);
}

TEST(LanRoutes, PlaceholdersTakeOneWholeSegment) {
  lan::Router router;
  router.add(lan::Route{"GET", "/api/qr/{code}", lan::BodyUse::Ignored, lan::Work::Inline,
                        [](const lan::Request&, const lan::PathParams& params) {
                          return lan::text_response(200, "qr " + params.at(0));
                        }});
  router.add(lan::Route{"POST", "/api/qr/{code}/feedback", lan::BodyUse::Read, lan::Work::Database,
                        [](const lan::Request&, const lan::PathParams& params) {
                          return lan::text_response(200, "feedback " + params.at(0));
                        }});
  router.set_fallback([](const lan::Request&, const lan::PathParams&) {
    return lan::text_response(200, "fallback");
  });

  struct Case {
    const char* method;
    const char* path;
    lan::RouteMatch::Kind kind;
    const char* param;
  };
  using Kind = lan::RouteMatch::Kind;
  for (const Case& c :
       {Case{"GET", "/api/qr/T1", Kind::Route, "T1"},
        Case{"GET", "/api/qr/%2e%2e", Kind::Route, "%2e%2e"},
        Case{"POST", "/api/qr/T1/feedback", Kind::Route, "T1"},
        Case{"POST", "/api/qr/T1", Kind::WrongMethod, ""},
        Case{"GET", "/api/qr/T1/feedback", Kind::WrongMethod, ""},
        Case{"GET", "/api/qr/", Kind::Fallback, ""}, Case{"GET", "/api/qr", Kind::Fallback, ""},
        Case{"GET", "/api/qr/a/b", Kind::Fallback, ""},
        Case{"GET", "/api/qr//feedback", Kind::Fallback, ""}}) {
    const lan::RouteMatch found = router.match(c.method, c.path);
    EXPECT_EQ(found.kind, c.kind) << c.method << " " << c.path;
    if (c.kind == Kind::Route) {
      ASSERT_EQ(found.params.size(), 1u) << c.path;
      EXPECT_EQ(found.params[0], c.param) << c.path;
    }
  }
  const lan::RouteMatch feedback = router.match("POST", "/api/qr/T1/feedback");
  EXPECT_EQ(feedback.body, lan::BodyUse::Read);
  EXPECT_EQ(feedback.work, lan::Work::Database);
  EXPECT_EQ(router.match("GET", "/anything").work, lan::Work::Inline);
}

TEST(LanRoutes, AFailingHandlerAnswers500) {
  lan::Router router;
  router.add(lan::Route{"GET", "/boom", lan::BodyUse::Ignored, lan::Work::Inline,
                        [](const lan::Request&, const lan::PathParams&) -> lan::Response {
                          throw std::runtime_error("fault");
                        }});
  lan::Request boom;
  boom.method = "GET";
  boom.target = "/boom";
  EXPECT_EQ(router.handle(boom).status, 500);
}

TEST(LanRoutes, ErrorAnswerIsTheOneKeyObject) {
  const lan::Response answer = lan::error_response(429, lan::kTooManyPinAttempts);
  EXPECT_EQ(answer.status, 429);
  EXPECT_EQ(answer.content_type, "application/json");
  EXPECT_EQ(nlohmann::json::parse(answer.body),
            (nlohmann::json{{"error", "çok fazla yanlış PIN, birkaç dakika bekle"}}));
}

}  // namespace
}  // namespace zelvorin::testing
