// The locked steps that the branch loop, the module dispatcher and the LAN device routes take on
// a handle: what they read, whom they admit, and that a broken lock stops every one of them.

#include "commands/locked_services.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "core/settings.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

class LockedServicesTest : public testing::HandleTest {
 protected:
  void break_lock() {
    EXPECT_THROW(database_->with_lock(
                     [](db::Connection&) -> int { throw std::runtime_error("beklenmeyen"); }),
                 std::runtime_error);
    ASSERT_TRUE(database_->lock_broken());
  }
};

TEST_F(LockedServicesTest, BranchSettingsNeedBothValuesUntrimmed) {
  const struct {
    const char* folder;
    const char* name;
    bool given;
  } cases[] = {
      {"", "", false},        {"/srv/subeler", "", false},
      {"", "Kadıköy", false}, {"/srv/subeler", " ", true},
      {" ", "Kadıköy", true}, {"/srv/subeler", "Kadıköy", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + "|" + c.name);
    settings::set_value(conn(), settings::kBranchFolder, c.folder);
    settings::set_value(conn(), settings::kBranchName, c.name);
    const auto found = commands::get_branch_settings(database());
    ASSERT_EQ(found.has_value(), c.given);
    if (!found) continue;
    EXPECT_EQ(found->folder, std::filesystem::path(c.folder));
    EXPECT_EQ(found->name, c.name);
  }
  // No row at all counts as empty (settings are stored under their module key).
  conn().execute(
      "DELETE FROM app_settings WHERE substr(key, -13) = 'branch_folder' OR "
      "substr(key, -11) = 'branch_name'");
  ASSERT_EQ(settings::get_value(conn(), settings::kBranchFolder), "");
  EXPECT_FALSE(commands::get_branch_settings(database()).has_value());
}

TEST_F(LockedServicesTest, CustomerDisplayOpensOnlyForItsKey) {
  const std::string key(32, 'a');
  settings::set_value(conn(), settings::kDisplay, "1");
  settings::set_value(conn(), settings::kDisplayKey, key);
  const nlohmann::json payload = commands::get_customer_display(database(), key);
  EXPECT_TRUE(payload.contains("business_name")) << payload.dump();
  EXPECT_TRUE(payload.at("order").is_null());
  EXPECT_DB_ERROR(commands::get_customer_display(database(), std::string(32, 'b')),
                  "ekran bulunamadı");
  EXPECT_DB_ERROR(commands::get_customer_display(database(), ""), "ekran bulunamadı");
  settings::set_value(conn(), settings::kDisplay, "0");
  EXPECT_DB_ERROR(commands::get_customer_display(database(), key), "ekran bulunamadı");
}

TEST_F(LockedServicesTest, ModuleRightAdmitsAdminAndCashierOnly) {
  const std::int64_t inactive = cafe().cashier.id;
  const std::int64_t former = cafe().add_member("Eski", db::StaffRole::Cashier, "4321", false).id;
  const struct {
    std::optional<std::int64_t> staff_id;
    std::optional<std::string> refusal;
  } cases[] = {
      {cafe().admin.id, std::nullopt},
      {inactive, std::nullopt},
      {cafe().waiter.id, "bu işlem için yetkin yok"},
      {std::nullopt, "önce PIN ile giriş yap"},
      {999999, "personel bulunamadı"},
      {former, "personel pasif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.staff_id.value_or(-1));
    if (c.refusal) {
      EXPECT_DB_ERROR(commands::check_module_right(database(), c.staff_id), *c.refusal);
    } else {
      EXPECT_NO_THROW(commands::check_module_right(database(), c.staff_id));
    }
  }
}

TEST_F(LockedServicesTest, ProductImageDecodesWhatFollowsAnyPrefix) {
  const std::int64_t product = cafe().plain_seeded_product();
  const auto store = [&](const std::string& image) {
    conn().execute("UPDATE products SET image = ?1 WHERE id = ?2", image, product);
  };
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
      EXPECT_DB_ERROR(commands::get_product_image(database(), product), "fotoğraf yok");
    }
  }
  store("data:image/jpeg;base64,TWFu");
  EXPECT_DB_ERROR(commands::get_product_image(database(), 987654), "fotoğraf yok");
  conn().execute("UPDATE products SET is_active = 0 WHERE id = ?1", product);
  EXPECT_DB_ERROR(commands::get_product_image(database(), product), "fotoğraf yok");
}

TEST_F(LockedServicesTest, ABrokenLockStopsEveryService) {
  break_lock();
  EXPECT_DB_ERROR(commands::get_branch_settings(database()), "veritabanı kilidi bozuk");
  EXPECT_DB_ERROR(commands::get_customer_display(database(), "x"), "veritabanı kilidi bozuk");
  EXPECT_DB_ERROR(commands::check_module_right(database(), cafe().admin.id),
                  "veritabanı kilidi bozuk");
  EXPECT_DB_ERROR(commands::get_product_image(database(), 1), "veritabanı kilidi bozuk");
}

}  // namespace
}  // namespace zelvorin
