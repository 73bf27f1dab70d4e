// POST /api/command in-process: the body reader's refusals, the two commands without a session,
// the login cookie, running as the session's member, and the JSON form of command results.

#include "lan/command_endpoint.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/lan_test_support.hpp"

namespace zelvorin::testing {
namespace {

using LanCommandTest = LanTest;

// Builds the request by hand so that the content type can be absent or odd and the body need not
// be valid JSON. It carries no session cookie.
lan::Request raw_command(std::optional<std::string> content_type, std::string body) {
  lan::Request made;
  made.method = "POST";
  made.target = "/api/command";
  made.body = std::move(body);
  made.peer = lan::PeerAddress{"10.0.0.5", 40000};
  if (content_type) made.headers.emplace_back("content-type", *content_type);
  return made;
}

// The well-formed body used here names a command that is answered without a session, so a refusal
// of it can only come from reading the body.
TEST_F(LanCommandTest, BodyReaderRefusesBeforeAnyCommandStep) {
  struct Case {
    std::optional<std::string> content_type;
    std::string body;
    int status;
    std::string begins;
  };
  const std::string status_body = R"({"cmd":"get_lan_status"})";
  // The cases follow three stages. A missing or wrong content type gives 415 even with a good
  // body. Text that is not JSON gives 400, which includes an empty body, trailing text and a byte
  // that is not valid UTF-8. Valid JSON of the wrong shape gives 422: cmd missing or not a string,
  // an array with no or three elements, or cmd or args given twice.
  const std::vector<Case> cases = {
      {std::nullopt, status_body, 415, "Expected request with `Content-Type: application/json`"},
      {"text/plain", status_body, 415, "Expected request with `Content-Type: application/json`"},
      {"application/jsonx", status_body, 415, "Expected"},
      {"application/json", "{", 400, "Failed to parse the request body as JSON"},
      {"application/json", "", 400, "Failed to parse the request body as JSON"},
      {"application/json", "{\"cmd\":\"get_lan_status\"} x", 400, "Failed to parse"},
      {"application/json", "{\"cmd\":\"\xff\"}", 400, "Failed to parse"},
      {"application/json", R"({"cmd":1})", 422,
       "Failed to deserialize the JSON body into the target type"},
      {"application/json", R"({})", 422, "Failed to deserialize"},
      {"application/json", R"({"args":{}})", 422, "Failed to deserialize"},
      {"application/json", R"("get_lan_status")", 422, "Failed to deserialize"},
      {"application/json", R"([])", 422, "Failed to deserialize"},
      {"application/json", R"(["get_lan_status",{},1])", 422, "Failed to deserialize"},
      {"application/json", R"({"cmd":"get_lan_status","cmd":"get_lan_status"})", 422,
       "Failed to deserialize"},
      {"application/json", R"({"cmd":"get_lan_status","args":{},"args":{}})", 422,
       "Failed to deserialize"},
  };
  for (const Case& c : cases) {
    const lan::Response answer = send(raw_command(c.content_type, c.body));
    EXPECT_EQ(answer.status, c.status) << c.body;
    // Only the beginning is compared. These refusals are plain text, unlike the JSON errors that
    // commands give.
    EXPECT_TRUE(answer.body.starts_with(c.begins)) << c.body << " -> " << answer.body;
    EXPECT_EQ(answer.content_type, "text/plain; charset=utf-8") << c.body;
  }
}

TEST_F(LanCommandTest, AcceptedBodyForms) {
  // The expected text comes from the status route, so both ways of asking must give the same
  // bytes.
  const std::string status_text = send(request("GET", "/api/status")).body;
  // The content type may differ in case, have spaces around it, carry a parameter or end in +json.
  // The body may be an object with its keys in any order and unknown keys ignored, or an array
  // holding the command and, optionally, its arguments.
  for (const auto& [content_type, body] : std::vector<std::pair<std::string, std::string>>{
           {"application/json", R"({"cmd":"get_lan_status"})"},
           {"application/json; charset=utf-8", R"({"cmd":"get_lan_status","args":null})"},
           {"Application/JSON", R"({"args":[1,2],"cmd":"get_lan_status","other":{"x":1}})"},
           {"application/vnd.api+json", R"(["get_lan_status"])"},
           {" application/json ", R"(["get_lan_status",{"a":1}])"},
           // A repeated key inside the arguments is not the body's concern.
           {"application/json", R"({"cmd":"get_lan_status","args":{"a":1,"a":2}})"}}) {
    const lan::Response answer = send(raw_command(content_type, body));
    EXPECT_EQ(answer.status, 200) << content_type << " " << body << " -> " << answer.body;
    EXPECT_EQ(answer.body, status_text) << body;
  }
  // Reading the request directly shows what an answer cannot: arguments left out of the array form
  // become an empty object, not null.
  auto read = lan::read_command_request(raw_command("application/json", R"(["get_menu"])"));
  ASSERT_TRUE(std::holds_alternative<lan::CommandRequest>(read));
  EXPECT_EQ(std::get<lan::CommandRequest>(read).cmd, "get_menu");
  EXPECT_EQ(std::get<lan::CommandRequest>(read).args, nlohmann::json::object());
}

TEST_F(LanCommandTest, StatusWithoutSessionAndEverythingElseNeedsOne) {
  // The arguments are a bare number, and the command still succeeds, so it does not look at them.
  const lan::Response status = send(command({{"cmd", "get_lan_status"}, {"args", 5}}));
  EXPECT_EQ(status.status, 200);
  // Here "running" stands before "port", so this body is not sorted by key as the login answer is.
  EXPECT_TRUE(status.body.starts_with(R"({"running":true,"port":8788,)")) << status.body;

  // No cookie, a token that is too short and a token of full length that belongs to no session all
  // get the same answer, so the text does not tell which it was.
  for (const std::optional<std::string>& cookie :
       {std::optional<std::string>(), std::optional<std::string>("zelvorin_session=abc"),
        std::optional<std::string>("zelvorin_session=" + std::string(64, 'a'))}) {
    const lan::Response refused = send(command({{"cmd", "get_menu"}}, cookie));
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(body_of(refused), (nlohmann::json{{"error", "önce PIN ile giriş yap"}}));
  }
}

TEST_F(LanCommandTest, LoginAnswersTheMemberWithTheSessionCookie) {
  const lan::Response answer =
      send(command({{"cmd", "verify_pin"}, {"args", {{"pin_code", "6071"}}}}));
  ASSERT_EQ(answer.status, 200) << answer.body;
  // The key order has to be checked on the raw text, because a parsed nlohmann::json object sorts
  // its keys itself. The list of keys below therefore proves only that these four are present and
  // no others.
  EXPECT_TRUE(answer.body.starts_with(R"({"default_pins":)")) << answer.body;
  const nlohmann::json member = body_of(answer);
  EXPECT_EQ(member["id"], cafe().admin.id);
  EXPECT_EQ(member["role"], "ADMIN");
  std::vector<std::string> keys;
  for (const auto& [key, value] : member.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"default_pins", "id", "name", "role"}));

  const std::vector<std::string> cookies = headers_named(answer, "Set-Cookie");
  // This has to stop the test on failure, since the next check reads the first element.
  ASSERT_EQ(cookies.size(), 1u);
  // regex_match covers the whole header, so a further attribute would fail. The 64 hex digits are
  // the length of 32 bytes, and with no expiry given the browser drops the cookie when its session
  // ends.
  EXPECT_TRUE(
      std::regex_match(cookies[0], std::regex("zelvorin_session=[0-9a-f]{64}; Path=/; HttpOnly; "
                                              "SameSite=Lax")))
      << cookies[0];

  const lan::Response wrong =
      send(command({{"cmd", "verify_pin"}, {"args", {{"pin_code", "1111"}}}}));
  EXPECT_EQ(wrong.status, 400);
  EXPECT_TRUE(headers_named(wrong, "Set-Cookie").empty());
}

TEST_F(LanCommandTest, CommandsRunAsTheSessionMember) {
  const std::string cookie = login("9052");
  const std::int64_t waiter = cafe().waiter.id;
  const std::int64_t table = cafe().seeded_table(0);

  // The arguments name no member, so the staff_id found on the order can only come from the
  // session.
  const lan::Response opened =
      send(command({{"cmd", "open_or_get_order"}, {"args", {{"table_id", table}}}}, cookie));
  ASSERT_EQ(opened.status, 200) << opened.body;
  const std::int64_t order_id = body_of(opened)["order"]["id"].get<std::int64_t>();
  EXPECT_EQ(conn().query_int64("SELECT staff_id FROM orders WHERE id = ?1", order_id), waiter);

  // Any id other than the session's own is refused, and waiter + 1 is certain to differ.
  const lan::Response other = send(command(
      {{"cmd", "open_or_get_order"}, {"args", {{"table_id", table}, {"staff_id", waiter + 1}}}},
      cookie));
  EXPECT_EQ(other.status, 400);
  EXPECT_EQ(body_of(other), (nlohmann::json{{"error", "oturum personelle uyuşmuyor"}}));

  // The initializer {1, 2} becomes a JSON array. The body reader accepts it, as the accepted forms
  // above show, so this refusal comes from the later command step, which wants an object.
  const lan::Response listed = send(command({{"cmd", "get_menu"}, {"args", {1, 2}}}, cookie));
  EXPECT_EQ(listed.status, 400);
  EXPECT_EQ(body_of(listed), (nlohmann::json{{"error", "komut argümanı geçersiz"}}));
}

TEST_F(LanCommandTest, ResultsAreJsonValuesWithSortedKeys) {
  const std::string cookie = login("6071");
  const std::int64_t zone = conn().query_int64("SELECT id FROM zones ORDER BY id LIMIT 1");
  // Sends each command with the same session cookie, so the checks below differ only in command
  // and arguments.
  auto run = [&](const char* cmd, const nlohmann::json& args) {
    return send(command({{"cmd", cmd}, {"args", args}}, cookie));
  };

  const lan::Response added =
      run("add_table", {{"zone_id", zone}, {"name", "Bahçe 9"}, {"capacity", 4}});
  ASSERT_EQ(added.status, 200) << added.body;
  const std::int64_t table = conn().query_int64("SELECT id FROM tables WHERE name = ?1", "Bahçe 9");
  // The new table's id is the whole body, a bare JSON number with no object around it.
  EXPECT_EQ(added.body, std::to_string(table));

  const lan::Response deleted = run("delete_table", {{"table_id", table}});
  EXPECT_EQ(deleted.status, 200) << deleted.body;
  // A command with nothing to return still sends a valid JSON value.
  EXPECT_EQ(deleted.body, "null");

  // An empty list stays a list, so the reader never has to treat null as a special case here.
  EXPECT_EQ(run("get_print_jobs", {{"limit", 10}}).body, "[]");

  const lan::Response csv =
      run("get_period_csv", {{"start_date", "2024-01-01"}, {"end_date", "2024-01-02"}});
  ASSERT_EQ(csv.status, 200) << csv.body;
  const nlohmann::json csv_value = body_of(csv);
  ASSERT_TRUE(csv_value.is_string());
  // The parsed string must contain a real line break while the raw body must not: inside a JSON
  // string it is written as a backslash and an n.
  EXPECT_NE(csv_value.get<std::string>().find('\n'), std::string::npos);
  EXPECT_EQ(csv.body.find('\n'), std::string::npos) << "line breaks travel escaped";

  const lan::Response takeaway = run("create_takeaway_order", nlohmann::json::object());
  ASSERT_EQ(takeaway.status, 200) << takeaway.body;
  // The order is again read from the raw text, with "items" before "order", and inside the order
  // "campaign_kurus" comes first.
  EXPECT_TRUE(takeaway.body.starts_with(R"({"items":[],"order":{"campaign_kurus":)"))
      << takeaway.body;
  EXPECT_LT(takeaway.body.find("\"order\""), takeaway.body.find("\"payments\""));
}

TEST_F(LanCommandTest, FailuresAreTheOneTextWithStatus400) {
  const std::string cookie = login("6071");
  // Command names are matched exactly, so upper case or a leading space makes them unknown. The
  // two commands that save files get the same text as a name that does not exist. A quantity of
  // 2.0 is a floating-point value in JSON and is answered as if it were missing, although it
  // equals a whole number.
  for (const auto& [cmd, args, text] :
       std::vector<std::tuple<std::string, nlohmann::json, std::string>>{
           {"GET_MENU", nlohmann::json::object(), "bilinmeyen komut"},
           {" get_menu", nlohmann::json::object(), "bilinmeyen komut"},
           {"save_text_file", nlohmann::json::object(), "bilinmeyen komut"},
           {"save_period_csv", nlohmann::json::object(), "bilinmeyen komut"},
           {"add_order_item",
            {{"order_id", 1}, {"product_id", 1}, {"quantity", 2.0}},
            "quantity gerekli"},
           {"module", nlohmann::json::object(), "action gerekli"},
       }) {
    const lan::Response answer = send(command({{"cmd", cmd}, {"args", args}}, cookie));
    EXPECT_EQ(answer.status, 400) << cmd;
    // Comparing the whole object also proves that the error text is its only member.
    EXPECT_EQ(body_of(answer), (nlohmann::json{{"error", text}})) << cmd;
  }
}

}  // namespace
}  // namespace zelvorin::testing
