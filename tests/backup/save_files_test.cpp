// Saving a text into the downloads folder: where that folder is, the numbered free names, the
// name rule that keeps every file inside the folder, and the answer when the folder is gone.

#include "backup/save_files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "money/period.hpp"
#include "support/files.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using testing::read_file;
using testing::write_file;

namespace fs = std::filesystem;

fs::path downloads_of(const fs::path& home) { return home / "Downloads"; }

// Sets or clears an environment variable for one test and puts the old value back afterwards.
class EnvVar {
 public:
  // The old value is copied into a string because a later setenv may invalidate the pointer getenv
  // returned. A variable that was not set leaves saved_ empty, which differs from one set to "".
  explicit EnvVar(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  // A variable that was unset before the test is removed again, not left as an empty string.
  ~EnvVar() { saved_ ? setenv(name_, saved_->c_str(), 1) : unsetenv(name_); }
  void set(const std::string& value) { setenv(name_, value.c_str(), 1); }
  void clear() { unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

class SaveFilesTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    home_ = dir() / "home";
    // The folder has to exist beforehand, since saving into a missing one fails instead of
    // creating it.
    fs::create_directories(home_ / "Downloads");
    home_var_.set(home_.string());
    config_var_.clear();
  }
  fs::path downloads() const { return home_ / "Downloads"; }

  // Both members record the old values when the fixture is constructed, before SetUp changes them,
  // and put them back when it is destroyed.
  EnvVar home_var_{"HOME"};
  EnvVar config_var_{"XDG_CONFIG_HOME"};
  fs::path home_;
};

// An absent, commented-out or relative entry falls back to Downloads under the home. The last of
// two entries wins, \" is unescaped, and $HOMEDIR does not count as $HOME followed by DIR.
TEST_F(SaveFilesTest, DownloadsFolderComesFromTheUserDirsFile) {
  const fs::path config = home_ / ".config" / "user-dirs.dirs";
  struct Case {
    std::string file;
    fs::path expected;
  } cases[] = {
      {"", home_ / "Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n", home_ / "İndirilenler"},
      {"# XDG_DOWNLOAD_DIR=\"/nope\"\nXDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\n", home_ / "Downloads"},
      {"XDG_DOWNLOAD_DIR=\"/srv/indir\"\nXDG_DOWNLOAD_DIR=\"$HOME/Son\"\n", home_ / "Son"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"\n", home_ / "My \"Files\""},
      {"XDG_DOWNLOAD_DIR=\"relative/dir\"\n", home_ / "Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOMEDIR/x\"\n", home_ / "Downloads"},
  };
  for (const auto& c : cases) {
    // The same file is rewritten for each case, so downloads_dir has to read it anew on each call;
    // a remembered first answer would fail the second case.
    write_file(config, c.file);
    EXPECT_EQ(backup::downloads_dir(), c.expected) << c.file;
  }

  const fs::path elsewhere = dir() / "config";
  write_file(elsewhere / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/mnt/indir\"\n");
  // The file under the home still holds the last case, which gives Downloads, so /mnt/indir can
  // come only from the folder named by XDG_CONFIG_HOME.
  config_var_.set(elsewhere.string());
  EXPECT_EQ(backup::downloads_dir(), fs::path("/mnt/indir"));

  // Without HOME the lookup fails even though the configured path is absolute and needs no home.
  home_var_.clear();
  EXPECT_DB_ERROR(backup::downloads_dir(), ErrorKind::File, "İndirilenler klasörü bulunamadı");
}

// Numbering starts at 2 and takes the first gap: with only "a (2).csv" present, the plain "a.csv"
// is still free.
TEST_F(SaveFilesTest, TakesTheFirstFreeNumberedName) {
  struct Case {
    std::vector<std::string> present;
    std::string expected;
  } cases[] = {
      {{}, "a.csv"},
      {{"a.csv"}, "a (2).csv"},
      {{"a.csv", "a (2).csv"}, "a (3).csv"},
      {{"a (2).csv"}, "a.csv"},
  };
  for (const auto& c : cases) {
    fs::remove_all(downloads());
    fs::create_directories(downloads());
    for (const auto& name : c.present) write_file(downloads() / name, "old");
    // The mixed line endings show that the text is written byte for byte, with no newline
    // conversion.
    const std::string text = "tarih;tutar\r\n2025-03-01;1250\n";
    EXPECT_EQ(backup::save_text_file("a", "csv", text), (downloads() / c.expected).string());
    EXPECT_EQ(read_file(downloads() / c.expected), text);
    for (const auto& name : c.present) EXPECT_EQ(read_file(downloads() / name), "old");
  }
  // An empty text still produces a file, of zero bytes.
  const std::string empty = backup::save_text_file("bos", "json", "");
  EXPECT_TRUE(fs::exists(empty));
  EXPECT_EQ(fs::file_size(empty), 0u);
}

// A name has 1 to 80 characters, without dots, slashes, spaces, colons or letters such as ç. The
// extension is matched exactly: "CSV" and "txt" are refused.
TEST_F(SaveFilesTest, NamesThatCouldLeaveTheFolderAreRefused) {
  struct Case {
    std::string name;
    std::string ext;
  } refused[] = {
      {"", "csv"},      {std::string(81, 'a'), "csv"},
      {"a.b", "csv"},   {"a/b", "csv"},
      {"../x", "csv"},  {"a b", "csv"},
      {"çay", "csv"},   {"a:b", "json"},
      {"rapor", "CSV"}, {"rapor", "txt"},
      {"rapor", ""},    {"rapor", "csv/../x"},
  };
  for (const auto& c : refused) {
    EXPECT_DB_ERROR(backup::save_text_file(c.name, c.ext, "x"), ErrorKind::InvalidInput,
                    "dosya adı geçersiz");
  }
  EXPECT_TRUE(fs::is_empty(downloads()));
  // This is where "../x" with csv would have landed, one level above the downloads folder.
  EXPECT_FALSE(fs::exists(home_ / "x.csv"));

  const std::string longest(80, 'Z');
  EXPECT_EQ(backup::save_text_file(longest, "json", "{}"),
            (downloads() / (longest + ".json")).string());

  // The writer keeps its own guard for the callers that build names themselves.
  for (const char* name : {"../x", "a/b", "..", "a\\b"}) {
    EXPECT_DB_ERROR(backup::write_download_file(downloads(), name, "csv", "x"),
                    ErrorKind::InvalidInput, "dosya adı geçersiz");
  }
  EXPECT_FALSE(fs::exists(home_ / "x.csv"));
}

// A missing folder is reported with the system's own error text, and the failed save leaves no new
// folder behind.
TEST_F(SaveFilesTest, RemovedDownloadsFolderIsNotCreated) {
  fs::remove_all(downloads());
  EXPECT_DB_ERROR(backup::save_text_file("rapor", "csv", "x"), ErrorKind::File,
                  "dosya yazılamadı: No such file or directory");
  EXPECT_FALSE(fs::exists(downloads()));
}

class SavePeriodCsvTest : public testing::HandleTest {
 protected:
  void SetUp() override {
    HandleTest::SetUp();
    home_var_.set((dir() / "home").string());
    config_var_.clear();
    fs::create_directories(downloads_of(dir() / "home"));
  }

  EnvVar home_var_{"HOME"};
  EnvVar config_var_{"XDG_CONFIG_HOME"};
};

TEST_F(SavePeriodCsvTest, SavesTheReportUnderItsDates) {
  const fs::path downloads = downloads_of(dir() / "home");
  const auto admin = cafe().admin.id;
  const std::string path = backup::save_period_csv(*database_, "2025-03-01", "2025-03-31", admin);
  EXPECT_EQ(path, (downloads / "zelvorin-rapor-2025-03-01_2025-03-31.csv").string());
  EXPECT_EQ(read_file(path), period::get_period_csv(conn(), "2025-03-01", "2025-03-31", admin));
  // A second save of the same period keeps the first file and takes the next number.
  EXPECT_EQ(backup::save_period_csv(*database_, "2025-03-01", "2025-03-31", admin),
            (downloads / "zelvorin-rapor-2025-03-01_2025-03-31 (2).csv").string());
}

// Reversed dates and a role without report rights both fail before a file is created, so no empty
// or partial report stays behind.
TEST_F(SavePeriodCsvTest, RefusedReportWritesNoFile) {
  const auto admin = cafe().admin.id;
  EXPECT_DB_ERROR(backup::save_period_csv(*database_, "2025-03-31", "2025-03-01", admin),
                  ErrorKind::InvalidInput, "bitiş tarihi başlangıçtan önce olamaz");
  EXPECT_DB_ERROR(backup::save_period_csv(*database_, "2025-03-01", "2025-03-31", cafe().waiter.id),
                  ErrorKind::Denied, "raporlar için yetkin yok");
  EXPECT_TRUE(fs::is_empty(downloads_of(dir() / "home")));
}

}  // namespace
}  // namespace zelvorin
