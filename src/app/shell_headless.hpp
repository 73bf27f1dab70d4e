#pragma once
// The shell of `zelvorin --headless`: everything but the window, for CI, the browser tests and a
// server without a screen. It runs setup, says on standard output where the LAN server listens,
// and then waits on the main thread until the process is asked to end (SIGINT or SIGTERM).

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "core/records/floor_records.hpp"

namespace zelvorin::app {

// What the headless program prints about the LAN: one line per address it listens on, or the
// status's message (for example "LAN kapalı") when it does not run.
std::vector<std::string> lan_status_lines(const db::LanStatus& status);

// Blocks SIGINT and SIGTERM for this thread and the threads setup starts, runs setup (whose
// failure is thrown, with the signals unblocked again), writes lan_status_lines of the registered
// status to `out`, and returns once one of the two signals arrives. Main thread only.
void run_headless_shell(const std::function<void()>& setup, const commands::AppState& state,
                        std::FILE* out = stdout);

}  // namespace zelvorin::app
