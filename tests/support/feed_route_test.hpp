#pragma once
// The fixture of the keyed feed routes (POST /api/caller, POST /api/platform-order) on the LAN
// tests' router: posts to the route with the key header as an outside bridge sends it, the body
// refusals that the HTTP layer gives before the key is looked at, and the presented keys that the
// route must tell apart from the stored one.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lan/http.hpp"
#include "support/lan_test_support.hpp"

namespace zelvorin::testing {

inline constexpr const char* kFeedKey = "0123456789abcdef0123456789abcdef";

// One key the route is asked with: the stored setting, the presented value (none: no header) under
// a header name, and whether the route takes it.
struct FeedKeyCase {
  const char* stored;
  std::optional<std::string> presented;
  std::string header_name;
  bool accepted;
};

// Byte for byte the stored key under the header's name in any case, and nothing else.
inline std::vector<FeedKeyCase> feed_key_cases() {
  const std::string key = kFeedKey;
  return {
      {"", std::nullopt, "x-zelvorin-key", false},
      {"", "", "x-zelvorin-key", false},
      {kFeedKey, std::nullopt, "x-zelvorin-key", false},
      {kFeedKey, "", "x-zelvorin-key", false},
      {kFeedKey, key + " ", "x-zelvorin-key", false},
      {kFeedKey, key.substr(1), "x-zelvorin-key", false},
      {kFeedKey, "0123456789ABCDEF0123456789ABCDEF", "x-zelvorin-key", false},
      {kFeedKey, key + "\xc3\xa9", "x-zelvorin-key", false},
      {kFeedKey, key, "x-zelvorin-token", false},
      {kFeedKey, key, "X-ZELVORIN-Key", true},
      {kFeedKey, key, "X-Zelvorin-KEY", true},
  };
}

class FeedRouteTest : public LanTest {
 protected:
  explicit FeedRouteTest(std::string route) : route_(std::move(route)) {}

  lan::Request feed_post(std::string body, std::optional<std::string> key,
                         std::string header_name = "x-zelvorin-key",
                         std::string content_type = "application/json") const {
    lan::Request made = request("POST", route_, std::move(body));
    made.headers.emplace_back("Content-Type", std::move(content_type));
    if (key) made.headers.emplace_back(std::move(header_name), *key);
    return made;
  }

  // A body of the wrong type, one nested too deep and one cut short are refused in plain text by
  // the HTTP layer, whatever the key; `sound_body` is one the route would read.
  void expect_body_refusals(const std::string& sound_body, const std::string& cut_short_body,
                            const std::optional<std::string>& key) {
    struct Case {
      std::string content_type;
      std::string body;
      int status;
      std::string starts;
    };
    const std::vector<Case> cases = {
        {"text/plain", sound_body, 415, "Expected request with"},
        {"application/json", std::string(129, '[') + std::string(129, ']'), 400,
         "Failed to parse the request body as JSON: nesting deeper"},
        {"application/json", cut_short_body, 400, "Failed to parse the request body as JSON"},
    };
    for (const Case& c : cases) {
      const lan::Response answer = send(feed_post(c.body, key, "x-zelvorin-key", c.content_type));
      EXPECT_EQ(answer.status, c.status) << c.body.substr(0, 20);
      EXPECT_EQ(answer.content_type, lan::kPlainTextContentType);
      EXPECT_EQ(answer.body.rfind(c.starts, 0), 0u) << answer.body;
    }
  }

  // The route has no GET.
  void expect_get_refused() { EXPECT_EQ(send(request("GET", route_)).status, 405); }

 private:
  std::string route_;
};

}  // namespace zelvorin::testing
