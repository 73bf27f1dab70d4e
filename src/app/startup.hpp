#pragma once
// Start-up: run_app builds the application context, picks the shell (the window, or --headless
// for everything but the window) and hands it setup_app and the desktop dispatcher. setup_app
// opens the database in the per-user data folder, registers the state that commands receive,
// decides and starts the LAN server, installs the printing steps after module actions and starts
// the background checkpoint and the backup and branch loops. Both run on the main thread; setup_app
// runs once, before any command.
//
// The branch-summary loop is not started yet: it joins with the branch summaries themselves.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/app_config.hpp"
#include "app/bridge.hpp"
#include "app/command_line.hpp"
#include "commands/command_table.hpp"
#include "core/records/floor_records.hpp"
#include "lan/server.hpp"

namespace zelvorin::app {

inline constexpr std::uint16_t kDefaultLanPort = 8788;

// The two environment variables of the LAN decision, read once per start.
struct LanEnvironment {
  std::optional<std::string> lan;       // ZELVORIN_LAN
  std::optional<std::string> lan_port;  // ZELVORIN_LAN_PORT

  static LanEnvironment from_process();
};

// True only for the value "0" exactly.
bool lan_switched_off(const std::optional<std::string>& value);

// The port of ZELVORIN_LAN_PORT: the whole value as a decimal number of 0 to 65535, with at most
// one leading "+" and nothing else but digits (no blanks, no "-"). Anything else, and no value,
// gives kDefaultLanPort. "0" lets the system choose.
std::uint16_t parse_lan_port(const std::optional<std::string>& value);

using LanStarter = std::function<db::LanStatus(
    const std::filesystem::path& database_path, const lan::BindAddress& bind,
    std::optional<std::filesystem::path> dist_folder, lan::AssetLookup assets)>;
using DistLocator = std::function<std::optional<std::filesystem::path>(
    const std::optional<std::filesystem::path>& resource_folder)>;
using BackupSpawner = std::function<std::jthread(std::filesystem::path database_path)>;
using BranchSpawner = std::function<std::jthread(std::filesystem::path database_path)>;
using CheckpointSpawner = std::function<std::jthread(std::filesystem::path database_path)>;

// What setup asks of the shell and of the LAN and backup code; a seam so that a test can give its
// own folders and see what setup starts.
struct SetupPlatform {
  std::function<std::filesystem::path()> data_dir;  // throws when it cannot be resolved
  std::function<std::optional<std::filesystem::path>()> resource_dir;
  // Registered as it is, so that every save asks it again.
  std::function<std::optional<std::filesystem::path>()> downloads_dir;
  DistLocator locate_dist;
  LanStarter start_lan;
  BranchSpawner spawn_branch;
  BackupSpawner spawn_backup;
  CheckpointSpawner spawn_checkpoint;

  // The real ones: the shell's folders for the context's identifier, lan::locate_dist_folder,
  // lan::start_server, branch::spawn_branch_thread, backup::spawn_backup_thread and
  // db::spawn_checkpoint_thread. When spawn_checkpoint gives no thread, the writers copy the
  // log back on their commits (db::let_writers_checkpoint).
  static SetupPlatform of_this_program(const AppContext& context);
};

// What a running program keeps alive: the registered state and the threads of the background
// checkpoint and the backup and branch loops, each asked to stop (and waited for) when this goes
// away; the checkpoint last, just before the database closes.
struct RunningApp {
  commands::AppState state;
  std::jthread checkpoint_loop;
  std::jthread backup_loop;
  std::jthread branch_loop;
};

// The setup routine. Throws the failure of the data folder, of creating it (a DbError
// "dosya hatası: ...") or of opening the database; nothing is registered or started then. A LAN
// start that fails is not fatal: its text becomes the registered status's message.
void setup_app(RunningApp& app, const AppContext& context, const SetupPlatform& platform,
               const LanEnvironment& environment);

// build_app_context() on a thread of its own with an 8 MiB stack, waited for. Throws when the
// thread cannot be started or the context cannot be built.
AppContext build_app_context_on_large_stack();

// The window shell as run_app sees it: given the context, setup and the desktop dispatcher, it
// runs setup and then the window until it is closed. The program passes run_window_shell of
// app/shell_gtk.hpp; taking it as an argument keeps GTK and WebKit out of the core library, so
// that only what shows the window links them.
using WindowShell = std::function<void(
    const AppContext& context, const std::function<void()>& setup, CommandDispatcher dispatcher)>;

// The whole program: answers the process exit code. The command line is read first (see
// app/command_line.hpp): an argument that is no option is refused on standard error with the usage
// line and answers 2, and --help, --version and --commands print their text and answer 0, all
// three before anything opens. Without the headless flag it runs `window_shell`. A failed start
// writes "Zelvorin başlatılamadı: <error>" on standard error and answers 1.
int run_app(int argc, char** argv, const WindowShell& window_shell);

}  // namespace zelvorin::app
