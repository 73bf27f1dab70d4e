#include "app/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/shell.hpp"
#include "app/shell_headless.hpp"
#include "backup/backup.hpp"
#include "commands/export.hpp"
#include "commands/module_runner.hpp"
#include "core/connection.hpp"
#include "core/error.hpp"
#include "core/wal_checkpoint.hpp"
#include "costing/transfers.hpp"
#include "money/branch_loop.hpp"
#include "orders/print/drawer.hpp"

namespace zelvorin::app {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
// The LAN server names its own failures; these cover one that escapes it as another kind, and
// kUnknownFailure also a start that fails with something that is no exception type of ours.
constexpr std::string_view kLanStartFailed = "LAN açılamadı: ";
constexpr std::string_view kUnknownFailure = "bilinmeyen hata";

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

db::LanStatus decide_lan_status(const AppContext& context, const SetupPlatform& platform,
                                const LanEnvironment& environment,
                                const std::filesystem::path& database_path) {
  if (lan_switched_off(environment.lan)) {
    return lan::make_disabled_status(std::string(commands::kLanSwitchedOff));
  }
  lan::BindAddress bind;
  bind.address = "0.0.0.0";
  bind.port = parse_lan_port(environment.lan_port);
  // The desktop works without the LAN, so no failure of its start ends setup; the reason is what
  // get_lan_status shows.
  try {
    std::optional<std::filesystem::path> dist = platform.locate_dist(platform.resource_dir());
    return platform.start_lan(database_path, bind, std::move(dist),
                              lan_asset_lookup(*context.files));
  } catch (const db::DbError& failure) {
    return lan::make_disabled_status(failure.what());
  } catch (const std::exception& failure) {
    return lan::make_disabled_status(std::string(kLanStartFailed) + failure.what());
  } catch (...) {
    return lan::make_disabled_status(std::string(kLanStartFailed).append(kUnknownFailure));
  }
}

constexpr std::string_view kSettleFailed = "bekleyen aktarımlar yerleştirilemedi: ";

// A send that died between its commit and putting its file into place left the file in this
// branch's own folder; it goes into place before anyone can use the program. The shared folder
// may be away: the next send settles it then.
void settle_transfers_left_behind(db::Database& database) {
  try {
    stockplan::settle_pending_transfers(database);
  } catch (const std::exception& failure) {
    const std::string line = std::string(kSettleFailed) + failure.what() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

struct ContextJob {
  std::optional<AppContext> context;
  std::exception_ptr failure;
};

void* build_context_job(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context.emplace(build_app_context());
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

// Writes all of `text` to `out`; false when the stream fails (a closed pipe, a full disk).
bool print_all(const std::string& text, std::FILE* out) {
  std::fwrite(text.data(), 1, text.size(), out);
  return std::fflush(out) == 0 && std::ferror(out) == 0;
}

// The folder a start would use, for the help text; resolving it reads the environment only.
std::optional<std::filesystem::path> data_folder_for_help() {
  try {
    return app_data_dir(kIdentity.identifier);
  } catch (const db::DbError&) {
    return std::nullopt;
  }
}

}  // namespace

LanEnvironment LanEnvironment::from_process() {
  return LanEnvironment{environment_value("ZELVORIN_LAN"), environment_value("ZELVORIN_LAN_PORT")};
}

bool lan_switched_off(const std::optional<std::string>& value) { return value && *value == "0"; }

std::uint16_t parse_lan_port(const std::optional<std::string>& value) {
  if (!value) return kDefaultLanPort;
  std::string_view digits = *value;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return kDefaultLanPort;
  std::uint32_t port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return kDefaultLanPort;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return kDefaultLanPort;
  }
  return static_cast<std::uint16_t>(port);
}

SetupPlatform SetupPlatform::of_this_program(const AppContext& context) {
  SetupPlatform platform;
  platform.data_dir = [identifier = std::string(context.identity.identifier)] {
    return app_data_dir(identifier);
  };
  platform.resource_dir = [] { return app::resource_dir(); };
  platform.downloads_dir = [] { return user_downloads_dir(); };
  platform.locate_dist = [](const std::optional<std::filesystem::path>& resources) {
    return lan::locate_dist_folder(resources);
  };
  platform.start_lan = [](const std::filesystem::path& path, const lan::BindAddress& bind,
                          std::optional<std::filesystem::path> dist, lan::AssetLookup assets) {
    return lan::start_server(path, bind, std::move(dist), std::move(assets));
  };
  platform.spawn_branch = [](std::filesystem::path path) {
    return branch::spawn_branch_thread(std::move(path));
  };
  platform.spawn_backup = [](std::filesystem::path path) {
    return backup::spawn_backup_thread(std::move(path));
  };
  platform.spawn_checkpoint = [](std::filesystem::path path) {
    return db::spawn_checkpoint_thread(std::move(path));
  };
  return platform;
}

void setup_app(RunningApp& app, const AppContext& context, const SetupPlatform& platform,
               const LanEnvironment& environment) {
  // The command and action tables are built, and their declarations checked, before anything
  // opens: a faulty declaration stops the start instead of failing a call later.
  commands::program_commands();
  modules::program_actions();
  const std::filesystem::path folder = platform.data_dir();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw db::io_error(error);
  const std::filesystem::path database_path = folder / kDatabaseFileName;
  db::Database database = db::Database::open(database_path);
  settle_transfers_left_behind(database);

  app.state.database.emplace(std::move(database));
  // Running before anything else writes: no connection copies the log back by itself.
  app.checkpoint_loop = platform.spawn_checkpoint(database_path);
  if (!app.checkpoint_loop.joinable()) {
    // Without the thread nothing would copy the log back, and it would grow until the program
    // ends: the writers do it on their commits then, this one and every one opened after.
    app.state.database->with_lock(
        [&](db::Connection& connection) { db::let_writers_checkpoint(connection, database_path); });
  }
  app.state.downloads_folder = platform.downloads_dir;
  // The printing and drawer steps after module actions, in place before the LAN server takes its
  // first request; setup runs once per process.
  modules::install_post_commit_hooks(print::post_commit_hooks());
  app.state.lan_status = decide_lan_status(context, platform, environment, database_path);
  app.branch_loop = platform.spawn_branch(database_path);
  app.backup_loop = platform.spawn_backup(database_path);
}

AppContext build_app_context_on_large_stack() {
  ContextJob job;
  pthread_attr_t attributes;
  if (int code = pthread_attr_init(&attributes); code != 0) {
    throw std::system_error(code, std::generic_category(), "pthread_attr_init");
  }
  int code = pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread{};
  if (code == 0) code = pthread_create(&thread, &attributes, build_context_job, &job);
  pthread_attr_destroy(&attributes);
  if (code != 0) throw std::system_error(code, std::generic_category(), "pthread_create");
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
  return std::move(*job.context);
}

int run_app(int argc, char** argv, const WindowShell& window_shell) {
  const CommandLine line = read_command_line(argc, argv);
  if (line.unknown) {
    print_all(unknown_option_text(kIdentity, *line.unknown), stderr);
    return kUsageExitCode;
  }
  if (line.mode == RunMode::Help) {
    return print_all(help_text(kIdentity, data_folder_for_help()), stdout) ? 0 : 1;
  }
  if (line.mode == RunMode::Version)
    return print_all(version_line(kIdentity) + "\n", stdout) ? 0 : 1;
  // Before any thread or the window's web view can start SQLite, which refuses them afterwards.
  db::configure_sqlite_process();
  try {
    if (line.mode == RunMode::Commands) {
      return print_all(commands::export_program_text(), stdout) ? 0 : 1;
    }
    const AppContext context = build_app_context_on_large_stack();
    const SetupPlatform platform = SetupPlatform::of_this_program(context);
    RunningApp app;
    const auto setup = [&] { setup_app(app, context, platform, LanEnvironment::from_process()); };
    if (line.mode == RunMode::Headless) {
      run_headless_shell(context.identity, setup, app.state);
    } else {
      window_shell(context, setup, [&app](std::string_view name, const nlohmann::json& args) {
        return commands::dispatch_command(app.state, name, args);
      });
    }
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", start_failure_text(failure.what()).c_str());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "%s\n", start_failure_text(kUnknownFailure).c_str());
    return 1;
  }
}

}  // namespace zelvorin::app
