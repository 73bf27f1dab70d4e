// The QR, customer-display and ready-board routes driven through the router on the LAN server's
// own handle: the language read from the query, the bodies' answers as 200 or 400 {"error"},
// the JSON body refused by the HTTP layer before any guest request is built, and 405 for another
// method.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "lan/guest_endpoints.hpp"
#include "support/lan_test_support.hpp"

namespace zelvorin::testing {
namespace {

using nlohmann::json;

// Drives the guest, display and board routes by sending whole requests through the router and
// comparing status, content type and body. The language parser is tested first, by calling
// split_query directly on raw targets. The fixture then switches the QR menu and ordering on and
// stores a table token, so a test builds its path around that token. Settings written in the
// middle of a test show in the answer to the next send, which is how the closed menu is reached.
// Refusals are checked on the answer and on the count of qr_requests rows, since a status alone
// would not show that nothing was stored.
TEST(SplitQueryTest, TakesTheFirstTwoCharactersOfTheFirstLangPiece) {
  struct Case {
    std::string target;
    std::string lang;
  };
  // The value is cut before any percent-decoding, so %64e gives %6 and not de. Only the first
  // question mark starts the query: in a=b?lang=de the piece is named a and no language is found,
  // while in x=1?lang=de&lang=ar the first piece named lang is the one with ar. The name must
  // match whole and in lower case.
  const std::vector<Case> cases = {
      {"/api/qr/t?lang=english", "en"},
      {"/api/qr/t?x=1&lang=de", "de"},
      {"/api/qr/t?LANG=de", ""},
      {"/api/qr/t?lang=", ""},
      {"/api/qr/t", ""},
      {"/api/qr/t?", ""},
      {"/api/qr/t?lang=en&lang=de", "en"},
      {"/api/qr/t?lang=%64e", "%6"},
      {"/api/qr/t?lang", ""},
      {"/api/qr/t?xlang=de&lang=ru", "ru"},
      {"/api/qr/t?&&lang=a", "a"},
      {"/api/qr/t?a=b?lang=de", ""},
      {"/api/qr/t?x=1?lang=de&lang=ar", "ar"},
      // Whole characters, not bytes: "dé" keeps both, the cut never halves "é".
      {"/api/qr/t?lang=d\xc3\xa9z", "d\xc3\xa9"},
      {"/api/qr/t?lang=\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(lan::split_query(c.target), c.lang);
  }
}

class GuestRoutesTest : public LanTest {
 protected:
  void SetUp() override {
    // Comes first because the lines below already use the connection and the café of the base
    // fixture.
    LanTest::SetUp();
    settings::set_value(conn(), settings::kQrMenu, "1");
    settings::set_value(conn(), settings::kQrOrdering, "1");
    table_id_ = cafe().seeded_table(0);
    // A fixed token written straight into the table, so tests can build the path without asking
    // the server for one.
    token_ = "0123456789abcdef0123456789abcdef";
    conn().execute("INSERT INTO qr_tables (table_id, token) VALUES (?1, ?2)", table_id_, token_);
  }
  // An empty type leaves the Content-Type header out altogether, which is a different case from
  // sending a wrong one.
  static lan::Request json_post(std::string target, std::string body,
                                std::string type = "application/json") {
    lan::Request made = request("POST", std::move(target), std::move(body));
    if (!type.empty()) made.headers.emplace_back("Content-Type", std::move(type));
    return made;
  }
  std::int64_t stored() { return conn().query_int64("SELECT COUNT(*) FROM qr_requests"); }

  std::int64_t table_id_ = 0;
  std::string token_;
};

TEST_F(GuestRoutesTest, MenuRouteAnswersTheBodyOr400) {
  const lan::Response menu = send(request("GET", "/api/qr/" + token_ + "?lang=de"));
  ASSERT_EQ(menu.status, 200) << menu.body;
  EXPECT_EQ(menu.content_type, "application/json");
  const json body = body_of(menu);
  EXPECT_EQ(body["table_name"], "Masa 1");
  EXPECT_EQ(body["ordering"], true);
  EXPECT_TRUE(body["categories"].is_array());

  const lan::Response wrong = send(request("GET", "/api/qr/ffff"));
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(body_of(wrong), json({{"error", "QR kod geçersiz"}}));
  // The token stays valid here, so the changed error text can come only from the switch.
  settings::set_value(conn(), settings::kQrMenu, "0");
  EXPECT_EQ(body_of(send(request("GET", "/api/qr/" + token_))),
            json({{"error", "QR menü kapalı"}}));
}

TEST_F(GuestRoutesTest, RequestBodyIsRefusedByTheHttpLayerBeforeAnythingIsBuilt) {
  const std::string target = "/api/qr/" + token_;
  // The brackets are balanced, so this is well-formed JSON and its depth is the one thing left to
  // refuse.
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  struct Case {
    std::string body;
    std::string type;
    int status;
    std::string starts;
  };
  const std::vector<Case> cases = {
      {R"({"kind":"WAITER"})", "", 415, "Expected request with"},
      {R"({"kind":"WAITER"})", "text/plain", 415, "Expected request with"},
      {R"({"kind":"WAIT)", "application/json", 400, "Failed to parse the request body"},
      {deep, "application/json", 400, "Failed to parse the request body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 20) + " " + c.type);
    const lan::Response answer = send(json_post(target, c.body, c.type));
    EXPECT_EQ(answer.status, c.status);
    // Plain text tells a refusal by the HTTP layer from one by the guest request, which answers
    // with a JSON error object.
    EXPECT_EQ(answer.content_type, lan::kPlainTextContentType);
    EXPECT_TRUE(answer.body.starts_with(c.starts)) << answer.body;
    EXPECT_EQ(stored(), 0);
  }
  // 128 levels are still a body; the guest request then refuses it for its kind.
  const std::string deepest = std::string(127, '[') + std::string(127, ']');
  const lan::Response nested = send(json_post(target, deepest));
  EXPECT_EQ(nested.status, 400);
  EXPECT_EQ(body_of(nested), json({{"error", "kind geçersiz"}}));

  // A charset parameter after the media type must not turn a JSON body into a 415.
  const lan::Response ok =
      send(json_post(target, R"({"kind":"WAITER"})", "application/json; charset=utf-8"));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(body_of(ok), json({{"ok", true}}));
  // Exactly one row: the refused bodies before it, the nested one included, left none.
  EXPECT_EQ(stored(), 1);
}

TEST_F(GuestRoutesTest, DeviceRoutesAnswerTheirBodiesAndOtherMethodsAre405) {
  settings::set_value(conn(), settings::kDisplay, "1");
  settings::set_value(conn(), settings::kDisplayKey, "d0d0");
  settings::set_value(conn(), settings::kQueue, "1");
  settings::set_value(conn(), settings::kQueueKey, "q0q0");
  settings::set_value(conn(), settings::kBusinessName, "Deniz Kafe");

  const lan::Response display = send(request("GET", "/api/ekran/d0d0"));
  ASSERT_EQ(display.status, 200) << display.body;
  EXPECT_EQ(body_of(display)["business_name"], "Deniz Kafe");
  const lan::Response board = send(request("GET", "/api/sira/q0q0"));
  ASSERT_EQ(board.status, 200) << board.body;
  EXPECT_EQ(body_of(board), json({{"business_name", "Deniz Kafe"},
                                  {"preparing", json::array()},
                                  {"ready", json::array()}}));
  // The first two targets swap the keys of the two devices, so a key that is valid on one route
  // must fail on the other. The last two show that an encoded trailing blank and a change of case
  // are not forgiven.
  for (const std::string target :
       {"/api/ekran/q0q0", "/api/sira/d0d0", "/api/ekran/d0d0%20", "/api/sira/Q0Q0"}) {
    SCOPED_TRACE(target);
    const lan::Response wrong = send(request("GET", target));
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(body_of(wrong), json({{"error", "ekran bulunamadı"}}));
  }

  // The DELETE goes to a code that does not exist and still gets 405 instead of 400, so the method
  // is judged before the code.
  for (const auto& [method, target] :
       std::vector<std::pair<std::string, std::string>>{{"PUT", "/api/qr/" + token_},
                                                        {"DELETE", "/api/qr/x"},
                                                        {"POST", "/api/ekran/d0d0"},
                                                        {"POST", "/api/sira/q0q0"}}) {
    SCOPED_TRACE(method + " " + target);
    EXPECT_EQ(send(request(method, target)).status, 405);
  }
  EXPECT_EQ(stored(), 0);
}

}  // namespace
}  // namespace zelvorin::testing
