// The two locked steps of the branch summaries as their callers take them: the branch settings
// that decide whether a pass of the branch loop takes part, the right that the two branch actions
// check first, and a broken lock that stops both before anything is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/settings.hpp"
#include "money/branch.hpp"
#include "money/branch_loop.hpp"
#include "support/action_test_support.hpp"
#include "support/files.hpp"

namespace zelvorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::names_in;
using testing::read_file;

constexpr std::int64_t kNow = 1773176700;

class BranchServicesTest : public testing::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    branch::register_actions(table_);
    db::set_clock_unix_seconds(kNow);
    shared_ = dir() / "ortak";
    fs::create_directories(shared_);
  }
  void TearDown() override {
    db::reset_clock();
    ActionTest::TearDown();
  }
  void set_branch(const std::string& folder, const std::string& name) {
    settings::set_value(conn(), settings::kBranchFolder, folder);
    settings::set_value(conn(), settings::kBranchName, name);
  }
  // One pass of the branch loop on the test's file, its report on standard error kept aside.
  std::optional<std::string> loop_pass() {
    ::testing::internal::CaptureStderr();
    std::optional<std::string> failure = branch::run_branch_pass(db_path());
    ::testing::internal::GetCapturedStderr();
    return failure;
  }
  void break_lock() {
    EXPECT_THROW(database_->with_lock(
                     [](db::Connection&) -> int { throw std::runtime_error("beklenmeyen"); }),
                 std::runtime_error);
    ASSERT_TRUE(database_->lock_broken());
  }

  fs::path shared_;
};

TEST_F(BranchServicesTest, TheLoopTakesPartOnlyWithBothSettingsTakenAsStored) {
  const std::string shared = shared_.string();
  struct Case {
    std::string folder;
    std::string name;
    std::vector<std::string> written;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"", "", {}, false},
      {shared, "", {}, false},
      {"", "Kadıköy", {}, false},
      // A blank name is a name: its summary is written under it.
      {shared, " ", {"zelvorin--.html", "zelvorin--.json"}, false},
      // The folder exactly as stored, its trailing blank kept, is not there.
      {shared + " ", "Kadıköy", {}, true},
      {shared, "Kadıköy", {"zelvorin-kadikoy.html", "zelvorin-kadikoy.json"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + "|" + c.name);
    fs::remove_all(shared_);
    fs::create_directories(shared_);
    set_branch(c.folder, c.name);
    const std::optional<std::string> failure = loop_pass();
    ASSERT_EQ(failure.has_value(), c.fails) << failure.value_or("");
    if (failure) {
      EXPECT_TRUE(failure->starts_with("şube dosyası yazılamadı: ")) << *failure;
    }
    EXPECT_EQ(names_in(shared_), c.written);
    if (!c.written.empty()) {
      EXPECT_EQ(json::parse(read_file(shared_ / c.written[1]))["name"], c.name);
    }
  }
  // No row at all counts as empty (settings are stored under their module key).
  fs::remove_all(shared_);
  fs::create_directories(shared_);
  conn().execute(
      "DELETE FROM app_settings WHERE substr(key, -13) = 'branch_folder' OR "
      "substr(key, -11) = 'branch_name'");
  ASSERT_EQ(settings::get_value(conn(), settings::kBranchFolder), "");
  EXPECT_EQ(loop_pass(), std::nullopt);
  EXPECT_TRUE(names_in(shared_).empty());
}

TEST_F(BranchServicesTest, TheBranchActionsAdmitAdminAndCashierOnly) {
  const std::int64_t former = cafe().add_member("Eski", db::StaffRole::Cashier, "4321", false).id;
  const struct {
    std::optional<std::int64_t> staff_id;
    std::optional<ErrorKind> kind;
    std::optional<std::string> refusal;
  } cases[] = {
      {cafe().admin.id, std::nullopt, std::nullopt},
      {cafe().cashier.id, std::nullopt, std::nullopt},
      {cafe().waiter.id, ErrorKind::Denied, "bu işlem için yetkin yok"},
      {std::nullopt, ErrorKind::Pin, "önce PIN ile giriş yap"},
      {999999, ErrorKind::NotFound, "personel bulunamadı"},
      {former, ErrorKind::Inactive, "personel pasif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.staff_id.value_or(-1));
    if (c.refusal) {
      EXPECT_DB_ERROR(run("branches", json::object(), c.staff_id), *c.kind, *c.refusal);
      EXPECT_DB_ERROR(run("publish_branch", json::object(), c.staff_id), *c.kind, *c.refusal);
    } else {
      // Admitted, they get as far as the missing settings.
      EXPECT_EQ(run("branches", json::object(), c.staff_id), json::array());
      EXPECT_DB_ERROR(run("publish_branch", json::object(), c.staff_id), ErrorKind::RuleRefused,
                      "önce şube adı ve klasörü seç");
    }
  }
}

TEST_F(BranchServicesTest, ABrokenLockStopsTheBranchStepsBeforeAnythingIsWritten) {
  set_branch(shared_.string(), "Merkez");
  break_lock();
  EXPECT_DB_ERROR(run("branches", json::object(), cafe().admin.id), ErrorKind::Database,
                  "veritabanı kilidi bozuk");
  EXPECT_DB_ERROR(run("publish_branch", json::object(), cafe().admin.id), ErrorKind::Database,
                  "veritabanı kilidi bozuk");
  EXPECT_DB_ERROR(branch::publish_branch_summary(database()), ErrorKind::Database,
                  "veritabanı kilidi bozuk");
  EXPECT_TRUE(names_in(shared_).empty());
}

}  // namespace
}  // namespace zelvorin
