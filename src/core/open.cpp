#include "core/open.hpp"

#include <system_error>

#include "core/migrations.hpp"
#include "core/schema.hpp"
#include "core/transaction.hpp"
#include "core/wal_checkpoint.hpp"

namespace zelvorin::db {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A PRAGMA that sets a value may answer with a row or without one; both are fine.
void run_setting_pragma(Connection& connection, std::string_view sql) {
  auto stmt = connection.prepare(sql);
  stmt.step();
}

}  // namespace

std::int64_t read_busy_timeout(Connection& connection) {
  return connection.query_int64("PRAGMA busy_timeout");
}

Connection open_connection(const std::filesystem::path& path) {
  if (path.has_parent_path() && !path.parent_path().empty()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) throw io_error(error);
  }

  Connection connection = Connection::open(path.string());

  std::string mode = connection.query_text("PRAGMA journal_mode = WAL");
  if (!equals_ignoring_ascii_case(mode, "wal")) {
    throw database_error("WAL açılamadı (journal_mode=" + mode + ")");
  }
  run_setting_pragma(connection, "PRAGMA foreign_keys = ON");
  run_setting_pragma(connection, "PRAGMA busy_timeout = 5000");
  // A commit never copies the log back into the file itself: that work, which made the slowest
  // commits several times slower than the others, is the background checkpoint's
  // (wal_checkpoint.hpp).
  run_setting_pragma(connection, "PRAGMA wal_autocheckpoint = 0");
  // A log that a reader's snapshot let grow is cut back to this when a writer starts it over.
  run_setting_pragma(connection, "PRAGMA journal_size_limit = " + std::to_string(kLogLimitBytes));
  // Views and triggers stored in a file (a restored backup is outside input) must not call
  // functions that have side effects.
  run_setting_pragma(connection, "PRAGMA trusted_schema = OFF");
  if (connection.query_int64("PRAGMA foreign_keys") != 1) {
    throw database_error("foreign_keys açılamadı");
  }
  if (read_busy_timeout(connection) != 5000) throw database_error("busy_timeout ayarlanamadı");
  if (connection.query_int64("PRAGMA wal_autocheckpoint") != 0) {
    throw database_error("wal_autocheckpoint kapatılamadı");
  }
  if (connection.query_int64("PRAGMA journal_size_limit") != kLogLimitBytes) {
    throw database_error("journal_size_limit ayarlanamadı");
  }
  // In place of the automatic checkpoint: its commits wake the background one.
  watch_commits(connection, path);

  const std::int64_t version = connection.query_int64("PRAGMA user_version");
  if (version > 1) {
    throw database_error(
        "veritabanı şeması desteklenmiyor (user_version=" + std::to_string(version) + ")");
  }

  {
    Transaction opening(connection, Begin::Deferred);
    run_core_schema(connection);
    if (version == 0 && count_zones(connection) == 0) seed_demo_data(connection);
    if (count_categories(connection) > 0) seed_modifier_groups(connection);
    opening.commit();
  }

  run_migrations(connection);

  if (version == 0) connection.execute_script("PRAGMA user_version = 1");
  return connection;
}

Connection open_read_connection(const std::filesystem::path& path) {
  Connection connection = Connection::open_read_only(path.string());
  // A read-only connection cannot switch the journal mode; it only reads the one the file has.
  const std::string mode = connection.query_text("PRAGMA journal_mode");
  if (!equals_ignoring_ascii_case(mode, "wal")) {
    throw database_error("WAL açılamadı (journal_mode=" + mode + ")");
  }
  run_setting_pragma(connection, "PRAGMA busy_timeout = 5000");
  run_setting_pragma(connection, "PRAGMA trusted_schema = OFF");
  if (read_busy_timeout(connection) != 5000) throw database_error("busy_timeout ayarlanamadı");
  return connection;
}

}  // namespace zelvorin::db
