// Restoring backups as an administrator does it from the settings screen: a good backup comes back
// and the pre-restore copy undoes it, the live second folder survives, and every file that is not
// a sound backup of ours (damaged, carrying a trigger or a view, without an active administrator)
// or a name that the listing does not show is refused without touching the live database.

#include "backup/restore.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backup/backup.hpp"
#include "core/read_pool.hpp"
#include "core/transaction.hpp"
#include "core/wal_checkpoint.hpp"
#include "staff/staff.hpp"
#include "support/checkpoint_watch.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

namespace fs = std::filesystem;

// 2025-03-01 00:00:00 local time.
constexpr std::int64_t kMarchFirst = 1740776400;
constexpr const char* kNotOurBackup = "bu dosya sağlam bir Zelvorin yedeği değil";

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void set_modified(const fs::path& path, std::int64_t seconds) {
  fs::last_write_time(path, std::chrono::file_clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

class RestoreTest : public testing::HandleTest {
 protected:
  void SetUp() override {
    HandleTest::SetUp();
    now_ = kMarchFirst;
    db::set_clock_unix_seconds(now_);
    main_ = dir() / "backups";
    admin_ = cafe().admin.id;
  }
  void tick(std::int64_t seconds = 1) {
    now_ += seconds;
    db::set_clock_unix_seconds(now_);
  }
  // A manual backup of the live database, then a second later so the next one gets its own name.
  std::string take_backup() {
    const std::string name = backup::write_backup_file(database(), main_, backup::kManualPrefix);
    tick();
    return name;
  }
  void add_zone(const char* name) {
    conn().execute("INSERT INTO zones (name, sort_order) VALUES (?1, 9)", name);
  }
  // Read through the live handle, which is the one the restore overwrites.
  std::int64_t zones_named(const char* name) {
    return database().with_lock([&](db::Connection& c) {
      return c.query_int64("SELECT COUNT(*) FROM zones WHERE name = ?1", name);
    });
  }
  std::optional<std::string> live_setting(const char* key) {
    return database().with_lock([&](db::Connection& c) -> std::optional<std::string> {
      auto stmt = c.prepare("SELECT value FROM app_settings WHERE key = ?1");
      stmt.bind_all(key);
      if (!stmt.step()) return std::nullopt;
      return stmt.text(0);
    });
  }
  void store_setting(const char* key, const std::optional<std::string>& value) {
    conn().execute("DELETE FROM app_settings WHERE key = ?1", key);
    if (value) conn().execute("INSERT INTO app_settings (key, value) VALUES (?1, ?2)", key, *value);
  }
  std::vector<std::string> pre_restore_copies() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(main_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(restore::kPreRestorePrefix)) names.push_back(name);
    }
    return names;
  }
  void expect_no_temporary_copy() {
    const fs::path temporary = dir() / restore::kTemporaryCopyName;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      fs::path side = temporary;
      side += suffix;
      EXPECT_FALSE(fs::exists(side)) << side;
    }
  }

  std::int64_t now_ = 0;
  fs::path main_;
  std::int64_t admin_ = 0;
};

TEST_F(RestoreTest, GoodBackupComesBackAndItsPreRestoreCopyUndoesIt) {
  add_zone("Kış Bahçesi");
  const std::string backup = take_backup();
  add_zone("Çatı Katı");
  // An administrator the backup does not know yet: the audit row of his restore names nobody.
  const std::int64_t newcomer =
      staff::upsert_staff(conn(), std::nullopt, "Yeni Yönetici", db::StaffRole::Admin, "4321", true)
          .id;
  tick(60);

  const std::string saved = restore::restore_backup(database(), backup, "LOCAL", newcomer);
  EXPECT_EQ(saved, backup::backup_file_name(restore::kPreRestorePrefix, now_));
  EXPECT_TRUE(fs::is_regular_file(main_ / saved));
  EXPECT_EQ(zones_named("Kış Bahçesi"), 1);
  EXPECT_EQ(zones_named("Çatı Katı"), 0);
  // Other connections to the file see the restored pages too.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM staff WHERE id = ?1", newcomer), 0);
  database().with_lock([&](db::Connection& c) {
    auto row = c.prepare(
        "SELECT entity_type, entity_id, details, created_at, staff_id, approved_by_staff_id\n"
        "FROM audit_logs WHERE action = 'BACKUP_RESTORED'");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.text(0), "backup");
    EXPECT_EQ(row.int64(1), 0);
    EXPECT_EQ(row.text(2), "{\"reason\":\"" + backup + "\"}");
    EXPECT_EQ(row.int64(3), now_);
    EXPECT_TRUE(row.is_null(4));
    EXPECT_TRUE(row.is_null(5));
    EXPECT_FALSE(row.step());
  });
  expect_no_temporary_copy();

  // Within the same second the pre-restore copy would take the same name.
  EXPECT_DB_ERROR(restore::restore_backup(database(), saved, "LOCAL", admin_),
                  ErrorKind::RuleRefused, "bu saniyede yedek zaten alındı");
  EXPECT_EQ(zones_named("Çatı Katı"), 0);
  expect_no_temporary_copy();

  tick();
  const std::string undo = restore::restore_backup(database(), saved, "LOCAL", admin_);
  EXPECT_NE(undo, saved);
  EXPECT_EQ(zones_named("Çatı Katı"), 1);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM staff WHERE id = ?1", newcomer), 1);
  // The undone restore's audit row went with it; the undo's own names the acting admin.
  EXPECT_EQ(conn().query_text("SELECT details FROM audit_logs WHERE action = 'BACKUP_RESTORED'"),
            "{\"reason\":\"" + saved + "\"}");
  EXPECT_EQ(conn().query_int64("SELECT staff_id FROM audit_logs WHERE action = 'BACKUP_RESTORED'"),
            admin_);

  // And after a restart of the program.
  database_.reset();
  database_.emplace(db::Database::open(db_path()));
  EXPECT_EQ(zones_named("Çatı Katı"), 1);
  EXPECT_EQ(pre_restore_copies().size(), 2u);
}

TEST_F(RestoreTest, ComesBackWhileTheBackgroundCheckpointWorksOnTheLiveFile) {
  // The bound the log stays under once no reader holds an older snapshot.
  constexpr std::uintmax_t kLogBound = 16u << 20;
  testing::CheckpointWatch loop(db_path(), kLogBound);
  ASSERT_TRUE(loop.running());

  add_zone("Kış Bahçesi");
  const std::string backup = take_backup();
  conn().execute_script("CREATE TABLE bulk (b BLOB)");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    add_zone("Çatı Katı");
    // Megabytes of log, so that the loop copies and empties it while the restore runs.
    for (int i = 0; i < 12; ++i) {
      db::in_write_scope(conn(), [](db::Connection& c) {
        c.execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 256)\n"
            "INSERT INTO bulk (b) SELECT randomblob(3900) FROM n");
      });
    }
    tick();
    restore::restore_backup(database(), backup, "LOCAL", admin_);
    EXPECT_EQ(zones_named("Kış Bahçesi"), 1);
    EXPECT_EQ(zones_named("Çatı Katı"), 0);
    EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM sqlite_master WHERE name = 'bulk'"), 0);
    conn().execute_script("CREATE TABLE bulk (b BLOB)");
    expect_no_temporary_copy();
  }
  // The restored pages went through the log; the loop brings it back down.
  ASSERT_TRUE(loop.wait_until_small(std::chrono::seconds(60)));
  EXPECT_FALSE(loop.failure().has_value()) << *loop.failure();
  EXPECT_LT(db::wal_file_state(db_path()).bytes, kLogBound);
  EXPECT_EQ(database().with_lock(
                [](db::Connection& c) { return c.query_text("PRAGMA integrity_check"); }),
            "ok");
}

TEST_F(RestoreTest, EveryReaderOnTheFileIsReopenedAndReadsTheRestoredData) {
  // The restore runs on either handle of the program: the window's or the LAN server's, which
  // keeps readers.
  for (const bool through_lan : {false, true}) {
    SCOPED_TRACE(through_lan ? "restored through the LAN handle" : "restored through the window's");
    const std::string kept = through_lan ? "Kış Bahçesi 2" : "Kış Bahçesi 1";
    const std::string dropped = through_lan ? "Çatı Katı 2" : "Çatı Katı 1";
    db::Database lan = db::Database::open(db_path());
    lan.open_readers(2);
    add_zone(kept.c_str());
    const std::int64_t restores =
        conn().query_int64("SELECT COUNT(*) FROM audit_logs WHERE action = 'BACKUP_RESTORED'");
    const std::string backup = take_backup();
    add_zone(dropped.c_str());
    const auto zones_on_reader = [&](const std::string& name) {
      return lan.with_reader([&](db::Connection& c) {
        return c.query_int64("SELECT COUNT(*) FROM zones WHERE name = ?1", name);
      });
    };
    // One reader out, in the middle of a read, and one idle in the pool while the restore runs.
    std::optional<db::ReadPool::Lease> out(lan.readers()->acquire());
    ASSERT_EQ(out->connection().query_int64("SELECT COUNT(*) FROM zones WHERE name = ?1", dropped),
              1);
    ASSERT_EQ(zones_on_reader(dropped), 1);
    const std::uint64_t newest = lan.readers()->readers_opened();
    ASSERT_EQ(lan.readers()->readers_open(), 2u);
    tick(60);

    restore::restore_backup(through_lan ? lan : database(), backup, "LOCAL", admin_);
    EXPECT_EQ(lan.readers()->readers_open(), 1u);
    out.reset();
    EXPECT_EQ(lan.readers()->readers_open(), 0u);

    EXPECT_EQ(zones_on_reader(dropped), 0);
    EXPECT_EQ(zones_on_reader(kept), 1);
    db::ReadPool::Lease fresh = lan.readers()->acquire();
    EXPECT_GT(fresh.serial(), newest);
    EXPECT_EQ(fresh.connection().query_int64(
                  "SELECT COUNT(*) FROM audit_logs WHERE action = 'BACKUP_RESTORED'"),
              restores + 1);
    tick();
  }
}

TEST_F(RestoreTest, KeepsTheLiveSecondFolderAndTakesEveryOtherSettingFromTheBackup) {
  struct Case {
    std::optional<std::string> in_backup;
    std::optional<std::string> live;
  } cases[] = {
      {"/media/eski", "/media/yeni"},
      {"/media/eski", std::nullopt},
      {std::nullopt, "/media/yeni"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in_backup.value_or("-") + " / " + c.live.value_or("-"));
    store_setting("backup_folder", c.in_backup);
    store_setting("mod_kiosk", "yedekteki");
    const std::string backup = take_backup();
    store_setting("backup_folder", c.live);
    store_setting("mod_kiosk", "canlı");

    restore::restore_backup(database(), backup, "LOCAL", admin_);
    EXPECT_EQ(live_setting("backup_folder"), c.live);
    EXPECT_EQ(live_setting("mod_kiosk"), "yedekteki");
    tick();
  }
}

TEST_F(RestoreTest, RefusedFilesAndNamesChangeNothing) {
  const std::string good = take_backup();
  const fs::path good_path = main_ / good;
  // A copy of the good backup under another listed name, changed through a plain connection.
  auto variant = [&](const char* sql) {
    return [&good_path, sql](const fs::path& path) {
      fs::copy_file(good_path, path);
      db::Connection::open(path.string()).execute_script(sql);
    };
  };
  struct Case {
    const char* label;
    std::string name;
    std::string source;
    std::function<void(const fs::path&)> make;  // writes the named file into the main folder
    ErrorKind kind;
    const char* expected;
  } cases[] = {
      {"not an SQLite file", "zelvorin-bozuk.db", "LOCAL",
       [](const fs::path& p) { write_bytes(p, std::string(8192, 'x')); }, ErrorKind::InvalidInput,
       kNotOurBackup},
      {"truncated", "zelvorin-yarim.db", "LOCAL",
       [&](const fs::path& p) {
         const std::string bytes = read_bytes(good_path);
         write_bytes(p, bytes.substr(0, bytes.size() / 2));
       },
       ErrorKind::InvalidInput, kNotOurBackup},
      {"trigger", "zelvorin-tetik.db", "LOCAL",
       variant("CREATE TRIGGER pay_nothing AFTER INSERT ON payments BEGIN\n"
               "  UPDATE orders SET paid_kurus = total_kurus;\n"
               "END;"),
       ErrorKind::InvalidInput, kNotOurBackup},
      {"view", "zelvorin-gorunum.db", "LOCAL", variant("CREATE VIEW open_orders AS SELECT 1;"),
       ErrorKind::InvalidInput, kNotOurBackup},
      {"foreign table", "zelvorin-fazla.db", "LOCAL", variant("CREATE TABLE notes (text TEXT);"),
       ErrorKind::InvalidInput, kNotOurBackup},
      {"foreign index", "zelvorin-dizin.db", "LOCAL",
       variant("CREATE INDEX idx_foreign ON zones(name);"), ErrorKind::InvalidInput, kNotOurBackup},
      {"lacks payments", "zelvorin-eksik.db", "LOCAL", variant("DROP TABLE payments;"),
       ErrorKind::InvalidInput, kNotOurBackup},
      {"newer schema", "zelvorin-yeni.db", "LOCAL", variant("PRAGMA user_version = 2;"),
       ErrorKind::InvalidInput, kNotOurBackup},
      {"no active admin", "zelvorin-yoneticisiz.db", "LOCAL",
       variant("UPDATE staff SET is_active = 0 WHERE role = 'ADMIN';"), ErrorKind::RuleRefused,
       "yedekte etkin yönetici yok, geri yüklenemez"},
      {"live file by a relative name", "../zelvorin.db", "LOCAL", nullptr, ErrorKind::NotFound,
       "yedek bulunamadı"},
      {"absolute path", good_path.string(), "LOCAL", nullptr, ErrorKind::NotFound,
       "yedek bulunamadı"},
      {"source in lower case", good, "local", nullptr, ErrorKind::NotFound, "yedek bulunamadı"},
      {"no second folder", good, "COPY", nullptr, ErrorKind::NotFound, "yedek bulunamadı"},
      {"name without the prefix", "notes.db", "LOCAL",
       [&](const fs::path& p) { fs::copy_file(good_path, p); }, ErrorKind::NotFound,
       "yedek bulunamadı"},
      {"folder of a backup's name", "zelvorin-klasor.db", "LOCAL",
       [](const fs::path& p) { fs::create_directory(p); }, ErrorKind::NotFound, "yedek bulunamadı"},
  };
  add_zone("Canlı");
  const std::string live_before = read_bytes(db_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string file_before;
    if (c.make) {
      c.make(main_ / c.name);
      if (fs::is_regular_file(main_ / c.name)) file_before = read_bytes(main_ / c.name);
    }
    EXPECT_DB_ERROR(restore::restore_backup(database(), c.name, c.source, admin_), c.kind,
                    c.expected);
    EXPECT_EQ(zones_named("Canlı"), 1);
    EXPECT_TRUE(pre_restore_copies().empty());
    expect_no_temporary_copy();
    if (!file_before.empty()) {
      EXPECT_EQ(read_bytes(main_ / c.name), file_before);
    }
    tick();
  }
  // The refused files were listed where they carry a backup's name, yet none of them was used.
  EXPECT_EQ(read_bytes(db_path()), live_before);
}

TEST_F(RestoreTest, ListsBothFoldersNewestFirst) {
  const fs::path second = dir() / "usb";
  fs::create_directories(second);
  const std::string older = take_backup();
  const std::string newer = take_backup();
  set_modified(main_ / older, kMarchFirst - 100);
  set_modified(main_ / newer, kMarchFirst - 50);
  // Same time as the newer backup: the larger name comes first, here the automatic one.
  write_bytes(main_ / "zelvorin-auto-20250228-235000.db", "x");
  set_modified(main_ / "zelvorin-auto-20250228-235000.db", kMarchFirst - 50);
  // Not restorable: another name, another extension, a folder.
  fs::copy_file(main_ / older, main_ / "notes.db");
  write_bytes(main_ / "zelvorin-not.txt", "x");
  fs::create_directory(main_ / "zelvorin-klasor.db");
  fs::copy_file(main_ / newer, second / newer);
  set_modified(second / newer, kMarchFirst - 50);
  store_setting("backup_folder", second.string());

  auto listed = [&] {
    std::vector<std::string> entries;
    for (const auto& e : restore::list_backups(database(), admin_)) {
      entries.push_back(e.source + " " + e.name + " " + std::to_string(e.created_at));
    }
    return entries;
  };
  const std::string at_newer = std::to_string(kMarchFirst - 50);
  EXPECT_EQ(listed(), (std::vector<std::string>{
                          "LOCAL zelvorin-auto-20250228-235000.db " + at_newer,
                          "LOCAL " + newer + " " + at_newer,
                          "COPY " + newer + " " + at_newer,
                          "LOCAL " + older + " " + std::to_string(kMarchFirst - 100),
                      }));
  EXPECT_EQ(restore::list_backups(database(), admin_).at(1).size_bytes,
            static_cast<std::int64_t>(fs::file_size(main_ / newer)));

  // The second disk removed: only the main folder is listed, without an error.
  fs::remove_all(second);
  EXPECT_EQ(listed().size(), 3u);
}

TEST_F(RestoreTest, OnlyAnAdministratorListsOrRestores) {
  const std::string backup = take_backup();
  add_zone("Canlı");
  struct Case {
    std::optional<std::int64_t> staff;
    ErrorKind kind;
    const char* expected;
  } cases[] = {
      {cafe().waiter.id, ErrorKind::Denied, "yedeği yalnız yönetici geri yükler"},
      {cafe().cashier.id, ErrorKind::Denied, "yedeği yalnız yönetici geri yükler"},
      {std::nullopt, ErrorKind::Pin, "önce PIN ile giriş yap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_DB_ERROR(restore::list_backups(database(), c.staff), c.kind, c.expected);
    EXPECT_DB_ERROR(restore::restore_backup(database(), backup, "LOCAL", c.staff), c.kind,
                    c.expected);
  }
  EXPECT_EQ(zones_named("Canlı"), 1);
  EXPECT_TRUE(pre_restore_copies().empty());
}

TEST_F(RestoreTest, OnlyActiveAdministratorsCount) {
  EXPECT_EQ(restore::count_active_admins(conn()), 1);
  conn().execute("UPDATE staff SET is_active = 0 WHERE role = 'ADMIN'");
  EXPECT_EQ(restore::count_active_admins(conn()), 0);
}

}  // namespace
}  // namespace zelvorin
