// The write-ahead log and the background checkpoint: connections that write leave the log alone,
// a pass copies it back and empties it, a reader's snapshot keeps what it needs until it lets go,
// and the loop runs on its thread until it is stopped.

#include "core/wal_checkpoint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/open.hpp"
#include "core/transaction.hpp"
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

class WalCheckpointTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    path_ = dir() / "zelvorin.db";
    writer_.emplace(db::open_connection(path_));
    writer_->execute_script("CREATE TABLE filler (b BLOB)");
  }
  void TearDown() override {
    writer_.reset();
    TempDirTest::TearDown();
  }

  // Megabytes of rows, one transaction per megabyte.
  void write_megabytes(int megabytes) {
    for (int i = 0; i < megabytes; ++i) {
      db::in_write_scope(*writer_, [&](db::Connection& c) {
        c.execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)\n"
            "INSERT INTO filler (b) SELECT randomblob(?2) FROM n",
            kRowsPerMegabyte, kRowBytes);
      });
      written_ += kMegabyte;
    }
  }
  std::uintmax_t log_bytes() const { return db::wal_file_state(path_).bytes; }
  std::int64_t rows(db::Connection& c) { return c.query_int64("SELECT COUNT(*) FROM filler"); }

  std::filesystem::path path_;
  std::optional<db::Connection> writer_;
  std::uintmax_t written_ = 0;
};

TEST_F(WalCheckpointTest, AWritingConnectionNeverCopiesTheLogBackItself) {
  EXPECT_EQ(writer_->query_int64("PRAGMA wal_autocheckpoint"), 0);
  write_megabytes(24);
  // SQLite's own checkpoint would have kept the log near 4 MB.
  EXPECT_GE(log_bytes(), 24 * kMegabyte);

  db::Connection checkpoint = db::open_checkpoint_connection(path_);
  EXPECT_EQ(db::read_busy_timeout(checkpoint), 0);
  const db::CheckpointPass pass = db::run_checkpoint_pass(checkpoint, path_);
  EXPECT_TRUE(pass.copied);
  EXPECT_TRUE(pass.emptied);
  EXPECT_GE(pass.before.bytes, 24 * kMegabyte);
  EXPECT_EQ(pass.after.bytes, 0u);
  EXPECT_EQ(log_bytes(), 0u);
  EXPECT_EQ(rows(checkpoint), 24 * kRowsPerMegabyte);
}

TEST_F(WalCheckpointTest, TheCheckpointConnectionOpensWhileAWriterHoldsItsLock) {
  db::WriteScope writing(*writer_);
  writer_->execute("INSERT INTO filler (b) VALUES (randomblob(10))");
  db::Connection checkpoint = db::open_checkpoint_connection(path_);
  EXPECT_EQ(db::read_busy_timeout(checkpoint), 0);
  writing.commit();
  EXPECT_EQ(rows(checkpoint), 1);
}

TEST_F(WalCheckpointTest, BelowTheThresholdAPassLeavesTheLogAlone) {
  write_megabytes(2);
  db::Connection checkpoint = db::open_checkpoint_connection(path_);
  const std::uintmax_t before = log_bytes();
  ASSERT_LT(before, db::kCheckpointFromBytes);
  for (int i = 0; i < 2; ++i) {
    const db::CheckpointPass pass = db::run_checkpoint_pass(checkpoint, path_);
    EXPECT_FALSE(pass.copied);
    EXPECT_FALSE(pass.emptied);
    EXPECT_EQ(pass.after.bytes, before);
  }
  EXPECT_EQ(log_bytes(), before);
}

TEST_F(WalCheckpointTest, UnderSteadyWritingWithPassesBetweenTheLogStaysBounded) {
  db::Connection checkpoint = db::open_checkpoint_connection(path_);
  std::uintmax_t largest = 0;
  int emptied = 0;
  while (written_ < 96 * kMegabyte) {
    write_megabytes(1);
    largest = std::max(largest, log_bytes());
    const db::CheckpointPass pass = db::run_checkpoint_pass(checkpoint, path_);
    if (pass.emptied) ++emptied;
  }
  EXPECT_LT(largest, kLogBound);
  EXPECT_GT(emptied, 0);
  EXPECT_EQ(rows(checkpoint), 96 * kRowsPerMegabyte);
}

TEST_F(WalCheckpointTest, AReadersSnapshotKeepsItsFramesUntilItLetsGoThenTheLogShrinks) {
  db::Connection checkpoint = db::open_checkpoint_connection(path_);
  db::Connection reader = db::open_connection(path_);
  write_megabytes(6);
  reader.execute_script("BEGIN");
  const std::int64_t seen = rows(reader);
  const std::uintmax_t at_snapshot = log_bytes();

  // Writes go on while the reader holds its snapshot; no pass may empty the log under it, and
  // the log grows by what is written meanwhile and no more.
  const std::uintmax_t written_before = written_;
  while (written_ - written_before < 24 * kMegabyte) {
    write_megabytes(2);
    const db::CheckpointPass pass = db::run_checkpoint_pass(checkpoint, path_);
    EXPECT_TRUE(pass.copied);
    EXPECT_FALSE(pass.emptied);
    // Everything the reader's snapshot already had is back in the file; nothing after it.
    EXPECT_GE(pass.frames_copied, 6 * kRowsPerMegabyte);
    EXPECT_LT(pass.frames_copied, pass.frames_in_log);
    EXPECT_LE(log_bytes(), at_snapshot + (written_ - written_before) + kMegabyte);
    EXPECT_EQ(rows(reader), seen);
  }
  // Another pass, with nothing written since, still cannot empty the log.
  const db::CheckpointPass held = db::run_checkpoint_pass(checkpoint, path_);
  EXPECT_FALSE(held.emptied);
  EXPECT_GT(log_bytes(), kLogBound);

  reader.execute_script("COMMIT");
  const db::CheckpointPass released = db::run_checkpoint_pass(checkpoint, path_);
  EXPECT_TRUE(released.emptied);
  EXPECT_LT(log_bytes(), kLogBound);
  EXPECT_EQ(log_bytes(), 0u);
  EXPECT_EQ(rows(reader), 30 * kRowsPerMegabyte);
}

TEST_F(WalCheckpointTest, TheLoopKeepsTheLogSmallBesideAWriterUntilItIsStopped) {
  std::mutex mutex;
  std::condition_variable changed;
  int passes = 0;
  bool ended_small = false;
  std::optional<int> passes_at_end;
  std::optional<std::string> failure;
  std::jthread loop = db::spawn_checkpoint_thread(
      path_,
      [&](const std::optional<db::CheckpointPass>& pass, const std::optional<std::string>& failed) {
        std::lock_guard guard(mutex);
        ++passes;
        if (failed) failure = failed;
        // Only a pass that began after the writer ended counts.
        if (pass && passes_at_end && passes > *passes_at_end + 1 &&
            pass->after.bytes < db::kCheckpointFromBytes) {
          ended_small = true;
        }
        changed.notify_all();
      });
  ASSERT_TRUE(loop.joinable());

  // A writer on a thread of its own: every commit goes through beside the loop.
  std::thread writing([&] { write_megabytes(48); });
  writing.join();
  EXPECT_EQ(rows(*writer_), 48 * kRowsPerMegabyte);
  {
    std::unique_lock lock(mutex);
    passes_at_end = passes;
    ASSERT_TRUE(changed.wait_for(lock, kWaitLimit, [&] { return ended_small; }));
    EXPECT_FALSE(failure.has_value()) << *failure;
  }
  EXPECT_LT(log_bytes(), db::kCheckpointFromBytes);

  // Stopping waits for the loop, which closes its connection: once the writer closes too, no
  // connection is left and the log file goes with the last one.
  loop = std::jthread();
  writer_.reset();
  std::filesystem::path wal = path_;
  wal += "-wal";
  EXPECT_FALSE(std::filesystem::exists(wal));
}

}  // namespace
}  // namespace zelvorin
