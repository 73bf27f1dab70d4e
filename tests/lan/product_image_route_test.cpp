// GET /api/img/{id}: the photo route of the guest pages, driven through the router on the LAN
// server's own handle: the typed id segment, the JPEG answer with its headers, and the one 404
// for every photo that cannot be served, which no browser keeps.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lan/guest_endpoints.hpp"
#include "support/lan_test_support.hpp"

namespace zelvorin::testing {
namespace {

using ProductImageRouteTest = LanTest;

std::optional<std::string> header(const lan::Response& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

TEST_F(ProductImageRouteTest, ServesTheStoredBytesAsJpeg) {
  const std::int64_t product = cafe().plain_seeded_product();
  // "/9j/4AAQ" is the start of a JPEG; the bytes are served exactly as decoded.
  conn().execute("UPDATE products SET image = 'data:image/jpeg;base64,/9j/4AAQAA==' WHERE id = ?1",
                 product);
  for (const char* method : {"GET", "HEAD"}) {
    SCOPED_TRACE(method);
    for (const std::string& id : {std::to_string(product), "+" + std::to_string(product)}) {
      const lan::Response answer = send(request(method, "/api/img/" + id + "?v=3"));
      EXPECT_EQ(answer.status, 200);
      EXPECT_EQ(answer.content_type, "image/jpeg");
      // The photo keeps its own caching rule, and no header of every answer is sent twice.
      EXPECT_EQ(headers_named(answer, "Cache-Control"),
                std::vector<std::string>{"public, max-age=300"});
      EXPECT_EQ(headers_named(answer, "X-Content-Type-Options"),
                std::vector<std::string>{"nosniff"});
      EXPECT_EQ(answer.body, std::string("\xff\xd8\xff\xe0\x00\x10\x00", 7));
    }
  }
}

TEST_F(ProductImageRouteTest, EveryUnservablePhotoIs404) {
  const std::int64_t with_photo = cafe().plain_seeded_product();
  const std::int64_t inactive = cafe().product(cafe().category("Kapalı"), "Kapalı Ürün", 100, 10);
  conn().execute("UPDATE products SET image = 'data:image/jpeg;base64,AAAA' WHERE id IN (?1, ?2)",
                 with_photo, inactive);
  conn().execute("UPDATE products SET is_active = 0 WHERE id = ?1", inactive);
  const std::int64_t broken = cafe().product(cafe().category("Bozuk"), "Bozuk Ürün", 100, 10);
  conn().execute("UPDATE products SET image = 'data:image/jpeg;base64,AA AA' WHERE id = ?1",
                 broken);
  const std::int64_t without = cafe().product(cafe().category("Fotoğrafsız"), "Yalın", 100, 10);

  for (const std::string& id :
       {std::to_string(inactive), std::to_string(broken), std::to_string(without),
        std::string("987654"), std::string("-1"), std::string("0"),
        std::string("9223372036854775807"), std::string("-9223372036854775808")}) {
    SCOPED_TRACE(id);
    const lan::Response answer = send(request("GET", "/api/img/" + id));
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.content_type, "application/json");
    EXPECT_EQ(body_of(answer), nlohmann::json({{"error", "fotoğraf yok"}}));
    // A photo that is missing now may be there in a minute: the refusal is never kept.
    EXPECT_EQ(header(answer, "Cache-Control"), "no-store");
  }
  EXPECT_EQ(send(request("GET", "/api/img/" + std::to_string(with_photo))).status, 200);

  // A broken lock on the LAN handle is a failure like the others.
  EXPECT_THROW(state_->database.with_lock(
                   [](db::Connection&) -> int { throw std::runtime_error("beklenmeyen"); }),
               std::runtime_error);
  const lan::Response locked = send(request("GET", "/api/img/" + std::to_string(with_photo)));
  EXPECT_EQ(locked.status, 404);
  EXPECT_EQ(body_of(locked), nlohmann::json({{"error", "veritabanı kilidi bozuk"}}));
}

TEST_F(ProductImageRouteTest, AnIdThatIsNoIntegerIsRefusedInPlainText) {
  const std::int64_t product = cafe().plain_seeded_product();
  conn().execute("UPDATE products SET image = 'data:image/jpeg;base64,AAAA' WHERE id = ?1",
                 product);
  const std::string id = std::to_string(product);
  for (const std::string& segment :
       {std::string("abc"), id + "x", " " + id, "%3" + id.substr(0, 1), std::string("+"),
        std::string("-"), std::string("+-1"), std::string("--1"), std::string("1.0"),
        std::string("0x1"), std::string("9223372036854775808"),
        std::string("-9223372036854775809")}) {
    SCOPED_TRACE(segment);
    const lan::Response answer = send(request("GET", "/api/img/" + segment));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.content_type, "text/plain; charset=utf-8");
    EXPECT_FALSE(answer.body.empty());
    EXPECT_FALSE(nlohmann::json::accept(answer.body));
  }
  // The route has one segment after /api/img and answers GET only.
  EXPECT_EQ(send(request("POST", "/api/img/" + id)).status, 405);
  EXPECT_NE(send(request("GET", "/api/img/" + id + "/2")).content_type, "image/jpeg");
}

TEST(ParseIntSegment, TakesDecimalDigitsWithAnOptionalSign) {
  const struct {
    const char* segment;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"-+1", std::nullopt},
      {"1 ", std::nullopt},
      {"١٢", std::nullopt},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.segment);
    EXPECT_EQ(lan::parse_int_segment(c.segment), c.value);
  }
}

}  // namespace
}  // namespace zelvorin::testing
