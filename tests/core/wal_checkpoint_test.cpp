// The write-ahead log and the background checkpoint: connections that write leave the log alone
// and tell the file's activity of every commit, a pass copies the log back so that the next
// writer starts it over in place, writers that never pause are held back only past the mark, a
// reader's snapshot keeps what it needs until it lets go and the log is cut back after it, and
// the loop runs on its thread, woken by the writers, until it is stopped.

#include "core/wal_checkpoint.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/open.hpp"
#include "core/transaction.hpp"
#include "support/checkpoint_watch.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

constexpr std::uintmax_t kMegabyte = 1u << 20;
// The bound the log stays under once no reader holds an older snapshot.
constexpr std::uintmax_t kLogBound = 16 * kMegabyte;
// Filler rows of nearly a page each, so a megabyte of rows is about a megabyte of log.
constexpr int kRowsPerMegabyte = 256;
constexpr int kRowBytes = 3900;
// How long a test waits for the loop's thread before it gives up: a bound, not a measure.
constexpr auto kWaitLimit = std::chrono::seconds(60);
// A megabyte of rows is more than kRowsPerMegabyte frames, so this many put the log past the
// mark from which writers are held back.
constexpr int kMegabytesPastTheMark = db::kHoldWritersFrames / kRowsPerMegabyte + 1;

// One database file with a writing connection opened as the program opens its own.
class LogFile {
 public:
  explicit LogFile(std::filesystem::path path) : path_(std::move(path)) {
    writer_.emplace(db::open_connection(path_));
    writer_->execute_script("CREATE TABLE IF NOT EXISTS filler (b BLOB)");
  }

  // Megabytes of rows, one transaction per megabyte.
  void write_megabytes(int megabytes) {
    for (int i = 0; i < megabytes; ++i) write_rows(kRowsPerMegabyte);
  }
  void write_rows(int rows) {
    db::in_write_scope(*writer_, [&](db::Connection& c) {
      c.execute(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)\n"
          "INSERT INTO filler (b) SELECT randomblob(?2) FROM n",
          rows, kRowBytes);
    });
    rows_ += rows;
  }
  std::uintmax_t log_bytes() const { return db::wal_file_state(path_).bytes; }
  std::int64_t rows(db::Connection& c) const {
    return c.query_int64("SELECT COUNT(*) FROM filler");
  }
  std::int64_t rows_written() const { return rows_; }
  db::WalActivity& activity() const { return db::wal_activity(path_); }

  const std::filesystem::path& path() const { return path_; }
  db::Connection& writer() { return *writer_; }
  void close_writer() { writer_.reset(); }

 private:
  std::filesystem::path path_;
  std::optional<db::Connection> writer_;
  std::int64_t rows_ = 0;
};

class WalCheckpointTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    file_.emplace(dir() / "zelvorin.db");
  }
  void TearDown() override {
    file_.reset();
    TempDirTest::TearDown();
  }
  LogFile& file() { return *file_; }

  std::optional<LogFile> file_;
};

TEST_F(WalCheckpointTest, AWritingConnectionNeverCopiesTheLogBackItself) {
  EXPECT_EQ(file().writer().query_int64("PRAGMA wal_autocheckpoint"), 0);
  EXPECT_EQ(file().writer().query_int64("PRAGMA journal_size_limit"), db::kLogLimitBytes);
  file().write_megabytes(24);
  // SQLite's own checkpoint would have kept the log near 4 MB.
  EXPECT_GE(file().log_bytes(), 24 * kMegabyte);

  db::CheckpointConnection checkpoint = db::open_checkpoint_connection(file().path());
  EXPECT_EQ(db::read_busy_timeout(checkpoint.copier), 0);
  const db::CheckpointPass pass = db::run_checkpoint_pass(checkpoint, file().path());
  EXPECT_TRUE(pass.caught_up);
  // Past the mark a pass takes the writers' lock to be sure that the next one starts over; with
  // no writer about it gets it at once.
  EXPECT_TRUE(pass.held_writers);
  EXPECT_FALSE(pass.hold_timed_out);
  EXPECT_FALSE(pass.reader_holds);
  EXPECT_FALSE(pass.busy);
  EXPECT_FALSE(pass.emptied);
  EXPECT_EQ(pass.frames_copied, pass.frames_in_log);
  EXPECT_GE(pass.before.bytes, 24 * kMegabyte);
  EXPECT_EQ(file().rows(checkpoint.copier), 24 * kRowsPerMegabyte);

  // The next writer starts the log over and cuts the file that had outgrown the limit.
  file().write_rows(1);
  EXPECT_LE(file().log_bytes(), static_cast<std::uintmax_t>(db::kLogLimitBytes));
  EXPECT_LT(file().activity().frames_in_log(), 16);
  EXPECT_EQ(file().rows(checkpoint.copier), 24 * kRowsPerMegabyte + 1);
}

TEST_F(WalCheckpointTest, TheCommitHookCountsCommitsAndTheFramesInTheLog) {
  db::WalActivity& activity = file().activity();
  // Every connection of the file shares one activity, however its path is written.
  EXPECT_EQ(&activity, &db::wal_activity(dir() / "." / "zelvorin.db"));
  db::Connection second = db::open_connection(dir() / "zelvorin.db");
  // The log was never started over, so its file holds every frame after its header.
  const std::uintmax_t frame_bytes =
      static_cast<std::uintmax_t>(file().writer().query_int64("PRAGMA page_size")) + 24;
  const auto frames_in_file = [&] {
    return static_cast<int>((file().log_bytes() - 32) / frame_bytes);
  };

  struct Case {
    const char* name;
    bool second_connection;
    int rows;
  };
  const std::vector<Case> cases = {
      {"one row", false, 1},
      {"a megabyte", false, kRowsPerMegabyte},
      {"another connection", true, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t commits = activity.commits();
    const int frames = activity.frames_in_log();
    if (c.second_connection) {
      db::in_write_scope(second, [&](db::Connection& conn) {
        conn.execute("INSERT INTO filler (b) SELECT b FROM filler LIMIT ?1", c.rows);
      });
    } else {
      file().write_rows(c.rows);
    }
    EXPECT_EQ(activity.commits(), commits + 1);
    EXPECT_GE(activity.frames_in_log(), frames + c.rows);
    EXPECT_EQ(activity.frames_in_log(), frames_in_file());
    // Nothing was copied yet.
    EXPECT_EQ(activity.frames_waiting(), activity.frames_in_log());
  }

  // A copy of everything, as the loop tells it, leaves nothing waiting.
  db::CheckpointConnection checkpoint = db::open_checkpoint_connection(file().path());
  int in_log = -1;
  int copied = -1;
  ASSERT_EQ(sqlite3_wal_checkpoint_v2(checkpoint.copier.raw(), "main", SQLITE_CHECKPOINT_PASSIVE,
                                      &in_log, &copied),
            SQLITE_OK);
  EXPECT_EQ(in_log, activity.frames_in_log());
  EXPECT_EQ(copied, in_log);
  activity.note_copied(in_log, copied);
  EXPECT_EQ(activity.frames_waiting(), 0);
  // The next commit starts the log over and counts from its beginning, all of it waiting.
  const int before = activity.frames_in_log();
  file().write_rows(1);
  EXPECT_LT(activity.frames_in_log(), before);
  EXPECT_GT(activity.frames_in_log(), 0);
  EXPECT_EQ(activity.frames_waiting(), activity.frames_in_log());
}

TEST_F(WalCheckpointTest, AfterACaughtUpPassWritersWriteTheLogOverInPlace) {
  db::CheckpointConnection checkpoint = db::open_checkpoint_connection(file().path());
  file().write_megabytes(6);
  const db::CheckpointPass pass = db::run_checkpoint_pass(checkpoint, file().path());
  ASSERT_TRUE(pass.caught_up);
  const std::uintmax_t size = file().log_bytes();
  EXPECT_EQ(pass.after.bytes, size);
  // Written over from its beginning, the file never grows while what is written in between
  // fits in it.
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    file().write_megabytes(3);
    EXPECT_EQ(file().log_bytes(), size);
    EXPECT_TRUE(db::run_checkpoint_pass(checkpoint, file().path()).caught_up);
  }
  EXPECT_EQ(file().rows(checkpoint.copier), file().rows_written());
}

TEST_F(WalCheckpointTest, UnderSteadyWritingWithPassesBetweenTheLogStaysBounded) {
  db::CheckpointConnection checkpoint = db::open_checkpoint_connection(file().path());
  std::uintmax_t largest = 0;
  int caught_up = 0;
  while (file().rows_written() < 96 * kRowsPerMegabyte) {
    file().write_megabytes(1);
    largest = std::max(largest, file().log_bytes());
    const db::CheckpointPass pass = db::run_checkpoint_pass(checkpoint, file().path());
    if (pass.caught_up) ++caught_up;
    EXPECT_FALSE(pass.held_writers);
  }
  EXPECT_LT(largest, kLogBound);
  EXPECT_GT(caught_up, 0);
  EXPECT_EQ(file().rows(checkpoint.copier), 96 * kRowsPerMegabyte);
}

TEST_F(WalCheckpointTest, WritersThatNeverPauseAreHeldBackOnlyPastTheMark) {
  struct Case {
    const char* name;
    int megabytes_before;  // in the log when the pass begins
    bool held;
  };
  const std::vector<Case> cases = {
      {"a short log", 1, false},
      {"a log past the mark", kMegabytesPastTheMark, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    LogFile log(dir() / ("never-pause-" + std::to_string(i) + ".db"));
    db::CheckpointConnection checkpoint = db::open_checkpoint_connection(log.path());
    log.write_megabytes(c.megabytes_before);
    // A writer that is always a step ahead: its transaction begins before every copy ends, and
    // it commits after, so every copy leaves its commit for the next and the log is never started
    // over. Its reading holds no older snapshot, and it waits for the writers' lock only when it
    // writes.
    db::Connection& writer = log.writer();
    const auto begin_reading = [&] {
      writer.execute_script("BEGIN");
      writer.query_int64("SELECT COUNT(*) FROM filler");
    };
    begin_reading();
    int commits = 0;
    const auto write_and_commit = [&] {
      writer.execute(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8)\n"
          "INSERT INTO filler (b) SELECT randomblob(?1) FROM n",
          kRowBytes);
      writer.execute_script("COMMIT");
      ++commits;
    };
    db::PassConditions conditions;
    conditions.after_copy = [&] {
      write_and_commit();
      begin_reading();
    };
    const db::CheckpointPass pass = db::run_checkpoint_pass(checkpoint, log.path(), conditions);
    EXPECT_EQ(pass.held_writers, c.held);
    EXPECT_EQ(pass.caught_up, c.held);
    EXPECT_FALSE(pass.reader_holds);
    EXPECT_FALSE(pass.hold_timed_out);
    EXPECT_EQ(pass.copies, c.held ? 3 : 2);
    EXPECT_EQ(commits, pass.copies - 1);
    EXPECT_EQ(pass.frames_copied, pass.frames_in_log);
    if (c.held) {
      // A writer that holds the lock commits before the holder takes it, and the next begins
      // after it let go: all of the log is in the file then, and that one starts it over.
      writer.execute_script("COMMIT");
      log.write_rows(1);
      EXPECT_LT(log.activity().frames_in_log(), 16);
    } else {
      // The writer's transaction began before the last copy ended: its commit adds to the log.
      write_and_commit();
      EXPECT_GT(log.activity().frames_in_log(), pass.frames_in_log);
    }
    EXPECT_EQ(log.rows(checkpoint.copier), log.rows_written() + 8 * commits);
  }
}

TEST_F(WalCheckpointTest, AReadersSnapshotKeepsItsFramesUntilItLetsGoThenTheLogIsCutBack) {
  struct Case {
    const char* name;
    bool writer_after;  // a writer comes after the reader lets go; else nobody writes
  };
  const std::vector<Case> cases = {{"the next writer cuts it", true},
                                   {"a quiet pass empties it", false}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    LogFile log(dir() / ("reader-" + std::to_string(i) + ".db"));
    db::CheckpointConnection checkpoint = db::open_checkpoint_connection(log.path());
    db::Connection reader = db::open_connection(log.path());
    log.write_megabytes(6);
    reader.execute_script("BEGIN");
    const std::int64_t seen = log.rows(reader);
    const std::uintmax_t at_snapshot = log.log_bytes();

    // Writes go on while the reader holds its snapshot; no pass may start the log over under
    // it or hold the writers back for it, and the log grows by what is written meanwhile and no
    // more.
    const std::int64_t rows_before = log.rows_written();
    std::uintmax_t written = 0;
    while (written < 24 * kMegabyte) {
      log.write_megabytes(2);
      written += 2 * kMegabyte;
      const db::CheckpointPass pass = db::run_checkpoint_pass(checkpoint, log.path());
      EXPECT_TRUE(pass.reader_holds);
      EXPECT_FALSE(pass.caught_up);
      EXPECT_FALSE(pass.held_writers);
      // Everything the reader's snapshot already had is back in the file; nothing after it.
      EXPECT_GE(pass.frames_copied, 6 * kRowsPerMegabyte);
      EXPECT_LT(pass.frames_copied, pass.frames_in_log);
      EXPECT_LE(log.log_bytes(), at_snapshot + written + kMegabyte);
      EXPECT_EQ(log.rows(reader), seen);
    }
    ASSERT_GT(log.rows_written(), rows_before);
    // Another pass, even with nobody writing, still cannot empty the log.
    db::PassConditions quiet;
    quiet.writers_quiet = true;
    const db::CheckpointPass held = db::run_checkpoint_pass(checkpoint, log.path(), quiet);
    EXPECT_FALSE(held.emptied);
    EXPECT_FALSE(held.caught_up);
    EXPECT_GT(log.log_bytes(), kLogBound);

    reader.execute_script("COMMIT");
    if (c.writer_after) {
      const db::CheckpointPass released = db::run_checkpoint_pass(checkpoint, log.path());
      EXPECT_TRUE(released.caught_up);
      EXPECT_FALSE(released.emptied);
      log.write_rows(1);
      EXPECT_LE(log.log_bytes(), static_cast<std::uintmax_t>(db::kLogLimitBytes));
    } else {
      const db::CheckpointPass released = db::run_checkpoint_pass(checkpoint, log.path(), quiet);
      EXPECT_TRUE(released.caught_up);
      EXPECT_TRUE(released.emptied);
      EXPECT_EQ(log.log_bytes(), 0u);
    }
    EXPECT_LT(log.log_bytes(), kLogBound);
    EXPECT_EQ(log.rows(reader), log.rows_written());
  }
}

TEST_F(WalCheckpointTest, OnlyAQuietPassOnALogPastTheLimitEmptiesIt) {
  struct Case {
    const char* name;
    int megabytes;
    bool quiet;
    bool emptied;
  };
  const std::vector<Case> cases = {
      {"quiet, within the limit", 4, true, false},
      {"writing, past the limit", 20, false, false},
      {"quiet, past the limit", 20, true, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    LogFile log(dir() / ("quiet-" + std::to_string(i) + ".db"));
    db::CheckpointConnection checkpoint = db::open_checkpoint_connection(log.path());
    log.write_megabytes(c.megabytes);
    const std::uintmax_t before = log.log_bytes();
    db::PassConditions conditions;
    conditions.writers_quiet = c.quiet;
    const db::CheckpointPass pass = db::run_checkpoint_pass(checkpoint, log.path(), conditions);
    EXPECT_TRUE(pass.caught_up);
    EXPECT_EQ(pass.emptied, c.emptied);
    EXPECT_EQ(log.log_bytes(), c.emptied ? 0u : before);
    EXPECT_EQ(log.rows(checkpoint.copier), log.rows_written());
  }
}

TEST_F(WalCheckpointTest, AWriterInsideItsTransactionIsNeverWaitedForLongerThanTheLimit) {
  file().write_megabytes(kMegabytesPastTheMark);
  {
    db::WriteScope writing(file().writer());
    file().writer().execute("INSERT INTO filler (b) VALUES (randomblob(10))");
    // The connections open beside a writer that holds its lock.
    db::CheckpointConnection checkpoint = db::open_checkpoint_connection(file().path());
    EXPECT_EQ(db::read_busy_timeout(checkpoint.copier), 0);
    // The pass copies what was committed and gives up on the lock the writer keeps.
    const db::CheckpointPass pass = db::run_checkpoint_pass(checkpoint, file().path());
    EXPECT_TRUE(pass.hold_timed_out);
    EXPECT_FALSE(pass.held_writers);
    EXPECT_EQ(pass.frames_copied, pass.frames_in_log);
    writing.commit();
    EXPECT_EQ(file().rows(checkpoint.copier), kMegabytesPastTheMark * kRowsPerMegabyte + 1);

    // That writer's commit went into the log; once it is done the lock is free to take.
    const db::CheckpointPass next = db::run_checkpoint_pass(checkpoint, file().path());
    EXPECT_TRUE(next.held_writers);
    EXPECT_FALSE(next.hold_timed_out);
    EXPECT_TRUE(next.caught_up);
  }
  file().write_rows(1);
  EXPECT_LT(file().activity().frames_in_log(), 16);
}

TEST_F(WalCheckpointTest, WritersWakeTheLoopLongBeforeItsInterval) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<db::CheckpointPass> passes;
  std::optional<std::string> failure;
  // The loop's own look comes once an hour: only the writer's frames can wake it.
  std::jthread loop([&](std::stop_token stop) {
    db::run_checkpoint_loop(file().path(), stop, std::chrono::hours(1),
                            [&](const std::optional<db::CheckpointPass>& pass,
                                const std::optional<std::string>& failed) {
                              std::lock_guard guard(mutex);
                              if (pass) passes.push_back(*pass);
                              if (failed) failure = failed;
                              changed.notify_all();
                            });
  });
  {
    // The loop's first pass comes at once and copies what the opening wrote.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kWaitLimit, [&] { return !passes.empty(); }));
  }
  // Fewer frames than wake it: no pass.
  file().write_rows(db::kWakeFrames / 2);
  EXPECT_LT(file().activity().frames_waiting(), db::kWakeFrames);
  {
    std::lock_guard guard(mutex);
    EXPECT_EQ(passes.size(), 1u);
  }
  file().write_rows(db::kWakeFrames);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kWaitLimit, [&] {
      return passes.size() > 1 && passes.back().frames_copied >= db::kWakeFrames;
    }));
    EXPECT_FALSE(failure.has_value()) << *failure;
  }
  // Stopping ends the wait at once.
  loop = std::jthread();
}

TEST_F(WalCheckpointTest, TheLoopEmptiesAnOutgrownLogOnlyAfterAWholeIntervalWithoutCommits) {
  file().write_megabytes(20);
  ASSERT_GT(file().log_bytes(), static_cast<std::uintmax_t>(db::kLogLimitBytes));
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<db::CheckpointPass> passes;
  std::jthread loop([&](std::stop_token stop) {
    db::run_checkpoint_loop(
        file().path(), stop, std::chrono::milliseconds(20),
        [&](const std::optional<db::CheckpointPass>& pass, const std::optional<std::string>&) {
          std::lock_guard guard(mutex);
          if (pass) passes.push_back(*pass);
          changed.notify_all();
        });
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kWaitLimit,
                                 [&] { return !passes.empty() && passes.back().emptied; }));
    // The loop's first pass comes at once: nobody has been seen quiet yet, so it only copies.
    EXPECT_TRUE(passes.front().caught_up);
    EXPECT_FALSE(passes.front().emptied);
    EXPECT_GT(passes.front().after.bytes, static_cast<std::uintmax_t>(db::kLogLimitBytes));
  }
  loop = std::jthread();
  EXPECT_EQ(file().log_bytes(), 0u);
  EXPECT_EQ(file().rows(file().writer()), 20 * kRowsPerMegabyte);
}

TEST_F(WalCheckpointTest, TheLoopKeepsTheLogSmallBesideAWriterUntilItIsStopped) {
  testing::CheckpointWatch loop(file().path(), kLogBound);
  ASSERT_TRUE(loop.running());

  // A writer on a thread of its own: every commit goes through beside the loop.
  std::thread writing([&] { file().write_megabytes(48); });
  writing.join();
  EXPECT_EQ(file().rows(file().writer()), 48 * kRowsPerMegabyte);
  // Only a pass that began after the writer ended counts.
  ASSERT_TRUE(loop.wait_until_small(kWaitLimit));
  EXPECT_FALSE(loop.failure().has_value()) << *loop.failure();
  EXPECT_LT(file().log_bytes(), kLogBound);

  // Stopping waits for the loop, which closes its connection: once the writer closes too, no
  // connection is left and the log file goes with the last one.
  loop.stop();
  file().close_writer();
  std::filesystem::path wal = file().path();
  wal += "-wal";
  EXPECT_FALSE(std::filesystem::exists(wal));
}

}  // namespace
}  // namespace zelvorin
