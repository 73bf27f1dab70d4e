#pragma once
// The background checkpoint. No connection that writes copies the write-ahead log back into the
// database file (open_connection switches that off), so no commit waits for it; the thread
// "zelvorin-wal" does it instead, on a connection of its own, and keeps the log small.
//
// A pass looks at the log's size first and does nothing below kCheckpointFromBytes. From there
// it copies back what it can without waiting for anyone (SQLite's passive checkpoint: writers go
// on, readers keep their snapshots, and frames that a reader's older snapshot still needs stay in
// the log), again while writers add more, until nothing is left to copy. Then it empties the log
// and cuts the file to nothing, which takes the writers' lock only if it is free at that moment
// and gives up at once when a reader is inside the log: writers are held back at most for the
// copy of what one of them committed between the two calls. Writers never find the log wholly
// copied while they keep writing, so without this they would never start it over themselves. A
// reader that holds an old snapshot lets the log grow by what is written meanwhile; the first
// pass after it lets go brings the log back to nothing.
//
// The program starts the loop with the database and stops it, waiting for it, at exit. Passes
// run on the loop's thread only; run_checkpoint_pass may also be called by a test on its own
// connection.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/connection.hpp"

namespace zelvorin::db {

// The name of the loop's thread.
inline constexpr char kCheckpointThreadName[] = "zelvorin-wal";
// How often the loop looks at the log.
inline constexpr std::chrono::milliseconds kCheckpointInterval{100};
// The log size from which a pass copies the log back and empties it (SQLite's own automatic
// checkpoint starts at 1000 pages of 4 KiB).
inline constexpr std::uintmax_t kCheckpointFromBytes = 4u << 20;
// The most passive copies one pass makes while writers keep adding to the log.
inline constexpr int kCopiesPerPass = 16;
// What a failed pass writes to standard error before the failure's text.
inline constexpr std::string_view kCheckpointFailed = "WAL denetim noktası yazılamadı: ";

// The log file's size and last change, as a pass saw it.
struct WalFileState {
  std::uintmax_t bytes = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const WalFileState&) const = default;
};

// What one pass did.
struct CheckpointPass {
  WalFileState before;  // the log when the pass began
  WalFileState after;   // the log when it ended
  bool copied = false;  // a passive copy ran
  int frames_in_log = 0;
  int frames_copied = 0;  // of frames_in_log, after the copy
  bool emptied = false;   // the log was emptied and cut to nothing
};

// The "-wal" file beside the database file: its size and time of last change; both 0 when the
// file does not exist.
WalFileState wal_file_state(const std::filesystem::path& database_path);

// The connection the loop works on, to the file that the program's opening has made: it reads no
// table, so it takes no schema step, and it answers "busy" at once rather than waiting, so that
// nothing the loop does waits on another connection. Fails when the file keeps no log.
Connection open_checkpoint_connection(const std::filesystem::path& database_path);

// One pass as the header describes. Throws DbError for any SQLite failure but "busy", which only
// ends the pass early.
CheckpointPass run_checkpoint_pass(Connection& connection,
                                   const std::filesystem::path& database_path);

// Called on the loop's thread after every pass with what it did, or with the failure's text.
using CheckpointObserver = std::function<void(const std::optional<CheckpointPass>& pass,
                                              const std::optional<std::string>& failure)>;

// Passes every `interval` until stop is requested, on a connection opened at the first pass and
// opened again after a failure. A failure is written to standard error (once while it repeats)
// and never ends the loop; the loop never throws. The connection closes when the loop ends.
void run_checkpoint_loop(const std::filesystem::path& database_path, std::stop_token stop,
                         std::chrono::milliseconds interval, const CheckpointObserver& observer);

// Starts the thread "zelvorin-wal" running the loop on its own copy of the path. Destroying the
// returned thread stops the loop and waits for it; with no thread the result holds none.
std::jthread spawn_checkpoint_thread(std::filesystem::path database_path,
                                     CheckpointObserver observer = {});

}  // namespace zelvorin::db
