// The route table: which handler answers, 405 for a known path with another method, the body
// limit only where a body is read, and the two open status endpoints.

#include "lan/router.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "commands/command_table.hpp"
#include "commands/module_runner.hpp"
#include "lan/sessions.hpp"
#include "lan/static_files.hpp"
#include "support/lan_test_support.hpp"

namespace zelvorin::testing {
namespace {

using LanRouterTest = LanTest;

// The second request differs from the first in its query, body, cookie and content type, yet both
// must get the same bytes back. The query therefore has to be set aside before the path is
// compared: "/api/health?probe=1" still finds the "/api/health" route.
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

// The body is compared as text, not as parsed JSON, so the key order and the explicit null for
// message are part of what is fixed here. Reordering the keys in the serializer breaks this test
// even though the JSON means the same.
TEST_F(LanRouterTest, StatusIsTheStartStatusInDeclaredKeyOrder) {
  const lan::Response answer = send(request("GET", "/api/status"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.content_type, "application/json");
  EXPECT_EQ(
      answer.body,
      R"({"running":true,"port":8788,"urls":["http://127.0.0.1:8788","http://10.0.0.2:8788"],)"
      R"("message":null})");
}

// A 405 needs a path that the table knows. HEAD on /api/command is refused too, because HEAD
// stands in for GET only and that path answers POST alone.
TEST_F(LanRouterTest, KnownPathWithAnotherMethodIsRefusedWithEmpty405) {
  // The loop's element type is deduced from the entry that spells out std::pair, and the bare
  // brace pairs convert to it. If that entry is removed, another one must name the type or the
  // list no longer compiles.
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

// The router hands back the full GET body for HEAD, so leaving the body out of what is sent has to
// happen outside the router.
TEST_F(LanRouterTest, HeadReachesTheGetRoute) {
  const lan::Response answer = send(request("HEAD", "/api/health"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"ok":true,"service":"zelvorin"})");
}

// Paths match exactly: a trailing slash, other letter case or an extra segment makes a path
// unknown. An unknown path goes to the fallback whatever its method, so DELETE on "/" gets 200
// here and not 405.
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
  // Blanks after a JSON value mean nothing to the parser, so padding the 24-byte command with
  // kBodyLimit - 24 spaces gives a body of exactly the limit that still parses. The limit must be
  // larger than the command, since the subtraction is unsigned.
  std::string at_limit = status_command + std::string(lan::kBodyLimit - status_command.size(), ' ');
  lan::Request largest = request("POST", "/api/command", at_limit);
  largest.headers.emplace_back("Content-Type", "application/json");
  EXPECT_EQ(send(largest).status, 200) << "a body of exactly the limit is read";

  // One byte more is refused before the handler runs: no content type would otherwise get 415.
  const lan::Response over = send(request("POST", "/api/command", at_limit + " "));
  EXPECT_EQ(over.status, 413);
  EXPECT_TRUE(over.body.starts_with("Failed to buffer the request body")) << over.body;

  // The same oversized body goes to three kinds of route. Only /api/command, which reads its body,
  // answers 413; logout and the fallback never look at the body and so answer as usual.
  const std::string two_mib(2 * 1024 * 1024, 'x');
  EXPECT_EQ(send(request("POST", "/api/command", two_mib)).status, 413);
  const lan::Response logout = send(request("POST", "/api/logout", two_mib));
  EXPECT_EQ(logout.status, 200);
  EXPECT_EQ(logout.body, R"({"ok":true})");
  EXPECT_EQ(send(request("GET", "/kiosk/abc", two_mib)).status, 200);
}

TEST_F(LanRouterTest, LogoutEndsTheSessionAndClearsTheCookie) {
  const std::string cookie = login("6071");
  // This has to succeed first: it shows that the cookie opens a session, so that the 401 at the
  // end can only come from the logout.
  ASSERT_EQ(send(command({{"cmd", "get_menu"}}, cookie)).status, 200);

  lan::Request logout = request("POST", "/api/logout");
  logout.headers.emplace_back("Cookie", cookie);
  const lan::Response answer = send(logout);
  EXPECT_EQ(answer.status, 200);
  // Indexing the headers below relies on there being one, and a second header beside Set-Cookie
  // would also fail here.
  ASSERT_EQ(answer.headers.size(), 1u);
  EXPECT_EQ(answer.headers[0].first, "Set-Cookie");
  EXPECT_EQ(answer.headers[0].second, lan::kLogoutCookie);

  // The old cookie is sent again as if the client had ignored the clearing header. The 401 shows
  // that the session itself has ended on the server, not just the browser's copy of the cookie.
  EXPECT_EQ(send(command({{"cmd", "get_menu"}}, cookie)).status, 401);
}

// Uses a router built by hand, so the rules of matching are tested apart from the program's own
// routes. The two patterns share a prefix but differ in method and length, which lets one set of
// paths reach all three kinds of match.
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
    // Compared only for Kind::Route; the empty strings in the other cases are fillers.
    const char* param;
  };
  using Kind = lan::RouteMatch::Kind;
  // "%2e%2e" comes through undecoded, so a handler gets the raw segment and must decode it itself
  // if it needs to. GET on "/api/qr/T1/feedback" is a wrong method because {code} cannot swallow
  // "T1/feedback". An empty segment does not fill a placeholder, so "/api/qr/" and
  // "/api/qr//feedback" match no pattern and fall back.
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
  // A match also carries the route's declared body use and work, so a caller can decide how to
  // read the body and where to run the handler before calling it. The fallback has no such
  // declaration and counts as Inline.
  const lan::RouteMatch feedback = router.match("POST", "/api/qr/T1/feedback");
  EXPECT_EQ(feedback.body, lan::BodyUse::Read);
  EXPECT_EQ(feedback.work, lan::Work::Database);
  EXPECT_EQ(router.match("GET", "/anything").work, lan::Work::Inline);
}

// Which command bodies may run on a reader where they were read: only those that name, as the
// endpoint reads them, a command that the table declares as only reading (or the status). A body
// that names a writing command, or none plainly, keeps the path that may wait on the lock.
TEST_F(LanRouterTest, ACommandBodyRunsOnAReaderOnlyWhenItNamesACommandThatOnlyReads) {
  using lan::Work;
  struct Case {
    const char* body;
    Work work;
  };
  // Only the top-level "cmd", or the first element of an array, names the command; a "cmd" inside
  // "args" is ignored in either key order. Whatever is not a plain known name, such as null, a
  // nested array, an unknown command or text that does not parse, gives Database. No case carries
  // a cookie: the choice rests on the body alone.
  const Case cases[] = {
      {R"({"cmd":"get_order","args":{"order_id":1}})", Work::Reads},
      {R"({"cmd":"get_zones_with_tables"})", Work::Reads},
      {R"({"args":{"cmd":"add_order_item"},"cmd":"get_menu"})", Work::Reads},
      {R"({"args":{"cmd":"get_menu"},"cmd":"add_order_item"})", Work::Database},
      {R"( ["get_order", {"order_id": 1}] )", Work::Reads},
      {R"(["add_order_item",{"order_id":1}])", Work::Database},
      {R"([{"cmd":"get_order"}])", Work::Database},
      {R"([["get_order"]])", Work::Database},
      {R"({"cmd":["get_order"]})", Work::Database},
      {R"({"cmd":{"name":"get_order"}})", Work::Database},
      {R"({"cmd":null})", Work::Database},
      {R"({"cmd":"verify_pin","args":{"pin_code":"1234"}})", Work::Database},
      {R"({"cmd":"module","args":{"action":"get_kds"}})", Work::Database},
      {R"({"cmd":"create_takeaway_order"})", Work::Database},
      {R"({"cmd":"get_lan_status"})", Work::Reads},
      {R"({"cmd":"no_such_command"})", Work::Database},
      {R"({"command":"get_order"})", Work::Database},
      {R"("get_order")", Work::Database},
      {R"({})", Work::Database},
      {R"([])", Work::Database},
      {"not json", Work::Database},
      {"", Work::Database},
  };
  for (const Case& c : cases) {
    const lan::Request made = request("POST", "/api/command", c.body);
    EXPECT_EQ(lan::command_work(made), c.work) << c.body;
    // The first check covers the judging function, this one that the registered /api/command route
    // really consults it.
    EXPECT_EQ(router_.work_of(router_.match("POST", "/api/command"), made), c.work) << c.body;
  }
}

TEST_F(LanRouterTest, AModuleBodyRunsOnAReaderOnlyWhenItsActionOnlyReads) {
  using lan::Work;
  struct Case {
    const char* body;
    Work work;
  };
  // The action must be an exact, case-sensitive string in the arguments object, which is "args" or
  // the array's second element. With "ready_list" followed by "pick_ready" under the same key, the
  // later one counts and gives Database. The body that lacks its last brace already shows a
  // reading action, but it must parse as a whole before it may count as Reads.
  const Case cases[] = {
      {R"({"cmd":"module","args":{"action":"ready_list","payload":{}}})", Work::Reads},
      {R"({"args":{"payload":null,"action":"calls"},"cmd":"module"})", Work::Reads},
      {R"(["module",{"action":"kitchen_board","payload":{"target":"BAR"}}])", Work::Reads},
      {R"({"cmd":"module","args":{"action":"pick_ready","payload":{"ticket_id":1}}})",
       Work::Database},
      {R"(["module",{"action":"qr_tables"}])", Work::Database},
      // The parser keeps the last of a key given twice, and so does the dispatcher.
      {R"({"cmd":"module","args":{"action":"ready_list","action":"pick_ready"}})", Work::Database},
      {R"({"cmd":"module","args":{"action":"pick_ready","action":"ready_list"}})", Work::Reads},
      {R"({"cmd":"module","args":{"action":"ready_list","action":null}})", Work::Database},
      {R"({"cmd":"module","args":{"action":"ready_list","action":["ready_list"]}})",
       Work::Database},
      // Only the arguments' own action counts.
      {R"({"cmd":"module","args":{"payload":{"action":"ready_list"},"action":"pick_ready"}})",
       Work::Database},
      {R"({"cmd":"module","action":"ready_list","args":{"action":"pick_ready"}})", Work::Database},
      {R"({"cmd":"module","args":[{"action":"ready_list"}]})", Work::Database},
      {R"(["module",{"x":1},{"action":"ready_list"}])", Work::Database},
      {R"([{"action":"ready_list"},"module"])", Work::Database},
      {R"({"cmd":"module","args":{"action":"Ready_List"}})", Work::Database},
      {R"({"cmd":"module","args":{"action":"ready_list"})", Work::Database},
      {R"({"cmd":"module"})", Work::Database},
      // Another command's arguments name no action.
      {R"({"cmd":"add_order_item","args":{"action":"ready_list"}})", Work::Database},
  };
  for (const Case& c : cases) {
    const lan::Request made = request("POST", "/api/command", c.body);
    EXPECT_EQ(lan::command_work(made), c.work) << c.body;
    EXPECT_EQ(router_.work_of(router_.match("POST", "/api/command"), made), c.work) << c.body;
  }
}

// Walks the whole action table, so a newly added action is covered without touching this test. The
// expected answer comes from the mode each action declares.
TEST_F(LanRouterTest, EveryModuleActionThatMayWriteKeepsThePathThatMayWaitOnTheLock) {
  const modules::ActionTable& actions = modules::program_actions();
  std::size_t reading = 0;
  for (const std::string& name : actions.names()) {
    const bool only_reads = actions.find(name)->mode == modules::LockMode::Reader;
    if (only_reads) ++reading;
    for (const nlohmann::json& body :
         {nlohmann::json{{"cmd", "module"}, {"args", {{"action", name}}}},
          nlohmann::json::array({"module", {{"action", name}, {"payload", nullptr}}})}) {
      EXPECT_EQ(lan::command_work(request("POST", "/api/command", body.dump())),
                only_reads ? lan::Work::Reads : lan::Work::Database)
          << body.dump();
    }
  }
  // Without both bounds the loop could prove nothing: if no action were a reader, a function that
  // answers Database to everything would pass, and if all were, one that answers Reads would.
  EXPECT_GT(reading, 0u);
  EXPECT_LT(reading, actions.size());
}

TEST_F(LanRouterTest, EveryCommandThatMayWriteKeepsThePathThatMayWaitOnTheLock) {
  const commands::CommandTable& table = commands::program_commands();
  std::size_t reading = 0;
  for (const std::string_view name : table.names()) {
    // The name comes from this same table, so the lookup finds an entry and can be dereferenced
    // unchecked.
    const commands::CommandSpec& spec = *table.find(name);
    // Access is consulted for Locked commands only. Status counts as reading whatever its access
    // says, and any other kind is expected on the Database path even if it declares ReadsOnly.
    const bool only_reads =
        spec.kind == commands::BodyKind::Status ||
        (spec.kind == commands::BodyKind::Locked && spec.access == commands::Access::ReadsOnly);
    if (only_reads) ++reading;
    for (const nlohmann::json& body :
         {nlohmann::json{{"cmd", name}, {"args", nlohmann::json::object()}},
          nlohmann::json::array({name})}) {
      EXPECT_EQ(lan::command_work(request("POST", "/api/command", body.dump())),
                only_reads ? lan::Work::Reads : lan::Work::Database)
          << body.dump();
    }
  }
  EXPECT_GT(reading, 0u);
  EXPECT_LT(reading, table.size());
}

// The function after the handler is optional. A route without it gives its declared work for every
// request; with it, the function's answer replaces the declared one.
TEST(LanRoutes, ARouteTellsTheWorkOfEachRequestWhenItCan) {
  lan::Router router;
  router.add(lan::Route{
      "POST", "/fixed", lan::BodyUse::Read, lan::Work::Database,
      [](const lan::Request&, const lan::PathParams&) { return lan::empty_response(204); }});
  router.add(lan::Route{
      "POST", "/told", lan::BodyUse::Read, lan::Work::Database,
      [](const lan::Request&, const lan::PathParams&) { return lan::empty_response(204); },
      [](const lan::Request& asked) {
        return asked.body == "read" ? lan::Work::Reads : lan::Work::Database;
      }});
  // The path goes to match and the request to work_of, because the choice may depend on the body,
  // which matching does not see.
  const auto work = [&](const char* path, const char* body) {
    lan::Request asked;
    asked.method = "POST";
    asked.target = path;
    asked.body = body;
    return router.work_of(router.match("POST", path), asked);
  };
  EXPECT_EQ(work("/fixed", "read"), lan::Work::Database);
  EXPECT_EQ(work("/told", "read"), lan::Work::Reads);
  EXPECT_EQ(work("/told", "write"), lan::Work::Database);
  EXPECT_EQ(work("/elsewhere", "read"), lan::Work::Inline) << "the web files";
  lan::Request wrong;
  wrong.method = "GET";
  wrong.target = "/told";
  // The path exists with Database as its declared work, but a wrong method runs no handler, so
  // neither that declaration nor the route's function applies.
  EXPECT_EQ(router.work_of(router.match("GET", "/told"), wrong), lan::Work::Inline)
      << "405 needs no database";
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
  // The exception has to be caught inside handle; if it escaped, this test would fail with the
  // exception instead of comparing a status.
  EXPECT_EQ(router.handle(boom).status, 500);
}

TEST(LanRoutes, ErrorAnswerIsTheOneKeyObject) {
  const lan::Response answer = lan::error_response(429, lan::kTooManyPinAttempts);
  EXPECT_EQ(answer.status, 429);
  EXPECT_EQ(answer.content_type, "application/json");
  // Parsing first makes the check independent of whether the non-ASCII letters are escaped in the
  // body, while comparing whole objects still rejects any extra key. The outer parentheses keep
  // the macro from splitting its argument at the comma inside the braces.
  EXPECT_EQ(nlohmann::json::parse(answer.body),
            (nlohmann::json{{"error", "çok fazla yanlış PIN, birkaç dakika bekle"}}));
}

}  // namespace
}  // namespace zelvorin::testing
