// The process-wide SQLite settings: taken before the library starts, refused quietly once it has,
// and connections open and work the same either way.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "core/connection.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using SqliteProcessSettingsTest = testing::TempDirTest;

// The library's count of the memory it holds now; 0 while its allocation statistics are off.
std::int64_t memory_counted() {
  sqlite3_int64 current = 0;
  sqlite3_int64 highest = 0;
  EXPECT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 0), SQLITE_OK);
  return current;
}

// Each test runs in a process of its own, where this opening is the first use of SQLite.
TEST_F(SqliteProcessSettingsTest, TakenByTheFirstOpeningAndRefusedQuietlyAfterIt) {
  const std::string path = (dir() / "settings.db").string();
  db::Connection first = db::Connection::open(path);
  first.execute_script("CREATE TABLE t (x INTEGER NOT NULL); INSERT INTO t (x) VALUES (7);");
  ASSERT_TRUE(db::configure_sqlite_process());
  EXPECT_EQ(memory_counted(), 0) << "the allocation statistics are still on";

  // Once SQLite has started, asking again is refused without harm, and the first answer stands.
  EXPECT_FALSE(db::apply_sqlite_process_settings());
  EXPECT_TRUE(db::configure_sqlite_process());
  db::Connection second = db::Connection::open(path);
  EXPECT_EQ(second.query_int64("SELECT x FROM t"), 7);
  EXPECT_EQ(first.query_int64("SELECT COUNT(*) FROM t"), 1);
  EXPECT_EQ(memory_counted(), 0);
}

}  // namespace
}  // namespace zelvorin
