#include "core/wal_checkpoint.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/background_loop.hpp"
#include "core/open.hpp"

namespace zelvorin::db {
namespace {

constexpr std::string_view kUnknownFailure = "bilinmeyen hata";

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

void write_failure(std::string_view text) {
  const std::string line = std::string(kCheckpointFailed) + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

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

Connection open_checkpoint_connection(const std::filesystem::path& database_path) {
  // Not open_connection: its schema steps may need the writers' lock, which a busy till never
  // leaves free for long, and this connection reads no table. The application's own opening has
  // made the file and its schema; this one only checks that the file keeps a log.
  Connection connection = Connection::open(database_path.string());
  connection.prepare("PRAGMA busy_timeout = 0").step();
  if (read_busy_timeout(connection) != 0) throw database_error("busy_timeout ayarlanamadı");
  const std::string mode = connection.query_text("PRAGMA journal_mode");
  if (mode != "wal") throw database_error("WAL açılamadı (journal_mode=" + mode + ")");
  return connection;
}

CheckpointPass run_checkpoint_pass(Connection& connection,
                                   const std::filesystem::path& database_path) {
  CheckpointPass pass;
  pass.before = wal_file_state(database_path);
  pass.after = pass.before;
  if (pass.before.bytes < kCheckpointFromBytes) return pass;

  for (int attempt = 0; attempt < kCopiesPerPass; ++attempt) {
    const CheckpointCall copy = checkpoint(connection, SQLITE_CHECKPOINT_PASSIVE);
    if (copy.result != SQLITE_OK) break;
    const bool progressed = !pass.copied || copy.frames_copied > pass.frames_copied ||
                            copy.frames_in_log != pass.frames_in_log;
    pass.copied = true;
    pass.frames_in_log = copy.frames_in_log;
    pass.frames_copied = copy.frames_copied;
    if (copy.frames_in_log == copy.frames_copied) {
      // Everything is back in the file: emptying now copies at most what a writer committed
      // since, and gives up at once if a writer or a reader is inside the log.
      const CheckpointCall empty = checkpoint(connection, SQLITE_CHECKPOINT_TRUNCATE);
      if (empty.result == SQLITE_OK) {
        pass.emptied = true;
        pass.frames_in_log = 0;
        pass.frames_copied = 0;
        break;
      }
    } else if (!progressed) {
      // A reader's snapshot holds the rest; trying again changes nothing until it lets go.
      break;
    }
  }
  pass.after = wal_file_state(database_path);
  return pass;
}

void run_checkpoint_loop(const std::filesystem::path& database_path, std::stop_token stop,
                         std::chrono::milliseconds interval, const CheckpointObserver& observer) {
  std::optional<Connection> connection;
  std::optional<std::string> last_failure;
  std::mutex mutex;
  std::condition_variable_any wake;
  while (!stop.stop_requested()) {
    // A pass never ends the loop; a failed one reopens the connection at the next.
    try {
      std::optional<CheckpointPass> pass;
      std::optional<std::string> failure;
      try {
        if (!connection) connection.emplace(open_checkpoint_connection(database_path));
        pass = run_checkpoint_pass(*connection, database_path);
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
    try {
      std::unique_lock lock(mutex);
      wake.wait_for(lock, stop, interval, [] { return false; });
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
