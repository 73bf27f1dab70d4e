// Backups as the program takes them: on request while another connection keeps writing, by the
// hourly pass once the newest backup is a day old, with pruning of the automatic ones, with the
// copy into a second folder that may be missing or fail half-way, and by the loop thread itself.

#include "backup/backup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.hpp"
#include "core/transaction.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

namespace fs = std::filesystem;

// 2025-03-01 00:00:00 local time.
constexpr std::int64_t kMarchFirst = 1740776400;

// The epoch of file_clock is left to the library, so the time goes through to_sys before it is
// counted from 1970. The cast drops fractions of a second, which makes the result comparable with
// the whole seconds of the program's clock.
std::int64_t unix_seconds(fs::file_time_type time) {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::file_clock::to_sys(time).time_since_epoch())
      .count();
}

// The inverse of unix_seconds. The file has to exist already, since last_write_time throws
// otherwise.
void set_modified(const fs::path& path, std::int64_t seconds) {
  fs::last_write_time(path, std::chrono::file_clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

// An empty stand-in file with the given last-write time; the backup code only looks at names and
// times, never at the content, when it picks the newest or prunes.
void place_file(const fs::path& path, std::int64_t modified) {
  fs::create_directories(path.parent_path());
  // The temporary stream creates or empties the file and closes it at the end of this statement,
  // so no later write or close can move the time set on the next line.
  std::ofstream(path).flush();
  set_modified(path, modified);
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes every entry, not just backups, so a leftover temporary file would show up in a comparison.
// The set sorts the names, because directory order is unspecified. A missing folder throws.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Pads the day to two digits, so day 3 gives "zelvorin-auto-20250103-120000.db" and sorting by
// name is sorting by date.
std::string auto_name(int day) {
  return "zelvorin-auto-202501" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
         "-120000.db";
}

class BackupTest : public testing::HandleTest {
 protected:
  void SetUp() override {
    // Has to run first: the paths and the administrator below are read from what the base fixture
    // prepares. Neither folder is created here, so a test starts with both missing.
    HandleTest::SetUp();
    main_ = dir() / "backups";
    second_ = dir() / "usb";
    admin_ = cafe().admin.id;
  }
  // Writes the row directly instead of calling set_backup_folder, which refuses a folder that does
  // not exist. That lets a test begin with the disk already out.
  void store_second_folder(const fs::path& folder) {
    conn().execute("INSERT INTO app_settings (key, value) VALUES ('backup_folder', ?1)",
                   folder.string());
  }

  fs::path main_;
  fs::path second_;
  std::int64_t admin_ = 0;
};

// The expected names are three hours ahead of UTC, so the test needs that local zone: 1709199296
// is 09:34:56 UTC and becomes 123456. The pair around kMarchFirst checks that date and time roll
// over together.
TEST(BackupNameTest, LocalDateAndTimeOfTheInstant) {
  struct Case {
    std::int64_t seconds;
    std::string_view prefix;
    std::string expected;
  } cases[] = {
      {0, backup::kManualPrefix, "zelvorin-19700101-030000.db"},
      {kMarchFirst - 1, backup::kAutoPrefix, "zelvorin-auto-20250228-235959.db"},
      {kMarchFirst, backup::kAutoPrefix, "zelvorin-auto-20250301-000000.db"},
      {1709199296, backup::kManualPrefix, "zelvorin-20240229-123456.db"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backup::backup_file_name(c.prefix, c.seconds), c.expected) << c.seconds;
  }
}

TEST(BackupNameTest, DatabasePathWithoutParentHasNoBackupFolder) {
  EXPECT_EQ(backup::backups_dir("/data/zelvorin.db"), fs::path("/data/backups"));
  // A bare file name has an empty parent path, while the parent of "/" is "/" itself, so a check
  // for an empty parent alone would not refuse both.
  EXPECT_DB_ERROR(backup::backups_dir("zelvorin.db"), ErrorKind::File, "yedek klasörü yok");
  EXPECT_DB_ERROR(backup::backups_dir("/"), ErrorKind::File, "yedek klasörü yok");
}

TEST_F(BackupTest, BackupTakenWhileAnotherConnectionWritesIsComplete) {
  std::mutex mutex;
  std::condition_variable started;
  std::int64_t committed = 0;
  std::atomic<bool> stop{false};
  // The writer opens a connection of its own and commits each row in a separate write scope, so
  // the backup meets many small commits rather than one long transaction.
  std::thread writer([&] {
    db::Connection connection = db::open_connection(db_path());
    // The flag is read only between rounds, so a commit that has begun is also counted before the
    // thread ends.
    for (std::int64_t i = 0; !stop.load(); ++i) {
      db::in_write_scope(connection, [&](db::Connection& c) {
        c.execute("INSERT INTO app_settings (key, value) VALUES (?1, ?2)",
                  "load_" + std::to_string(i), std::string(500, 'x'));
      });
      // The count rises only after the commit, so it may lag behind the database by a row but
      // never runs ahead of it. This is what makes it usable as a lower bound below.
      std::lock_guard guard(mutex);
      committed = i + 1;
      started.notify_all();
    }
  });
  std::int64_t before = 0;
  {
    std::unique_lock lock(mutex);
    // Waiting for 50 commits makes sure the backup starts under load. The predicate also covers
    // spurious wake-ups and a notification sent before the wait began.
    started.wait(lock, [&] { return committed >= 50; });
    before = committed;
  }
  db::BackupStatus status;
  try {
    status = backup::backup_database(database(), admin_);
  } catch (...) {
    // Destroying a thread that is still joinable ends the process, so the writer is stopped and
    // joined before the exception travels on.
    stop = true;
    writer.join();
    throw;
  }
  stop = true;
  // From here the writer is gone, so committed is final and can be read without the mutex.
  writer.join();

  ASSERT_TRUE(status.last_path.has_value());
  db::Connection copy = db::Connection::open(*status.last_path);
  EXPECT_EQ(copy.query_text("PRAGMA integrity_check"), "ok");
  const std::int64_t rows =
      copy.query_int64("SELECT COUNT(*) FROM app_settings WHERE key LIKE 'load_%'");
  // The backup may reflect any moment between its start and the writer's end. With 50 rows
  // committed before it and 80 at the end, any count from 50 to 80 is right; fewer would mean lost
  // commits.
  EXPECT_GE(rows, before);
  EXPECT_LE(rows, committed);
  EXPECT_EQ(copy.query_int64("SELECT COUNT(*) FROM staff"),
            conn().query_int64("SELECT COUNT(*) FROM staff"));
}

TEST_F(BackupTest, ManualBackupIsNamedByTheClockAndRefusedTwiceInOneSecond) {
  // With the clock fixed, the file name is predictable and both manual backups below fall into the
  // same second.
  db::set_clock_unix_seconds(kMarchFirst);
  const auto status = backup::backup_database(database(), admin_);
  const fs::path written = main_ / "zelvorin-20250301-000000.db";
  EXPECT_EQ(status.last_path, written.string());
  EXPECT_EQ(status.last_at, unix_seconds(fs::last_write_time(written)));
  EXPECT_EQ(status.copy_dir, std::nullopt);
  EXPECT_EQ(status.copy_error, std::nullopt);
  // Names resolve to one second, so a second manual backup would need the name already taken. It
  // is refused rather than written over the first.
  EXPECT_DB_ERROR(backup::backup_database(database(), admin_), ErrorKind::RuleRefused,
                  "bu saniyede yedek zaten alındı");
  // An automatic backup in the same second has its own name.
  EXPECT_EQ(backup::write_backup_file(database(), main_, backup::kAutoPrefix),
            "zelvorin-auto-20250301-000000.db");
}

TEST_F(BackupTest, BackupAndStatusNeedAdminOrCashier) {
  // Without a member the rights check asks for a PIN, as every check of the program does.
  struct Case {
    std::optional<std::int64_t> staff;
    ErrorKind kind;
    std::string error;
  } refused[] = {{std::nullopt, ErrorKind::Pin, "önce PIN ile giriş yap"},
                 {cafe().waiter.id, ErrorKind::Denied, "yönetim için yetkin yok"}};
  for (const auto& c : refused) {
    EXPECT_DB_ERROR(backup::backup_database(database(), c.staff), c.kind, c.error);
    EXPECT_DB_ERROR(backup::get_backup_status(database(), c.staff), c.kind, c.error);
  }
  // The rights check comes before any work on the disk: a refused backup does not even create the
  // folder.
  EXPECT_FALSE(fs::exists(main_));
  // A cashier passes the check, and a missing backup folder gives an empty status, not an error.
  const auto fresh = backup::get_backup_status(database(), cafe().cashier.id);
  EXPECT_EQ(fresh.last_path, std::nullopt);
  EXPECT_EQ(fresh.last_at, std::nullopt);
  EXPECT_EQ(fresh.copy_dir, std::nullopt);
  EXPECT_EQ(fresh.copy_error, std::nullopt);
}

TEST_F(BackupTest, AutomaticBackupIsDueOnceTheNewestIsADayOld) {
  const std::int64_t newest = kMarchFirst - 7 * 86400;
  struct Case {
    std::int64_t age;
    bool due;
  } cases[] = {{86399, false}, {86400, true}, {-60, false}};
  // The limit is inclusive: at 86399 seconds nothing is due, at 86400 a backup is. An age of -60
  // stands for a file dated ahead of the clock, which counts as fresh.
  for (const auto& c : cases) {
    // Without this, the automatic backup written for one case would be the newest file in the
    // next.
    fs::remove_all(main_);
    // Any ".db" file counts as a backup, so a file placed there by hand postpones the next one.
    place_file(main_ / "notes.db", newest);
    db::set_clock_unix_seconds(newest + c.age);
    EXPECT_EQ(backup::run_auto_backup(database()), c.due) << c.age;
    const fs::path automatic =
        main_ / backup::backup_file_name(backup::kAutoPrefix, newest + c.age);
    EXPECT_EQ(fs::exists(automatic), c.due) << c.age;
    EXPECT_TRUE(fs::exists(main_ / "notes.db"));
  }
}

TEST_F(BackupTest, FirstPassOnAFreshInstallationTakesABackup) {
  db::set_clock_unix_seconds(kMarchFirst);
  EXPECT_TRUE(backup::run_auto_backup(database()));
  EXPECT_EQ(names_in(main_), std::set<std::string>{"zelvorin-auto-20250301-000000.db"});
  db::set_clock_unix_seconds(kMarchFirst + 3600);
  EXPECT_FALSE(backup::run_auto_backup(database()));
  EXPECT_EQ(names_in(main_).size(), 1u);
}

TEST_F(BackupTest, PruningKeepsTheFourteenNewestAutomaticBackups) {
  for (const int autos : {14, 15}) {
    fs::remove_all(main_);
    // All files get the same write time, so only the date in the name can tell which automatic
    // backup is the oldest.
    for (int day = 1; day <= autos; ++day) place_file(main_ / auto_name(day), kMarchFirst);
    // Twenty manual names, more than the limit for automatic ones, to show that they are not
    // counted. For example i = 13 gives "zelvorin-20250103-010000.db".
    for (int i = 0; i < 20; ++i) {
      place_file(main_ / ("zelvorin-2025010" + std::to_string(i % 10) + "-0" +
                          std::to_string(i / 10) + "0000.db"),
                 kMarchFirst);
    }
    // Carries the automatic prefix but not the ".db" extension, so pruning has to leave it alone.
    place_file(main_ / "zelvorin-auto-notes.txt", kMarchFirst);
    backup::prune_auto_backups(main_);
    const auto left = names_in(main_);
    // The total is 35 in both rounds: 14 automatic files lose none, and 15 lose only that of day
    // 1.
    EXPECT_EQ(left.size(), 14u + 20u + 1u) << autos;
    EXPECT_EQ(left.count(auto_name(1)), autos == 14 ? 1u : 0u) << autos;
    EXPECT_EQ(left.count(auto_name(2)), 1u) << autos;
  }
}

TEST_F(BackupTest, PassWritingTheFifteenthAutomaticBackupDeletesTheOldest) {
  // Dated exactly one day back, so the pass is due. Its new file is the fifteenth, and day 1 has
  // to go.
  for (int day = 1; day <= 14; ++day) place_file(main_ / auto_name(day), kMarchFirst - 86400);
  db::set_clock_unix_seconds(kMarchFirst);
  EXPECT_TRUE(backup::run_auto_backup(database()));
  const auto left = names_in(main_);
  EXPECT_EQ(left.size(), 14u);
  EXPECT_EQ(left.count(auto_name(1)), 0u);
  EXPECT_EQ(left.count("zelvorin-auto-20250301-000000.db"), 1u);
}

TEST_F(BackupTest, SecondFolderGetsAWholeCopyWithItsTimeOrNothing) {
  fs::create_directories(second_);
  db::set_clock_unix_seconds(kMarchFirst);
  const std::string first = backup::write_backup_file(database(), main_, backup::kAutoPrefix);
  // Moves the original ten seconds back, so that a copy carrying its own creation time would be
  // noticed.
  set_modified(main_ / first, kMarchFirst - 10);
  backup::copy_latest_to(main_, second_);
  EXPECT_EQ(names_in(second_), std::set<std::string>{first});
  EXPECT_EQ(read_bytes(second_ / first), read_bytes(main_ / first));
  EXPECT_EQ(unix_seconds(fs::last_write_time(second_ / first)), kMarchFirst - 10);

  db::set_clock_unix_seconds(kMarchFirst + 86400);
  const std::string second = backup::write_backup_file(database(), main_, backup::kAutoPrefix);
  // The file has to be larger than the 4096-byte limit set below, or the copy would succeed and no
  // failure would be tested.
  ASSERT_GT(fs::file_size(main_ / second), 8192u);
  // A disk that fills up half-way: the writes of this process stop at 4096 bytes. Root ignores
  // folder permissions, so a size limit is the failure that reaches every user alike.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again without special rights.
  limited.rlim_cur = 4096;
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The limit holds for the whole process, so the message is only kept here and checked once the
  // limit is lifted. A fatal assertion before that would return early and leave it in force for
  // later tests.
  std::optional<std::string> failure;
  try {
    backup::copy_latest_to(main_, second_);
  } catch (const db::DbError& error) {
    failure = error.what();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);
  ASSERT_TRUE(failure.has_value());
  EXPECT_TRUE(failure->starts_with("dosya hatası: ")) << *failure;
  // A failed copy must not appear under the backup's final name, where it would pass for a whole
  // one.
  EXPECT_FALSE(fs::exists(second_ / second));
  EXPECT_EQ(read_bytes(second_ / first), read_bytes(main_ / first));

  // The next try replaces the half-written file and leaves only whole copies behind.
  backup::copy_latest_to(main_, second_);
  EXPECT_EQ(names_in(second_), (std::set<std::string>{first, second}));
  EXPECT_EQ(read_bytes(second_ / second), read_bytes(main_ / second));
}

TEST_F(BackupTest, CopyInTheSecondFolderIsNeverReplaced) {
  fs::create_directories(second_);
  place_file(main_ / "zelvorin-20250301-000000.db", kMarchFirst);
  place_file(second_ / "zelvorin-20250301-000000.db", kMarchFirst - 5);
  // One more than pruning keeps, so a pruning run would be visible: 15 automatic files and the
  // manual one make the 16 expected below.
  for (int day = 1; day <= 15; ++day) place_file(second_ / auto_name(day), kMarchFirst);
  backup::copy_latest_to(main_, second_);
  // Nothing was copied, so nothing was pruned either.
  EXPECT_EQ(names_in(second_).size(), 16u);
  EXPECT_EQ(unix_seconds(fs::last_write_time(second_ / "zelvorin-20250301-000000.db")),
            kMarchFirst - 5);
  // A missing folder is an error and is not created, since a folder made in place of an absent
  // disk would hold the copy somewhere else.
  EXPECT_DB_ERROR(backup::copy_latest_to(main_, dir() / "elsewhere"), ErrorKind::File,
                  "ikinci yedek klasörü bulunamadı, disk takılı mı?");
  EXPECT_FALSE(fs::exists(dir() / "elsewhere"));
}

TEST_F(BackupTest, StatusFollowsTheDiskOfTheSecondFolder) {
  store_second_folder(second_);
  db::set_clock_unix_seconds(kMarchFirst);
  // Disk out: the backup is taken, and the status says why it is not on the disk.
  auto status = backup::backup_database(database(), admin_);
  EXPECT_TRUE(status.last_path.has_value());
  EXPECT_EQ(status.copy_dir, second_.string());
  EXPECT_EQ(status.copy_error, "ikinci yedek klasörü bulunamadı, disk takılı mı?");
  EXPECT_EQ(backup::get_backup_status(database(), admin_).copy_error,
            "ikinci yedek klasörü bulunamadı, disk takılı mı?");

  fs::create_directories(second_);
  // The status is worked out from the folders at each call: the folder is there now but lacks the
  // newest backup, so the message changes without another attempt to copy.
  EXPECT_EQ(backup::get_backup_status(database(), admin_).copy_error,
            "son yedek henüz kopyalanmadı, saat başı yeniden denenir");
  // The hourly pass copies it without taking a new backup.
  db::set_clock_unix_seconds(kMarchFirst + 3600);
  // The result tells only whether a new backup was taken, so it is false even though this pass did
  // copy the file.
  EXPECT_FALSE(backup::run_auto_backup(database()));
  EXPECT_EQ(names_in(second_), std::set<std::string>{"zelvorin-20250301-000000.db"});
  EXPECT_EQ(backup::get_backup_status(database(), admin_).copy_error, std::nullopt);

  // An error passed in is reported even though the disk is now in order. File errors keep their
  // text, while SQLite errors get the database prefix.
  const auto failed = backup::backup_status(database(), db::file_error("dosya hatası: x"));
  EXPECT_EQ(failed.copy_error, "dosya hatası: x");
  EXPECT_EQ(backup::backup_status(database(), db::DbError::sqlite("disk I/O error")).copy_error,
            "veritabanı hatası: disk I/O error");
}

TEST_F(BackupTest, SettingTheSecondFolder) {
  db::set_clock_unix_seconds(kMarchFirst);
  // Gives the later successful call a backup to copy.
  backup::backup_database(database(), admin_);
  fs::create_directories(second_);
  struct Case {
    std::string folder;
    std::optional<std::int64_t> staff;
    ErrorKind kind;
    std::string error;
  } refusals[] = {
      {second_.string(), cafe().cashier.id, ErrorKind::Denied,
       "yedek konumunu yalnız yönetici değiştirir"},
      {second_.string(), std::nullopt, ErrorKind::Pin, "önce PIN ile giriş yap"},
      {"usb", admin_, ErrorKind::InvalidInput, "klasörün tam yolunu yaz"},
      {(dir() / "missing").string(), admin_, ErrorKind::File,
       "ikinci yedek klasörü bulunamadı, disk takılı mı?"},
      {(dir() / "." / "backups").string(), admin_, ErrorKind::RuleRefused,
       "burası zaten asıl yedek klasörü"},
  };
  // The last case spells the main folder with a "." in it, so the comparison cannot be one of
  // plain text. After each refusal the setting must still be unset.
  for (const auto& c : refusals) {
    EXPECT_DB_ERROR(backup::set_backup_folder(database(), c.folder, c.staff), c.kind, c.error);
    EXPECT_EQ(settings::get_backup_folder_setting(database()), std::nullopt) << c.folder;
  }

  // Surrounding blanks and tabs are trimmed before the path is stored, and the newest backup is
  // copied at once rather than at the next hourly pass.
  const auto stored = backup::set_backup_folder(database(), "  " + second_.string() + "\t", admin_);
  EXPECT_EQ(stored.copy_dir, second_.string());
  EXPECT_EQ(stored.copy_error, std::nullopt);
  EXPECT_TRUE(fs::exists(second_ / "zelvorin-20250301-000000.db"));

  // A text of blanks alone clears the setting. Copies already in the folder stay there.
  const auto cleared = backup::set_backup_folder(database(), " \t ", admin_);
  EXPECT_EQ(cleared.copy_dir, std::nullopt);
  EXPECT_EQ(settings::get_backup_folder_setting(database()), std::nullopt);
  EXPECT_TRUE(fs::exists(second_ / "zelvorin-20250301-000000.db"));
}

TEST_F(BackupTest, FailedPassIsReportedAndTheNextPassTriesAgain) {
  // The database cannot be opened while a file stands where its folder should be.
  const fs::path blocker = dir() / "data";
  place_file(blocker, kMarchFirst);
  const fs::path path = blocker / "zelvorin.db";
  std::vector<std::optional<std::string>> passes;
  std::stop_source stop;
  ::testing::internal::CaptureStderr();
  // Runs on the test's own thread with no pause, so the call returns only when the callback asks
  // for the stop. Removing the blocker after the first pass lets the second succeed.
  backup::run_backup_loop(path, stop.get_token(), std::chrono::seconds(0),
                          [&](const std::optional<std::string>& failure) {
                            passes.push_back(failure);
                            if (passes.size() == 1) fs::remove(blocker);
                            if (passes.size() == 2) stop.request_stop();
                          });
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(passes.size(), 2u);
  ASSERT_TRUE(passes[0].has_value());
  // The callback and standard error get the same message, and the successful second pass prints
  // nothing.
  EXPECT_EQ(errors, "otomatik yedek alınamadı: " + *passes[0] + "\n");
  EXPECT_EQ(passes[1], std::nullopt);
  EXPECT_EQ(names_in(blocker / "backups").size(), 1u);
}

TEST_F(BackupTest, LoopThreadIsNamedRunsAtOnceAndStopsDuringItsPause) {
  std::promise<std::pair<std::string, std::optional<std::string>>> first_pass;
  // The callback runs after every pass, but a promise takes a value only once and throws on the
  // second.
  std::once_flag once;
  {
    // Declared after the promise and the flag and in an inner scope, so the thread is joined while
    // both still exist.
    std::jthread loop =
        backup::spawn_backup_thread(db_path(), [&](const std::optional<std::string>& failure) {
          std::call_once(once, [&] {
            char name[32] = {};
            // Linux limits a thread name to 15 characters and a terminator; "zelvorin-yedek" has
            // 14 and comes back uncut.
            pthread_getname_np(pthread_self(), name, sizeof name);
            first_pass.set_value({name, failure});
          });
        });
    ASSERT_TRUE(loop.joinable());
    // Blocks until the first pass has ended, which also shows that the loop does not pause before
    // it.
    const auto [name, failure] = first_pass.get_future().get();
    EXPECT_EQ(name, "zelvorin-yedek");
    EXPECT_EQ(failure, std::nullopt);
    // Leaving the scope stops the loop in its hour-long pause; a pause that cannot be interrupted
    // would hold the test here.
  }
  // The thread has been joined, so the folder no longer changes. The assertion guards the begin()
  // below, which must not be read on an empty set.
  ASSERT_EQ(names_in(main_).size(), 1u);
  EXPECT_TRUE(names_in(main_).begin()->starts_with("zelvorin-auto-"));
}

}  // namespace
}  // namespace zelvorin
