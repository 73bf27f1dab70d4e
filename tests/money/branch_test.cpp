// Branch summaries between two installations sharing one folder: the slug, the summary and its
// page, publishing through temporary files of their own, the listing with the files it must skip,
// the name that would overwrite the shared menu file, and the branch loop.

#include "money/branch.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/open.hpp"
#include "core/settings.hpp"
#include "costing/transfers.hpp"
#include "money/branch_loop.hpp"
#include "settings/settings_actions.hpp"
#include "support/action_test_support.hpp"
#include "support/files.hpp"
#include "support/scenario.hpp"

namespace zelvorin {
namespace {

using testing::names_in;
using testing::read_file;
using testing::write_file;

namespace fs = std::filesystem;
using nlohmann::json;

// For File errors whose text ends in detail that varies with the system, so only the start of the
// message is fixed. The kinds are compared by name, so a mismatch prints readable text. An
// exception of another type is not caught here and fails the test by leaving it. The do/while
// wrapper makes the macro one statement, usable after an if without braces.
#define EXPECT_DB_ERROR_PREFIX(statement, expected_kind, prefix)                  \
  do {                                                                            \
    try {                                                                         \
      statement;                                                                  \
      ADD_FAILURE() << "no error, expected one starting " << (prefix);            \
    } catch (const db::DbError& error) {                                          \
      EXPECT_TRUE(std::string(error.what()).starts_with(prefix)) << error.what(); \
      EXPECT_EQ(db::kind_name(error.kind()), db::kind_name(expected_kind));       \
    }                                                                             \
  } while (false)

// 2026-03-10 21:05 UTC: 2026-03-11 00:05 local.
constexpr std::int64_t kLateEvening = 1773176700;

TEST(BranchSlug, FollowsTheLowerCaseAndMappingRules) {
  // Each character outside the mapping becomes its own dash, and neighbouring dashes are not
  // merged: "Café â" gives "caf" and then three dashes, for é, the space and â. "İzmir" gets a
  // dash after the i because lower-casing İ yields an i followed by a combining dot. The last name
  // is an invalid UTF-8 byte, which also turns into one dash. Its literal is split in two because
  // the hex escape would otherwise take the following a as another digit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Kadıköy Şube", "kadikoy-sube"},
      {"Çarşı 2", "carsi-2"},
      {"A.B", "a-b"},
      {"a  b", "a--b"},
      {"İzmir", "i-zmir"},
      {"Café â", "caf---"},
      {"ĞÜÖÇŞI", "guocsi"},
      {" x ", "-x-"},
      {"Menü", "menu"},
      {"\xff"
       "a",
       "-a"},
  };
  for (const auto& [name, slug] : cases) {
    EXPECT_EQ(branch::branch_slug(name), slug) << name;
  }
}

TEST(BranchEscape, EscapesTheFourCharactersAmpersandFirst) {
  // The input already holds "&amp;", which must come out as "&amp;amp;". Were the ampersand
  // replaced after the others, the "&lt;" made from "<" would be escaped a second time. The single
  // quote passes unchanged, so escaped text fits only text nodes and attributes in double quotes.
  EXPECT_EQ(branch::escape_html(R"(<a href="x">&amp;'</a>)"),
            "&lt;a href=&quot;x&quot;&gt;&amp;amp;'&lt;/a&gt;");
  EXPECT_EQ(branch::escape_html("Bostancı"), "Bostancı");
}

// The summary lists its days oldest first. The page takes the last of them as today for the
// headline and then prints the table in reverse, so the same day also heads the table. The
// negative total of -5 kuruş checks that the sign survives when the lira part is zero: "-0,05 ₺".
TEST(BranchPage, ShowsTodayFirstAndTheLocalUpdateTime) {
  const json summary = {
      {"days",
       {{{"date", "2026-03-10"}, {"order_count", 2}, {"refund_kurus", 0}, {"total_kurus", 305}},
        {{"date", "2026-03-11"}, {"order_count", 3}, {"refund_kurus", 0}, {"total_kurus", -5}}}},
      {"name", "A & <B>"},
      {"open_count", 0},
      {"open_kurus", 0},
      {"top_products", json::array()},
      {"updated_at", kLateEvening},
      {"zelvorin_branch", 1}};
  const std::string page = branch::summary_page(summary);
  EXPECT_NE(page.find("<title>A &amp; &lt;B&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>A &amp; &lt;B&gt;</h1><big>-0,05 ₺</big><p>Bugün 3 adisyon · "
                      "0 açık hesap (0,00 ₺)<br>Son güncelleme 2026-03-11 00:05</p>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td>2026-03-11</td><td>3</td><td>-0,05 ₺</td></tr>"
                      "<tr><td>2026-03-10</td><td>2</td><td>3,05 ₺</td></tr></table></html>"),
            std::string::npos);
  EXPECT_TRUE(page.starts_with("<!doctype html><html lang=\"tr\">"));

  // A summary of no days shows nothing for today.
  const std::string empty = branch::summary_page(json{{"name", "X"}, {"updated_at", 0}});
  // The missing counts and sums are read as zero rather than failing the page. An updated_at of 0
  // is printed as 03:00, because the stamp is shown three hours ahead of UTC.
  EXPECT_NE(empty.find("<big>0,00 ₺</big><p>Bugün 0 adisyon · 0 açık hesap (0,00 ₺)<br>"
                       "Son güncelleme 1970-01-01 03:00</p>"),
            std::string::npos);
}

// Two installations in one process: the inherited one, named "Merkez <&>", and a second one with
// its own database file, named "Bostancı". Both point at the folder shared_, and both use the same
// action table, so a test can act as either branch and look at what the other one sees.
class BranchTest : public testing::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    branch::register_actions(table_);
    settings::register_actions(table_);
    // Five minutes past local midnight while UTC is still on the previous day, so a day boundary
    // computed in UTC would give a wrong date in the tests below.
    db::set_clock_unix_seconds(kLateEvening);
    shared_ = dir() / "ortak";
    fs::create_directories(shared_);
    settings::set_value(conn(), settings::kBranchFolder, shared_.string());
    // The characters after "Merkez" are there for two checks: the slug turns the space and the
    // three signs into four dashes, "merkez----", and the page has to escape the signs while the
    // JSON keeps them.
    settings::set_value(conn(), settings::kBranchName, "Merkez <&>");

    other_path_ = dir() / "sube-b" / "zelvorin.db";
    other_conn_.emplace(db::open_connection(other_path_));
    other_db_.emplace(db::Database::open(other_path_));
    // The scenario works on the connection made above, so it has to be built after it and released
    // before it.
    other_cafe_.emplace(*other_conn_);
    settings::set_value(*other_conn_, settings::kBranchFolder, shared_.string());
    settings::set_value(*other_conn_, settings::kBranchName, "Bostancı");
  }
  void TearDown() override {
    // Released in the reverse order of SetUp, since the scenario uses the connection. The second
    // installation's handles are gone before the base class cleans up.
    other_cafe_.reset();
    other_db_.reset();
    other_conn_.reset();
    db::reset_clock();
    ActionTest::TearDown();
  }
  // The counterpart of run() for the second installation: same table and hooks, but its own
  // database. Staff ids must therefore come from other_cafe_, not from cafe().
  json on_other(std::string_view action, json payload, std::optional<std::int64_t> staff) {
    return testing::run_action(table_, hooks_, *other_db_, action, std::move(payload), staff);
  }

  fs::path shared_;
  fs::path other_path_;
  std::optional<db::Connection> other_conn_;
  std::optional<db::Database> other_db_;
  std::optional<testing::Scenario> other_cafe_;
};

// One order is paid and another stays open, so the two halves of the summary can be told apart.
// The paid one feeds today's count and the top products, the open one feeds only open_count and
// open_kurus.
TEST_F(BranchTest, PublishWritesTheCompactSummaryAndItsPageWithNoTemporaryLeft) {
  const testing::TableId table = cafe().seeded_table(1);
  const testing::ProductId product = cafe().plain_seeded_product();
  cafe().open_drawer();
  cafe().paid_order(table, {{product, 2}});
  const testing::OrderId open = cafe().table_order(cafe().seeded_table(2));
  cafe().add(open, product, 1);

  const json answer = run("publish_branch", json::object(), cafe().cashier.id);
  const fs::path page = shared_ / "zelvorin-merkez----.html";
  EXPECT_EQ(answer, json({{"path", page.string()}}));
  EXPECT_EQ(names_in(shared_),
            (std::vector<std::string>{"zelvorin-merkez----.html", "zelvorin-merkez----.json"}));

  const std::string text = read_file(shared_ / "zelvorin-merkez----.json");
  const json summary = json::parse(text);
  EXPECT_EQ(text, summary.dump(-1, ' ', false));  // compact, sorted, UTF-8 as it is
  EXPECT_EQ(summary["name"], "Merkez <&>");       // not escaped in the JSON
  EXPECT_EQ(summary["zelvorin_branch"], 1);
  EXPECT_EQ(summary["updated_at"], kLateEvening);
  // The window is 31 local days including today: 20 days from 9 to 28 February plus 11 in March.
  // The last entry is 11 March although it is still 10 March in UTC.
  ASSERT_EQ(summary["days"].size(), 31u);
  EXPECT_EQ(summary["days"].front()["date"], "2026-02-09");
  EXPECT_EQ(summary["days"].back()["date"], "2026-03-11");
  const json& today = summary["days"].back();
  EXPECT_EQ(today["order_count"], 1);
  EXPECT_GT(today["total_kurus"].get<std::int64_t>(), 0);
  // Compares the complete key list, so a field added to or dropped from a day fails here as well
  // as a renamed one.
  EXPECT_EQ(std::vector<std::string>({"date", "order_count", "refund_kurus", "total_kurus"}), [&] {
    std::vector<std::string> keys;
    for (const auto& item : today.items()) keys.push_back(item.key());
    return keys;
  }());
  EXPECT_EQ(summary["open_count"], 1);
  // The amount still owed is worked out from the stored order, so the test does not depend on the
  // price of the seeded product.
  const std::int64_t left = conn().query_int64(
      "SELECT total_kurus - discount_kurus - paid_kurus FROM orders WHERE id = ?1", open);
  EXPECT_EQ(summary["open_kurus"], left);
  ASSERT_EQ(summary["top_products"].size(), 1u);
  // The open order holds one more of the same product. A result of 2 rather than 3 shows that it
  // is left out of the top products.
  EXPECT_EQ(summary["top_products"][0]["quantity"], 2);

  const std::string html = read_file(page);
  // Rebuilding the page from the parsed JSON gives the same bytes, so both files come from one
  // summary and cannot disagree about the numbers or the time.
  EXPECT_EQ(html, branch::summary_page(summary));
  EXPECT_NE(html.find("<title>Merkez &lt;&amp;&gt;</title>"), std::string::npos);
}

// The folder is shared, so a listing has to survive whatever other programs or damaged copies put
// there. One bad entry is skipped and must neither fail the call nor hide the good entries.
TEST_F(BranchTest, BranchesPublishesThenListsOnlyMarkedSummariesByName) {
  on_other("publish_branch", json::object(), other_cafe_->admin.id);
  // What the listing must skip: the menu file, other markers, a damaged, a huge and a deeply
  // nested file, a folder and a pipe under summary names, and files that are no .json.
  write_file(shared_ / "zelvorin-menu.json", R"({"branch":"Merkez","categories":[]})");
  write_file(shared_ / "zelvorin-iki.json", R"({"name":"İki","zelvorin_branch":2})");
  // The marker is the number 1. The same digit as a string does not count.
  write_file(shared_ / "zelvorin-metin.json", R"({"name":"Metin","zelvorin_branch":"1"})");
  write_file(shared_ / "zelvorin-bozuk.json", R"({"name":"Bozuk","zelvorin_branch":1)");
  // The padding alone is as long as the limit, so with the JSON around it the file is over it. Its
  // content is otherwise a valid summary, which leaves the size as the only ground for skipping
  // it.
  write_file(shared_ / "zelvorin-buyuk.json", R"({"name":"Büyük","zelvorin_branch":1,"pad":")" +
                                                  std::string(branch::kMaxSummaryBytes, 'x') +
                                                  "\"}");
  write_file(shared_ / "zelvorin-derin.json", R"({"name":"Derin","zelvorin_branch":1,"x":)" +
                                                  std::string(200, '[') + std::string(200, ']') +
                                                  "}");
  fs::create_directories(shared_ / "zelvorin-klasor.json");
  // Opening a pipe for reading blocks until a writer appears, and none does here. A listing that
  // opened it in the plain way would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo((shared_ / "zelvorin-boru.json").c_str(), 0600), 0);
  write_file(shared_ / "zelvorin-kopya.html", R"({"name":"Kopya","zelvorin_branch":1})");
  write_file(shared_ / "baska.json", R"({"name":"Başka","zelvorin_branch":1})");
  // A summary counts by its marker and name. Unknown fields are handed through untouched and the
  // missing ones are not filled in, as the comparison of listed[1] shows.
  write_file(shared_ / "zelvorin-ek.json", R"({"name":"Ek","zelvorin_branch":1,"extra":true})");

  const json listed = run("branches", json::object(), cafe().admin.id);
  std::vector<std::string> names;
  for (const json& summary : listed) names.push_back(summary["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Bostancı", "Ek", "Merkez <&>"}));
  EXPECT_EQ(listed[1], json({{"extra", true}, {"name", "Ek"}, {"zelvorin_branch", 1}}));
  EXPECT_TRUE(fs::exists(shared_ / "zelvorin-merkez----.json"));  // published first

  // The argument is a folder inside the shared one, and the summaries are looked for in its
  // parent. A bare relative name has no parent and gives an empty list, while a parent that does
  // not exist is a File error.
  EXPECT_EQ(branch::list_branch_names(shared_ / "aktarim"),
            (std::vector<std::string>{"Bostancı", "Ek", "Merkez <&>"}));
  EXPECT_TRUE(branch::list_branch_names("aktarim").empty());
  EXPECT_DB_ERROR(branch::list_branch_names(dir() / "yok" / "aktarim"), ErrorKind::File,
                  "şube klasörü okunamadı");
}

// The refusals are checked in order from the member to the settings, and after each group the
// folder must still be empty, so a refused call has written nothing.
TEST_F(BranchTest, RightsAndMissingSettings) {
  EXPECT_DB_ERROR(run("branches", json::object(), cafe().waiter.id), ErrorKind::Denied,
                  "bu işlem için yetkin yok");
  EXPECT_DB_ERROR(run("publish_branch", json::object(), cafe().waiter.id), ErrorKind::Denied,
                  "bu işlem için yetkin yok");
  // Without a member the module right asks for the login first, as everywhere else.
  EXPECT_DB_ERROR(run("branches", json::object(), std::nullopt), ErrorKind::Pin,
                  "önce PIN ile giriş yap");
  EXPECT_TRUE(names_in(shared_).empty());

  settings::set_value(conn(), settings::kBranchName, "");
  // Without a branch name the listing answers with an empty array, while publishing refuses. A
  // caller of "branches" therefore need not handle an installation that is not set up as an error.
  EXPECT_EQ(run("branches", json::object(), cafe().admin.id), json::array());
  EXPECT_DB_ERROR(run("publish_branch", json::object(), cafe().admin.id), ErrorKind::RuleRefused,
                  "önce şube adı ve klasörü seç");
  EXPECT_TRUE(names_in(shared_).empty());

  settings::set_value(conn(), settings::kBranchName, "Merkez");
  settings::set_value(conn(), settings::kBranchFolder, (dir() / "yok").string());
  EXPECT_DB_ERROR_PREFIX(run("publish_branch", json::object(), cafe().admin.id), ErrorKind::File,
                         "şube dosyası yazılamadı: ");
  EXPECT_FALSE(fs::exists(dir() / "yok"));  // the shared folder is never made here
}

// Summary files are named "zelvorin-" plus the slug, so a branch whose slug is "menu" would write
// over zelvorin-menu.json. The check has to work on the slug: the three spellings differ as names
// but give the same file.
TEST_F(BranchTest, ANameThatSlugsToMenuIsRefusedWhenSavedAndWhenPublished) {
  write_file(shared_ / "zelvorin-menu.json", R"({"branch":"Merkez","categories":[]})");
  for (const std::string name : {"Menü", "MENU", "menu"}) {
    SCOPED_TRACE(name);
    // The current settings are read back and only the name is changed, so the refusal can come
    // from nothing but the name.
    json payload = run("settings", json::object(), cafe().admin.id);
    payload["branch_name"] = name;
    EXPECT_DB_ERROR(run("save_settings", payload, cafe().admin.id), ErrorKind::InvalidInput,
                    "bu şube adı ortak menü dosyasıyla çakışır, başka bir ad seç");
    EXPECT_EQ(settings::get_value(conn(), settings::kBranchName), "Merkez <&>");

    // Writing the setting directly goes past the check of the save action. Publishing has to check
    // again by itself, for a name that reached the database in another way.
    settings::set_value(conn(), settings::kBranchName, name);
    EXPECT_DB_ERROR(run("publish_branch", json::object(), cafe().admin.id), ErrorKind::InvalidInput,
                    "bu şube adı ortak menü dosyasıyla çakışır, başka bir ad seç");
    settings::set_value(conn(), settings::kBranchName, "Merkez <&>");
  }
  EXPECT_EQ(read_file(shared_ / "zelvorin-menu.json"), R"({"branch":"Merkez","categories":[]})");
  EXPECT_FALSE(fs::exists(shared_ / "zelvorin-menu.html"));
}

TEST_F(BranchTest, SavingTheBranchSettingsPublishesAtOnceSoOtherBranchesListIt) {
  // The fixture registers only the branch and settings actions. The "transfers" action used
  // further down comes from here.
  stockplan::register_transfer_actions(table_);
  // The second installation is set up through its settings screen, without branch settings yet.
  settings::set_value(*other_conn_, settings::kBranchName, "");
  settings::set_value(*other_conn_, settings::kBranchFolder, "");
  json payload = on_other("settings", json::object(), other_cafe_->admin.id);
  payload["business_name"] = "Kadıköy Kafe";
  on_other("save_settings", payload, other_cafe_->admin.id);
  EXPECT_TRUE(names_in(shared_).empty());  // not a branch: nothing is written

  payload["branch_name"] = "Bostancı";
  payload["branch_folder"] = shared_.string();
  const json saved = on_other("save_settings", payload, other_cafe_->admin.id);
  EXPECT_EQ(saved["branch_name"], "Bostancı");
  EXPECT_EQ(names_in(shared_),
            (std::vector<std::string>{"zelvorin-bostanci.html", "zelvorin-bostanci.json"}));
  const json summary = json::parse(read_file(shared_ / "zelvorin-bostanci.json"));
  EXPECT_EQ(summary["name"], "Bostancı");
  EXPECT_EQ(summary["updated_at"], kLateEvening);
  // The first branch offers it as a transfer recipient at once, with no pass of the loop.
  const json transfers = run("transfers", json::object(), cafe().admin.id);
  EXPECT_EQ(transfers["branches"], json::array({"Bostancı"}));

  // Every save writes it again, as it now reads.
  db::set_clock_unix_seconds(kLateEvening + 60);
  on_other("save_settings", payload, other_cafe_->admin.id);
  EXPECT_EQ(json::parse(read_file(shared_ / "zelvorin-bostanci.json"))["updated_at"],
            kLateEvening + 60);

  // A summary that cannot be written never undoes the saved settings nor changes the answer.
  fs::remove(shared_ / "zelvorin-bostanci.json");
  // A folder that is not empty now stands under the name of the JSON file, and a file cannot be
  // moved over it, so the publish that follows the save must fail.
  fs::create_directories(shared_ / "zelvorin-bostanci.json" / "dolu");
  payload["business_name"] = "Bostancı Kafe";
  const json answer = on_other("save_settings", payload, other_cafe_->admin.id);
  EXPECT_EQ(answer["business_name"], "Bostancı Kafe");
  EXPECT_EQ(settings::get_value(*other_conn_, "business_name"), "Bostancı Kafe");
  // The file error also leaves the database handle usable, not marked as having a broken lock.
  EXPECT_FALSE(other_db_->lock_broken());
}

// Four threads publish for each installation, so several write the same two target names at once.
// With one temporary name per target they would take each other's file away.
TEST_F(BranchTest, PublishesAtOnceFromManyThreadsLeaveWholeFilesAndNoTemporary) {
  std::vector<std::thread> threads;
  std::mutex failures_mutex;
  std::vector<std::string> failures;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop changes it while the threads run. Exceptions
    // are caught inside the thread, since one that leaves it would end the whole process.
    threads.emplace_back([&, i] {
      try {
        branch::publish_branch_summary(i % 2 == 0 ? database() : *other_db_);
      } catch (const std::exception& error) {
        const std::lock_guard guard(failures_mutex);
        failures.emplace_back(error.what());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The text after the shift operator is evaluated only when the check fails, so front() is not
  // called on an empty vector.
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(names_in(shared_),
            (std::vector<std::string>{"zelvorin-bostanci.html", "zelvorin-bostanci.json",
                                      "zelvorin-merkez----.html", "zelvorin-merkez----.json"}));
  EXPECT_EQ(json::parse(read_file(shared_ / "zelvorin-bostanci.json"))["name"], "Bostancı");
}

TEST_F(BranchTest, AWriteFailureKeepsThePlantedTargetsAndLeavesNoTemporary) {
  // A folder standing where the page goes: the JSON is written, the page fails.
  fs::create_directories(shared_ / "zelvorin-bostanci.html" / "dolu");
  EXPECT_DB_ERROR_PREFIX(branch::publish_branch_summary(*other_db_), ErrorKind::File,
                         "şube dosyası yazılamadı: ");
  EXPECT_EQ(names_in(shared_),
            (std::vector<std::string>{"zelvorin-bostanci.html", "zelvorin-bostanci.json"}));
}

TEST_F(BranchTest, TheLoopPublishesWhenSetUpAndReportsAFailedPass) {
  // Not set up: a pass does nothing and reports nothing.
  settings::set_value(*other_conn_, settings::kBranchName, "");
  ::testing::internal::CaptureStderr();
  // nullopt means only that nothing failed. It is the answer both for an installation that is not
  // set up and for a successful publish, so the test looks at the folder as well.
  EXPECT_EQ(branch::run_branch_pass(other_path_), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(names_in(shared_).empty());

  settings::set_value(*other_conn_, settings::kBranchName, "Bostancı");
  settings::set_value(*other_conn_, settings::kBranchFolder, (dir() / "yok").string());
  ::testing::internal::CaptureStderr();
  const std::optional<std::string> failure = branch::run_branch_pass(other_path_);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failure.has_value());
  // The returned text and the line on stderr must carry the same message, the latter with its
  // prefix and a line break.
  EXPECT_EQ(errors, "şube özeti yazılamadı: " + *failure + "\n");

  settings::set_value(*other_conn_, settings::kBranchFolder, shared_.string());
  // Declared outside the inner scope because the callback refers to both. The thread is joined at
  // the end of that scope, so they outlive its last call.
  std::promise<std::pair<std::string, std::optional<std::string>>> first_pass;
  std::once_flag once;
  {
    std::jthread loop =
        branch::spawn_branch_thread(other_path_, [&](const std::optional<std::string>& result) {
          // The loop may finish a further pass before it is stopped, and setting a promise twice
          // throws.
          std::call_once(once, [&] {
            char name[32] = {};
            // The name is read on the thread itself, because the callback runs there. Linux allows
            // 15 characters for it.
            pthread_getname_np(pthread_self(), name, sizeof name);
            first_pass.set_value({name, result});
          });
        });
    // An ASSERT, since without a running thread the wait for the first pass on the next line would
    // not end.
    ASSERT_TRUE(loop.joinable());
    const auto [name, result] = first_pass.get_future().get();
    EXPECT_EQ(name, "zelvorin-sube");
    EXPECT_EQ(result, std::nullopt);
    // Leaving the scope stops the loop in its pause and waits for it.
  }
  EXPECT_TRUE(fs::exists(shared_ / "zelvorin-bostanci.json"));
}

}  // namespace
}  // namespace zelvorin
