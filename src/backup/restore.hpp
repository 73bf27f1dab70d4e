#pragma once
// Restore: the list of backups that can be put back, and putting one back in place of the live
// database, ADMIN only. The chosen backup is copied to a temporary file beside the database,
// checked there (its stored schema, its integrity, our core tables), opened and migrated, given
// the live second-folder setting and an audit entry of its own restore; only then is the live
// database saved once more and overwritten page by page with SQLite's online backup, without
// closing the live connection.
//
// The operations take the Database handle and lock it for single steps only (the rights check,
// the read of the second-folder setting, the pre-restore backup, the online copy), so the caller
// must not hold its lock. The temporary copy is worked on through connections of its own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/database.hpp"
#include "core/records/print_stock_records.hpp"

namespace zelvorin::db {

// Removes the database file and then its "-wal", "-shm" and "-journal" companions, ignoring every
// failure (a missing file included).
void remove_side_files(const std::filesystem::path& database_path);

}  // namespace zelvorin::db

namespace zelvorin::restore {

// The sources of a backup, in listing order.
inline constexpr std::string_view kSourceLocal = "LOCAL";
inline constexpr std::string_view kSourceCopy = "COPY";

// The copy of the live database taken just before a restore; listed and restorable, never pruned.
inline constexpr std::string_view kPreRestorePrefix = "zelvorin-geri-yukleme-oncesi-";
// The temporary copy of the chosen backup, beside the database file, only while a restore runs.
inline constexpr std::string_view kTemporaryCopyName = "geri-yukleme.tmp.db";

inline constexpr std::string_view kRestoreAdminOnly = "yedeği yalnız yönetici geri yükler";
inline constexpr std::string_view kBackupNotFound = "yedek bulunamadı";
inline constexpr std::string_view kNoActiveAdmin = "yedekte etkin yönetici yok, geri yüklenemez";
inline constexpr std::string_view kDatabaseBusy = "veritabanı meşgul, biraz sonra yeniden dene";

// The online copy tries this many times, this far apart, while the live file is busy or locked.
inline constexpr int kCopyTries = 100;
inline constexpr int kCopyRetryMilliseconds = 50;

struct BackupLocation {
  std::string source;  // kSourceLocal or kSourceCopy
  std::filesystem::path folder;
};

// The main backup folder as "LOCAL", then the folder of the setting backup_folder as "COPY" when
// the setting exists. Reads the setting under the handle's lock; a database path without a parent
// folder fails with "yedek klasörü yok".
std::vector<BackupLocation> backup_locations(db::Database& database);

// The restorable backups of one folder, in listing order: regular files whose name is UTF-8,
// begins with "zelvorin-" and ends with ".db". A folder that does not exist, or is no folder,
// holds none; a failure to list it or to read an entry fails with "dosya hatası: ...".
std::vector<db::BackupEntry> list_backup_files(std::string_view source,
                                               const std::filesystem::path& folder);

// Accepts a file that is one of our backups and refuses anything else with "bu dosya sağlam bir
// Zelvorin yedeği değil". The file comes from outside, so its stored schema is inspected before
// anything else reads it: only tables and indexes that a database of this program holds may be
// there (an older backup may lack some), never a trigger, a view or a virtual table. Then its
// integrity check must answer "ok" and the five core tables orders, order_items, payments,
// products and tables must be present. The file is opened with a plain connection and closed
// again; the check changes nothing in it.
void check_backup_file(const std::filesystem::path& path);

// Gives the copy the live value of backup_folder: its own row is deleted and, when the live
// setting exists, the live value inserted. Every other setting stays the backup's. Runs inside
// the caller's write scope on the copy.
void keep_backup_folder_setting(db::Connection& copy, const std::optional<std::string>& live_value);

// Writes the BACKUP_RESTORED audit row into the copy: entity "backup" 0, details {"reason": the
// backup's file name}, stamped with the clock, the acting member only when the copy knows that
// id, and no approver. Runs inside the caller's write scope on the copy.
void audit_restore(db::Connection& copy, std::string_view backup_name,
                   std::optional<std::int64_t> staff_id);

// Copies every page of the copy's main database into the live one with SQLite's online backup,
// holding the live handle's lock throughout. Busy or locked tries are repeated kCopyTries times,
// kCopyRetryMilliseconds apart, then refused with "veritabanı meşgul, biraz sonra yeniden dene";
// other failures are SQLite's. One step copies all pages, so a failure leaves the live file as it
// was.
void restore_from_connection(db::Database& database, db::Connection& copy);

// Active administrators of a database; a backup without one is refused. One fixed count on the
// connection given (the temporary copy's own).
std::int64_t count_active_admins(db::Connection& connection);

// The admin check under the handle's lock, refusing with "yedeği yalnız yönetici geri yükler".
void check_restore_right(db::Database& database, std::optional<std::int64_t> staff_id);

// Every restorable backup of both locations, newest first; equal times by name, larger first; an
// entry found in both folders lists "LOCAL" first.
std::vector<db::BackupEntry> list_backups(db::Database& database,
                                          std::optional<std::int64_t> staff_id);

// Puts the backup of that exact name and source back in place of the live database and answers
// the file name of the pre-restore copy. The name is looked up in the listing of the source's
// folder, never joined to a path as given, so "../zelvorin.db" or an absolute path are simply not
// found ("yedek bulunamadı"). Any failure before the online copy leaves the live database
// untouched; the temporary copy and its companions are removed whatever the outcome. After the
// copy every read pool on the file is reopened (reopen_readers_of), so no reader of this handle or
// of another one keeps the data it had before.
std::string restore_backup(db::Database& database, std::string_view name, std::string_view source,
                           std::optional<std::int64_t> staff_id);

}  // namespace zelvorin::restore
