// The locked steps that the LAN device routes take on a handle: what they read, and that a
// broken lock stops every one of them.

#include "commands/locked_services.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "core/settings.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

// Calls the two locked services through the database handle, after arranging settings and product
// rows with direct SQL on the test connection. Each refusal is checked by both error kind and
// message, so a missing photo, a closed display and a broken lock stay distinct. Nothing here
// mends a broken lock, so break_lock comes before the calls that must fail.
class LockedServicesTest : public testing::HandleTest {
 protected:
  // An exception that is no database error, thrown inside with_lock, marks the handle as broken
  // and still reaches the caller.
  void break_lock() {
    EXPECT_THROW(database_->with_lock(
                     [](db::Connection&) -> int { throw std::runtime_error("beklenmeyen"); }),
                 std::runtime_error);
    ASSERT_TRUE(database_->lock_broken());
  }
};

TEST_F(LockedServicesTest, CustomerDisplayOpensOnlyForItsKey) {
  const std::string key(32, 'a');
  settings::set_value(conn(), settings::kDisplay, "1");
  settings::set_value(conn(), settings::kDisplayKey, key);
  const nlohmann::json payload = commands::get_customer_display(database(), key);
  EXPECT_TRUE(payload.contains("business_name")) << payload.dump();
  EXPECT_TRUE(payload.at("order").is_null());
  EXPECT_DB_ERROR(commands::get_customer_display(database(), std::string(32, 'b')),
                  ErrorKind::NotFound, "ekran bulunamadı");
  EXPECT_DB_ERROR(commands::get_customer_display(database(), ""), ErrorKind::NotFound,
                  "ekran bulunamadı");
  // The key is the right one again, so only the switched-off setting can cause this refusal.
  settings::set_value(conn(), settings::kDisplay, "0");
  EXPECT_DB_ERROR(commands::get_customer_display(database(), key), ErrorKind::NotFound,
                  "ekran bulunamadı");
}

TEST_F(LockedServicesTest, ProductImageDecodesWhatFollowsAnyPrefix) {
  const std::int64_t product = cafe().plain_seeded_product();
  const auto store = [&](const std::string& image) {
    conn().execute("UPDATE products SET image = ?1 WHERE id = ?2", image, product);
  };
  // An absent value in bytes means a refusal, while an empty string is a successful answer:
  // exactly 23 characters leave nothing to decode, but fewer are refused. In the last row the cut
  // after byte 23 would split the two-byte character at bytes 23 and 24.
  const struct {
    const char* what;
    std::string image;
    std::optional<std::string> bytes;
  } cases[] = {
      {"the JPEG prefix", "data:image/jpeg;base64,TWFu", "Man"},
      // The 23 characters in front are cut, never compared.
      {"any 23 characters", "xxxxxxxxxxxxxxxxxxxxxxxTWE=", "Ma"},
      {"nothing after the prefix", "data:image/jpeg;base64,", ""},
      {"no photo", "", std::nullopt},
      {"shorter than the prefix", "data:image/jpeg", std::nullopt},
      {"a blank inside", "data:image/jpeg;base64,TW Fu", std::nullopt},
      // 22 ASCII bytes and a two-byte character: the 24th byte continues it.
      {"a character across the cut", std::string(22, 'x') + "\xc5\x9fTWFu", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store(c.image);
    if (c.bytes) {
      EXPECT_EQ(commands::get_product_image(database(), product), *c.bytes);
    } else {
      EXPECT_DB_ERROR(commands::get_product_image(database(), product), ErrorKind::NotFound,
                      "fotoğraf yok");
    }
  }
  // The last case left an image that is refused, so a good one goes back; the next refusals then
  // come from the unknown id and the inactive product.
  store("data:image/jpeg;base64,TWFu");
  EXPECT_DB_ERROR(commands::get_product_image(database(), 987654), ErrorKind::NotFound,
                  "fotoğraf yok");
  conn().execute("UPDATE products SET is_active = 0 WHERE id = ?1", product);
  EXPECT_DB_ERROR(commands::get_product_image(database(), product), ErrorKind::NotFound,
                  "fotoğraf yok");
}

// The error kind is Database and not NotFound, so the lock decides before the key or the product
// id matters.
TEST_F(LockedServicesTest, ABrokenLockStopsEveryService) {
  break_lock();
  EXPECT_DB_ERROR(commands::get_customer_display(database(), "x"), ErrorKind::Database,
                  "veritabanı kilidi bozuk");
  EXPECT_DB_ERROR(commands::get_product_image(database(), 1), ErrorKind::Database,
                  "veritabanı kilidi bozuk");
}

}  // namespace
}  // namespace zelvorin
