#pragma once
// The background checkpoint. No connection that writes copies the write-ahead log back into the
// database file (open_connection switches that off), so no commit waits for it; the thread
// "zelvorin-wal" does it instead, on a connection of its own, and keeps the log small.
//
// Writers tell the loop how long the log is: open_connection gives every connection a commit
// hook that counts its commits and the log's frames in the file's WalActivity, and wakes the loop
// once kWakeFrames frames wait to be copied, right after the commit that made them so many. A
// pass then copies back what it can without waiting for anyone (SQLite's passive checkpoint:
// writers go on, readers keep their snapshots, and frames that a reader's older snapshot still
// needs stay in the log), and copies once more to see whether writers added to the log meanwhile.
// Once the copy has caught up, the next writer starts the log over from its beginning by itself,
// so the log file is written over in place and keeps its size: a commit into a file that grows
// costs the file system a journal commit, several times a commit into one that does not. Readers
// look up every page they read in the log's index first; a log kept to a few thousand frames
// keeps that index to its first block.
//
// A copy never lets a writer that commits without a pause start the log over: that writer's
// transaction began before the copy ended, its commit adds to the log, and the next begins
// before the next copy ends. Past kHoldWritersFrames the pass therefore takes the writers' lock on
// a second connection, waiting for it as long as kHoldWaitLimit, and copies the rest while it
// holds it: writers are held back for the copy of what they committed since the previous copy,
// once every few thousand frames, and the next one starts the log over.
//
// The log file is only cut when it has outgrown kLogLimitBytes, which only a reader's snapshot
// held while writers went on makes it do: the first writer to start the log over cuts it to that
// size (SQLite's journal size limit, set by open_connection), and when nobody writes, the pass
// empties it.
//
// The program starts the loop with the database and stops it, waiting for it, at exit. Passes
// run on the loop's thread only; run_checkpoint_pass may also be called by a test on its own
// connection. The commit hook runs on the writer's thread and only touches atomics, taking the
// activity's mutex only to wake the loop.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/connection.hpp"

namespace zelvorin::db {

// The name of the loop's thread.
inline constexpr char kCheckpointThreadName[] = "zelvorin-wal";
// How often the loop looks at the log when no writer wakes it.
inline constexpr std::chrono::milliseconds kCheckpointInterval{1000};
// Frames waiting to be copied that wake the loop (SQLite's own automatic checkpoint starts at
// 1000 frames in the log, about 4 MB with pages of 4 KiB).
inline constexpr int kWakeFrames = 1000;
// Frames in the log past which a copy that cannot catch up takes the writers' lock for the rest.
inline constexpr int kHoldWritersFrames = 2000;
// How long a pass waits for the writers' lock, looking again every kHoldPoll.
inline constexpr std::chrono::milliseconds kHoldWaitLimit{50};
inline constexpr std::chrono::microseconds kHoldPoll{50};
// How soon the loop tries again when a pass past the mark could not catch up, or was busy.
inline constexpr std::chrono::milliseconds kRetryInterval{10};
// The size the log file is cut to when it has outgrown it.
inline constexpr std::int64_t kLogLimitBytes = 14 << 20;
// What a failed pass writes to standard error before the failure's text.
inline constexpr std::string_view kCheckpointFailed = "WAL denetim noktası yazılamadı: ";

// What the connections to one file have told of their commits. One lives for every file that
// the process opened, for as long as the process runs.
class WalActivity {
 public:
  // From a connection's commit hook: a commit left `frames_in_log` frames in the log.
  void note_commit(int frames_in_log) noexcept;
  // From the loop: a copy found `frames_in_log` frames in the log, the first `frames_copied` of
  // them in the file. A log shorter than the hooks last told was started over since.
  void note_copied(int frames_in_log, int frames_copied) noexcept;

  std::uint64_t commits() const noexcept { return commits_.load(); }
  int frames_in_log() const noexcept { return frames_in_log_.load(); }
  // Frames committed since the loop's last copy, as far as the hooks have told.
  int frames_waiting() const noexcept;

  // Waits until kWakeFrames frames wait, stop is requested or `timeout` passes; answers whether
  // the frames woke it.
  bool wait_for_frames(std::stop_token stop, std::chrono::milliseconds timeout);

  // Whether the writers copy the log back themselves, because no loop runs for the file.
  bool writers_copy() const noexcept { return writers_copy_.load(); }

 private:
  std::atomic<std::uint64_t> commits_{0};
  std::atomic<int> frames_in_log_{0};
  std::atomic<int> frames_copied_{0};
  std::atomic<bool> waiting_{false};
  std::atomic<bool> writers_copy_{false};
  std::mutex mutex_;

  friend void let_writers_checkpoint(Connection& connection,
                                     const std::filesystem::path& database_path);
  std::condition_variable_any wake_;
};

// The activity of the file at `database_path`, however the path is written.
WalActivity& wal_activity(const std::filesystem::path& database_path);

// Gives the connection the commit hook that tells the file's activity of every commit. Replaces
// SQLite's automatic checkpoint, which uses the same hook; once let_writers_checkpoint was called
// for the file, gives it SQLite's automatic checkpoint again instead.
void watch_commits(Connection& connection, const std::filesystem::path& database_path);

// For a program whose loop could not start: from now on the connection, and every one that opens
// the file after, copies the log back on its commits, as SQLite does by default (1000 frames), so
// that the log stays bounded without the loop.
void let_writers_checkpoint(Connection& connection, const std::filesystem::path& database_path);

// The log file's size and last change, as a pass saw it.
struct WalFileState {
  std::uintmax_t bytes = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const WalFileState&) const = default;
};

// The "-wal" file beside the database file: its size and time of last change; both 0 when the
// file does not exist.
WalFileState wal_file_state(const std::filesystem::path& database_path);

// What a pass knows beyond the log itself.
struct PassConditions {
  // No writer committed since the previous pass, a whole interval ago.
  bool writers_quiet = false;
  // Called after every copy but the pass's last; a test writes there as a writer would.
  std::function<void()> after_copy;
};

// What one pass did.
struct CheckpointPass {
  WalFileState before;  // the log when the pass began
  WalFileState after;   // the log when it ended
  int copies = 0;       // checkpoint calls made
  int frames_in_log = 0;
  int frames_copied = 0;  // of frames_in_log, after the last call
  // Every frame in the log was in the file at the last copy, and nothing was committed since the
  // one before (or the writers' lock was held).
  bool caught_up = false;
  bool held_writers = false;    // the last copy ran with the writers' lock
  bool hold_timed_out = false;  // the pass wanted the writers' lock and did not get it
  bool reader_holds = false;    // a reader's older snapshot keeps frames that are not copied
  // A copy could not start: another checkpoint ran, or a commit was changing the log's index at
  // that moment. The pass ends there.
  bool busy = false;
  bool emptied = false;  // the log was emptied and cut to nothing
  // When the pass began and ended, on the steady clock, so that a writer's slow commit can be
  // laid beside the passes that ran meanwhile.
  std::chrono::steady_clock::time_point began{};
  std::chrono::steady_clock::time_point ended{};
};

// The loop's connections to the file that the program's opening has made. They read no table,
// so they take no schema step. The copier answers "busy" at once rather than waiting, so that no
// copy waits on another connection; the holder takes the writers' lock and waits for it at most
// kHoldWaitLimit. Fails when the file keeps no log.
struct CheckpointConnection {
  Connection copier;
  Connection holder;
};
CheckpointConnection open_checkpoint_connection(const std::filesystem::path& database_path);

// One pass as the header describes: a copy and a second one that tells whether writers added to
// the log meanwhile, then past the mark the rest with the writers' lock, then, when nobody writes
// and the log has outgrown its limit, the log emptied. Throws DbError for any SQLite failure but
// "busy", which only ends the pass early.
CheckpointPass run_checkpoint_pass(CheckpointConnection& connection,
                                   const std::filesystem::path& database_path,
                                   const PassConditions& conditions = {});

// Called on the loop's thread after every pass with what it did, or with the failure's text.
using CheckpointObserver = std::function<void(const std::optional<CheckpointPass>& pass,
                                              const std::optional<std::string>& failure)>;

// Passes whenever writers wake it and at least every `interval`, until stop is requested, on a
// connection opened at the first pass and opened again after a failure. A failure is written to
// standard error (once while it repeats) and never ends the loop; the loop never throws. The
// connection closes when the loop ends.
void run_checkpoint_loop(const std::filesystem::path& database_path, std::stop_token stop,
                         std::chrono::milliseconds interval, const CheckpointObserver& observer);

// Starts the thread "zelvorin-wal" running the loop on its own copy of the path. Destroying the
// returned thread stops the loop and waits for it; with no thread the result holds none.
std::jthread spawn_checkpoint_thread(std::filesystem::path database_path,
                                     CheckpointObserver observer = {});

}  // namespace zelvorin::db
