#include "core/wal_checkpoint.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "core/background_loop.hpp"
#include "core/open.hpp"

namespace zelvorin::db {
namespace {

constexpr std::string_view kUnknownFailure = "bilinmeyen hata";
// SQLite's own default.
constexpr int kWritersCheckpointFrames = 1000;

// A checkpoint call: its result code and the frame counts it reported.
struct CheckpointCall {
  int result = SQLITE_OK;
  int frames_in_log = 0;
  int frames_copied = 0;
};

CheckpointCall checkpoint(Connection& connection, int mode) {
  CheckpointCall call;
  call.result = sqlite3_wal_checkpoint_v2(connection.raw(), "main", mode, &call.frames_in_log,
                                          &call.frames_copied);
  // Busy is an answer here (another checkpoint runs, the writers' lock is taken, a reader is
  // inside the log); every other failure is the connection's.
  if (call.result != SQLITE_OK && (call.result & 0xff) != SQLITE_BUSY) {
    throw connection.last_error();
  }
  return call;
}

// The holder's busy handler: looks again for the writers' lock every kHoldPoll, up to
// kHoldWaitLimit, so that it finds the lock in one of the short gaps between a busy writer's
// transactions. Only the holder waits; writers never wait for it to get the lock.
int wait_for_writers(void*, int tries) {
  if (tries * kHoldPoll >= kHoldWaitLimit) return 0;
  std::this_thread::sleep_for(kHoldPoll);
  return 1;
}

// The writers' lock on the holder, for as long as this lives.
class HeldWriters {
 public:
  explicit HeldWriters(Connection& holder) : holder_(holder) {
    const int result = sqlite3_exec(holder_.raw(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    held_ = result == SQLITE_OK;
    if (!held_ && (result & 0xff) != SQLITE_BUSY) throw holder_.last_error();
  }
  HeldWriters(const HeldWriters&) = delete;
  HeldWriters& operator=(const HeldWriters&) = delete;
  ~HeldWriters() {
    // Nothing was written, so the rollback only lets go of the lock.
    if (held_) sqlite3_exec(holder_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // False when the lock stayed taken for the whole wait.
  bool held() const { return held_; }

 private:
  Connection& holder_;
  bool held_ = false;
};

void write_failure(std::string_view text) {
  const std::string line = std::string(kCheckpointFailed) + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// SQLite calls this after every commit of a connection, outside its locks, with the frames now
// in the log.
int on_commit(void* activity, sqlite3*, const char*, int frames_in_log) {
  static_cast<WalActivity*>(activity)->note_commit(frames_in_log);
  return SQLITE_OK;
}

std::string activity_key(const std::filesystem::path& database_path) {
  std::error_code error;
  std::filesystem::path key = std::filesystem::weakly_canonical(database_path, error);
  if (error) key = std::filesystem::absolute(database_path, error).lexically_normal();
  if (error) key = database_path.lexically_normal();
  return key.string();
}

}  // namespace

void WalActivity::note_commit(int frames_in_log) noexcept {
  commits_.fetch_add(1);
  // Fewer frames than the last commit left: a writer started the log over, nothing of it is
  // copied yet.
  if (frames_in_log_.exchange(frames_in_log) > frames_in_log) frames_copied_.store(0);
  if (waiting_.load() && frames_waiting() >= kWakeFrames) {
    std::lock_guard guard(mutex_);
    wake_.notify_one();
  }
}

void WalActivity::note_copied(int frames_in_log, int frames_copied) noexcept {
  frames_copied_.store(frames_copied);
  // Only if no commit has told of a newer log meanwhile.
  int told = frames_in_log_.load();
  if (frames_in_log < told) frames_in_log_.compare_exchange_strong(told, frames_in_log);
}

int WalActivity::frames_waiting() const noexcept {
  const int in_log = frames_in_log_.load();
  const int copied = frames_copied_.load();
  return in_log >= copied ? in_log - copied : in_log;
}

bool WalActivity::wait_for_frames(std::stop_token stop, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The flag goes up before the frames are looked at, and a hook looks at the flag after it has
  // counted its frames, so that either this sees the frames or the hook sees the flag.
  waiting_.store(true);
  const bool woken =
      wake_.wait_for(lock, stop, timeout, [&] { return frames_waiting() >= kWakeFrames; });
  waiting_.store(false);
  return woken;
}

WalActivity& wal_activity(const std::filesystem::path& database_path) {
  // Never freed: a connection's hook may run as long as the connection lives, and the process
  // opens few files.
  static std::mutex* mutex = new std::mutex;
  static auto* activities = new std::map<std::string, std::unique_ptr<WalActivity>>;
  const std::string key = activity_key(database_path);
  std::lock_guard guard(*mutex);
  std::unique_ptr<WalActivity>& activity = (*activities)[key];
  if (!activity) activity = std::make_unique<WalActivity>();
  return *activity;
}

void watch_commits(Connection& connection, const std::filesystem::path& database_path) {
  WalActivity& activity = wal_activity(database_path);
  if (activity.writers_copy()) {
    sqlite3_wal_autocheckpoint(connection.raw(), kWritersCheckpointFrames);
  } else {
    sqlite3_wal_hook(connection.raw(), on_commit, &activity);
  }
}

void let_writers_checkpoint(Connection& connection, const std::filesystem::path& database_path) {
  wal_activity(database_path).writers_copy_.store(true);
  sqlite3_wal_autocheckpoint(connection.raw(), kWritersCheckpointFrames);
}

WalFileState wal_file_state(const std::filesystem::path& database_path) {
  std::filesystem::path wal = database_path;
  wal += "-wal";
  struct stat info {};
  if (::stat(wal.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    throw io_error(std::error_code(errno, std::generic_category()));
  }
  WalFileState state;
  state.bytes = static_cast<std::uintmax_t>(info.st_size);
  state.modified_ns =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return state;
}

CheckpointConnection open_checkpoint_connection(const std::filesystem::path& database_path) {
  // Not open_connection: its schema steps may need the writers' lock, which a busy till never
  // leaves free for long, and these connections read no table. The application's own opening has
  // made the file and its schema; this one only checks that the file keeps a log.
  const auto open_one = [&] {
    Connection connection = Connection::open(database_path.string());
    connection.prepare("PRAGMA busy_timeout = 0").step();
    if (read_busy_timeout(connection) != 0) throw database_error("busy_timeout ayarlanamadı");
    const std::string mode = connection.query_text("PRAGMA journal_mode");
    if (mode != "wal") throw database_error("WAL açılamadı (journal_mode=" + mode + ")");
    return connection;
  };
  CheckpointConnection connection{open_one(), open_one()};
  sqlite3_busy_handler(connection.holder.raw(), wait_for_writers, nullptr);
  return connection;
}

CheckpointPass run_checkpoint_pass(CheckpointConnection& connection,
                                   const std::filesystem::path& database_path,
                                   const PassConditions& conditions) {
  CheckpointPass pass;
  pass.began = std::chrono::steady_clock::now();
  pass.before = wal_file_state(database_path);
  pass.after = pass.before;
  pass.ended = pass.began;
  if (pass.before.bytes == 0) return pass;

  const auto copy = [&] {
    const CheckpointCall call = checkpoint(connection.copier, SQLITE_CHECKPOINT_PASSIVE);
    if (call.result != SQLITE_OK) {
      pass.busy = true;
      return call;
    }
    ++pass.copies;
    pass.frames_in_log = call.frames_in_log;
    pass.frames_copied = call.frames_copied;
    pass.reader_holds = call.frames_copied < call.frames_in_log;
    return call;
  };
  const auto ended = [&pass] {
    pass.ended = std::chrono::steady_clock::now();
    return pass;
  };
  const CheckpointCall first = copy();
  if (pass.busy) return ended();
  if (conditions.after_copy) conditions.after_copy();
  const CheckpointCall second = copy();
  if (pass.busy) return ended();
  pass.caught_up = !pass.reader_holds && second.frames_in_log == first.frames_in_log;

  // A reader's snapshot would keep the writers waiting for nothing.
  if (!pass.reader_holds && second.frames_in_log >= kHoldWritersFrames) {
    if (conditions.after_copy) conditions.after_copy();
    std::optional<CheckpointCall> held;
    {
      HeldWriters holding(connection.holder);
      pass.held_writers = holding.held();
      pass.hold_timed_out = !holding.held();
      // No writer can add to the log until the holder lets go, so this copy leaves nothing
      // behind unless a reader holds it back, and the next writer starts the log over.
      if (holding.held()) held = copy();
    }
    if (held) pass.caught_up = !pass.busy && !pass.reader_holds;
  }

  if (pass.caught_up && conditions.writers_quiet &&
      pass.before.bytes > static_cast<std::uintmax_t>(kLogLimitBytes)) {
    // Nobody writes now, so the lock this takes holds nobody back.
    const CheckpointCall empty = checkpoint(connection.copier, SQLITE_CHECKPOINT_TRUNCATE);
    if (empty.result == SQLITE_OK) {
      pass.emptied = true;
      pass.frames_in_log = 0;
      pass.frames_copied = 0;
    }
  }
  pass.after = wal_file_state(database_path);
  return ended();
}

void run_checkpoint_loop(const std::filesystem::path& database_path, std::stop_token stop,
                         std::chrono::milliseconds interval, const CheckpointObserver& observer) {
  WalActivity& activity = wal_activity(database_path);
  std::optional<CheckpointConnection> connection;
  std::optional<std::string> last_failure;
  std::uint64_t commits_at_last_pass = activity.commits();
  bool first = true;
  bool retry_soon = false;
  while (!stop.stop_requested()) {
    // Writers are quiet when a whole interval passed without a commit since the previous pass.
    bool waited_interval = false;
    if (!first) {
      try {
        const bool woken = activity.wait_for_frames(
            stop, retry_soon ? std::min(interval, kRetryInterval) : interval);
        waited_interval = !woken && !retry_soon;
      } catch (...) {
      }
      if (stop.stop_requested()) break;
    }
    first = false;
    retry_soon = false;
    // A pass never ends the loop; a failed one reopens the connection at the next.
    try {
      const std::uint64_t commits = activity.commits();
      PassConditions conditions;
      conditions.writers_quiet = waited_interval && commits == commits_at_last_pass;
      commits_at_last_pass = commits;
      std::optional<CheckpointPass> pass;
      std::optional<std::string> failure;
      try {
        if (!connection) connection.emplace(open_checkpoint_connection(database_path));
        pass = run_checkpoint_pass(*connection, database_path, conditions);
        activity.note_copied(pass->frames_in_log, pass->frames_copied);
        // Past the mark and not caught up (the lock stayed taken, or a reader that was just
        // beginning kept the last frames), or a copy that could not start: the log grows until
        // the next try, so it comes soon.
        retry_soon = pass->busy || (pass->frames_in_log >= kHoldWritersFrames && !pass->caught_up);
        last_failure.reset();
      } catch (const std::exception& error) {
        failure = error.what();
      } catch (...) {
        failure = std::string(kUnknownFailure);
      }
      if (failure) {
        connection.reset();
        // A failure that repeats every pass is written once.
        if (failure != last_failure) write_failure(*failure);
        last_failure = failure;
      }
      if (observer) observer(pass, failure);
    } catch (...) {
    }
  }
}

std::jthread spawn_checkpoint_thread(std::filesystem::path database_path,
                                     CheckpointObserver observer) {
  // Without the thread the program still runs; its log then only shrinks when it closes.
  return spawn_named_thread(
      kCheckpointThreadName,
      [path = std::move(database_path), observer = std::move(observer)](std::stop_token stop) {
        run_checkpoint_loop(path, stop, kCheckpointInterval, observer);
      });
}

}  // namespace zelvorin::db
