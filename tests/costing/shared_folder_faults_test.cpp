// The shared branch folder failing under two installations (two data folders, two databases):
// the folder gone, turned read-only or full while the shared menu is published or imported, a
// branch summary is published, or a transfer is sent or accepted. Each refusal carries its own
// text, changes nothing, and the same operation succeeds once the folder is back. Then both
// installations publish and send into the folder at once: nothing fails, no file is read half
// written, and every transfer arrives and is accepted exactly once.
//
// "Read-only" is a folder without write permission. Root writes there anyway, so when the tests
// run as root the operation runs with the effective user "nobody"; the databases stay open on
// descriptors opened before, as they would on a read-only share. "Full" is a file-size limit with
// SIGXFSZ ignored: every write beyond the limit fails with EFBIG, the databases' too.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalog/menu.hpp"
#include "catalog/menu_share.hpp"
#include "core/clock.hpp"
#include "core/open.hpp"
#include "core/settings.hpp"
#include "costing/transfers.hpp"
#include "money/branch.hpp"
#include "money/branch_loop.hpp"
#include "support/action_test_support.hpp"
#include "support/files.hpp"
#include "support/scenario.hpp"

namespace zelvorin {
namespace {

using testing::names_in;
using testing::read_file;

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::int64_t kNow = 1767225600;  // 2026-01-01 00:00 UTC
constexpr uid_t kNobody = 65534;

// Every write of this process beyond `bytes` fails with EFBIG while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    const rlimit limited{bytes, old_.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// Without root's power to write into any folder while it lives.
class WithoutRoot {
 public:
  WithoutRoot() : was_root_(::geteuid() == 0) {
    if (was_root_) {
      EXPECT_EQ(::seteuid(kNobody), 0);
    }
  }
  WithoutRoot(const WithoutRoot&) = delete;
  WithoutRoot& operator=(const WithoutRoot&) = delete;
  ~WithoutRoot() {
    if (was_root_) {
      EXPECT_EQ(::seteuid(0), 0);
    }
  }

 private:
  bool was_root_;
};

// The permissions of the folder and every folder in it.
void set_folder_modes(const fs::path& folder, fs::perms perms) {
  std::error_code ignored;
  fs::permissions(folder, perms, ignored);
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
    if (entry.is_directory(ignored)) fs::permissions(entry.path(), perms, ignored);
  }
}

// One installation: its database, its handle and its café with a stock-tracked Simit.
struct Installation {
  Installation(const fs::path& path, const fs::path& shared, std::string_view name,
               std::int64_t simit_stock)
      : connection(db::open_connection(path)),
        database(db::Database::open(path)),
        cafe(connection) {
    settings::set_value(connection, settings::kBranchFolder, shared.string());
    settings::set_value(connection, settings::kBranchName, std::string(name));
    simit = cafe.product(cafe.category("Fırın"), "Simit", 1500);
    cafe.track_stock(simit, simit_stock);
    cafe.product(cafe.category(std::string("Menü ") + std::string(name)), "Poğaça", 2000);
  }
  std::int64_t simit_stock() {
    return connection.query_int64("SELECT stock_qty FROM products WHERE id = ?1", simit);
  }
  std::int64_t rows(std::string_view direction) {
    return connection.query_int64("SELECT COUNT(*) FROM transfers WHERE direction = ?1", direction);
  }
  std::int64_t products() { return connection.query_int64("SELECT COUNT(*) FROM products"); }

  db::Connection connection;
  db::Database database;
  testing::Scenario cafe;
  std::int64_t simit = 0;
};

enum class Fault { Gone, ReadOnly, Full };

const char* fault_name(Fault fault) {
  switch (fault) {
    case Fault::Gone:
      return "gone";
    case Fault::ReadOnly:
      return "read-only";
    case Fault::Full:
      return "full";
  }
  return "";
}

class SharedFolderFaultTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    menu::register_actions(table_);
    branch::register_actions(table_);
    stockplan::register_transfer_actions(table_);
    db::set_clock_unix_seconds(kNow);
    // Others than root may pass through the test's folder (see WithoutRoot).
    fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    shared_ = dir() / "ortak";
    away_ = dir() / "ortak-yok";
    fs::create_directories(shared_);
    fs::create_directories(dir() / "merkez");
    fs::create_directories(dir() / "kadikoy");
    merkez_.emplace(dir() / "merkez" / "zelvorin.db", shared_, "Merkez", 500);
    kadikoy_.emplace(dir() / "kadikoy" / "zelvorin.db", shared_, "Kadıköy", 50);
  }
  void TearDown() override {
    stockplan::set_after_commit_fault({});
    set_folder_modes(dir(), fs::perms::all);
    merkez_.reset();
    kadikoy_.reset();
    db::reset_clock();
    TempDirTest::TearDown();
  }

  json run(Installation& at, std::string_view action, json payload, std::int64_t staff) {
    return testing::run_action(table_, hooks_, at.database, action, std::move(payload), staff);
  }
  json publish_menu(Installation& at) {
    return run(at, "publish_menu", json::object(), at.cafe.admin.id);
  }
  json import_menu(Installation& at) {
    return run(at, "import_menu", {{"hide_missing", false}}, at.cafe.admin.id);
  }
  json publish_branch(Installation& at) {
    return run(at, "publish_branch", json::object(), at.cafe.cashier.id);
  }
  json send(Installation& from, std::string_view to, std::int64_t qty = 3) {
    return run(from, "send_transfer",
               {{"to_branch", to},
                {"lines", {{{"item_kind", "PRODUCT"}, {"item_id", from.simit}, {"qty", qty}}}}},
               from.cafe.cashier.id);
  }
  json accept(Installation& at, const std::string& id) {
    return run(at, "accept_transfer", {{"id", id}}, at.cafe.cashier.id);
  }

  // Runs the call with the fault in place and answers its failure text, or none when it
  // succeeded. The folder comes back as it was afterwards.
  template <typename Call>
  std::optional<std::string> under(Fault fault, Call&& call) {
    std::optional<std::string> failure;
    const auto attempt = [&] {
      try {
        call();
      } catch (const db::DbError& error) {
        failure = error.what();
      }
    };
    switch (fault) {
      case Fault::Gone:
        fs::rename(shared_, away_);
        attempt();
        fs::rename(away_, shared_);
        break;
      case Fault::ReadOnly: {
        set_folder_modes(shared_, fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        {
          const WithoutRoot unprivileged;
          attempt();
        }
        set_folder_modes(shared_, fs::perms::all);
        break;
      }
      case Fault::Full: {
        const FileSizeLimit limit(64);
        attempt();
        break;
      }
    }
    return failure;
  }

  fs::path menu_file() const { return shared_ / menu::kMenuFileName; }
  fs::path aktarim() const { return shared_ / stockplan::kTransferFolderName; }
  fs::path staging() const { return shared_ / ".zelvorin-merkez"; }

  // Every name under the shared folder that is left over by a write: the temporary files.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(shared_, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".tmp")) found.push_back(name);
    }
    return found;
  }

  fs::path shared_;
  fs::path away_;
  std::optional<Installation> merkez_;
  std::optional<Installation> kadikoy_;
  modules::ActionTable table_;
  modules::PostCommitHooks hooks_;
};

// The start of the database's failure for a write beyond the file-size limit.
constexpr std::string_view kDiskFull = "veritabanı hatası: ";

TEST_F(SharedFolderFaultTest, EachOperationFailsWithItsOwnTextChangesNothingAndThenSucceeds) {
  struct Case {
    std::string operation;
    Fault fault;
    // The failure text, or its start for texts ending in the system's message; empty: the
    // operation needs no write into the folder and succeeds under the fault.
    std::string failure;
  };
  const std::string summary_failed(branch::kWriteFailed);
  const std::vector<Case> cases = {
      {"publish_menu", Fault::Gone, "önce Ayarlar'dan ortak şube klasörünü seç"},
      {"publish_menu", Fault::ReadOnly, "menü dosyası yazılamadı"},
      {"publish_menu", Fault::Full, "menü dosyası yazılamadı"},
      {"publish_branch", Fault::Gone, summary_failed},
      {"publish_branch", Fault::ReadOnly, summary_failed},
      {"publish_branch", Fault::Full, summary_failed},
      {"import_menu", Fault::Gone, "ortak menü okunamadı"},
      {"import_menu", Fault::ReadOnly, ""},
      {"import_menu", Fault::Full, std::string(kDiskFull)},
      {"send_transfer", Fault::Gone, "önce Ayarlar'dan şube adı ve ortak klasörü seç"},
      {"send_transfer", Fault::ReadOnly, "aktarım klasörü açılamadı"},
      {"send_transfer", Fault::Full, "aktarım dosyası yazılamadı"},
      {"accept_transfer", Fault::Gone, "önce Ayarlar'dan şube adı ve ortak klasörü seç"},
      {"accept_transfer", Fault::ReadOnly, ""},
      {"accept_transfer", Fault::Full, std::string(kDiskFull)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation + " / " + fault_name(c.fault));
    // What the folder holds before: one published menu, one summary, one transfer waiting.
    publish_menu(*merkez_);
    publish_branch(*merkez_);
    const std::string waiting = send(*merkez_, "Kadıköy")["id"];
    const std::string menu_before = read_file(menu_file());
    const std::string summary_before = read_file(shared_ / "zelvorin-merkez.json");
    const std::vector<std::string> transfers_before = names_in(aktarim());
    const std::int64_t merkez_stock = merkez_->simit_stock();
    const std::int64_t kadikoy_stock = kadikoy_->simit_stock();
    const std::int64_t merkez_out = merkez_->rows("OUT");
    const std::int64_t kadikoy_in = kadikoy_->rows("IN");
    const std::int64_t kadikoy_products = kadikoy_->products();
    // Another time of day, so that a publish that went through would write other bytes.
    db::set_clock_unix_seconds(kNow + 60);

    std::function<json()> call;
    if (c.operation == "publish_menu") call = [&] { return publish_menu(*merkez_); };
    if (c.operation == "publish_branch") call = [&] { return publish_branch(*merkez_); };
    if (c.operation == "import_menu") call = [&] { return import_menu(*kadikoy_); };
    if (c.operation == "send_transfer") call = [&] { return send(*merkez_, "Kadıköy"); };
    if (c.operation == "accept_transfer") call = [&] { return accept(*kadikoy_, waiting); };
    ASSERT_TRUE(call);
    const std::optional<std::string> failure = under(c.fault, [&] { call(); });

    if (c.failure.empty()) {
      EXPECT_EQ(failure, std::nullopt);
    } else {
      ASSERT_TRUE(failure.has_value());
      EXPECT_TRUE(failure->starts_with(c.failure)) << *failure;
      // Nothing changed on either side, and no temporary file stayed behind.
      EXPECT_EQ(read_file(menu_file()), menu_before);
      EXPECT_EQ(read_file(shared_ / "zelvorin-merkez.json"), summary_before);
      EXPECT_EQ(names_in(aktarim()), transfers_before);
      EXPECT_TRUE(names_in(staging()).empty());
      EXPECT_TRUE(leftovers().empty());
      EXPECT_EQ(merkez_->simit_stock(), merkez_stock);
      EXPECT_EQ(kadikoy_->simit_stock(), kadikoy_stock);
      EXPECT_EQ(merkez_->rows("OUT"), merkez_out);
      EXPECT_EQ(kadikoy_->rows("IN"), kadikoy_in);
      EXPECT_EQ(kadikoy_->products(), kadikoy_products);
      // With the folder back the same call goes through.
      EXPECT_NO_THROW(call());
    }
    if (c.operation == "publish_menu") {
      EXPECT_NE(read_file(menu_file()), menu_before);
    }
    if (c.operation == "publish_branch") {
      EXPECT_NE(read_file(shared_ / "zelvorin-merkez.json"), summary_before);
    }
    // The waiting transfer is accepted exactly once, whatever happened before.
    if (c.operation == "accept_transfer") {
      EXPECT_DB_ERROR(accept(*kadikoy_, waiting), ErrorKind::RuleRefused,
                      "aktarım zaten kabul edildi");
    } else {
      EXPECT_EQ(accept(*kadikoy_, waiting), json({{"ok", true}}));
    }
    EXPECT_EQ(kadikoy_->rows("IN"), kadikoy_in + 1);
    // Stock is never made or lost: what is on the way is what was sent and not yet accepted.
    EXPECT_EQ(merkez_->simit_stock() + kadikoy_->simit_stock() +
                  3 * (merkez_->rows("OUT") - kadikoy_->rows("IN")),
              550);
    db::set_clock_unix_seconds(kNow);
  }
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(SharedFolderFaultTest, TheBranchLoopReportsAFullFolderAndPublishesAtTheNextPass) {
  const fs::path path = dir() / "merkez" / "zelvorin.db";
  std::optional<std::string> failed;
  ::testing::internal::CaptureStderr();
  under(Fault::Full, [&] { failed = branch::run_branch_pass(path); });
  const std::string complaint = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed.has_value());
  EXPECT_TRUE(failed->starts_with(branch::kWriteFailed)) << *failed;
  // The captured standard error is a file too, cut at the limit like every other.
  EXPECT_TRUE(complaint.starts_with(branch::kSummaryFailed)) << complaint;
  EXPECT_TRUE((std::string(branch::kSummaryFailed) + *failed + "\n").starts_with(complaint));
  EXPECT_FALSE(fs::exists(shared_ / "zelvorin-merkez.json"));
  EXPECT_TRUE(leftovers().empty());

  EXPECT_EQ(branch::run_branch_pass(path), std::nullopt);
  EXPECT_EQ(json::parse(read_file(shared_ / "zelvorin-merkez.json"))["name"], "Merkez");
}

TEST_F(SharedFolderFaultTest, ATransferWhoseFolderGoesAwayAfterTheCommitArrivesWhenItIsBack) {
  // The shared folder goes away between the commit and putting the file into place: the goods
  // have left, the file waits in the sender's own folder and goes into place at the next start.
  stockplan::set_after_commit_fault([this] { fs::rename(shared_, away_); });
  ::testing::internal::CaptureStderr();
  const std::string id = send(*merkez_, "Kadıköy")["id"];
  const std::string complaint = ::testing::internal::GetCapturedStderr();
  stockplan::set_after_commit_fault({});
  EXPECT_TRUE(complaint.starts_with("aktarım dosyası yerine konamadı: ")) << complaint;
  EXPECT_EQ(merkez_->simit_stock(), 497);
  EXPECT_DB_ERROR(accept(*kadikoy_, id), ErrorKind::RuleRefused,
                  "önce Ayarlar'dan şube adı ve ortak klasörü seç");

  fs::rename(away_, shared_);
  EXPECT_DB_ERROR(accept(*kadikoy_, id), ErrorKind::NotFound, "aktarım bulunamadı");
  stockplan::settle_pending_transfers(merkez_->database);
  EXPECT_EQ(names_in(aktarim()), std::vector<std::string>{id + ".json"});
  EXPECT_EQ(accept(*kadikoy_, id), json({{"ok", true}}));
  EXPECT_DB_ERROR(accept(*kadikoy_, id), ErrorKind::RuleRefused, "aktarım zaten kabul edildi");
  EXPECT_EQ(merkez_->simit_stock() + kadikoy_->simit_stock(), 550);
}

TEST_F(SharedFolderFaultTest, ABranchWhoseNameDiffersOnlyInLetterCaseNeverTakesAStagedTransfer) {
  // "MERKEZ" is another branch than "Merkez", yet both names make the hidden folder
  // ".zelvorin-merkez". Merkez dies between its commit and putting the file into place; MERKEZ
  // sends meanwhile and settles the folder it shares: Merkez's file must still be there when
  // Merkez starts again.
  fs::create_directories(dir() / "merkez-2");
  Installation upper(dir() / "merkez-2" / "zelvorin.db", shared_, "MERKEZ", 50);
  struct Killed {};
  stockplan::set_after_commit_fault([] { throw Killed{}; });
  EXPECT_THROW(send(*merkez_, "Kadıköy"), Killed);
  stockplan::set_after_commit_fault({});
  const std::string id =
      merkez_->connection.query_text("SELECT id FROM transfers WHERE direction = 'OUT'");
  const std::string upper_id = send(upper, "Kadıköy")["id"];
  EXPECT_EQ(names_in(staging()), std::vector<std::string>{id + ".json"});
  {
    db::Database restarted = db::Database::open(dir() / "merkez" / "zelvorin.db");
    stockplan::settle_pending_transfers(restarted);
  }
  EXPECT_TRUE(names_in(staging()).empty());
  EXPECT_EQ(accept(*kadikoy_, id), json({{"ok", true}}));
  EXPECT_EQ(accept(*kadikoy_, upper_id), json({{"ok", true}}));
  EXPECT_EQ(merkez_->simit_stock() + upper.simit_stock() + kadikoy_->simit_stock(), 600);
}

TEST_F(SharedFolderFaultTest, TwoInstallationsPublishingAndSendingAtOnceLoseAndDoubleNothing) {
  constexpr int kRounds = 40;
  struct Outcome {
    std::vector<std::string> sent;
    std::vector<std::string> failures;
  };
  Outcome merkez_outcome;
  Outcome kadikoy_outcome;
  const auto work = [this](Installation& me, std::string_view other, Outcome& outcome) {
    for (int round = 0; round < kRounds; ++round) {
      try {
        publish_menu(me);
        publish_branch(me);
        outcome.sent.push_back(send(me, other, 1)["id"]);
      } catch (const std::exception& error) {
        outcome.failures.emplace_back(error.what());
      }
    }
  };
  // A third program reads the folder meanwhile: the shared menu is always a whole one.
  std::vector<std::string> reader_failures;
  std::thread merkez_thread(work, std::ref(*merkez_), "Kadıköy", std::ref(merkez_outcome));
  std::thread kadikoy_thread(work, std::ref(*kadikoy_), "Merkez", std::ref(kadikoy_outcome));
  {
    db::Database reader = db::Database::open(dir() / "kadikoy" / "zelvorin.db");
    for (int round = 0; round < kRounds * 4; ++round) {
      try {
        modules::ActionContext ctx;
        ctx.staff_id = kadikoy_->cafe.waiter.id;
        modules::dispatch_action(table_, hooks_, reader, "menu_source", std::move(ctx));
      } catch (const std::exception& error) {
        reader_failures.emplace_back(error.what());
      }
    }
  }
  merkez_thread.join();
  kadikoy_thread.join();
  ASSERT_TRUE(merkez_outcome.failures.empty()) << merkez_outcome.failures.front();
  ASSERT_TRUE(kadikoy_outcome.failures.empty()) << kadikoy_outcome.failures.front();
  ASSERT_TRUE(reader_failures.empty()) << reader_failures.front();
  EXPECT_TRUE(leftovers().empty());

  // Every transfer of both is in place, once, and accepted once by the other.
  std::set<std::string> expected;
  for (const std::string& id : merkez_outcome.sent) expected.insert(id + ".json");
  for (const std::string& id : kadikoy_outcome.sent) expected.insert(id + ".json");
  ASSERT_EQ(expected.size(), 2u * kRounds);
  const std::vector<std::string> delivered = names_in(aktarim());
  EXPECT_EQ(std::set<std::string>(delivered.begin(), delivered.end()), expected);
  for (const std::string& id : merkez_outcome.sent) EXPECT_NO_THROW(accept(*kadikoy_, id));
  for (const std::string& id : kadikoy_outcome.sent) EXPECT_NO_THROW(accept(*merkez_, id));
  EXPECT_DB_ERROR(accept(*kadikoy_, merkez_outcome.sent.front()), ErrorKind::RuleRefused,
                  "aktarım zaten kabul edildi");
  EXPECT_EQ(merkez_->simit_stock(), 500);
  EXPECT_EQ(kadikoy_->simit_stock(), 50);
  EXPECT_EQ(merkez_->rows("IN"), kRounds);
  EXPECT_EQ(kadikoy_->rows("IN"), kRounds);

  // The menu in the folder is one of the two, whole, and imports.
  EXPECT_NO_THROW(import_menu(*kadikoy_));
}

}  // namespace
}  // namespace zelvorin
