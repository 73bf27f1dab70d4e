#pragma once
// The shell of `zelvorin --headless`: everything but the window, for CI, the browser tests and a
// server without a screen. It runs setup, says on standard output which program runs, which
// database file it opened and where the LAN server listens, and then waits on the main thread
// until the process is asked to end (SIGINT or SIGTERM).

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_config.hpp"
#include "commands/command_table.hpp"
#include "core/connection.hpp"
#include "core/records/floor_records.hpp"

namespace zelvorin::app {

// What the headless program prints about the LAN: "Tarayıcıda aç:" and then one indented line per
// address it listens on, or the status's message (for example "LAN kapalı") when it does not run.
std::vector<std::string> lan_status_lines(const db::LanStatus& status);

// The line that says the seed's PINs still log in, while staff::count_default_pins holds, and
// which of them opens the administration: by its value when it is a demonstration PIN everyone
// knows, else by the variable that gave it, so that a PIN of the owner's choosing is never shown.
// Runs in its own read transaction on the connection.
std::optional<std::string> default_pin_line(db::Connection& connection);

// The last line, while the program waits for its stop signal.
inline constexpr std::string_view kStopHint = "Durdurmak için Ctrl-C";

// Everything the headless program prints once setup has run: "Zelvorin 0.1.0" (the product name
// and version of `identity`), "veritabanı: " and the full path of the open database file (when
// one is open), lan_status_lines of the registered status (when there is one), the default-PIN
// line (when a database is open and it holds) and kStopHint. The state is not const because that
// line reads the database under its lock.
std::vector<std::string> startup_lines(const AppIdentity& identity, commands::AppState& state);

// Blocks SIGINT and SIGTERM for this thread and the threads setup starts, runs setup (whose
// failure is thrown, with the signals unblocked again), writes startup_lines to `out` in one
// flush, and returns once one of the two signals arrives. Main thread only.
void run_headless_shell(const AppIdentity& identity, const std::function<void()>& setup,
                        commands::AppState& state, std::FILE* out = stdout);

}  // namespace zelvorin::app
