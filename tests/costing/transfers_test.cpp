// Stock transfers between two installations (two data folders, two databases) sharing one
// folder: sending, listing, accepting once, the file that must never exist without the sender's
// moves (a send "killed" between its commit and putting the file into place, then a restart),
// and the files and ids from outside that must be refused.

#include "costing/transfers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// SetUp freezes the clock at this value. The same number is written out in the expected file text
// of the first test, so the two must change together.
constexpr std::int64_t kNow = 1767225600;  // 2026-01-01 00:00 UTC

// The end of a killed program: thrown after the commit, before the file is put into place.
struct Killed {};

// One installation: its database, its handle and its café, with one stock-tracked product and
// one ingredient.
struct Branch {
  // Both branches stock goods under the same names, since an arriving line is matched to the
  // receiver's own items by name and unit and not by id. The two handles open the same database
  // file: `database` runs the actions, while `connection` prepares rows and reads results beside
  // them.
  Branch(const fs::path& path, const fs::path& shared, std::string_view name,
         std::int64_t simit_stock, std::int64_t flour_stock)
      : path(path),
        connection(db::open_connection(path)),
        database(db::Database::open(path)),
        cafe(connection) {
    // Sending and accepting need both settings. The two branches share the folder and differ in
    // the name, which is how a file finds its receiver.
    settings::set_value(connection, settings::kBranchFolder, shared.string());
    settings::set_value(connection, settings::kBranchName, std::string(name));
    simit = cafe.product(cafe.category("Fırın"), "Simit", 1500);
    cafe.track_stock(simit, simit_stock);
    // It never gets a track_stock call, so it serves as the product that can neither be sent nor
    // received.
    untracked = cafe.product(cafe.category("Çay"), "Çay", 500);
    connection.execute(
        "INSERT INTO ingredients (name, unit, stock_qty, avg_cost_milli) VALUES ('Un', 'kg', ?1, "
        "2500)",
        flour_stock);
    // The id has to be read on the same connection before it inserts anything else, because SQLite
    // keeps the last rowid per connection.
    flour = connection.last_insert_rowid();
  }
  std::int64_t simit_stock() {
    return connection.query_int64("SELECT stock_qty FROM products WHERE id = ?1", simit);
  }
  std::int64_t flour_stock() {
    return connection.query_int64("SELECT stock_qty FROM ingredients WHERE id = ?1", flour);
  }
  std::int64_t rows(std::string_view direction) {
    return connection.query_int64("SELECT COUNT(*) FROM transfers WHERE direction = ?1", direction);
  }
  std::int64_t moves() {
    // Adding up both move tables lets one zero prove that neither products nor ingredients were
    // booked. Stock figures alone would miss moves that cancel each other out.
    return connection.query_int64(
        "SELECT (SELECT COUNT(*) FROM stock_moves WHERE reason = 'AKTARIM') +\n"
        "(SELECT COUNT(*) FROM ingredient_moves WHERE reason = 'AKTARIM')");
  }

  fs::path path;
  // Members are initialised in the order of their declaration, so `connection` must stay above
  // `cafe`, which is built from it.
  db::Connection connection;
  db::Database database;
  testing::Scenario cafe;
  std::int64_t simit = 0;
  std::int64_t untracked = 0;
  std::int64_t flour = 0;
};

// Fixture with two branches that know each other only through the shared folder. Merkez starts
// with 50 Simit and 100 Un, Kadıköy with 5 and 0, so whatever is sent and accepted, the totals
// must remain 55 and 100.
class TransferTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    stockplan::register_transfer_actions(table_);
    // With a fixed clock, created_at can be compared exactly in the file as well as in the row.
    db::set_clock_unix_seconds(kNow);
    shared_ = dir() / "ortak";
    fs::create_directories(shared_);
    fs::create_directories(dir() / "merkez");
    fs::create_directories(dir() / "kadikoy");
    // The branches are held in optionals because their databases lie under dir() and can only be
    // opened once the folders above exist.
    merkez_.emplace(dir() / "merkez" / "zelvorin.db", shared_, "Merkez", 50, 100);
    kadikoy_.emplace(dir() / "kadikoy" / "zelvorin.db", shared_, "Kadıköy", 5, 0);
  }
  void TearDown() override {
    // The fault is set through a free function and would outlive the test, so it is cleared here
    // even if a test ends before clearing it itself.
    stockplan::set_after_commit_fault({});
    // Both branches close their database handles before the base class tears down the folder that
    // holds the files.
    merkez_.reset();
    kadikoy_.reset();
    db::reset_clock();
    TempDirTest::TearDown();
  }

  // Runs an action as the branch's cashier unless another staff id is given; the permission checks
  // pass the waiter's. Errors come out as exceptions, which the refusal tests rely on.
  json run(Branch& at, std::string_view action, json payload,
           std::optional<std::int64_t> staff = std::nullopt) {
    return testing::run_action(table_, hooks_, at.database, action, std::move(payload),
                               staff ? staff : std::optional<std::int64_t>(at.cafe.cashier.id));
  }
  // The blanks around the note are deliberate: the file and the receiver's history must show it as
  // "ilk sevkiyat", without them.
  json send(json lines, std::string to = "Kadıköy") {
    return run(*merkez_, "send_transfer",
               {{"to_branch", to}, {"lines", std::move(lines)}, {"note", " ilk sevkiyat "}});
  }
  // One line of each kind, so a send touches both stock tables: Simit goes from 50 to 30 and Un
  // from 100 to 70.
  json two_lines() {
    return json::array({{{"item_kind", "PRODUCT"}, {"item_id", merkez_->simit}, {"qty", 20}},
                        {{"item_kind", "INGREDIENT"}, {"item_id", merkez_->flour}, {"qty", 30}}});
  }
  // Finished transfers lie here, where the other branches look for them.
  fs::path aktarim() const { return shared_ / "aktarim"; }
  // A file waits here until its moves are committed and is then put into aktarim(). Anything still
  // here after a send or a settling means that the last step did not happen.
  fs::path staging() const { return shared_ / ".zelvorin-merkez"; }

  fs::path shared_;
  std::optional<Branch> merkez_;
  std::optional<Branch> kadikoy_;
  // Both branches share the table and the hooks; only the Database handed to run() decides which
  // installation acts.
  modules::ActionTable table_;
  modules::PostCommitHooks hooks_;
};

TEST_F(TransferTest, SendListAcceptOnceAndTheStockAddsUpOnBothSides) {
  const std::string id = send(two_lines())["id"];
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(merkez_->simit_stock(), 30);
  EXPECT_EQ(merkez_->flour_stock(), 70);
  EXPECT_EQ(names_in(aktarim()), std::vector<std::string>{id + ".json"});
  // An empty staging folder shows that the file was moved out of it and not copied.
  EXPECT_TRUE(names_in(staging()).empty());

  // The whole text is compared, so this fixes the format that another installation has to read.
  // The keys stand in alphabetical order because nlohmann::json keeps its objects sorted by
  // default. The lines carry name and unit but no item_id, since ids mean nothing in another
  // database.
  const std::string text = read_file(aktarim() / (id + ".json"));
  const std::string expected =
      R"({"created_at":1767225600,"from":"Merkez","id":")" + id +
      R"(","lines":[{"avg_cost_milli":0,"item_kind":"PRODUCT","name":"Simit","qty":20,)"
      R"("unit":"adet"},{"avg_cost_milli":2500,"item_kind":"INGREDIENT","name":"Un","qty":30,)"
      R"("unit":"kg"}],"note":"ilk sevkiyat","to":"Kadıköy","zelvorin_transfer":1})";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(merkez_->connection.query_int64(
                "SELECT COUNT(*) FROM transfers WHERE id = ?1 AND direction = 'OUT' AND branch = "
                "'Kadıköy' AND created_at = ?2",
                id, kNow),
            1);

  // The sender does not see it; the receiver does, with its own ids.
  EXPECT_TRUE(run(*merkez_, "transfers", json::object())["incoming"].empty());
  const json listed = run(*kadikoy_, "transfers", json::object());
  EXPECT_EQ(listed["ready"], true);
  EXPECT_EQ(listed["me"], "Kadıköy");
  ASSERT_EQ(listed["incoming"].size(), 1u);
  // These ids were looked up in the receiver's database, as the file holds none.
  EXPECT_EQ(listed["incoming"][0]["lines"][0]["item_id"], kadikoy_->simit);
  EXPECT_EQ(listed["incoming"][0]["lines"][1]["item_id"], kadikoy_->flour);
  EXPECT_TRUE(listed["history"].empty());

  // Accepting adds the sent amounts to what the receiver had: 5 + 20 = 25 Simit and 0 + 30 = 30
  // Un.
  EXPECT_EQ(run(*kadikoy_, "accept_transfer", {{"id", id}}), json({{"ok", true}}));
  EXPECT_EQ(kadikoy_->simit_stock(), 25);
  EXPECT_EQ(kadikoy_->flour_stock(), 30);
  // The file is still in the folder, so it is the IN row from the first acceptance that stops a
  // second booking.
  EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", id}}), ErrorKind::RuleRefused,
                  "aktarım zaten kabul edildi");
  EXPECT_EQ(kadikoy_->simit_stock(), 25);
  EXPECT_EQ(kadikoy_->rows("IN"), 1);

  const json after = run(*kadikoy_, "transfers", json::object());
  EXPECT_TRUE(after["incoming"].empty());
  ASSERT_EQ(after["history"].size(), 1u);
  EXPECT_EQ(after["history"][0]["branch"], "Merkez");
  EXPECT_EQ(after["history"][0]["direction"], "IN");
  EXPECT_EQ(after["history"][0]["note"], "ilk sevkiyat");
  EXPECT_TRUE(fs::exists(aktarim() / (id + ".json")));  // the file stays
}

// Only an IN row means "received here": the same id as a row of this branch's sends does not
// hide the file from the list; as an accepted one it does, and refuses the acceptance.
TEST_F(TransferTest, OnlyAnAcceptedRowCountsAsReceived) {
  // No send runs in this test, so the folder has to be made by hand.
  fs::create_directories(aktarim());
  write_file(aktarim() / "0e0e.json",
             R"({"from":"Merkez","id":"0e0e","lines":[{"item_kind":"PRODUCT","name":"Simit",)"
             R"("qty":2,"unit":"adet"}],"note":"","to":"Kadıköy","zelvorin_transfer":1})");
  // The row goes into the receiver's own database under the id of the waiting file, but as a send.
  kadikoy_->connection.execute(
      "INSERT INTO transfers (id, direction, branch, lines, created_at) "
      "VALUES ('0e0e', 'OUT', 'Merkez', '[]', 0)");
  const json listed = run(*kadikoy_, "transfers", json::object());
  ASSERT_EQ(listed["incoming"].size(), 1u);
  EXPECT_EQ(listed["incoming"][0]["id"], "0e0e");

  // Only the direction of the same row changes, so the different outcome below can come from
  // nothing else.
  kadikoy_->connection.execute("UPDATE transfers SET direction = 'IN' WHERE id = '0e0e'");
  EXPECT_TRUE(run(*kadikoy_, "transfers", json::object())["incoming"].empty());
  EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", "0e0e"}}), ErrorKind::RuleRefused,
                  "aktarım zaten kabul edildi");
  // A refused acceptance must leave the 2 Simit of the file unbooked, so the stock stays at 5.
  EXPECT_EQ(kadikoy_->simit_stock(), 5);
  EXPECT_EQ(kadikoy_->moves(), 0);
}

TEST_F(TransferTest, ASendKilledBetweenCommitAndRenameIsDeliveredOnceAfterTheRestart) {
  // Killed does not derive from std::exception, so a handler for ordinary errors in the code under
  // test cannot catch it and tidy up as a living program would.
  stockplan::set_after_commit_fault([] { throw Killed{}; });
  EXPECT_THROW(send(two_lines()), Killed);
  stockplan::set_after_commit_fault({});
  // The moves are committed, the file is in the sender's own folder, and nobody else sees it.
  EXPECT_EQ(merkez_->simit_stock(), 30);
  ASSERT_EQ(merkez_->rows("OUT"), 1);
  const std::string id =
      merkez_->connection.query_text("SELECT id FROM transfers WHERE direction = 'OUT'");
  EXPECT_TRUE(names_in(aktarim()).empty());
  EXPECT_EQ(names_in(staging()), std::vector<std::string>{id + ".json"});
  EXPECT_TRUE(run(*kadikoy_, "transfers", json::object())["incoming"].empty());
  // To the receiver an undelivered file is the same as none, even when it knows the id.
  EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", id}}), ErrorKind::NotFound,
                  "aktarım bulunamadı");

  // The restart: a fresh handle of the sender settles what it left.
  {
    // A second handle on the same database file stands in for the restarted program. It is closed
    // at the end of the block, before the next start opens its own.
    db::Database restarted = db::Database::open(merkez_->path);
    stockplan::settle_pending_transfers(restarted);
  }
  // The OUT row proves that the moves were committed, so settling delivers this file. The next
  // test shows the opposite case, where a file without such a row is deleted.
  EXPECT_TRUE(names_in(staging()).empty());
  EXPECT_EQ(names_in(aktarim()), std::vector<std::string>{id + ".json"});
  {
    // A second start changes nothing. (The killed handle's lock stays broken, as a dead
    // program's would.)
    db::Database again = db::Database::open(merkez_->path);
    stockplan::settle_pending_transfers(again);
  }
  EXPECT_EQ(names_in(aktarim()), std::vector<std::string>{id + ".json"});

  EXPECT_EQ(run(*kadikoy_, "accept_transfer", {{"id", id}}), json({{"ok", true}}));
  EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", id}}), ErrorKind::RuleRefused,
                  "aktarım zaten kabul edildi");
  // Nothing was lost or doubled by the interruption: 30 + 25 = 55 Simit and 70 + 30 = 100 Un, the
  // same totals as at the start.
  EXPECT_EQ(merkez_->simit_stock() + kadikoy_->simit_stock(), 55);
  EXPECT_EQ(merkez_->flour_stock() + kadikoy_->flour_stock(), 100);
  EXPECT_EQ(kadikoy_->simit_stock(), 25);
}

TEST_F(TransferTest, FilesWithoutOutMovesAreRemovedFromTheOwnFolderOnly) {
  // Left by a send that died before its commit, by a failed commit, or planted.
  const std::string uncommitted = std::string(32, 'a');
  // The id has the 32 characters of a real one and the content is well formed. What marks this
  // file as abandoned is that no OUT row carries its id.
  fs::create_directories(staging());
  write_file(staging() / (uncommitted + ".json"),
             R"({"from":"Merkez","id":")" + uncommitted +
                 R"(","lines":[{"item_kind":"PRODUCT","name":"Simit","qty":1000,"unit":"adet"}],)"
                 R"("to":"Kadıköy","zelvorin_transfer":1})");
  // A file that is no transfer at all has to go from the branch's own folder too.
  write_file(staging() / "not.txt", "x");
  // Another branch's own folder and the transfer folder are never cleaned.
  fs::create_directories(shared_ / ".zelvorin-kadikoy");
  write_file(shared_ / ".zelvorin-kadikoy" / (std::string(32, 'b') + ".json"), "{}");
  fs::create_directories(aktarim());
  write_file(aktarim() / (std::string(32, 'c') + ".json"), "{}");

  const std::string id = send(two_lines())["id"];  // settles before it sends
  EXPECT_TRUE(names_in(staging()).empty());
  std::vector<std::string> delivered{std::string(32, 'c') + ".json", id + ".json"};
  // The new id is not known beforehand and may sort before or after the planted name, so the
  // expected list is sorted to match the order of names_in.
  std::sort(delivered.begin(), delivered.end());
  EXPECT_EQ(names_in(aktarim()), delivered);
  EXPECT_EQ(names_in(shared_ / ".zelvorin-kadikoy"),
            std::vector<std::string>{std::string(32, 'b') + ".json"});
  // Had the leftover been delivered instead of deleted, its 1000 Simit could be accepted here
  // without ever having left the sender.
  EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", uncommitted}}), ErrorKind::NotFound,
                  "aktarım bulunamadı");
  EXPECT_EQ(kadikoy_->simit_stock(), 5);
}

TEST_F(TransferTest, SendsFromTheWindowAndTheLanAtOnceEachDeliverTheirFile) {
  // The desktop handle and the LAN server's own: a send settling the hidden folder must never
  // take the file of the other's send that is still to commit.
  db::Database lan = db::Database::open(merkez_->path);
  std::vector<std::string> ids(8);
  std::vector<std::string> failures;
  std::mutex failures_mutex;
  std::vector<std::thread> threads;
  ::testing::internal::CaptureStderr();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the thread runs.
    // Everything else is captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      modules::ActionContext ctx;
      ctx.staff_id = merkez_->cafe.cashier.id;
      ctx.payload = {
          {"to_branch", "Kadıköy"},
          {"lines", {{{"item_kind", "PRODUCT"}, {"item_id", merkez_->simit}, {"qty", 1}}}}};
      try {
        // Even indexes use the desktop handle and odd ones the LAN handle, four sends each. Each
        // thread writes only its own element of `ids`, so that needs no lock, unlike the shared
        // `failures`.
        ids[i] = modules::dispatch_action(table_, hooks_, i % 2 == 0 ? merkez_->database : lan,
                                          "send_transfer", std::move(ctx))["id"];
      } catch (const std::exception& error) {
        // An exception that left the thread function would end the whole test program, so its
        // message is kept and reported after the joins.
        const std::lock_guard guard(failures_mutex);
        failures.emplace_back(error.what());
      }
    });
  }
  // All threads must be done before the captured output, `failures` and `ids` are read.
  for (std::thread& thread : threads) thread.join();
  // No send found its file taken away by another's settling.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // This has to stop the test, since a failed send leaves its id empty and the comparison below
  // would only confuse.
  ASSERT_TRUE(failures.empty()) << failures.front();
  std::vector<std::string> expected;
  for (const std::string& id : ids) expected.push_back(id + ".json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(aktarim()), expected);
  EXPECT_TRUE(names_in(staging()).empty());
  // Eight sends of one piece each: 50 - 8 = 42.
  EXPECT_EQ(merkez_->simit_stock(), 42);
}

TEST_F(TransferTest, AHiddenFolderThatIsALinkIsNeitherUsedNorCleaned) {
  const fs::path elsewhere = dir() / "baska";
  fs::create_directories(elsewhere);
  write_file(elsewhere / "degerli.txt", "x");
  // The link takes the place of the staging folder before the first send. If it were followed,
  // settling would delete the foreign file as a leftover.
  fs::create_directory_symlink(elsewhere, staging());
  EXPECT_DB_ERROR(send(two_lines()), ErrorKind::File, "aktarım klasörü açılamadı");
  EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{"degerli.txt"});
  // The send is refused before any stock moves, so the full 50 remain and no OUT row exists.
  EXPECT_EQ(merkez_->simit_stock(), 50);
  EXPECT_EQ(merkez_->rows("OUT"), 0);
}

TEST_F(TransferTest, RefusedSendsLeaveNoRowMoveOrFile) {
  json many = json::array();
  // 101 lines are one more than a transfer may hold. Each line is valid by itself, so only their
  // number can be refused.
  for (int i = 0; i < 101; ++i) {
    many.push_back({{"item_kind", "PRODUCT"}, {"item_id", merkez_->simit}, {"qty", 1}});
  }
  struct Case {
    json lines;
    std::string to;
    ErrorKind kind;
    std::string refusal;
  };
  // Each case has a single fault, so the expected message shows which rule refused it. The last
  // one asks for 51 Simit where 50 are in stock.
  const std::vector<Case> cases = {
      {two_lines(), "Merkez", ErrorKind::InvalidInput, "şube kendisine aktarım yapamaz"},
      {two_lines(), "  ", ErrorKind::InvalidInput, "alıcı şube boş olamaz"},
      {json::array(), "Kadıköy", ErrorKind::InvalidInput, "aktarımda 1 ile 100 arası kalem olmalı"},
      {many, "Kadıköy", ErrorKind::InvalidInput, "aktarımda 1 ile 100 arası kalem olmalı"},
      {{{{"item_kind", "product"}, {"item_id", merkez_->simit}, {"qty", 1}}},
       "Kadıköy",
       ErrorKind::InvalidInput,
       "item_kind geçersiz"},
      {{{{"item_kind", "PRODUCT"}, {"item_id", merkez_->simit}, {"qty", 0}}},
       "Kadıköy",
       ErrorKind::InvalidInput,
       "aktarım miktarı en az 1 olmalı"},
      {{{{"item_kind", "PRODUCT"}, {"item_id", merkez_->simit}, {"qty", 1000000001}}},
       "Kadıköy",
       ErrorKind::InvalidInput,
       "aktarım miktarı en az 1 olmalı"},
      {{{{"item_kind", "PRODUCT"}, {"item_id", 999999}, {"qty", 1}}},
       "Kadıköy",
       ErrorKind::NotFound,
       "stok kalemi bulunamadı"},
      {{{{"item_kind", "PRODUCT"}, {"item_id", merkez_->untracked}, {"qty", 1}}},
       "Kadıköy",
       ErrorKind::RuleRefused,
       "Çay stok takibinde değil"},
      // The first line moves stock before the second fails: all of it is rolled back.
      {{{{"item_kind", "INGREDIENT"}, {"item_id", merkez_->flour}, {"qty", 1}},
        {{"item_kind", "PRODUCT"}, {"item_id", merkez_->simit}, {"qty", 51}}},
       "Kadıköy",
       ErrorKind::RuleRefused,
       "Simit stoğu yetersiz"},
  };
  // The cases run one after another on the same database, so the totals checked after the loop
  // cover them all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    EXPECT_DB_ERROR(send(c.lines, c.to), c.kind, c.refusal);
  }
  // The payload is one the cashier could send, which leaves the waiter's missing right as the only
  // reason to refuse.
  EXPECT_DB_ERROR(run(*merkez_, "send_transfer", {{"to_branch", "Kadıköy"}, {"lines", two_lines()}},
                      merkez_->cafe.waiter.id),
                  ErrorKind::Denied, "stok işlemi için yetkin yok");
  // These checks must come before the final send, which succeeds and does move stock.
  EXPECT_EQ(merkez_->simit_stock(), 50);
  EXPECT_EQ(merkez_->flour_stock(), 100);
  EXPECT_EQ(merkez_->rows("OUT"), 0);
  EXPECT_EQ(merkez_->moves(), 0);
  EXPECT_TRUE(names_in(aktarim()).empty());
  EXPECT_TRUE(names_in(staging()).empty());
  // Letter case is another branch.
  EXPECT_NO_THROW(send(two_lines(), "MERKEZ"));
}

TEST_F(TransferTest, IdsAndFilesFromOutsideAreRefusedBeforeAnythingIsBooked) {
  fs::create_directories(aktarim());
  // Builds a complete transfer addressed to Kadıköy with 1000 Simit, so a wrong acceptance would
  // show at once as 1005 instead of 5.
  const auto planted = [&](std::string_view id) {
    return R"({"from":"Kötü","id":")" + std::string(id) +
           R"(","lines":[{"item_kind":"PRODUCT","name":"Simit","qty":1000,"unit":"adet"}],)"
           R"("note":"","to":"Kadıköy","zelvorin_transfer":1})";
  };
  // Files that a path in the id could reach: beside the folder and inside it.
  write_file(shared_ / "disari.json", planted("../disari"));
  // Both files exist and carry the very id that is asked for, so only the form of the id can be
  // the reason for the refusal.
  write_file(aktarim() / "a.b.json", planted("a.b"));
  write_file(aktarim() / "ab cd.json", planted("ab cd"));
  // The last id is well formed but has no file. It gets the same answer as the malformed ones.
  for (const std::string id : {"../disari", "a.b", "ab cd", "a/b", "..", "abc.json", "ab\tcd",
                               "ABCDEFG", "abcdef0123456789abcdef0123456789"}) {
    SCOPED_TRACE(id);
    EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", id}}), ErrorKind::NotFound,
                    "aktarım bulunamadı");
  }
  EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", " "}}), ErrorKind::InvalidInput,
                  "aktarım boş olamaz");

  // Damaged, huge and deeply nested files under hexadecimal names.
  write_file(aktarim() / "0bad.json", R"({"to":"Kadıköy")");
  // Twenty bytes of a transfer plus the permitted maximum in blanks exceed the limit by 20. The
  // text is also cut off, yet the answer below is "bulunamadı" and not "bozuk" as for 0bad, so the
  // size decides before the content is parsed.
  write_file(aktarim() / "0big.json",
             planted("0b1g").substr(0, 20) + std::string(stockplan::kMaxTransferFileBytes, ' '));
  std::string deep = planted("0dee");
  // The nested arrays go in just before the closing brace. The text remains valid JSON, so its
  // depth of 200 is the only thing wrong with it.
  deep.insert(deep.size() - 1, R"(,"x":)" + std::string(200, '[') + std::string(200, ']'));
  write_file(aktarim() / "0dee.json", deep);
  write_file(aktarim() / "0aaa.json", planted("0aab"));  // its id differs
  write_file(aktarim() / "0ddd.json",                    // a line that is no object
             R"({"id":"0ddd","lines":[1],"to":"Kadıköy","zelvorin_transfer":1})");
  write_file(aktarim() / "0ccc.json",  // another branch's
             R"({"id":"0ccc","lines":[],"to":"Bostancı","zelvorin_transfer":1})");
  EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", "0bad"}}), ErrorKind::InvalidInput,
                  "aktarım dosyası bozuk");
  // A damaged file is unusable input, not a failing folder.
  try {
    run(*kadikoy_, "accept_transfer", {{"id", "0bad"}});
    // Reached only if run() does not throw; without it an accepted file would pass unnoticed.
    ADD_FAILURE() << "a damaged file was accepted";
  } catch (const db::DbError& error) {
    EXPECT_EQ(db::kind_name(error.kind()), "InvalidInput");
  }
  EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", "0big"}}), ErrorKind::NotFound,
                  "aktarım bulunamadı");
  EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", "0dee"}}), ErrorKind::NotFound,
                  "aktarım bulunamadı");
  EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", "0aaa"}}), ErrorKind::RuleRefused,
                  "aktarım bu şubeye değil");
  EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", "0ccc"}}), ErrorKind::RuleRefused,
                  "aktarım bu şubeye değil");

  // None of them is listed, and the listing does not fail on them.
  const json listed = run(*kadikoy_, "transfers", json::object());
  std::vector<std::string> ids;
  for (const json& file : listed["incoming"]) ids.push_back(file["id"]);
  // The test does not depend on the order in which the files are listed.
  std::sort(ids.begin(), ids.end());
  // The list shows the id written inside a file, not its file name: 0aaa.json appears as 0aab. It
  // also shows a.b and ab cd, whose acceptance was refused above.
  EXPECT_EQ(ids, (std::vector<std::string>{"0aab", "a.b", "ab cd"}));
  EXPECT_EQ(kadikoy_->simit_stock(), 5);
  EXPECT_EQ(kadikoy_->rows("IN"), 0);
  EXPECT_EQ(kadikoy_->moves(), 0);
}

TEST_F(TransferTest, LinesArriveOnlyAsTrackedProductsInPiecesOrActiveIngredientsOfTheSameUnit) {
  fs::create_directories(aktarim());
  // Puts a valid line of 3 kg Un ahead of the line under test. Every refusal therefore happens
  // after a good line, which makes the rollback visible in the flour stock.
  const auto file = [](std::string_view id, std::string_view line) {
    return R"({"from":"Merkez","id":")" + std::string(id) + R"(","lines":[)" +
           R"({"item_kind":"INGREDIENT","name":"Un","qty":3,"unit":"kg"},)" + std::string(line) +
           R"(],"note":"","to":"Kadıköy"})";  // no marker: not listed, yet accepted by id
  };
  struct Case {
    std::string id;
    std::string line;
    ErrorKind kind;
    std::string refusal;
  };
  // 01 and 04 have a known name with the wrong unit, 02 is a product without stock tracking, and
  // 03 differs only in letter case. 06 has neither name nor unit, which leaves their places in the
  // message blank.
  const std::vector<Case> cases = {
      {"01", R"({"item_kind":"PRODUCT","name":"Simit","qty":1,"unit":"kg"})", ErrorKind::NotFound,
       "Simit (kg) bu şubede yok, önce ekle"},
      {"02", R"({"item_kind":"PRODUCT","name":"Çay","qty":1,"unit":"adet"})", ErrorKind::NotFound,
       "Çay (adet) bu şubede yok, önce ekle"},
      {"03", R"({"item_kind":"PRODUCT","name":"simit","qty":1,"unit":"adet"})", ErrorKind::NotFound,
       "simit (adet) bu şubede yok, önce ekle"},
      {"04", R"({"item_kind":"INGREDIENT","name":"Un","qty":1,"unit":"g"})", ErrorKind::NotFound,
       "Un (g) bu şubede yok, önce ekle"},
      {"05", R"({"item_kind":"PRODUCT","name":"Simit","qty":0,"unit":"adet"})",
       ErrorKind::InvalidInput, "aktarım miktarı geçersiz"},
      {"06", R"({"qty":1})", ErrorKind::NotFound, " () bu şubede yok, önce ekle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    write_file(aktarim() / (c.id + ".json"), file(c.id, c.line));
    EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", c.id}}), c.kind, c.refusal);
  }
  EXPECT_EQ(kadikoy_->flour_stock(), 0);  // the first line of each was rolled back
  EXPECT_EQ(kadikoy_->rows("IN"), 0);
  EXPECT_TRUE(run(*kadikoy_, "transfers", json::object())["incoming"].empty());

  // The same file with a good second line is accepted, so the refusals above came from that line
  // alone: Un rises from 0 to 3 and Simit from 5 to 9.
  write_file(aktarim() / "07.json",
             file("07", R"({"item_kind":"PRODUCT","name":"Simit","qty":4,"unit":"adet"})"));
  EXPECT_EQ(run(*kadikoy_, "accept_transfer", {{"id", "07"}}), json({{"ok", true}}));
  EXPECT_EQ(kadikoy_->flour_stock(), 3);
  EXPECT_EQ(kadikoy_->simit_stock(), 9);
}

TEST_F(TransferTest, WithoutTheSettingsTheListIsNotReady) {
  settings::set_value(kadikoy_->connection, settings::kBranchName, "");
  EXPECT_EQ(run(*kadikoy_, "transfers", json::object()), json({{"ready", false}}));
  // No file 01 exists here, but the missing settings are reported first, so the user learns what
  // to do.
  EXPECT_DB_ERROR(run(*kadikoy_, "accept_transfer", {{"id", "01"}}), ErrorKind::RuleRefused,
                  "önce Ayarlar'dan şube adı ve ortak klasörü seç");
  // The name is put back so that the folder, which was never created, is the only thing left to
  // make the list not ready.
  settings::set_value(kadikoy_->connection, settings::kBranchName, "Kadıköy");
  settings::set_value(kadikoy_->connection, settings::kBranchFolder, (dir() / "yok").string());
  EXPECT_EQ(run(*kadikoy_, "transfers", json::object()), json({{"ready", false}}));
  // The list is still not ready, yet the waiter is told about the missing right: permission is
  // checked before the settings.
  EXPECT_DB_ERROR(run(*kadikoy_, "transfers", json::object(), kadikoy_->cafe.waiter.id),
                  ErrorKind::Denied, "stok işlemi için yetkin yok");
}

}  // namespace
}  // namespace zelvorin
