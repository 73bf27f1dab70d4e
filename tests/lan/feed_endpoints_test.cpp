// POST /api/platform-order through the router on the LAN server's own handle: the key header as
// the feeds read it, the body refusals that come before the key, the answers of result_response,
// and that a refused post leaves no order behind.

#include "lan/feed_endpoints.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "support/feed_route_test.hpp"

namespace zelvorin::testing {
namespace {

constexpr const char* kKey = kFeedKey;

// The base class is given the one path that these tests post to; the helpers below supply the
// order body and a count that shows whether a post was written.
class FeedEndpointsTest : public FeedRouteTest {
 protected:
  FeedEndpointsTest() : FeedRouteTest("/api/platform-order") {}
  // The external number is the only part that varies: a new one makes a new order, while posting
  // the same one again is answered as a duplicate.
  static std::string latte_order(const std::string& external_no) {
    return nlohmann::json{{"channel", "GETIR"},
                          {"external_no", external_no},
                          {"name", "Ayşe"},
                          {"items", {{{"name", "Latte"}, {"quantity", 1}}}}}
        .dump();
  }
  std::int64_t orders() { return conn().query_int64("SELECT COUNT(*) FROM orders"); }
};

// Calls feed_key directly on a hand-built request, without the router. One byte outside the
// permitted set empties the whole key instead of cutting it short: "ab" followed by 0x7f reads as
// "", not "ab".
TEST(FeedKeyTest, OnlyTabsAndVisibleAsciiMakeAKey) {
  struct Case {
    std::string name;
    std::string value;
    std::string key;
  };
  // The header's name matches in any letter case, and the space and tab around " abc\t" are kept,
  // not trimmed. The NUL case passes its length of 4 because a plain literal would end at "ab" and
  // pass as a valid key.
  const std::vector<Case> cases = {
      {"x-zelvorin-key", "abc", "abc"},
      {"X-Zelvorin-Key", "abc", "abc"},
      {"X-ZELVORIN-KEY", " abc\t", " abc\t"},
      {"x-zelvorin-key", "", ""},
      {"x-zelvorin-key", "ab\x7f", ""},
      {"x-zelvorin-key", "ab\xc3\xa9", ""},
      {"x-zelvorin-key", std::string("ab\0c", 4), ""},
      {"x-zelvorin-key", "ab\x1b", ""},
      {"x-other-key", "abc", ""},
  };
  for (const Case& c : cases) {
    lan::Request made;
    made.headers.emplace_back(c.name, c.value);
    EXPECT_EQ(lan::feed_key(made), c.key) << c.name << " " << c.value;
  }
  EXPECT_EQ(lan::feed_key(lan::Request{}), "");
}

TEST_F(FeedEndpointsTest, BodyRefusalsComeBeforeTheKeyAndGetIs405) {
  expect_body_refusals(latte_order("A"), "{\"items\": [", std::nullopt);
  // 128 levels are still a body; it is then the key that refuses it.
  const lan::Response shallow =
      send(feed_post(std::string(128, '[') + std::string(128, ']'), std::nullopt));
  EXPECT_EQ(shallow.status, 400);
  // Other refusals may share the status 400, so the error text is what proves that the nesting was
  // accepted and the key check was reached.
  EXPECT_EQ(body_of(shallow), nlohmann::json({{"error", "platform anahtarı geçersiz"}}));
  expect_get_refused();
}

TEST_F(FeedEndpointsTest, TheKeyMustMatchTheSettingByteForByte) {
  // Numbers the orders K-1, K-2 and so on; with a repeated number, a second accepted case would
  // come back as a duplicate and add no row.
  int n = 0;
  for (const FeedKeyCase& c : feed_key_cases()) {
    settings::set_value(conn(), settings::kPlatformKey, c.stored);
    // Counted anew for each case, since orders from earlier accepted cases stay in the table.
    const std::int64_t before = orders();
    const lan::Response answer =
        send(feed_post(latte_order("K-" + std::to_string(++n)), c.presented, c.header_name));
    SCOPED_TRACE(c.presented.value_or("(none)") + " as " + c.header_name);
    EXPECT_EQ(answer.content_type, lan::kJsonContentType);
    if (c.accepted) {
      EXPECT_EQ(answer.status, 200) << answer.body;
      EXPECT_EQ(body_of(answer).at("duplicate"), false);
      EXPECT_EQ(orders(), before + 1);
    } else {
      EXPECT_EQ(answer.status, 400);
      EXPECT_EQ(body_of(answer), nlohmann::json({{"error", "platform anahtarı geçersiz"}}));
      EXPECT_EQ(orders(), before);
    }
  }
}

TEST_F(FeedEndpointsTest, AnswersGoThroughResultResponse) {
  settings::set_value(conn(), settings::kPlatformKey, kKey);
  const lan::Response first = send(feed_post(latte_order("G-1"), kKey));
  ASSERT_EQ(first.status, 200) << first.body;
  const std::int64_t order_id = body_of(first).at("order_id").get<std::int64_t>();
  EXPECT_EQ(body_of(first),
            nlohmann::json({{"duplicate", false}, {"order_id", order_id}, {"total_kurus", 17000}}));
  const lan::Response again = send(feed_post(latte_order("G-1"), kKey));
  EXPECT_EQ(again.status, 200);
  // Compared as raw text, which also fixes the field order and spacing. A duplicate names the
  // first post's order and carries no total_kurus.
  EXPECT_EQ(again.body, "{\"duplicate\":true,\"order_id\":" + std::to_string(order_id) + "}");

  const lan::Response refused = send(feed_post("{\"channel\": \"GETIR\"}", kKey));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(body_of(refused), nlohmann::json({{"error", "external_no boş olamaz"}}));

  // The JSON object sorts its keys, so b then a is written out as a then b.
  const lan::Response ok = lan::result_response([] { return nlohmann::json{{"b", 1}, {"a", 2}}; });
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "{\"a\":2,\"b\":1}");
}

}  // namespace
}  // namespace zelvorin::testing
