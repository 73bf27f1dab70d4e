// POST /api/caller through the router on the LAN server's own handle: the body refusals before the
// key, the key header as the feeds read it, and the call stored for the staff's list.

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/settings.hpp"
#include "lan/feed_endpoints.hpp"
#include "support/feed_route_test.hpp"

namespace zelvorin::testing {
namespace {

// Posts phone bodies to /api/caller and judges each outcome twice, by the answer and by the number
// of rows in calls. The base class gets the route's path once, and the tests store a platform key
// before they send, because the route compares the presented key with the stored one.
class CallerRouteTest : public FeedRouteTest {
 protected:
  CallerRouteTest() : FeedRouteTest("/api/caller") {}
  std::int64_t calls() { return conn().query_int64("SELECT COUNT(*) FROM calls"); }
};

TEST_F(CallerRouteTest, BodyRefusalsComeBeforeTheKeyAndGetIs405) {
  settings::set_value(conn(), settings::kPlatformKey, kFeedKey);
  expect_body_refusals("{\"phone\": \"05321112233\"}", "{\"phone\": ", kFeedKey);
  EXPECT_EQ(calls(), 0);
  expect_get_refused();
}

TEST_F(CallerRouteTest, TheKeyHeaderDecidesAndTheCallIsStored) {
  // Rows from earlier cases stay in the table, so each case compares with the count taken just
  // before its own request.
  for (const FeedKeyCase& c : feed_key_cases()) {
    settings::set_value(conn(), settings::kPlatformKey, c.stored);
    const std::int64_t before = calls();
    const lan::Response answer =
        send(feed_post("{\"phone\": \"+90 (532) 111-22-33\"}", c.presented, c.header_name));
    SCOPED_TRACE(c.presented.value_or("(none)") + " as " + c.header_name);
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
  // The number is stored without punctuation and country code: "+90 (532) 111-22-33" has the
  // digits 905321112233, and dropping 90 leaves 5321112233.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM calls WHERE phone != '5321112233'"), 0);

  const std::int64_t stored = calls();
  // With an empty table the count of differing phones would be 0 as well, so this proves that the
  // check above looked at rows.
  EXPECT_GT(stored, 0);
  const lan::Response short_phone = send(feed_post("{\"phone\": \"123456\"}", kFeedKey));
  EXPECT_EQ(short_phone.status, 400);
  EXPECT_EQ(body_of(short_phone), nlohmann::json({{"error", "telefon numarası geçersiz"}}));
  EXPECT_EQ(calls(), stored);
}

}  // namespace
}  // namespace zelvorin::testing
