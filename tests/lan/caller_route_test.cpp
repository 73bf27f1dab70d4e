// POST /api/caller through the router on the LAN server's own handle: the body refusals before the
// key, the key header as the feeds read it, and the call stored for the staff's list.

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "lan/feed_endpoints.hpp"
#include "support/lan_test_support.hpp"

namespace zelvorin::testing {
namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

class CallerRouteTest : public LanTest {
 protected:
  static lan::Request caller_post(std::string body, std::optional<std::string> key,
                                  std::string header_name = "x-zelvorin-key",
                                  std::string content_type = "application/json") {
    lan::Request made = request("POST", "/api/caller", std::move(body));
    made.headers.emplace_back("Content-Type", std::move(content_type));
    if (key) made.headers.emplace_back(std::move(header_name), *key);
    return made;
  }
  std::int64_t calls() { return conn().query_int64("SELECT COUNT(*) FROM calls"); }
};

TEST_F(CallerRouteTest, BodyRefusalsComeBeforeTheKeyAndGetIs405) {
  settings::set_value(conn(), settings::kPlatformKey, kKey);
  const std::string phone = "{\"phone\": \"05321112233\"}";
  struct Case {
    std::string content_type;
    std::string body;
    int status;
    std::string starts;
  };
  const std::vector<Case> cases = {
      {"text/plain", phone, 415, "Expected request with"},
      {"application/json", std::string(129, '[') + std::string(129, ']'), 400,
       "Failed to parse the request body as JSON: nesting deeper"},
      {"application/json", "{\"phone\": ", 400, "Failed to parse the request body as JSON"},
  };
  for (const Case& c : cases) {
    const lan::Response answer = send(caller_post(c.body, kKey, "x-zelvorin-key", c.content_type));
    EXPECT_EQ(answer.status, c.status) << c.body.substr(0, 20);
    EXPECT_EQ(answer.content_type, lan::kPlainTextContentType);
    EXPECT_EQ(answer.body.rfind(c.starts, 0), 0u) << answer.body;
  }
  EXPECT_EQ(calls(), 0);
  EXPECT_EQ(send(request("GET", "/api/caller")).status, 405);
}

TEST_F(CallerRouteTest, TheKeyHeaderDecidesAndTheCallIsStored) {
  struct Case {
    const char* stored;
    std::optional<std::string> presented;
    std::string header_name;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt, "x-zelvorin-key", false},
      {"", "", "x-zelvorin-key", false},
      {kKey, std::nullopt, "x-zelvorin-key", false},
      {kKey, "", "x-zelvorin-key", false},
      {kKey, std::string(kKey) + " ", "x-zelvorin-key", false},
      {kKey, "0123456789ABCDEF0123456789ABCDEF", "x-zelvorin-key", false},
      {kKey, std::string(kKey) + "\xc3\xa9", "x-zelvorin-key", false},
      {kKey, kKey, "x-zelvorin-token", false},
      {kKey, kKey, "X-ZELVORIN-Key", true},
  };
  for (const Case& c : cases) {
    settings::set_value(conn(), settings::kPlatformKey, c.stored);
    const std::int64_t before = calls();
    const lan::Response answer =
        send(caller_post("{\"phone\": \"+90 (532) 111-22-33\"}", c.presented, c.header_name));
    SCOPED_TRACE(c.presented.value_or("(none)"));
    EXPECT_EQ(answer.content_type, lan::kJsonContentType);
    if (c.accepted) {
      EXPECT_EQ(answer.status, 200) << answer.body;
      EXPECT_EQ(answer.body, "{\"ok\":true}");
      EXPECT_EQ(calls(), before + 1);
    } else {
      EXPECT_EQ(answer.status, 400);
      EXPECT_EQ(body_of(answer), nlohmann::json({{"error", "bağlantı anahtarı geçersiz"}}));
      EXPECT_EQ(calls(), before);
    }
  }
  EXPECT_EQ(conn().query_text("SELECT phone FROM calls"), "5321112233");

  const lan::Response short_phone = send(caller_post("{\"phone\": \"123456\"}", kKey));
  EXPECT_EQ(short_phone.status, 400);
  EXPECT_EQ(body_of(short_phone), nlohmann::json({{"error", "telefon numarası geçersiz"}}));
  EXPECT_EQ(calls(), 1);
}

}  // namespace
}  // namespace zelvorin::testing
