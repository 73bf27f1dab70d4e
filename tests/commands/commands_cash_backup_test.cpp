// The cash sheet, report, saving and backup commands driven as the bridge and the LAN endpoint
// drive them: the body's own report check and where it runs on the LAN, the LAN argument quirks,
// the saving commands' name rule and numbered names in the registered downloads folder, and the
// backup commands handing their handle to operations that check rights themselves.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "core/clock.hpp"
#include "support/command_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 2025-03-15 12:00 of the fixed UTC+3 day.
constexpr std::int64_t kNow = 1740776400 + 14 * 86400 + 12 * 3600;

// The fixture adds three things to the base: a clock that stands still, a downloads folder inside
// the test's own directory, and the ids of the three roles used by the rights checks.
class CashBackupCommandsTest : public testing::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The constant is 1740776400, midnight of 2025-03-01 at UTC+3, plus 14 days and 12 hours.
    // Standing still matters: "today" is a known date, and two backups in a row fall in the same
    // second.
    db::set_clock_unix_seconds(kNow);
    downloads_ = dir() / "Downloads";
    fs::create_directories(downloads_);
    // What is registered is a function, not a path. It reads `downloads_` when called, and tests
    // replace it to play a missing or changing folder.
    state_.downloads_folder = [this] { return std::optional<fs::path>(downloads_); };
    admin_ = cafe().admin.id;
    cashier_ = cafe().cashier.id;
    waiter_ = cafe().waiter.id;
  }
  // The check for failure does not stop the test. If the command succeeds after all, the text
  // returned is its answer, so the caller's comparison fails as well and shows what came back.
  std::string refusal(std::string_view name, const json& args) {
    const commands::CommandReply reply = call(name, args);
    EXPECT_FALSE(reply.ok) << name << " " << args.dump();
    return reply.text;
  }
  std::vector<std::string> downloads() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(downloads_)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order, so the names are sorted to make the list
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path downloads_;
  std::int64_t admin_ = 0;
  std::int64_t cashier_ = 0;
  std::int64_t waiter_ = 0;
};

TEST_F(CashBackupCommandsTest, CashSheetRunsFromOpeningToClosing) {
  // With no sheet open both fields are null, not zero. That keeps "closed" apart from "open with
  // nothing in it", which the opening with a float of 0 below shows as 0.
  const json closed_status = ok("get_cash_status", json::object());
  EXPECT_TRUE(closed_status["session"].is_null());
  EXPECT_TRUE(closed_status["expected_cash_kurus"].is_null());
  EXPECT_EQ(ok("get_cash_moves", {{"limit", 10}, {"staff_id", cashier_}}), json::array());

  const json opened = ok("open_cash_session", {{"opening_float_kurus", 0}, {"staff_id", cashier_}});
  EXPECT_EQ(opened["expected_cash_kurus"], 0);
  EXPECT_EQ(refusal("open_cash_session", {{"opening_float_kurus", 0}, {"staff_id", cashier_}}),
            "kasa zaten açık");

  // The kind is compared upper-cased, so lower-case spellings pass.
  const json after_in =
      ok("record_cash_move",
         {{"kind", "in"}, {"amount_kurus", 500}, {"reason", "bozuk para"}, {"staff_id", cashier_}});
  // The opening float of 0 plus the 500 just put in.
  EXPECT_EQ(after_in["expected_cash_kurus"], 500);
  EXPECT_EQ(
      refusal("record_cash_move",
              {{"kind", "TRANSFER"}, {"amount_kurus", 1}, {"reason", "x"}, {"staff_id", cashier_}}),
      "kasa hareketi giriş veya çıkış olmalı");
  ok("record_cash_move",
     {{"kind", "out"}, {"amount_kurus", 200}, {"reason", "gider"}, {"staff_id", cashier_}});
  const json moves = ok("get_cash_moves", {{"limit", 1000}, {"staff_id", cashier_}});
  // Two moves: the refused TRANSFER left no row, and opening the sheet does not count as a move.
  // The limit of 1000 is just an upper bound.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0]["amount_kurus"], 200);  // newest first
  // SQLite takes a negative LIMIT as no limit at all, so -1 has to be refused in the same way as 0
  // or it would list everything.
  for (const std::int64_t limit : {0, -1}) {
    EXPECT_EQ(refusal("get_cash_moves", {{"limit", limit}, {"staff_id", cashier_}}),
              "kayıt limiti en az 1 olmalı");
  }

  // Closing answers the closed session itself, not a status.
  const json closed =
      ok("close_cash_session", {{"counted_cash_kurus", 250}, {"staff_id", cashier_}});
  // Expected is 0 + 500 - 200 = 300. The difference is counted minus expected, 250 - 300 = -50, so
  // a shortage is negative.
  EXPECT_EQ(closed["counted_cash_kurus"], 250);
  EXPECT_EQ(closed["expected_cash_kurus"], 300);
  EXPECT_EQ(closed["difference_kurus"], -50);
  EXPECT_FALSE(closed.contains("session"));
  EXPECT_EQ(refusal("close_cash_session", {{"counted_cash_kurus", 0}, {"staff_id", cashier_}}),
            "açık kasa yok");
  // The operation's own check, for a waiter, on both paths.
  EXPECT_EQ(refusal("open_cash_session", {{"opening_float_kurus", 0}, {"staff_id", waiter_}}),
            "kasa için yetkin yok");
  // The sheet is closed at this point, so the refusal cannot be the "already open" one; it comes
  // from the waiter's missing right.
  EXPECT_EQ(lan("open_cash_session", {{"opening_float_kurus", 0}, {"staff_id", waiter_}}).error,
            "kasa için yetkin yok");
}

TEST_F(CashBackupCommandsTest, DailySummaryChecksTheReportRightBeforeComputing) {
  struct Case {
    json args;
    std::string text;
  };
  // Naming nobody gets the same text as a waiter, but an id without a staff record gets a text of
  // its own. The last case shows that the date is validated once the right is there.
  const std::vector<Case> cases = {
      {json::object(), "raporlar için yetkin yok"},
      {{{"staff_id", waiter_}}, "raporlar için yetkin yok"},
      {{{"staff_id", 999999}}, "personel bulunamadı"},
      // The check comes before the date is read, so a waiter with a bad date is refused for
      // rights.
      {{{"staff_id", waiter_}, {"date_str", "15.03.2025"}}, "raporlar için yetkin yok"},
      {{{"staff_id", admin_}, {"date_str", "15.03.2025"}}, "tarih YYYY-AA-GG olmalı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(refusal("get_daily_summary", c.args), c.text);
    EXPECT_EQ(lan("get_daily_summary", c.args).error, c.text);
  }
  // Done after the table of cases, since it changes the staff record for the rest of the test. An
  // inactive member is told so, not that a right is missing.
  conn().execute("UPDATE staff SET is_active = 0 WHERE id = ?1", cashier_);
  EXPECT_EQ(refusal("get_daily_summary", {{"staff_id", cashier_}}), "personel pasif");

  // Absent or empty date: today's day.
  for (const json& args :
       {json{{"staff_id", admin_}}, json{{"staff_id", admin_}, {"date_str", ""}}}) {
    // An empty text counts as no date, not as a malformed one, so both forms fall back to the day
    // of the fixed clock.
    EXPECT_EQ(ok("get_daily_summary", args)["date"], "2025-03-15") << args.dump();
  }
}

TEST_F(CashBackupCommandsTest, LanReadsArgumentsByItsOwnRules) {
  struct Case {
    const char* command;
    json args;
    std::string text;
  };
  // `record_cash_move` shows the reading order: with nothing given `kind` is missed, with a
  // fractional amount `amount_kurus`, and with both fine `reason`. None of these calls names a
  // person, so arguments are read before rights here. The two save commands, which work on the
  // desktop in the tests below, are unknown over the LAN.
  const std::vector<Case> cases = {
      // The first argument in reading order fails first.
      {"record_cash_move", json::object(), "kind gerekli"},
      {"record_cash_move",
       {{"kind", "IN"}, {"amount_kurus", 12.5}, {"reason", "x"}},
       "amount_kurus gerekli"},
      {"record_cash_move", {{"kind", "IN"}, {"amount_kurus", 5}}, "reason gerekli"},
      {"get_cash_moves", {{"limit", "10"}}, "limit gerekli"},
      {"get_period_report", {{"start_date", "2025-03-01"}}, "end_date gerekli"},
      {"restore_backup", {{"source", "LOCAL"}}, "name gerekli"},
      {"set_backup_folder", {{"staff_id", 1}}, "folder gerekli"},
      {"save_text_file", {{"name", "a"}, {"ext", "csv"}, {"text", ""}}, "bilinmeyen komut"},
      {"save_period_csv",
       {{"start_date", "2025-03-01"}, {"end_date", "2025-03-01"}},
       "bilinmeyen komut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const commands::LanReply reply = lan(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, c.text);
  }
  // A date given as a number counts as absent on the LAN (today), but is refused on the desktop.
  const commands::LanReply today =
      lan("get_closed_orders", {{"date_str", 20250315}, {"staff_id", admin_}});
  EXPECT_TRUE(today.ok) << today.error;
  // No order has been closed in this test, so an empty list is the right answer for today; what
  // matters is that the numeric date did not cause an error.
  EXPECT_EQ(today.value, json::array());
  EXPECT_EQ(refusal("get_closed_orders", {{"date_str", 20250315}, {"staff_id", admin_}}),
            "`get_closed_orders` komutunun `date_str` argümanı geçersiz: metin bekleniyordu");
  EXPECT_EQ(refusal("get_closed_orders", {{"staff_id", waiter_}}), "raporlar için yetkin yok");
}

TEST_F(CashBackupCommandsTest, PeriodReportLimitsAndCsvText) {
  struct Case {
    const char* start;
    const char* end;
    std::string text;  // empty: accepted
  };
  // From 2024-03-01 to 2025-03-01 is a difference of 365 days, hence 366 with both ends counted.
  // Starting one day earlier, on 2024-02-29, makes 367 and is one too many.
  const std::vector<Case> cases = {
      {"2025-03-02", "2025-03-01", "bitiş tarihi başlangıçtan önce olamaz"},
      {"2024-03-01", "2025-03-01", ""},  // 366 days, both ends included (2024 is a leap year)
      {"2024-02-29", "2025-03-01", "en fazla 366 gün seçilebilir"},
      {"01.03.2025", "2025-03-01", "tarih YYYY-AA-GG olmalı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.end);
    const json args = {{"start_date", c.start}, {"end_date", c.end}, {"staff_id", admin_}};
    const commands::CommandReply reply = call("get_period_report", args);
    // The expected text doubles as the flag: an empty one means the report must be accepted.
    EXPECT_EQ(reply.ok, c.text.empty());
    if (!c.text.empty()) {
      EXPECT_EQ(reply.text, c.text);
    }
  }
  const json args = {
      {"start_date", "2025-03-01"}, {"end_date", "2025-03-31"}, {"staff_id", admin_}};
  EXPECT_EQ(ok("get_period_report", args)["start_date"], "2025-03-01");
  const json csv = ok("get_period_csv", args);
  // The CSV travels as one JSON string, so the parsed answer is the text itself with its line
  // breaks restored.
  ASSERT_TRUE(csv.is_string());
  // There is text even though this test took no orders.
  EXPECT_FALSE(csv.get<std::string>().empty());
  const commands::LanReply over_lan = lan("get_period_csv", args);
  ASSERT_TRUE(over_lan.ok) << over_lan.error;
  EXPECT_EQ(over_lan.value, csv);
  EXPECT_EQ(
      refusal("get_period_csv",
              {{"start_date", "2025-03-01"}, {"end_date", "2025-03-31"}, {"staff_id", waiter_}}),
      "raporlar için yetkin yok");
}

TEST_F(CashBackupCommandsTest, SaveTextFileRefusesNamesOutsideTheRule) {
  struct Case {
    std::string name;
    std::string ext;
  };
  // The cases cover length, an empty name, a dot, a slash, a space, a non-ASCII letter and the
  // parent folder, then the extension: wrong case, not on the list, empty. An extension is matched
  // exactly, so "CSV" fails where "csv" passes.
  const std::vector<Case> refused = {
      {std::string(81, 'a'), "csv"},
      {"", "csv"},
      {"a.b", "csv"},
      {"a/b", "csv"},
      {"a b", "csv"},
      {"çay", "csv"},
      {"..", "csv"},
      {"a", "CSV"},
      {"a", "txt"},
      {"a", ""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name + "." + c.ext);
    EXPECT_EQ(refusal("save_text_file", {{"name", c.name}, {"ext", c.ext}, {"text", "x"}}),
              "dosya adı geçersiz");
  }
  // The names were refused before any file was opened, so not even an empty one remains.
  EXPECT_TRUE(downloads().empty());
  // 80 characters is the longest name accepted; the 81 above are one too many. The answer is the
  // full path of the file, extension included.
  const std::string longest(80, 'a');
  EXPECT_EQ(ok("save_text_file", {{"name", longest}, {"ext", "json"}, {"text", "{}"}}),
            (downloads_ / (longest + ".json")).string());
}

TEST_F(CashBackupCommandsTest, SaveTextFileTakesTheFirstFreeNumberedName) {
  // A gap is filled: with only "a (2).csv" present the plain name is free.
  std::ofstream(downloads_ / "a (2).csv") << "eski";
  EXPECT_EQ(ok("save_text_file", {{"name", "a"}, {"ext", "csv"}, {"text", ""}}),
            (downloads_ / "a.csv").string());
  // An empty text still produces a file, of zero bytes.
  EXPECT_EQ(fs::file_size(downloads_ / "a.csv"), 0u);
  // Now "a.csv" and "a (2).csv" both exist, so the numbering goes on to 3. Existing files are left
  // alone.
  EXPECT_EQ(ok("save_text_file", {{"name", "a"}, {"ext", "csv"}, {"text", "x;y\r\n"}}),
            (downloads_ / "a (3).csv").string());
  // "x;y\r\n" is five bytes. A sixth would mean that the line ending was translated on writing.
  EXPECT_EQ(fs::file_size(downloads_ / "a (3).csv"), 5u);

  // The folder is still registered but no longer exists on disk, which is a different failure from
  // having no folder at all, tested at the end.
  fs::remove_all(downloads_);
  const std::string text = refusal("save_text_file", {{"name", "a"}, {"ext", "csv"}, {"text", ""}});
  // Only the prefix is compared, because the reason after it comes from the system and varies; the
  // next check makes sure that there is a reason.
  EXPECT_EQ(text.rfind("dosya yazılamadı: ", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("dosya yazılamadı: ").size());
  // A failed save must not create the missing folder as a side effect.
  EXPECT_FALSE(fs::exists(downloads_));

  // This empties the `std::function` itself, so there is nothing to ask. A function that answers
  // no folder leads to the same text in the next test.
  state_.downloads_folder = nullptr;
  EXPECT_EQ(refusal("save_text_file", {{"name", "a"}, {"ext", "csv"}, {"text", ""}}),
            "İndirilenler klasörü bulunamadı");
}

TEST_F(CashBackupCommandsTest, SavesAskForTheFolderOnEachCallAndOnlyAfterTheirOwnChecks) {
  // Without a downloads folder, a refused name or report is still answered as such.
  int lookups = 0;
  std::optional<fs::path> folder;
  // Capturing by reference lets the test change `folder` between saves, and the counter shows when
  // the commands ask.
  state_.downloads_folder = [&] {
    ++lookups;
    return folder;
  };
  EXPECT_EQ(refusal("save_text_file", {{"name", "a.b"}, {"ext", "csv"}, {"text", ""}}),
            "dosya adı geçersiz");
  EXPECT_EQ(
      refusal("save_period_csv",
              {{"start_date", "2025-03-01"}, {"end_date", "2025-03-31"}, {"staff_id", waiter_}}),
      "raporlar için yetkin yok");
  // Neither refusal asked for the folder: the name rule and the report right both come first.
  EXPECT_EQ(lookups, 0);
  EXPECT_EQ(refusal("save_text_file", {{"name", "a"}, {"ext", "csv"}, {"text", ""}}),
            "İndirilenler klasörü bulunamadı");
  EXPECT_EQ(
      refusal("save_period_csv",
              {{"start_date", "2025-03-01"}, {"end_date", "2025-03-31"}, {"staff_id", admin_}}),
      "İndirilenler klasörü bulunamadı");

  // A folder that the system names later, or another one, is used from the next save on.
  folder = downloads_;
  EXPECT_EQ(ok("save_text_file", {{"name", "a"}, {"ext", "csv"}, {"text", ""}}),
            (downloads_ / "a.csv").string());
  const fs::path other = dir() / "Başka";
  fs::create_directories(other);
  folder = other;
  // The plain name is free in the new folder, so it is used there; names taken in the earlier
  // folder do not count.
  EXPECT_EQ(ok("save_text_file", {{"name", "a"}, {"ext", "csv"}, {"text", ""}}),
            (other / "a.csv").string());
  // Four saves passed their own checks, two without a folder and two with one, and each asked
  // once. A remembered folder would give a lower count.
  EXPECT_EQ(lookups, 4);
}

TEST_F(CashBackupCommandsTest, SavePeriodCsvNamesTheFileByThePeriod) {
  EXPECT_EQ(
      refusal("save_period_csv",
              {{"start_date", "2025-03-31"}, {"end_date", "2025-03-01"}, {"staff_id", admin_}}),
      "bitiş tarihi başlangıçtan önce olamaz");
  EXPECT_EQ(
      refusal("save_period_csv",
              {{"start_date", "2025-03-01"}, {"end_date", "2025-03-31"}, {"staff_id", waiter_}}),
      "raporlar için yetkin yok");
  // Both refusals, for the dates and for the right, came before any file was made.
  EXPECT_TRUE(downloads().empty());

  const json args = {
      {"start_date", "2025-03-01"}, {"end_date", "2025-03-31"}, {"staff_id", admin_}};
  const fs::path saved = ok("save_period_csv", args).get<std::string>();
  EXPECT_EQ(saved, downloads_ / "zelvorin-rapor-2025-03-01_2025-03-31.csv");
  // Binary mode keeps the line endings as they are on disk, so the comparison below is byte for
  // byte.
  std::ifstream in(saved, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file's text is wrapped as a JSON string to match the type of the answer: the saved file
  // holds exactly what `get_period_csv` returns for the same arguments.
  EXPECT_EQ(json(content), ok("get_period_csv", args));
}

TEST_F(CashBackupCommandsTest, BackupCommandsCheckRightsAndPassOperationTexts) {
  for (const char* command : {"get_backup_status", "backup_database"}) {
    SCOPED_TRACE(command);
    // The management check of the operation asks for a PIN login when nobody is named, as every
    // base check does, and refuses a waiter with its own text; both paths alike.
    EXPECT_EQ(refusal(command, json::object()), "önce PIN ile giriş yap");
    EXPECT_EQ(lan(command, json::object()).error, "önce PIN ile giriş yap");
    EXPECT_EQ(refusal(command, {{"staff_id", waiter_}}), "yönetim için yetkin yok");
    EXPECT_EQ(lan(command, {{"staff_id", waiter_}}).error, "yönetim için yetkin yok");
  }
  // A null path also shows that the refused `backup_database` calls above made no backup.
  EXPECT_TRUE(ok("get_backup_status", {{"staff_id", cashier_}})["last_path"].is_null());

  const json status = ok("backup_database", {{"staff_id", cashier_}});
  EXPECT_FALSE(status["last_path"].is_null());
  // The clock stands still, so this second backup falls in the same second as the cashier's and is
  // refused instead of replacing it.
  EXPECT_EQ(refusal("backup_database", {{"staff_id", admin_}}), "bu saniyede yedek zaten alındı");

  // Cashiers may take a backup but not list the backups: that right belongs to the administrator,
  // as part of restoring.
  EXPECT_EQ(refusal("list_backups", {{"staff_id", cashier_}}),
            "yedeği yalnız yönetici geri yükler");
  const json listed = ok("list_backups", {{"staff_id", admin_}});
  // One entry, so the refused second backup left nothing in the list.
  ASSERT_EQ(listed.size(), 1u);
  const commands::LanReply listed_lan = lan("list_backups", {{"staff_id", admin_}});
  ASSERT_TRUE(listed_lan.ok) << listed_lan.error;
  EXPECT_EQ(listed_lan.value, listed);
  EXPECT_EQ(
      refusal("restore_backup",
              {{"name", "zelvorin-19990101-000000.db"}, {"source", "LOCAL"}, {"staff_id", admin_}}),
      "yedek bulunamadı");

  EXPECT_EQ(refusal("set_backup_folder", {{"folder", ""}, {"staff_id", cashier_}}),
            "yedek konumunu yalnız yönetici değiştirir");
  // The setting is written directly so that there is a row to clear; otherwise the final count of
  // 0 would prove nothing.
  conn().execute("INSERT INTO app_settings (key, value) VALUES ('backup_folder', ?1)",
                 (dir() / "usb").string());
  // A folder name of spaces only is treated like an empty one and switches the copy off.
  const json cleared = ok("set_backup_folder", {{"folder", "   "}, {"staff_id", admin_}});
  EXPECT_TRUE(cleared["copy_dir"].is_null());
  // The row is removed altogether, not kept with an empty value.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM app_settings WHERE key = 'backup_folder'"), 0);
}

}  // namespace
}  // namespace zelvorin
