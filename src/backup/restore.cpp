#include "backup/restore.hpp"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "backup/backup.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/open.hpp"
#include "core/read_pool.hpp"
#include "core/records/record.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "staff/audit.hpp"
#include "staff/staff.hpp"

namespace zelvorin::db {

void remove_side_files(const std::filesystem::path& database_path) {
  // Called from the clean-up of a restore, also while a failure is on its way out, so nothing
  // may escape from here.
  try {
    std::error_code ignored;
    std::filesystem::remove(database_path, ignored);
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
      std::filesystem::path side = database_path;
      side += companion;
      std::filesystem::remove(side, ignored);
    }
  } catch (...) {
  }
}

}  // namespace zelvorin::db

namespace zelvorin::restore {
namespace fs = std::filesystem;

namespace {

// The row of app_settings that holds the second backup folder.
constexpr std::string_view kBackupExtension = ".db";
// Every backup name starts like a manual one: "zelvorin-auto-" and the pre-restore prefix
// extend it.
constexpr std::string_view kBackupNamePrefix = backup::kManualPrefix;
// SQLite names the index behind a UNIQUE or PRIMARY KEY constraint itself; CREATE INDEX refuses
// names of the "sqlite_" family, so such an entry cannot be anything else.
constexpr std::string_view kAutoIndexPrefix = "sqlite_autoindex_";
constexpr std::string_view kSequenceTable = "sqlite_sequence";

bool is_restorable_name(const std::string& name) {
  return db::is_utf8(name) && name.starts_with(kBackupNamePrefix) &&
         name.ends_with(kBackupExtension);
}

// The tables and indexes that a database of this program holds: those of a fresh file opened
// through the same opening routine, so the reference follows the schema and its migrations
// without a second list to keep in step.
struct KnownSchema {
  std::set<std::string> tables;
  std::set<std::pair<std::string, std::string>> indexes;  // (index, table)
};

KnownSchema read_known_schema() {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) throw db::io_error(error);
  std::string pattern = (temp / "zelvorin-sema-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw db::io_error(std::error_code(errno, std::generic_category()));
  }
  const fs::path folder(pattern);
  struct RemoveFolder {
    const fs::path& folder;
    ~RemoveFolder() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } remove_folder{folder};

  KnownSchema schema;
  db::Connection fresh = db::open_connection(folder / "zelvorin.db");
  fresh.for_each_row("SELECT type, name, tbl_name FROM sqlite_master",
                     [&](const db::Statement& row) {
                       const std::string type = row.text(0);
                       if (type == "table") schema.tables.insert(row.text(1));
                       if (type == "index") schema.indexes.emplace(row.text(1), row.text(2));
                     });
  return schema;
}

// Built once per process on first use; a failure to build it is retried by the next restore.
const KnownSchema& known_schema() {
  static const KnownSchema schema = read_known_schema();
  return schema;
}

// True when every entry of the file's stored schema is one of our tables or indexes. Views,
// triggers and virtual tables (stored with no root page) are never ours: a trigger in particular
// would run inside the live database after the restore.
bool holds_only_known_objects(db::Connection& connection, const KnownSchema& known) {
  bool only_known = true;
  connection.for_each_row(
      "SELECT type, name, tbl_name, rootpage FROM sqlite_master", [&](const db::Statement& row) {
        const std::string type = row.text(0);
        const std::string name = row.text(1);
        const std::string table = row.text(2);
        const bool stored = row.int64(3) > 0;
        bool known_entry = false;
        if (type == "table") {
          known_entry =
              stored && name == table && (name == kSequenceTable || known.tables.contains(name));
        } else if (type == "index") {
          const bool automatic = name.starts_with(std::string(kAutoIndexPrefix) + table + "_") &&
                                 known.tables.contains(table);
          known_entry = stored && (automatic || known.indexes.contains({name, table}));
        }
        if (!known_entry) only_known = false;
      });
  return only_known;
}

// Removes the temporary copy and its companions when made and again when it goes, whatever the
// outcome of the restore.
class TemporaryCopy {
 public:
  explicit TemporaryCopy(fs::path path) : path_(std::move(path)) { db::remove_side_files(path_); }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  ~TemporaryCopy() { db::remove_side_files(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

std::vector<BackupLocation> backup_locations(db::Database& database) {
  std::vector<BackupLocation> locations;
  locations.push_back({std::string(kSourceLocal), backup::backups_dir(database.path())});
  if (const auto folder = settings::get_backup_folder_setting(database)) {
    locations.push_back({std::string(kSourceCopy), fs::path(*folder)});
  }
  return locations;
}

std::vector<db::BackupEntry> list_backup_files(std::string_view source, const fs::path& folder) {
  std::error_code error;
  // The second folder is usually a removable disk; while it is out it simply holds nothing.
  if (!fs::is_directory(folder, error)) return {};
  std::vector<db::BackupEntry> entries;
  for (fs::directory_iterator it(folder, error), end;; it.increment(error)) {
    if (error) throw db::io_error(error);
    if (it == end) break;
    const std::string name = it->path().filename().string();
    if (!is_restorable_name(name)) continue;
    struct stat info {};
    if (::stat(it->path().c_str(), &info) != 0) {
      // Gone since it was listed, or a link to nothing: not a backup to offer.
      if (errno == ENOENT) continue;
      throw db::io_error(std::error_code(errno, std::generic_category()));
    }
    // A folder of that name could be listed but never copied.
    if (!S_ISREG(info.st_mode)) continue;
    db::BackupEntry entry;
    entry.name = name;
    entry.source = std::string(source);
    entry.created_at = info.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(info.st_mtim.tv_sec);
    entry.size_bytes = static_cast<std::int64_t>(info.st_size);
    entries.push_back(std::move(entry));
  }
  return entries;
}

void check_backup_file(const fs::path& path) {
  // Our own reference is no property of the file: its failure passes unchanged.
  const KnownSchema& known = known_schema();
  bool accepted = false;
  try {
    db::Connection connection = db::Connection::open(path.string());
    // The file is outside input: its schema must not be trusted to call functions, nothing may
    // write to it while it is looked at, and the defensive mode keeps a crafted file from being
    // corrupted further through the connection.
    sqlite3_db_config(connection.raw(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(connection.raw(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    connection.prepare("PRAGMA query_only = 1").run();
    accepted = holds_only_known_objects(connection, known) &&
               connection.query_text("PRAGMA integrity_check") == "ok" &&
               connection.query_int64(
                   "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'\n"
                   "AND name IN ('orders', 'order_items', 'payments', 'products', 'tables')") == 5;
  } catch (const db::DbError& error) {
    throw db::invalid_backup_error(error);
  }
  // A file that merely fails a test has no lower-level cause.
  if (!accepted) throw db::invalid_backup_error();
}

void keep_backup_folder_setting(db::Connection& copy,
                                const std::optional<std::string>& live_value) {
  copy.execute("DELETE FROM app_settings WHERE key = ?1", settings::kBackupFolderKey);
  if (live_value) {
    copy.execute("INSERT INTO app_settings (key, value) VALUES (?1, ?2)",
                 settings::kBackupFolderKey, *live_value);
  }
}

void audit_restore(db::Connection& copy, std::string_view backup_name,
                   std::optional<std::int64_t> staff_id) {
  // The backup may predate the acting member; the row then names nobody rather than a stranger.
  std::optional<std::int64_t> known_staff;
  if (staff_id) {
    known_staff = copy.query_optional_int64("SELECT id FROM staff WHERE id = ?1", *staff_id);
  }
  nlohmann::json details = nlohmann::json::object();
  details["reason"] = std::string(backup_name);
  copy.execute(
      "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, staff_id,\n"
      "approved_by_staff_id) VALUES (?1, ?2, 0, ?3, ?4, ?5, NULL)",
      audit::kBackupRestored, audit::kEntityBackup, db::json_text(details), db::now_unix_seconds(),
      known_staff);
}

void restore_from_connection(db::Database& database, db::Connection& copy) {
  database.with_lock([&](db::Connection& live) {
    sqlite3_backup* backup = sqlite3_backup_init(live.raw(), "main", copy.raw(), "main");
    if (backup == nullptr) throw live.last_error();
    int result = SQLITE_OK;
    bool waiting = false;
    for (int attempt = 1; attempt <= kCopyTries; ++attempt) {
      // One step for every page: SQLite writes a step into the live file as one transaction, so
      // the live file is either wholly replaced or left as it was.
      result = sqlite3_backup_step(backup, -1);
      const int primary = result & 0xff;
      waiting = primary == SQLITE_OK || primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
      if (!waiting) break;
      if (attempt < kCopyTries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kCopyRetryMilliseconds));
      }
    }
    sqlite3_backup_finish(backup);
    if (result == SQLITE_DONE) return;
    if (waiting) throw db::busy_error(kDatabaseBusy);
    // The finish hands the step's failure to the live connection; its message is the fuller one.
    if (sqlite3_errcode(live.raw()) != SQLITE_OK) throw live.last_error();
    throw db::DbError::sqlite(sqlite3_errstr(result));
  });
}

std::int64_t count_active_admins(db::Connection& connection) {
  return connection.query_int64(
      "SELECT COUNT(*) FROM staff WHERE role = 'ADMIN' AND is_active = 1");
}

void check_restore_right(db::Database& database, std::optional<std::int64_t> staff_id) {
  database.with_lock([&](db::Connection& connection) {
    staff::require_admin(connection, staff_id, kRestoreAdminOnly);
  });
}

std::vector<db::BackupEntry> list_backups(db::Database& database,
                                          std::optional<std::int64_t> staff_id) {
  check_restore_right(database, staff_id);
  std::vector<db::BackupEntry> entries;
  for (const BackupLocation& location : backup_locations(database)) {
    auto files = list_backup_files(location.source, location.folder);
    entries.insert(entries.end(), std::make_move_iterator(files.begin()),
                   std::make_move_iterator(files.end()));
  }
  // Stable, so a backup and its copy in the second folder keep "LOCAL" first.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const db::BackupEntry& a, const db::BackupEntry& b) {
                     if (a.created_at != b.created_at) return a.created_at > b.created_at;
                     return a.name > b.name;
                   });
  return entries;
}

std::string restore_backup(db::Database& database, std::string_view name, std::string_view source,
                           std::optional<std::int64_t> staff_id) {
  check_restore_right(database, staff_id);

  // The caller's texts only select among what the folders hold; the path that is read is made of
  // a location and a listed file name, so no text of the caller ever reaches the file system.
  std::optional<BackupLocation> location;
  for (BackupLocation& candidate : backup_locations(database)) {
    if (candidate.source == source) location = std::move(candidate);
  }
  if (!location) throw db::not_found_error(kBackupNotFound);
  std::optional<fs::path> chosen;
  for (const db::BackupEntry& entry : list_backup_files(location->source, location->folder)) {
    if (entry.name == name) chosen = location->folder / entry.name;
  }
  if (!chosen) throw db::not_found_error(kBackupNotFound);

  // backups_dir refuses a database path without a parent folder; the copy lives in that parent.
  const fs::path main_folder = backup::backups_dir(database.path());
  const TemporaryCopy temporary(main_folder.parent_path() / kTemporaryCopyName);
  {
    std::error_code error;
    fs::copy_file(*chosen, temporary.path(), error);
    if (error) throw db::io_error(error);
  }
  check_backup_file(temporary.path());

  std::optional<db::Connection> copy;
  try {
    copy.emplace(db::open_connection(temporary.path()));
  } catch (const db::DbError& error) {
    throw db::invalid_backup_error(error);
  }
  if (count_active_admins(*copy) == 0) throw db::refused_error(kNoActiveAdmin);

  const auto live_backup_folder = settings::get_backup_folder_setting(database);
  db::in_write_scope(*copy, [&](db::Connection& writing) {
    keep_backup_folder_setting(writing, live_backup_folder);
    audit_restore(writing, name, staff_id);
  });

  const std::string saved = backup::write_backup_file(database, main_folder, kPreRestorePrefix);
  restore_from_connection(database, *copy);
  copy.reset();
  // The readers of every handle on the file, this one's and the other's, are closed; the next
  // reads open fresh ones on the restored data.
  db::reopen_readers_of(database.path());
  return saved;
}

}  // namespace zelvorin::restore
