// Opening the database file: the refusals, the folder, the lock and the write scope.

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "core/migrations.hpp"
#include "core/transaction.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using testing::DbTest;
using testing::TempDirTest;

class OpenTest : public TempDirTest {};

// Goes through the plain Connection, not db::open_connection, so a test can plant or inspect a
// file without its version check, migration or seeding.
db::Connection raw_file(const std::filesystem::path& path) {
  return db::Connection::open(path.string());
}

TEST_F(OpenTest, CreatesMissingFoldersAndTheFile) {
  const auto path = dir() / "a" / "b" / "zelvorin.db";
  db::Connection conn = db::open_connection(path);
  EXPECT_TRUE(std::filesystem::exists(path));
  // Version 1 shows that the migration ran. The foreign key, busy timeout and trusted schema
  // settings below belong to a connection, not to the file, so they have to be read on the
  // connection that open_connection returned.
  EXPECT_EQ(conn.query_int64("PRAGMA user_version"), 1);
  EXPECT_EQ(conn.query_text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(conn.query_int64("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(db::read_busy_timeout(conn), 5000);
  EXPECT_EQ(conn.query_int64("PRAGMA trusted_schema"), 0);
}

TEST_F(OpenTest, FolderThatCannotBeMadeIsAFileError) {
  { std::ofstream(dir() / "plain-file") << "x"; }
  // Caught by hand because only the start of the message is compared; rfind with position 0
  // matches nowhere but at the start, so it gives 0 or npos.
  try {
    db::open_connection(dir() / "plain-file" / "zelvorin.db");
    FAIL() << "opening below a plain file must fail";
  } catch (const db::DbError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("dosya hatası: ", 0), 0u) << e.what();
  }
}

TEST_F(OpenTest, InMemoryDatabaseIsRefusedForWal) {
  // SQLite does not fail when WAL is requested for an in-memory database; it answers with the mode
  // it kept, here "memory". The refusal therefore depends on checking that answer.
  EXPECT_DB_ERROR(db::open_connection(":memory:"), ErrorKind::Database,
                  "WAL açılamadı (journal_mode=memory)");
}

TEST_F(OpenTest, NewerSchemaIsRefusedAndLeftUntouched) {
  const auto path = dir() / "zelvorin.db";
  {
    auto conn = raw_file(path);
    // Version 2 is one above the version 1 that a fresh file gets.
    conn.execute_script(
        "CREATE TABLE keep (v TEXT); INSERT INTO keep VALUES ('x'); PRAGMA user_version = 2;");
  }
  EXPECT_DB_ERROR(db::open_connection(path), ErrorKind::Database,
                  "veritabanı şeması desteklenmiyor (user_version=2)");
  auto conn = raw_file(path);
  // The one entry is the keep table itself, so no migration added its own tables before the
  // refusal.
  EXPECT_EQ(conn.query_int64("SELECT COUNT(*) FROM sqlite_master"), 1);
  EXPECT_EQ(conn.query_text("SELECT v FROM keep"), "x");
  EXPECT_EQ(conn.query_int64("PRAGMA user_version"), 2);
  // SQLite stores WAL mode in the file, so a later connection sees it. What the refusal leaves
  // alone is the tables, rows and version, not the journal mode.
  EXPECT_EQ(conn.query_text("PRAGMA journal_mode"), "wal");
}

TEST_F(OpenTest, NegativeVersionCountsAsCurrent) {
  const auto path = dir() / "zelvorin.db";
  {
    auto conn = db::open_connection(path);
    // Emptying zones makes a later seeding visible: any demo zone would lift the count above 0.
    conn.execute_script("DELETE FROM tables; DELETE FROM zones; PRAGMA user_version = -3;");
  }
  auto conn = db::open_connection(path);
  EXPECT_EQ(conn.query_int64("SELECT COUNT(*) FROM zones"), 0) << "no demonstration seed";
  EXPECT_EQ(conn.query_int64("PRAGMA user_version"), -3) << "not rewritten";
}

TEST_F(OpenTest, VersionZeroFileWithZonesGetsNoDemoRowsButIsMigrated) {
  const auto path = dir() / "zelvorin.db";
  {
    auto conn = db::open_connection(path);
    // Resetting the version to 0 sends a file that already has its tables through migration again.
    // The single zone left is enough to hold back the demo rows, so tables stays empty.
    conn.execute_script(
        "DELETE FROM tables; DELETE FROM zones WHERE name != 'Teras'; PRAGMA user_version = 0;");
  }
  auto conn = db::open_connection(path);
  EXPECT_EQ(conn.query_int64("SELECT COUNT(*) FROM zones"), 1);
  EXPECT_EQ(conn.query_int64("SELECT COUNT(*) FROM tables"), 0);
  EXPECT_EQ(conn.query_int64("PRAGMA user_version"), 1);
}

TEST_F(OpenTest, DatabaseHandleKeepsItsPath) {
  const auto path = dir() / "zelvorin.db";
  db::Database database = db::Database::open(path);
  EXPECT_EQ(database.path(), path);
  EXPECT_EQ(database.with_lock([](db::Connection& c) { return c.query_int64("SELECT 7"); }), 7);
}

// ---- the lock ----

TEST_F(DbTest, AnAnswerLeavesTheLockSoundAFaultBreaksIt) {
  db::Database database = db::Database::open(db_path());
  EXPECT_DB_ERROR(
      database.with_lock([](db::Connection&) -> int { throw db::refused_error("stok yetersiz"); }),
      ErrorKind::RuleRefused, "stok yetersiz");
  EXPECT_FALSE(database.lock_broken());
  EXPECT_EQ(database.with_lock([](db::Connection& c) { return c.query_int64("SELECT 1"); }), 1);

  EXPECT_THROW(
      database.with_lock([](db::Connection&) -> int { throw std::logic_error("a fault of ours"); }),
      std::logic_error);
  EXPECT_TRUE(database.lock_broken());
  // The same query succeeded before the fault, so it is the broken lock that refuses it, not the
  // SQL.
  EXPECT_DB_ERROR(database.with_lock([](db::Connection& c) { return c.query_int64("SELECT 1"); }),
                  ErrorKind::Database, "veritabanı kilidi bozuk");
}

// ---- write scopes ----

TEST_F(DbTest, UncommittedWriteScopeRollsBack) {
  conn().execute_script("CREATE TABLE t (v INTEGER)");
  {
    // Leaving the block without commit() lets the destructor roll back, which also ends the
    // transaction.
    db::WriteScope scope(conn());
    conn().execute("INSERT INTO t (v) VALUES (?1)", 5);
  }
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM t"), 0);

  // in_write_scope commits once the callback returns normally, so the count is 1: this row without
  // the 5 rolled back above.
  db::in_write_scope(conn(), [](db::Connection& c) { c.execute("INSERT INTO t VALUES (1)"); });
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM t"), 1);
}

TEST_F(DbTest, FailedCommitLeavesNoTransactionOpen) {
  conn().execute_script(
      "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
      "CREATE TABLE child (pid INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);");
  db::WriteScope scope(conn());
  // No parent 42 exists, but the deferred constraint accepts the insert and is checked only at
  // commit.
  conn().execute("INSERT INTO child (pid) VALUES (42)");
  try {
    scope.commit();
    FAIL() << "a deferred foreign key must make the commit fail";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.kind(), db::DbError::Kind::Database);
    EXPECT_EQ(std::string(e.what()), "veritabanı hatası: FOREIGN KEY constraint failed");
  }
  // SQLite keeps the transaction open when a deferred constraint fails the commit. The scope is
  // still alive here, so commit() itself must have rolled back, not the destructor.
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM child"), 0);
}

TEST_F(DbTest, OnlyAnUnchangedWriteScopeHoldsTheWriteLockUnchanged) {
  conn().execute_script("CREATE TABLE t (v INTEGER)");
  EXPECT_FALSE(conn().holds_unchanged_write_lock());
  {
    // A read scope never qualifies, even though nothing has changed.
    db::ReadScope read(conn());
    conn().query_int64("SELECT COUNT(*) FROM t");
    EXPECT_FALSE(conn().holds_unchanged_write_lock());
  }
  {
    db::WriteScope scope(conn());
    conn().query_int64("SELECT COUNT(*) FROM t");
    // The write lock is held from the start of the scope, before any write.
    EXPECT_TRUE(conn().holds_unchanged_write_lock());
    // An update that changes no row leaves it so; one row changed ends it.
    conn().execute("UPDATE t SET v = 1 WHERE v = 2");
    EXPECT_TRUE(conn().holds_unchanged_write_lock());
    conn().execute("INSERT INTO t (v) VALUES (1)");
    EXPECT_FALSE(conn().holds_unchanged_write_lock());
  }
  // A transaction begun without the scope changes rows after the count was last taken.
  {
    // This empty scope takes the count afresh after the insert above, so the bare BEGIN IMMEDIATE
    // below starts as unchanged.
    db::WriteScope scope(conn());
    scope.commit();
  }
  conn().execute_script("BEGIN IMMEDIATE");
  EXPECT_TRUE(conn().holds_unchanged_write_lock());
  conn().execute("INSERT INTO t (v) VALUES (2)");
  EXPECT_FALSE(conn().holds_unchanged_write_lock());
  conn().execute_script("ROLLBACK");
  EXPECT_FALSE(conn().holds_unchanged_write_lock());
}

// ---- strict reads ----

TEST_F(DbTest, TypedReadsRefuseTheWrongTypeAndMissingRows) {
  // SQLite's own integer read would turn 'x' or NULL into 0; the typed read checks the column type
  // first, so bad data surfaces as an error.
  EXPECT_DB_ERROR(conn().query_int64("SELECT 'x'"), ErrorKind::Database,
                  "veritabanı hatası: invalid column type TEXT at index 0 ('x'), expected INTEGER");
  EXPECT_DB_ERROR(conn().query_int64("SELECT NULL"), ErrorKind::Database,
                  "veritabanı hatası: invalid column type NULL at index 0 (NULL), expected "
                  "INTEGER");
  EXPECT_DB_ERROR(conn().query_int64("SELECT 1 WHERE 0"), ErrorKind::Database,
                  "veritabanı hatası: Query returned no rows");
  // The same empty result is an error for query_int64 but nullopt here.
  EXPECT_EQ(conn().query_optional_int64("SELECT 1 WHERE 0"), std::nullopt);
  EXPECT_THROW(conn().prepare("SELECT 1; SELECT 2"), db::DbError);
}

TEST_F(DbTest, StatementsAreReusableAndNestable) {
  constexpr const char* kNext = "SELECT id FROM zones WHERE id > ?1 ORDER BY id";
  std::vector<std::optional<std::int64_t>> next_ids;
  // The trailing 0 binds ?1, so the outer loop visits every zone with an id above 0. Sharing one
  // statement with the nested query would rebind and reset the outer loop in mid-step.
  conn().for_each_row(
      kNext,
      [&](const db::Statement& row) {
        // The same text prepared while the first is still stepping gets a statement of its own.
        next_ids.push_back(conn().query_optional_int64(kNext, row.int64(0)));
      },
      0);
  // With zones 1, 2 and 3, row 1 finds 2, row 2 finds 3, and row 3 finds nothing.
  EXPECT_EQ(next_ids, (std::vector<std::optional<std::int64_t>>{2, 3, std::nullopt}));
}

}  // namespace
}  // namespace zelvorin
