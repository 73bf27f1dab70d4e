#pragma once
// The background checkpoint. No connection that writes copies the write-ahead log back into the
// database file (open_connection switches that off), so no commit waits for it; the thread
// "zelvorin-wal" does it instead, on a connection of its own, and keeps the log small.
//
// A pass looks at the log's size first and does nothing below kCheckpointFromBytes. Above it,
// the pass copies what it can without waiting for anyone (SQLite's passive checkpoint: writers go
// on, readers keep their snapshots, and frames that a reader's older snapshot still needs stay in
// the log). Once everything or nearly everything is copied, it empties the log and cuts the file
// to nothing: at once when nothing was written since the previous pass, and under steady writing
// once the file has passed kRestartFromBytes, since writers never find the log wholly copied
// then and so never start it over themselves. Emptying takes the writers' lock only when it is
// free at that moment and gives up at once when a reader is still inside the log, so writers are
// held back for at most the copy of kFramesUnderWriterLock frames. A reader that holds an old
// snapshot lets the log grow by what is written meanwhile; the first pass after it lets go brings
// the log back to nothing.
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
// The log size from which a pass copies the log back (SQLite's own automatic checkpoint starts at
// 1000 pages of 4 KiB).
inline constexpr std::uintmax_t kCheckpointFromBytes = 4u << 20;
// The log size from which a pass empties the log even while writes go on.
inline constexpr std::uintmax_t kRestartFromBytes = 8u << 20;
// The most frames that emptying the log may still have to copy while it holds the writers' lock.
inline constexpr int kFramesUnderWriterLock = 128;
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
  WalFileState after;   // the log when it ended: the next pass compares its own start with this
  bool copied = false;  // the passive copy ran
  int frames_in_log = 0;
  int frames_copied = 0;  // of frames_in_log, after the copy
  bool emptied = false;   // the log was emptied and cut to nothing
};

// The "-wal" file beside the database file: its size and time of last change; both 0 when the
// file does not exist.
WalFileState wal_file_state(const std::filesystem::path& database_path);

// The connection the loop works on: open_connection's, answering "busy" at once rather than
// waiting, so that nothing the loop does waits on another connection.
Connection open_checkpoint_connection(const std::filesystem::path& database_path);

// One pass as the header describes; `previous` is the log as the previous pass left it (none for
// the first). Throws DbError for any SQLite failure but "busy", which only ends the pass early.
CheckpointPass run_checkpoint_pass(Connection& connection,
                                   const std::filesystem::path& database_path,
                                   const std::optional<WalFileState>& previous);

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
