#pragma once
// Backups of the database file: a backup on request, the daily automatic backup of the background
// loop, the copy of the newest backup into the optional second folder (usually a removable disk)
// and the backup status of the settings screen. A backup is a complete SQLite file written by the
// database itself with "VACUUM INTO", so it is consistent while other connections keep writing.
//
// The operations take the Database handle, never a bare connection: each database step locks the
// handle for that step alone, and all work on folders and files runs without the lock, so the
// callers (the desktop commands, the LAN server, the backup loop) must not hold it. Nothing is kept
// in memory: the newest backup and the copy state are read from the folders every time.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/background_loop.hpp"
#include "core/database.hpp"
#include "core/error.hpp"
#include "core/records/print_stock_records.hpp"

namespace zelvorin::backup {

// File name prefixes; a backup is named prefix + local YYYYMMDD-HHMMSS + ".db".
inline constexpr std::string_view kManualPrefix = "zelvorin-";
inline constexpr std::string_view kAutoPrefix = "zelvorin-auto-";

// An automatic backup is due once the newest backup is this old.
inline constexpr std::int64_t kAutoBackupDueSeconds = 86400;
// Automatic backups kept per folder by the pruning.
inline constexpr std::size_t kAutoBackupsKept = 14;
// The pause of the backup loop between two passes.
inline constexpr std::chrono::seconds kBackupLoopPeriod{3600};
// The name of the backup loop's thread.
inline constexpr const char* kBackupThreadName = "zelvorin-yedek";

// Texts that restore and the command surface meet as well.
inline constexpr std::string_view kNoBackupFolder = "yedek klasörü yok";
inline constexpr std::string_view kSecondFolderMissing =
    "ikinci yedek klasörü bulunamadı, disk takılı mı?";
inline constexpr std::string_view kBackupFolderAdminOnly =
    "yedek konumunu yalnız yönetici değiştirir";
// Written before the error text of a failed pass of the backup loop.
inline constexpr std::string_view kAutoBackupFailed = "otomatik yedek alınamadı: ";

// The main backup folder: "backups" in the folder of the database file. A path without a parent
// folder fails with "yedek klasörü yok".
std::filesystem::path backups_dir(const std::filesystem::path& database_path);

// prefix + the local date and time of the instant (UTC+3, 24-hour clock) + ".db".
std::string backup_file_name(std::string_view prefix, std::int64_t unix_seconds);

// Writes a new backup of the handle's database into the folder, creating it with its parents, and
// answers the file name (without the folder). Refuses "bu saniyede yedek zaten alındı" when
// anything of that name exists, "yedek yolu okunamadı" when the path is not UTF-8 text; file
// failures are "dosya hatası: ..."; SQLite and clock failures pass unchanged.
std::string write_backup_file(db::Database& database, const std::filesystem::path& folder,
                              std::string_view prefix);

struct LatestBackup {
  std::filesystem::path path;
  std::int64_t modified_at = 0;  // last-write time, whole Unix seconds, 0 before 1970
};

// The newest ".db" entry of the folder, whatever the rest of its name; the later listed wins a
// tie. A folder that does not exist holds none; a folder that cannot be listed fails with
// "dosya hatası: ...".
std::optional<LatestBackup> latest_backup(const std::filesystem::path& folder);

// Deletes all but the newest kAutoBackupsKept automatic backups of the folder, oldest name first;
// the first deletion that fails stops with "dosya hatası: ...". Other files are never touched.
void prune_auto_backups(const std::filesystem::path& folder);

// Copies the newest backup of the main folder into the second folder under its own name, through
// a ".part" file renamed once complete and with the source's modification time, then prunes the
// second folder. The second folder must already be a folder (kSecondFolderMissing otherwise); it
// is never created. When no backup exists, or the second folder already has an entry of that
// name, nothing happens.
void copy_latest_to(const std::filesystem::path& main_folder,
                    const std::filesystem::path& second_folder);

// copy_latest_to into the folder of the setting backup_folder; nothing when the setting is unset.
void copy_to_second_folder(db::Database& database);

// The status of the main and the second folder. copy_failure is the outcome of a copy step just
// tried (none: it succeeded or was not tried); it shows as copy_error while a second folder is set.
db::BackupStatus backup_status(db::Database& database,
                               const std::optional<db::DbError>& copy_failure);

// One pass of the automatic backup: writes a "zelvorin-auto-" backup and prunes when the newest
// backup is at least a day old (or none exists), then copies the newest backup into the second
// folder in every pass. Answers whether a backup was written; the first failure ends the pass.
bool run_auto_backup(db::Database& database);

// The management check (ADMIN or CASHIER, else "yönetim için yetkin yok") under the handle's lock,
// before a manual backup and the status command.
void check_backup_right(db::Database& database, std::optional<std::int64_t> staff_id);

// The command operations. backup_database writes a "zelvorin-" backup (its failure is the
// command's) and copies it to the second folder (a failure of that only shows in the status).
db::BackupStatus backup_database(db::Database& database, std::optional<std::int64_t> staff_id);
db::BackupStatus get_backup_status(db::Database& database, std::optional<std::int64_t> staff_id);
// ADMIN only. A blank text clears the setting; otherwise the trimmed absolute folder must take a
// copy of the newest backup and must not be the main backup folder before it is stored.
db::BackupStatus set_backup_folder(db::Database& database, std::string_view folder,
                                   std::optional<std::int64_t> staff_id);

// Called on the loop's thread after every pass (see core/background_loop.hpp).
using PassObserver = db::PassObserver;

// One pass of the backup loop on its own handle and connection. A failure is written to standard
// error as "otomatik yedek alınamadı: " + its text + "\n" and answered; nothing is thrown.
std::optional<std::string> run_backup_pass(const std::filesystem::path& database_path);

// The loop body: a pass at once, then one after every period, until stop is requested. The pause
// ends as soon as stop is requested. Never throws.
void run_backup_loop(const std::filesystem::path& database_path, std::stop_token stop,
                     std::chrono::seconds period = kBackupLoopPeriod,
                     const PassObserver& observer = {});

// Starts the thread "zelvorin-yedek" running run_backup_loop on its own copy of the path and
// returns without waiting. Destroying the returned thread asks the loop to stop and waits for a
// pass in progress. When no thread can be started the result holds none, and the program runs
// without the loop.
std::jthread spawn_backup_thread(std::filesystem::path database_path, PassObserver observer = {});

}  // namespace zelvorin::backup
