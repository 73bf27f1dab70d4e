// The readers of a handle: what they see of the writer's commits, that they cannot write, how
// they follow the writer's broken lock, how the pool hands them out and gives them back, and how
// a reopen replaces them.

#include "core/read_pool.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/database.hpp"
#include "core/open.hpp"
#include "core/transaction.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {
namespace {

class ReadPoolTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    database_.emplace(db::Database::open(db_path()));
    database_->open_readers(2);
  }
  void TearDown() override {
    database_.reset();
    DbTest::TearDown();
  }
  db::Database& database() { return *database_; }
  db::ReadPool& pool() { return *database_->readers(); }

  std::optional<std::string> zone_name_on_reader(std::int64_t zone_id) {
    return database().with_reader([&](db::Connection& c) -> std::optional<std::string> {
      auto stmt = c.prepare("SELECT name FROM zones WHERE id = ?1");
      stmt.bind_all(zone_id);
      if (!stmt.step()) return std::nullopt;
      return stmt.text(0);
    });
  }
  std::int64_t zones_on_reader() {
    return database().with_reader(
        [](db::Connection& c) { return c.query_int64("SELECT COUNT(*) FROM zones"); });
  }
  void break_the_lock() {
    EXPECT_THROW(database().with_lock([](db::Connection&) -> int { throw std::logic_error("x"); }),
                 std::logic_error);
    ASSERT_TRUE(database().lock_broken());
  }

  std::optional<db::Database> database_;
};

TEST_F(ReadPoolTest, AReaderSeesEveryCommitOfTheWriterAndOfAnotherConnection) {
  // Both readers have read once before the writes, so the reads below run on readers that were
  // idle in the pool while the commits came.
  {
    db::ReadPool::Lease first = pool().acquire();
    db::ReadPool::Lease second = pool().acquire();
    first.connection().query_int64("SELECT COUNT(*) FROM zones");
    second.connection().query_int64("SELECT COUNT(*) FROM zones");
  }
  ASSERT_EQ(pool().readers_opened(), 2u);

  const std::int64_t before = zones_on_reader();
  std::int64_t zone_id = 0;
  struct Step {
    const char* what;
    std::function<void()> write;
    std::optional<std::string> name;
    std::int64_t zones;
  };
  const std::vector<Step> steps = {
      {"insert on the writer",
       [&] {
         database().with_lock([&](db::Connection& c) {
           db::in_write_scope(c, [&](db::Connection& w) {
             w.execute("INSERT INTO zones (name, sort_order) VALUES ('Teras', 9)");
             zone_id = w.last_insert_rowid();
           });
         });
       },
       "Teras", before + 1},
      {"update on another connection",
       [&] { conn().execute("UPDATE zones SET name = 'Bahçe' WHERE id = ?1", zone_id); }, "Bahçe",
       before + 1},
      {"delete on the writer",
       [&] {
         database().with_lock(
             [&](db::Connection& c) { c.execute("DELETE FROM zones WHERE id = ?1", zone_id); });
       },
       std::nullopt, before}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.write();
    // Twice, so that both idle readers are asked.
    for (int read = 0; read < 2; ++read) {
      EXPECT_EQ(zone_name_on_reader(zone_id), step.name);
      EXPECT_EQ(zones_on_reader(), step.zones);
    }
  }
  EXPECT_EQ(pool().readers_opened(), 2u);
}

TEST_F(ReadPoolTest, AReaderCannotWriteAndTheRefusalIsAnAnswer) {
  const std::int64_t zones = conn().query_int64("SELECT COUNT(*) FROM zones");
  for (const char* sql : {"INSERT INTO zones (name, sort_order) VALUES ('Yazılmaz', 1)",
                          "UPDATE zones SET name = 'Yazılmaz'", "DELETE FROM zones",
                          "CREATE TABLE yazilmaz (v INTEGER)"}) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(database().with_reader([&](db::Connection& c) { return c.execute(sql); }),
                 db::DbError);
    EXPECT_FALSE(database().lock_broken());
  }
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM zones"), zones);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM zones WHERE name = 'Yazılmaz'"), 0);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM sqlite_master WHERE name = 'yazilmaz'"), 0);
}

TEST_F(ReadPoolTest, OnceTheWritersLockIsBrokenEveryPathRefuses) {
  // A reader is out while the lock breaks; it is not used again after.
  std::optional<db::ReadPool::Lease> held(pool().acquire());
  break_the_lock();
  held.reset();

  db::Database without_readers = db::Database::open(db_path());
  EXPECT_THROW(
      without_readers.with_lock([](db::Connection&) -> int { throw std::runtime_error("x"); }),
      std::runtime_error);
  const std::vector<std::pair<const char*, std::function<std::int64_t()>>> paths = {
      {"writer", [&] { return database().with_lock([](db::Connection&) { return 1; }); }},
      {"reader", [&] { return database().with_reader([](db::Connection&) { return 1; }); }},
      {"reader of a handle without readers",
       [&] { return without_readers.with_reader([](db::Connection&) { return 1; }); }}};
  const std::uint64_t served = pool().leases_served();
  for (const auto& [what, run] : paths) {
    SCOPED_TRACE(what);
    EXPECT_DB_ERROR(run(), ErrorKind::Database, "veritabanı kilidi bozuk");
  }
  EXPECT_EQ(pool().leases_served(), served);
}

TEST_F(ReadPoolTest, AFaultOnAReaderBreaksTheLockAndAnAnswerDoesNot) {
  EXPECT_DB_ERROR(database().with_reader(
                      [](db::Connection&) -> int { throw db::refused_error("stok yetersiz"); }),
                  ErrorKind::RuleRefused, "stok yetersiz");
  EXPECT_FALSE(database().lock_broken());
  EXPECT_EQ(zones_on_reader(), conn().query_int64("SELECT COUNT(*) FROM zones"));

  const std::size_t open_before = pool().readers_open();
  EXPECT_THROW(
      database().with_reader([](db::Connection&) -> int { throw std::logic_error("a fault"); }),
      std::logic_error);
  EXPECT_TRUE(database().lock_broken());
  // The reader the fault ran on was closed, not given back.
  EXPECT_EQ(pool().readers_open(), open_before - 1);
  EXPECT_DB_ERROR(database().with_lock([](db::Connection&) { return 1; }), ErrorKind::Database,
                  "veritabanı kilidi bozuk");
}

TEST_F(ReadPoolTest, AReaderLeftInATransactionIsGivenBackOnTheLastCommit) {
  db::Database single = db::Database::open(db_path());
  single.open_readers(1);
  const auto count = [&] {
    return single.with_reader(
        [](db::Connection& c) { return c.query_int64("SELECT COUNT(*) FROM zones"); });
  };
  const std::int64_t before = count();
  // The work begins a read transaction, reads (which fixes its snapshot) and fails with an
  // answer, leaving the transaction open.
  EXPECT_DB_ERROR(single.with_reader([](db::Connection& c) -> int {
    c.execute_script("BEGIN");
    c.query_int64("SELECT COUNT(*) FROM zones");
    throw db::refused_error("yarıda");
  }),
                  ErrorKind::RuleRefused, "yarıda");
  conn().execute("INSERT INTO zones (name, sort_order) VALUES ('Sonra', 5)");
  EXPECT_EQ(count(), before + 1);
  EXPECT_EQ(single.readers()->readers_opened(), 1u);
  EXPECT_FALSE(single.with_reader([](db::Connection& c) { return c.in_transaction(); }));
}

TEST_F(ReadPoolTest, ReadersAreOpenedOnNeedUpToTheCapacityAndReused) {
  EXPECT_EQ(pool().readers_open(), 0u);
  EXPECT_EQ(pool().capacity(), 2u);
  {
    db::ReadPool::Lease first = pool().acquire();
    EXPECT_EQ(pool().readers_open(), 1u);
    db::ReadPool::Lease second = pool().acquire();
    EXPECT_EQ(pool().readers_open(), 2u);
    EXPECT_NE(first.serial(), second.serial());
    EXPECT_NE(first.connection().raw(), second.connection().raw());
  }
  for (int i = 0; i < 5; ++i) zones_on_reader();
  EXPECT_EQ(pool().readers_opened(), 2u);
  EXPECT_EQ(pool().readers_open(), 2u);
  EXPECT_EQ(pool().leases_served(), 7u);

  // A capacity of none still reads, on one reader.
  db::ReadPool smallest(db_path(), 0);
  EXPECT_EQ(smallest.capacity(), 1u);
  EXPECT_EQ(smallest.acquire().connection().query_int64("SELECT 1"), 1);
}

TEST_F(ReadPoolTest, AReopenClosesIdleReadersAtOnceAndReadersOutWhenGivenBack) {
  std::uint64_t idle_serial = 0;
  {
    db::ReadPool::Lease lease = pool().acquire();
    idle_serial = lease.serial();
  }
  std::optional<db::ReadPool::Lease> out(pool().acquire());
  ASSERT_EQ(out->serial(), idle_serial);
  std::optional<db::ReadPool::Lease> second(pool().acquire());
  const std::uint64_t second_serial = second->serial();
  second.reset();
  ASSERT_EQ(pool().readers_open(), 2u);

  pool().reopen();
  EXPECT_EQ(pool().readers_open(), 1u);  // the idle one closed, the one out still open
  EXPECT_EQ(out->connection().query_int64("SELECT 1"), 1);
  out.reset();
  EXPECT_EQ(pool().readers_open(), 0u);

  const std::uint64_t newest = std::max(idle_serial, second_serial);
  for (int i = 0; i < 2; ++i) {
    db::ReadPool::Lease fresh = pool().acquire();
    EXPECT_GT(fresh.serial(), newest);
  }
}

TEST_F(ReadPoolTest, AReopenOfAFileReachesThePoolsOfEveryHandleOnItAndNoOther) {
  db::Database other_handle = db::Database::open(dir() / "." / "zelvorin.db");
  other_handle.open_readers(1);
  const std::filesystem::path elsewhere = dir() / "baska.db";
  db::Database other_file = db::Database::open(elsewhere);
  other_file.open_readers(1);
  for (db::Database* handle : {&database(), &other_handle, &other_file}) {
    handle->with_reader([](db::Connection& c) { return c.query_int64("SELECT 1"); });
    ASSERT_EQ(handle->readers()->readers_open(), 1u);
  }

  db::reopen_readers_of(db_path());
  EXPECT_EQ(pool().readers_open(), 0u);
  EXPECT_EQ(other_handle.readers()->readers_open(), 0u);
  EXPECT_EQ(other_file.readers()->readers_open(), 1u);
}

TEST_F(ReadPoolTest, AReopenOfAFileReachesAPoolKeptWithoutAHandle) {
  // A pool made on its own, as the long reports keep one on their file, whichever its choice for
  // moved files, and named by another spelling of the path, is reopened with the handles' pools.
  for (const db::MovedFile moved : {db::MovedFile::Kept, db::MovedFile::Closed}) {
    SCOPED_TRACE(moved == db::MovedFile::Closed ? "closing moved readers" : "keeping them");
    db::ReadPool kept(dir() / "." / "zelvorin.db", 2, moved);
    std::uint64_t before = 0;
    {
      db::ReadPool::Lease first = kept.acquire();
      db::ReadPool::Lease second = kept.acquire();
      before = std::max(first.serial(), second.serial());
    }
    ASSERT_EQ(kept.readers_open(), 2u);
    db::reopen_readers_of(db_path());
    EXPECT_EQ(kept.readers_open(), 0u);
    EXPECT_GT(kept.acquire().serial(), before);
  }
}

TEST_F(ReadPoolTest, ManyThreadsShareTheFewReadersAndNoneSeesTimeGoBack) {
  // More threads than readers read while the writer commits one zone after another: every read is
  // served, no thread ever sees fewer zones than it saw before, and each sees the last commit once
  // the writer is done.
  constexpr int kThreads = 8;
  constexpr int kReads = 200;
  constexpr int kWrites = 100;
  const std::int64_t before = conn().query_int64("SELECT COUNT(*) FROM zones");
  std::latch start(kThreads + 1);
  std::atomic<bool> written = false;
  std::vector<std::string> faults(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      std::int64_t seen = before;
      try {
        // The last read is one that began after the writer was seen done.
        for (int i = 1;; ++i) {
          const bool done = written;
          const std::int64_t now = zones_on_reader();
          if (now < seen) faults[t] = "went back from " + std::to_string(seen);
          seen = now;
          if (done && i >= kReads) break;
        }
        if (seen != before + kWrites) faults[t] = "ended on " + std::to_string(seen);
      } catch (const std::exception& error) {
        faults[t] = error.what();
      }
    });
  }
  start.arrive_and_wait();
  for (int i = 0; i < kWrites; ++i) {
    database().with_lock([&](db::Connection& c) {
      db::in_write_scope(c, [&](db::Connection& w) {
        w.execute("INSERT INTO zones (name, sort_order) VALUES (?1, 50)", "Z" + std::to_string(i));
      });
    });
  }
  written = true;
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], "") << "thread " << t;
  EXPECT_LE(pool().readers_opened(), pool().capacity());
  EXPECT_GE(pool().leases_served(), static_cast<std::uint64_t>(kThreads * kReads));
  EXPECT_FALSE(database().lock_broken());
}

TEST_F(ReadPoolTest, TakingWithoutWaitingOpensOrReusesAReaderAndGivesUpWhenAllAreOut) {
  std::optional<db::ReadPool::Lease> first = pool().try_acquire();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(pool().readers_open(), 1u);
  std::optional<db::ReadPool::Lease> second = pool().try_acquire();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(first->serial(), second->serial());
  EXPECT_EQ(second->connection().query_int64("SELECT COUNT(*) FROM zones"),
            conn().query_int64("SELECT COUNT(*) FROM zones"));

  // Every reader is out: nothing, at once, and nothing more is opened.
  EXPECT_FALSE(pool().try_acquire().has_value());
  EXPECT_EQ(pool().readers_open(), 2u);

  const std::uint64_t given_back = second->serial();
  second.reset();
  std::optional<db::ReadPool::Lease> again = pool().try_acquire();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->serial(), given_back);
  EXPECT_EQ(pool().readers_opened(), 2u);
  EXPECT_EQ(pool().leases_served(), 3u);
}

TEST_F(ReadPoolTest, AReservedReaderServesEveryReadOfItsThreadAndNoOtherThread) {
  const auto reader_in_use = [&] {
    return database().with_reader([](db::Connection& c) {
      return c.query_int64("SELECT COUNT(*) FROM zones") >= 0 ? c.raw() : nullptr;
    });
  };
  {
    const db::ReservedReader reserved(database());
    ASSERT_TRUE(reserved.held());
    const std::uint64_t served = pool().leases_served();
    sqlite3* const mine = reader_in_use();
    EXPECT_EQ(reader_in_use(), mine) << "one reader for every read of the thread";
    EXPECT_EQ(pool().leases_served(), served) << "no other reader taken meanwhile";
    // It sees what the writer commits after it was taken.
    conn().execute("INSERT INTO zones (name, sort_order) VALUES ('Sonra', 5)");
    EXPECT_EQ(zone_name_on_reader(conn().last_insert_rowid()), "Sonra");

    // Another thread takes the other reader, not the reserved one.
    sqlite3* other = nullptr;
    std::thread([&] { other = reader_in_use(); }).join();
    EXPECT_NE(other, mine);

    // With both readers out (one reserved, one held here), a second reservation gets none.
    db::ReadPool::Lease held = pool().acquire();
    std::thread([&] {
      const db::ReservedReader none(database());
      EXPECT_FALSE(none.held());
    }).join();
  }
  // Given back when it ends: both readers are idle again and no reservation is left behind.
  EXPECT_TRUE(pool().try_acquire().has_value());
  const std::uint64_t served = pool().leases_served();
  reader_in_use();
  EXPECT_EQ(pool().leases_served(), served + 1);
}

TEST_F(ReadPoolTest, AReservationThatPrefersTheWriterHoldsItsLockWhenFreeAndAReaderOtherwise) {
  using Reserve = db::ReservedReader::Reserve;
  sqlite3* const writer = database().with_lock([](db::Connection& c) { return c.raw(); });
  const auto connection_of_read = [&] {
    return database().with_reader([](db::Connection& c) {
      return c.query_int64("SELECT COUNT(*) FROM zones") >= 0 ? c.raw() : nullptr;
    });
  };
  std::atomic<bool> locked{false};
  std::thread other;
  {
    const db::ReservedReader reserved(database(), Reserve::WriterWhenFree);
    ASSERT_TRUE(reserved.held());
    ASSERT_TRUE(reserved.on_writer());
    const std::uint64_t served = pool().leases_served();
    EXPECT_EQ(connection_of_read(), writer) << "every read of the thread runs on the writer";
    // The thread's own locked work runs under the same hold instead of waiting for itself.
    EXPECT_EQ(database().with_lock([](db::Connection& c) { return c.raw(); }), writer);
    EXPECT_EQ(pool().leases_served(), served) << "no reader taken meanwhile";
    {
      // Nested on the same thread, a reservation takes nothing more.
      const db::ReservedReader nested(database(), Reserve::WriterWhenFree);
      EXPECT_FALSE(nested.held());
      EXPECT_EQ(connection_of_read(), writer);
    }
    EXPECT_EQ(connection_of_read(), writer);

    // Another thread's reads take a reader, and its locked work waits for the reservation's end.
    std::promise<sqlite3*> other_read;
    other = std::thread([&] {
      other_read.set_value(connection_of_read());
      database().with_lock([&](db::Connection&) { locked = true; });
    });
    EXPECT_NE(other_read.get_future().get(), writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(locked.load()) << "the writer is held";
    // A reservation of another thread finds the writer taken and gets a reader.
    std::thread([&] {
      const db::ReservedReader second(database(), Reserve::WriterWhenFree);
      EXPECT_TRUE(second.held());
      EXPECT_FALSE(second.on_writer());
    }).join();
  }
  other.join();
  EXPECT_TRUE(locked.load()) << "the lock is given back when the reservation ends";

  // With the lock held elsewhere, the reservation takes a reader.
  std::promise<void> holding;
  std::promise<void> release;
  std::thread holder([&] {
    database().with_lock([&](db::Connection&) {
      holding.set_value();
      release.get_future().wait();
    });
  });
  holding.get_future().wait();
  {
    const db::ReservedReader reserved(database(), Reserve::WriterWhenFree);
    ASSERT_TRUE(reserved.held());
    EXPECT_FALSE(reserved.on_writer());
    const sqlite3* read_on = connection_of_read();
    EXPECT_NE(read_on, writer);
  }
  release.set_value();
  holder.join();
}

// On a reader and on the writer alike, an answer leaves the lock sound, a fault breaks it, and a
// broken lock reserves nothing and refuses every path.
TEST_F(ReadPoolTest, AReservationFollowsTheBrokenLockAndAFaultUnderItBreaksTheLock) {
  using Reserve = db::ReservedReader::Reserve;
  for (const Reserve reserve : {Reserve::Reader, Reserve::WriterWhenFree}) {
    SCOPED_TRACE(reserve == Reserve::Reader ? "on a reader" : "on the writer");
    // A fresh handle on the same file, as after a restart.
    database_.emplace(db::Database::open(db_path()));
    database_->open_readers(2);
    {
      const db::ReservedReader reserved(database(), reserve);
      ASSERT_TRUE(reserved.held());
      EXPECT_EQ(reserved.on_writer(), reserve == Reserve::WriterWhenFree);
      EXPECT_DB_ERROR(
          database().with_reader([](db::Connection&) -> int { throw db::refused_error("cevap"); }),
          ErrorKind::RuleRefused, "cevap");
      EXPECT_FALSE(database().lock_broken()) << "an answer leaves the lock sound";
      EXPECT_THROW(
          database().with_reader([](db::Connection&) -> int { throw std::logic_error("hata"); }),
          std::logic_error);
      EXPECT_TRUE(database().lock_broken());
      EXPECT_DB_ERROR(zones_on_reader(), ErrorKind::Database, std::string(db::kLockBroken));
      EXPECT_DB_ERROR(database().with_lock([](db::Connection&) { return 1; }), ErrorKind::Database,
                      std::string(db::kLockBroken));
    }
    // A faulty reader was closed, not kept.
    EXPECT_EQ(pool().readers_open(), 0u);
    const db::ReservedReader after(database(), reserve);
    EXPECT_FALSE(after.held());
    EXPECT_DB_ERROR(database().with_lock([](db::Connection&) { return 1; }), ErrorKind::Database,
                    std::string(db::kLockBroken));
  }
}

TEST_F(ReadPoolTest, AReservationSharingOneSnapshotReadsInOneTransactionThatReadScopesJoin) {
  using Reserve = db::ReservedReader::Reserve;
  using Snapshot = db::ReservedReader::Snapshot;
  // Another connection commits while the reservation reads.
  db::Connection other = db::open_connection(db_path());
  for (const Reserve reserve : {Reserve::Reader, Reserve::WriterWhenFree}) {
    SCOPED_TRACE(reserve == Reserve::Reader ? "on a reader" : "on the writer");
    const std::int64_t before = zones_on_reader();
    sqlite3* used = nullptr;
    {
      const db::ReservedReader reserved(database(), reserve, Snapshot::Shared);
      ASSERT_TRUE(reserved.held());
      EXPECT_EQ(reserved.on_writer(), reserve == Reserve::WriterWhenFree);
      EXPECT_EQ(zones_on_reader(), before);
      other.execute("INSERT INTO zones (name, sort_order) VALUES ('Bahçe', 9)");
      // Every read of the reservation, a ReadScope's included, sees the commit it began on.
      EXPECT_EQ(zones_on_reader(), before);
      database().with_reader([&](db::Connection& c) {
        used = c.raw();
        {
          db::ReadScope scope(c);
          EXPECT_EQ(c.query_int64("SELECT COUNT(*) FROM zones"), before);
          scope.commit();
        }
        EXPECT_TRUE(c.in_transaction()) << "the scope's commit leaves the shared one going";
        { db::ReadScope failed(c); }
        EXPECT_TRUE(c.in_transaction()) << "and so does a scope that was not committed";
      });
    }
    // Ended with the reservation: the connection reads the last commit again.
    if (reserve == Reserve::WriterWhenFree) {
      EXPECT_EQ(database().with_lock([](db::Connection& c) { return c.raw(); }), used);
      EXPECT_FALSE(database().with_lock([](db::Connection& c) { return c.in_transaction(); }));
    }
    EXPECT_EQ(zones_on_reader(), before + 1);
    // Without the option, every read of a reservation sees the last commit.
    {
      const db::ReservedReader reserved(database(), reserve);
      other.execute("INSERT INTO zones (name, sort_order) VALUES ('Teras', 10)");
      EXPECT_EQ(zones_on_reader(), before + 2);
    }
  }
}

TEST_F(ReadPoolTest, AHandleWithoutReadersReservesNothingAndReadsOnTheWriter) {
  db::Database single = db::Database::open(db_path());
  const db::ReservedReader reserved(single);
  EXPECT_FALSE(reserved.held());
  EXPECT_EQ(single.with_reader([](db::Connection& c) { return c.query_int64("SELECT 1"); }), 1);
}

TEST_F(TempDirTest, AReaderOpensOnlyAnExistingFileInWalMode) {
  const std::filesystem::path missing = dir() / "yok.db";
  EXPECT_THROW(db::open_read_connection(missing), db::DbError);
  EXPECT_FALSE(std::filesystem::exists(missing));

  // A file in the rollback journal mode, as no opening of ours leaves it.
  const std::filesystem::path rollback = dir() / "eski.db";
  {
    db::Connection plain = db::Connection::open(rollback.string());
    plain.execute_script("PRAGMA journal_mode = DELETE; CREATE TABLE t (v INTEGER)");
  }
  EXPECT_DB_ERROR(db::open_read_connection(rollback), ErrorKind::Database,
                  "WAL açılamadı (journal_mode=delete)");

  const std::filesystem::path ours = dir() / "zelvorin.db";
  { db::Connection writer = db::open_connection(ours); }
  db::Connection reader = db::open_read_connection(ours);
  EXPECT_EQ(db::read_busy_timeout(reader), 5000);
  EXPECT_EQ(reader.query_text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(sqlite3_db_readonly(reader.raw(), "main"), 1);
}

// The database file at `path` with one zone of its own, named `mark`; its writer is closed again.
void make_marked_file(const std::filesystem::path& path, const std::string& mark) {
  db::Connection writer = db::open_connection(path);
  writer.execute("INSERT INTO zones (name, sort_order) VALUES (?1, 70)", mark);
}

std::int64_t zones_named(db::Connection& c, const std::string& mark) {
  return c.query_int64("SELECT COUNT(*) FROM zones WHERE name = ?1", mark);
}

// The file at `from` with its log and shared-memory files moved to `to`, in place of whatever
// was there: side files left at `to` would otherwise be taken as the moved file's own.
void move_database(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string source = from.string() + suffix;
    const std::string target = to.string() + suffix;
    std::filesystem::remove(target);
    // The side files are gone when the last connection closed cleanly.
    if (std::filesystem::exists(source)) std::filesystem::rename(source, target);
  }
}

TEST_F(TempDirTest, AnIdleReaderOfAMovedFileIsClosedByAPoolAskingItAndKeptByAHandlesPool) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> change;
    bool file_at_path_after;  // false: nothing is at the path any more
    bool same_file;           // the reader's own file is still the one at the path
  };
  const std::vector<Case> cases = {
      {"the file left where it is", [](const std::filesystem::path&) {}, true, true},
      {"the file deleted and made again",
       [](const std::filesystem::path& path) {
         for (const char* suffix : {"", "-wal", "-shm"}) {
           std::filesystem::remove(path.string() + suffix);
         }
         make_marked_file(path, "Sonra");
       },
       true, false},
      {"the file moved away and another made at its path",
       [this](const std::filesystem::path& path) {
         move_database(path, dir() / "tasindi.db");
         make_marked_file(path, "Sonra");
       },
       true, false},
      {"another file moved over it",
       [this](const std::filesystem::path& path) {
         const std::filesystem::path other = dir() / "yeni.db";
         make_marked_file(other, "Sonra");
         move_database(other, path);
       },
       true, false},
      {"the file moved away and nothing in its place",
       [this](const std::filesystem::path& path) { move_database(path, dir() / "gitti.db"); },
       false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (const auto& [moved, waits] :
         {std::pair{db::MovedFile::Kept, true}, std::pair{db::MovedFile::Closed, true},
          std::pair{db::MovedFile::Closed, false}}) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(moved == db::MovedFile::Closed ? "a pool closing such readers" : "a handle's");
      SCOPED_TRACE(waits ? "taken by acquire" : "taken without waiting");
      const std::filesystem::path path = dir() / ("dosya" + std::to_string(n++) + ".db");
      make_marked_file(path, "Önce");
      db::ReadPool pool(path, 2, moved);
      // After the change, readers are taken the way this round takes them.
      const auto take = [&pool, waits = waits] {
        if (waits) return pool.acquire();
        std::optional<db::ReadPool::Lease> lease = pool.try_acquire();
        if (!lease) throw std::logic_error("no reader without waiting");
        return std::move(*lease);
      };
      std::uint64_t first_serial = 0;
      {
        db::ReadPool::Lease lease = pool.acquire();
        ASSERT_EQ(zones_named(lease.connection(), "Önce"), 1);
        first_serial = lease.serial();
      }
      ASSERT_EQ(pool.readers_open(), 1u);

      c.change(path);

      if (moved == db::MovedFile::Closed && !c.file_at_path_after) {
        // Its reader is closed and none can be opened in its place, until a file is there again.
        EXPECT_THROW(take(), db::DbError);
        EXPECT_EQ(pool.readers_open(), 0u);
        make_marked_file(path, "Sonra");
        db::ReadPool::Lease lease = take();
        EXPECT_NE(lease.serial(), first_serial);
        EXPECT_EQ(zones_named(lease.connection(), "Sonra"), 1);
        EXPECT_EQ(pool.readers_open(), 1u);
        continue;
      }
      // Whether the pool gave a fresh reader on the file now at the path.
      const bool fresh = moved == db::MovedFile::Closed && !c.same_file;
      {
        db::ReadPool::Lease lease = take();
        EXPECT_EQ(lease.serial() == first_serial, !fresh);
        EXPECT_EQ(zones_named(lease.connection(), "Önce"), fresh ? 0 : 1);
        EXPECT_EQ(zones_named(lease.connection(), "Sonra"), fresh ? 1 : 0);
        // Only the reader handed out is open: one of the old file was closed.
        EXPECT_EQ(pool.readers_open(), 1u);
      }
      EXPECT_EQ(pool.readers_opened(), fresh ? 2u : 1u);
      // The reader handed out is kept and handed out again.
      const std::uint64_t kept = take().serial();
      EXPECT_EQ(take().serial(), kept);
      EXPECT_EQ(pool.readers_opened(), fresh ? 2u : 1u);
    }
  }
}

}  // namespace
}  // namespace zelvorin::testing
