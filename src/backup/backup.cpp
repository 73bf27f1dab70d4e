#include "backup/backup.hpp"

#include <sys/stat.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/open.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "staff/staff.hpp"

namespace zelvorin::backup {
namespace fs = std::filesystem;

namespace {

// The row of app_settings that holds the second backup folder.
constexpr std::string_view kBackupExtension = ".db";
constexpr std::string_view kCopyInProgressExtension = ".part";

constexpr std::string_view kAlreadyTaken = "bu saniyede yedek zaten alındı";
constexpr std::string_view kPathNotText = "yedek yolu okunamadı";
constexpr std::string_view kNotCopiedYet =
    "son yedek henüz kopyalanmadı, saat başı yeniden denenir";
constexpr std::string_view kNeedAbsolutePath = "klasörün tam yolunu yaz";
constexpr std::string_view kIsMainFolder = "burası zaten asıl yedek klasörü";
// Only a thrown object that is no std::exception gets this text; it has no message of its own.
constexpr std::string_view kUnknownFailure = "beklenmeyen hata";

// True when the name is taken by anything, a dangling symbolic link included.
bool entry_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

bool is_folder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

// Calls visit(entry) for every entry of the folder; a failure to list fails with the file error.
template <class F>
void for_each_entry(const fs::path& folder, F&& visit) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end;; it.increment(error)) {
    if (error) throw db::io_error(error);
    if (it == end) break;
    visit(*it);
  }
}

// The entry's own last-write time (a symbolic link is not followed, so a dangling one cannot make
// the whole folder unreadable); none when the entry vanished after it was listed.
std::optional<std::int64_t> modified_seconds(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw db::io_error(std::error_code(errno, std::generic_category()));
  }
  return info.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

bool is_auto_backup_name(const fs::path& file_name) {
  const std::string name = file_name.string();
  return db::is_utf8(name) && name.size() >= kAutoPrefix.size() && name.starts_with(kAutoPrefix) &&
         name.ends_with(kBackupExtension);
}

void vacuum_into(db::Database& database, const std::string& path_text) {
  database.with_lock(
      [&](db::Connection& connection) { connection.execute("VACUUM INTO ?1", path_text); });
}

void check_backup_folder_right(db::Database& database, std::optional<std::int64_t> staff_id) {
  database.with_lock([&](db::Connection& connection) {
    staff::require_admin(connection, staff_id, kBackupFolderAdminOnly);
  });
}

void set_backup_folder_setting(db::Database& database, std::string_view folder) {
  database.with_lock([&](db::Connection& connection) {
    db::in_write_scope(connection, [&](db::Connection& writing) {
      writing.execute(
          "INSERT INTO app_settings (key, value) VALUES (?1, ?2)\n"
          "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
          settings::kBackupFolderKey, folder);
    });
  });
}

void clear_backup_folder_setting(db::Database& database) {
  database.with_lock([&](db::Connection& connection) {
    db::in_write_scope(connection, [&](db::Connection& writing) {
      writing.execute("DELETE FROM app_settings WHERE key = ?1", settings::kBackupFolderKey);
    });
  });
}

}  // namespace

fs::path backups_dir(const fs::path& database_path) {
  const fs::path parent = database_path.parent_path();
  if (parent.empty() || !database_path.has_relative_path()) {
    throw db::file_error(kNoBackupFolder);
  }
  return parent / "backups";
}

std::string backup_file_name(std::string_view prefix, std::int64_t unix_seconds) {
  const std::int64_t local = unix_seconds + db::kLocalOffsetSeconds;
  std::int64_t days = local / 86400;
  std::int64_t second_of_day = local % 86400;
  if (second_of_day < 0) {
    second_of_day += 86400;
    --days;
  }
  const admin::CivilDate date = admin::civil_from_days(days);
  char stamp[64];
  std::snprintf(
      stamp, sizeof stamp, "%04lld%02u%02u-%02lld%02lld%02lld", static_cast<long long>(date.year),
      date.month, date.day, static_cast<long long>(second_of_day / 3600),
      static_cast<long long>(second_of_day / 60 % 60), static_cast<long long>(second_of_day % 60));
  std::string name(prefix);
  name += stamp;
  name += kBackupExtension;
  return name;
}

std::string write_backup_file(db::Database& database, const fs::path& folder,
                              std::string_view prefix) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw db::io_error(error);
  std::string name = backup_file_name(prefix, db::now_unix_seconds());
  const fs::path target = folder / name;
  // VACUUM INTO would also refuse a non-empty target, but an empty file or a link of that name
  // would be written through, so any entry of the name refuses the backup.
  if (entry_exists(target)) throw db::refused_error(kAlreadyTaken);
  const std::string target_text = target.string();
  if (!db::is_utf8(target_text)) throw db::file_error(kPathNotText);
  vacuum_into(database, target_text);
  return name;
}

std::optional<LatestBackup> latest_backup(const fs::path& folder) {
  // A folder that cannot be looked at (it does not exist yet) holds no backup; that is no error.
  std::error_code unreadable;
  if (!fs::exists(fs::status(folder, unreadable)) || unreadable) return std::nullopt;
  std::optional<LatestBackup> newest;
  for_each_entry(folder, [&](const fs::directory_entry& entry) {
    if (entry.path().extension() != kBackupExtension) return;
    const auto modified = modified_seconds(entry.path());
    if (!modified) return;
    // Equal times go to the entry listed later.
    if (!newest || *modified >= newest->modified_at) newest = LatestBackup{entry.path(), *modified};
  });
  return newest;
}

void prune_auto_backups(const fs::path& folder) {
  std::vector<fs::path> automatic;
  for_each_entry(folder, [&](const fs::directory_entry& entry) {
    if (is_auto_backup_name(entry.path().filename())) automatic.push_back(entry.path());
  });
  if (automatic.size() <= kAutoBackupsKept) return;
  // The names carry the time they were written, so their byte order is their age.
  std::sort(automatic.begin(), automatic.end());
  const std::size_t excess = automatic.size() - kAutoBackupsKept;
  for (std::size_t i = 0; i < excess; ++i) {
    std::error_code error;
    fs::remove(automatic[i], error);
    if (error) throw db::io_error(error);
  }
}

void copy_latest_to(const fs::path& main_folder, const fs::path& second_folder) {
  // The second folder is usually a removable disk; creating it would write the copies onto the
  // mount point while the disk is out.
  if (!is_folder(second_folder)) throw db::file_error(kSecondFolderMissing);
  const auto latest = latest_backup(main_folder);
  if (!latest) return;
  const fs::path target = second_folder / latest->path.filename();
  if (entry_exists(target)) return;
  // A copy is written under another name and renamed once whole, so a name ending in ".db" in the
  // second folder is never a half-written backup.
  fs::path part = target;
  part.replace_extension(kCopyInProgressExtension);
  std::error_code error;
  fs::copy_file(latest->path, part, fs::copy_options::overwrite_existing, error);
  if (error) throw db::io_error(error);
  const auto written = fs::last_write_time(latest->path, error);
  if (error) throw db::io_error(error);
  fs::last_write_time(part, written, error);
  if (error) throw db::io_error(error);
  fs::rename(part, target, error);
  if (error) throw db::io_error(error);
  prune_auto_backups(second_folder);
}

void copy_to_second_folder(db::Database& database) {
  const auto folder = settings::get_backup_folder_setting(database);
  if (!folder) return;
  copy_latest_to(backups_dir(database.path()), fs::path(*folder));
}

db::BackupStatus backup_status(db::Database& database,
                               const std::optional<db::DbError>& copy_failure) {
  const auto latest = latest_backup(backups_dir(database.path()));
  db::BackupStatus status;
  if (latest) {
    status.last_path = latest->path.string();
    status.last_at = latest->modified_at;
  }
  status.copy_dir = settings::get_backup_folder_setting(database);
  if (!status.copy_dir) return status;
  const fs::path second_folder(*status.copy_dir);
  if (copy_failure) {
    status.copy_error = copy_failure->what();
  } else if (!is_folder(second_folder)) {
    status.copy_error = std::string(kSecondFolderMissing);
  } else if (latest && !entry_exists(second_folder / latest->path.filename())) {
    status.copy_error = std::string(kNotCopiedYet);
  }
  return status;
}

bool run_auto_backup(db::Database& database) {
  const fs::path main_folder = backups_dir(database.path());
  bool due = true;
  if (const auto latest = latest_backup(main_folder)) {
    // A clock set back makes the age negative, which is not due either.
    due = db::now_unix_seconds() - latest->modified_at >= kAutoBackupDueSeconds;
  }
  if (due) {
    write_backup_file(database, main_folder, kAutoPrefix);
    prune_auto_backups(main_folder);
  }
  // Every pass copies, so a copy that failed (the disk was out) is retried an hour later.
  copy_to_second_folder(database);
  return due;
}

void check_backup_right(db::Database& database, std::optional<std::int64_t> staff_id) {
  database.with_lock([&](db::Connection& connection) {
    staff::require_not_waiter(connection, staff_id, staff::kManagementDenied);
  });
}

db::BackupStatus backup_database(db::Database& database, std::optional<std::int64_t> staff_id) {
  check_backup_right(database, staff_id);
  write_backup_file(database, backups_dir(database.path()), kManualPrefix);
  // The backup itself is what was asked for; a second folder that cannot take it is shown in the
  // status and retried by the loop.
  std::optional<db::DbError> copy_failure;
  try {
    copy_to_second_folder(database);
  } catch (const db::DbError& error) {
    copy_failure = error;
  }
  return backup_status(database, copy_failure);
}

db::BackupStatus get_backup_status(db::Database& database, std::optional<std::int64_t> staff_id) {
  check_backup_right(database, staff_id);
  return backup_status(database, std::nullopt);
}

db::BackupStatus set_backup_folder(db::Database& database, std::string_view folder,
                                   std::optional<std::int64_t> staff_id) {
  check_backup_folder_right(database, staff_id);
  const std::string_view trimmed = db::trim_unicode_space(folder);
  if (trimmed.empty()) {
    clear_backup_folder_setting(database);
    return backup_status(database, std::nullopt);
  }
  const fs::path second_folder{std::string(trimmed)};
  if (!second_folder.is_absolute()) throw db::invalid_input_error(kNeedAbsolutePath);
  const fs::path main_folder = backups_dir(database.path());
  // Copying first proves the folder takes a backup before it is stored.
  copy_latest_to(main_folder, second_folder);
  std::error_code main_error;
  std::error_code second_error;
  const fs::path main_real = fs::canonical(main_folder, main_error);
  const fs::path second_real = fs::canonical(second_folder, second_error);
  if (!main_error && !second_error && main_real == second_real) {
    throw db::refused_error(kIsMainFolder);
  }
  set_backup_folder_setting(database, trimmed);
  return backup_status(database, std::nullopt);
}

std::optional<std::string> run_backup_pass(const fs::path& database_path) {
  return db::run_background_pass(database_path, {kAutoBackupFailed, kUnknownFailure},
                                 [](db::Database& database) { run_auto_backup(database); });
}

void run_backup_loop(const fs::path& database_path, std::stop_token stop,
                     std::chrono::seconds period, const PassObserver& observer) {
  db::run_background_loop(
      stop, period, [&] { return run_backup_pass(database_path); }, observer);
}

std::jthread spawn_backup_thread(fs::path database_path, PassObserver observer) {
  // Without a thread the program still runs; it only takes no automatic backups.
  return db::spawn_named_thread(
      kBackupThreadName,
      [path = std::move(database_path), observer = std::move(observer)](std::stop_token stop) {
        run_backup_loop(path, stop, kBackupLoopPeriod, observer);
      });
}

}  // namespace zelvorin::backup
