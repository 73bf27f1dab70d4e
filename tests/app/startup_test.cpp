// Start-up as the program runs it: the LAN decision from the environment, the order of setup and
// what it registers, a failed LAN start that the desktop survives, fatal failures that leave
// nothing behind, and the headless shell that names the program and its database file, reports
// where the LAN listens and ends on SIGTERM.

#include "app/startup.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/shell.hpp"
#include "app/shell_headless.hpp"
#include "commands/module_runner.hpp"
#include "core/open.hpp"
#include "core/settings.hpp"
#include "lan/server.hpp"
#include "staff/staff.hpp"
#include "support/command_test_support.hpp"
#include "support/embedded_test_table.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

TEST(LanEnvironmentTest, OnlyZeroExactlySwitchesTheLanOff) {
  const struct {
    std::optional<std::string> value;
    bool off;
  } cases[] = {{std::nullopt, false}, {"0", true},   {"", false},  {"00", false},
               {" 0", false},         {"0 ", false}, {"1", false}, {"false", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(app::lan_switched_off(c.value), c.off) << c.value.value_or("(none)");
  }
}

TEST(LanEnvironmentTest, PortIsTheWholeValueOrTheDefault) {
  const struct {
    std::optional<std::string> value;
    std::uint16_t port;
  } cases[] = {
      {std::nullopt, 8788}, {"", 8788},           {"abc", 8788},   {" 9000", 8788},
      {"9000 ", 8788},      {"-1", 8788},         {"-0", 8788},    {"+", 8788},
      {"-", 8788},          {"++9000", 8788},     {"9+000", 8788}, {"65536", 8788},
      {"99999", 8788},      {"4294967296", 8788}, {"9000x", 8788}, {"9000", 9000},
      {"+9000", 9000},      {"65535", 65535},     {"0", 0},        {"+0", 0},
      {"0009000", 9000},    {"08788", 8788},      {"1", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::parse_lan_port(c.value), c.port) << c.value.value_or("(none)");
  }
}

TEST(HeadlessShellTest, LinesSayWhereTheLanListensOrWhyNot) {
  EXPECT_EQ(app::lan_status_lines(db::LanStatus{
                true, 8788, {"http://127.0.0.1:8788", "http://192.168.1.20:8788"}, std::nullopt}),
            (std::vector<std::string>{"Tarayıcıda aç:", "  http://127.0.0.1:8788",
                                      "  http://192.168.1.20:8788"}));
  EXPECT_EQ(
      app::lan_status_lines(lan::make_disabled_status(std::string(commands::kLanSwitchedOff))),
      std::vector<std::string>{"LAN kapalı"});
  EXPECT_EQ(app::lan_status_lines(db::LanStatus{false, 0, {}, "LAN açılamadı: adres kullanımda"}),
            std::vector<std::string>{"LAN açılamadı: adres kullanımda"});
}

// The program and its file come first, then the LAN lines, the default-PIN line and how to stop;
// what is not there yet (no database, no status) gives no line of its own.
class StartupLinesTest : public testing::TempDirTest {};

constexpr const char* kDemoPinsLine =
    "Kurulumla gelen PIN'ler hâlâ geçerli; yönetimi PIN 6071 açar. Yönetim → Personel'den "
    "değiştir.";

TEST_F(StartupLinesTest, NameAndVersionThenTheDatabaseFileThenTheLan) {
  // The folder is absolute, so its full path is the path the file was opened with.
  const fs::path file = dir() / "zelvorin.db";
  ASSERT_TRUE(file.is_absolute());
  commands::AppState opened;
  opened.database.emplace(db::Database::open(file));
  opened.lan_status = db::LanStatus{true, 8788, {"http://127.0.0.1:8788"}, std::nullopt};
  commands::AppState nothing;
  commands::AppState lan_only;
  lan_only.lan_status = lan::make_disabled_status(std::string(commands::kLanSwitchedOff));
  app::AppIdentity other = app::kIdentity;
  other.product_name = "Başka";
  other.version = "2.3.4";

  const struct {
    const char* name;
    const app::AppIdentity& identity;
    commands::AppState& state;
    std::vector<std::string> lines;
  } cases[] = {
      {"open",
       app::kIdentity,
       opened,
       {"Zelvorin 0.1.0", "veritabanı: " + file.string(),
        "Tarayıcıda aç:", "  http://127.0.0.1:8788", kDemoPinsLine, "Durdurmak için Ctrl-C"}},
      {"nothing yet", app::kIdentity, nothing, {"Zelvorin 0.1.0", "Durdurmak için Ctrl-C"}},
      {"LAN off, no database",
       app::kIdentity,
       lan_only,
       {"Zelvorin 0.1.0", "LAN kapalı", "Durdurmak için Ctrl-C"}},
      {"another identity", other, lan_only, {"Başka 2.3.4", "LAN kapalı", "Durdurmak için Ctrl-C"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::startup_lines(c.identity, c.state), c.lines) << c.name;
  }
}

// The line lasts while any active member keeps a seed PIN, and names the seed PIN that an active
// ADMIN still logs in with, whichever account it was seeded for; the steps build on each other.
TEST_F(StartupLinesTest, DefaultPinLineNamesTheSeedPinThatStillOpensTheAdministration) {
  db::Database database = db::Database::open(dir() / "zelvorin.db");
  const auto seeded = [&](std::string_view role) {
    return database.with_lock([&](db::Connection& connection) {
      return connection.query_int64("SELECT id FROM staff WHERE role = ?1 ORDER BY id LIMIT 1",
                                    role);
    });
  };
  const std::int64_t admin = seeded("ADMIN");
  const std::int64_t cashier = seeded("CASHIER");
  const std::int64_t waiter = seeded("WAITER");
  using Role = db::StaffRole;
  const struct {
    const char* step;
    std::int64_t member;
    Role role;
    const char* pin;  // "" keeps the member's PIN
    bool active;
    std::optional<std::string> line;
  } steps[] = {
      {"as seeded: the admin's own PIN", 0, Role::Admin, "", true, kDemoPinsLine},
      {"the admin's PIN changed, the others' not", admin, Role::Admin, "1111", true,
       "Kurulumla gelen PIN'ler hâlâ geçerli. Yönetim → Personel'den değiştir."},
      {"the cashier made an admin with the seeded PIN", cashier, Role::Admin, "", true,
       "Kurulumla gelen PIN'ler hâlâ geçerli; yönetimi PIN 8096 açar. Yönetim → Personel'den "
       "değiştir."},
      {"that admin made inactive, the waiter's PIN still seeded", cashier, Role::Admin, "", false,
       "Kurulumla gelen PIN'ler hâlâ geçerli. Yönetim → Personel'den değiştir."},
      {"the waiter made an admin", waiter, Role::Admin, "", true,
       "Kurulumla gelen PIN'ler hâlâ geçerli; yönetimi PIN 9052 açar. Yönetim → Personel'den "
       "değiştir."},
      {"no active member keeps a seed PIN", waiter, Role::Waiter, "2222", true, std::nullopt},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    database.with_lock([&](db::Connection& connection) {
      if (s.member != 0) {
        const std::string name =
            connection.query_text("SELECT name FROM staff WHERE id = ?1", s.member);
        staff::upsert_staff(connection, s.member, name, s.role, s.pin, s.active);
      }
      EXPECT_EQ(app::default_pin_line(connection), s.line);
    });
  }
}

// Setup on a temporary data folder, with the LAN start and the backup loop seen through the seam.
class SetupTest : public testing::TempDirTest {
 protected:
  struct LanCall {
    fs::path database_path;
    lan::BindAddress bind;
    std::optional<fs::path> dist;
    lan::AssetLookup assets;
  };

  void SetUp() override {
    TempDirTest::SetUp();
    context_ = app::build_app_context(files_.table());
    data_ = dir() / "veri" / "com.zelvorin.app";
    platform_.data_dir = [this] { return data_; };
    platform_.resource_dir = [this] { return std::optional<fs::path>(dir() / "program"); };
    platform_.downloads_dir = [this] { return std::optional<fs::path>(dir() / "İndirilenler"); };
    platform_.locate_dist = [this](const std::optional<fs::path>& resources) {
      located_from_ = resources;
      return std::optional<fs::path>(dir() / "dist");
    };
    platform_.start_lan = [this](const fs::path& path, const lan::BindAddress& bind,
                                 std::optional<fs::path> dist, lan::AssetLookup assets) {
      lan_calls_.push_back({path, bind, std::move(dist), std::move(assets)});
      if (lan_failure_) throw db::file_error(*lan_failure_);
      return db::LanStatus{
          true, bind.port, {"http://127.0.0.1:" + std::to_string(bind.port)}, std::nullopt};
    };
    platform_.spawn_branch = [this](fs::path path) {
      branch_paths_.push_back(std::move(path));
      return std::jthread();
    };
    platform_.spawn_backup = [this](fs::path path) {
      backup_paths_.push_back(std::move(path));
      return std::jthread();
    };
    platform_.spawn_checkpoint = [this](fs::path path) {
      checkpoint_paths_.push_back(std::move(path));
      return std::jthread();
    };
  }

  app::RunningApp& setup(app::LanEnvironment environment) {
    app::setup_app(app_, context_, platform_, environment);
    return app_;
  }
  std::string lan_status_text() {
    auto reply = commands::dispatch_command(app_.state, "get_lan_status", json::object());
    return reply ? reply->text : "not handled";
  }

  testing::TestFileTable files_{{{"/index.html", "<p>Zelvorin</p>"}}};
  app::AppContext context_;
  fs::path data_;
  app::SetupPlatform platform_;
  std::optional<std::string> lan_failure_;
  std::vector<LanCall> lan_calls_;
  std::optional<std::optional<fs::path>> located_from_;
  std::vector<fs::path> backup_paths_;
  std::vector<fs::path> branch_paths_;
  std::vector<fs::path> checkpoint_paths_;
  app::RunningApp app_;
};

TEST_F(SetupTest, WithTheLanOffItOpensTheDatabaseRegistersStateAndStartsTheBackupLoop) {
  setup({"0", "9000"});
  const fs::path database_path = data_ / "zelvorin.db";
  ASSERT_TRUE(app_.state.database.has_value());
  EXPECT_EQ(app_.state.database->path(), database_path);
  EXPECT_TRUE(fs::exists(database_path));
  ASSERT_TRUE(app_.state.downloads_folder);
  EXPECT_EQ(app_.state.downloads_folder(), dir() / "İndirilenler");
  EXPECT_EQ(lan_status_text(), R"({"running":false,"port":0,"urls":[],"message":"LAN kapalı"})");
  EXPECT_TRUE(lan_calls_.empty());
  EXPECT_FALSE(located_from_.has_value());
  EXPECT_EQ(backup_paths_, std::vector<fs::path>{database_path});
  EXPECT_EQ(branch_paths_, std::vector<fs::path>{database_path});
  EXPECT_EQ(checkpoint_paths_, std::vector<fs::path>{database_path});

  // The registered database answers commands: the fresh file is migrated and seeded.
  auto menu = commands::dispatch_command(app_.state, "get_zones_with_tables", json::object());
  ASSERT_TRUE(menu && menu->ok) << (menu ? menu->text : "");
  EXPECT_FALSE(json::parse(menu->text).empty());
}

TEST_F(SetupTest, WithoutItsCheckpointThreadTheWritersCopyTheLogBackThemselves) {
  struct Case {
    const char* name;
    bool thread;
    std::int64_t autocheckpoint;  // frames from which a writer copies the log back; 0: never
  };
  const std::vector<Case> cases = {{"the thread runs", true, 0}, {"no thread", false, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_ = dir() / c.name / "com.zelvorin.app";
    platform_.spawn_checkpoint = [&](fs::path) {
      if (!c.thread) return std::jthread();
      return std::jthread([](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait(lock, stop, [] { return false; });
      });
    };
    app::RunningApp app;
    app::setup_app(app, context_, platform_, {"0", "9000"});
    ASSERT_EQ(app.checkpoint_loop.joinable(), c.thread);
    EXPECT_EQ(app.state.database->with_lock([](db::Connection& connection) {
      return connection.query_int64("PRAGMA wal_autocheckpoint");
    }),
              c.autocheckpoint);
    // A connection opened after, as the LAN server's is, does the same.
    db::Connection later = db::open_connection(data_ / "zelvorin.db");
    EXPECT_EQ(later.query_int64("PRAGMA wal_autocheckpoint"), c.autocheckpoint);
  }
}

TEST_F(SetupTest, AtStartTheTransferFilesLeftInTheOwnFolderAreSettled) {
  // What a send killed between its commit and the rename leaves: the OUT row and the file in the
  // branch's own folder; and a file of a send that never committed.
  const fs::path shared = dir() / "ortak";
  const fs::path own = shared / ".zelvorin-merkez";
  fs::create_directories(own);
  fs::create_directories(data_);
  const std::string sent(32, 'a');
  const std::string never(32, 'b');
  {
    db::Connection connection = db::open_connection(data_ / "zelvorin.db");
    settings::set_value(connection, settings::kBranchFolder, shared.string());
    settings::set_value(connection, settings::kBranchName, "Merkez");
    connection.execute(
        "INSERT INTO transfers (id, direction, branch, lines, note, created_at)\n"
        "VALUES (?1, 'OUT', 'Kadıköy', '[]', '', 0)",
        sent);
  }
  for (const std::string& id : {sent, never}) std::ofstream(own / (id + ".json")) << "{}";

  setup({"0", std::nullopt});
  EXPECT_TRUE(fs::exists(shared / "aktarim" / (sent + ".json")));
  EXPECT_FALSE(fs::exists(shared / "aktarim" / (never + ".json")));
  EXPECT_TRUE(fs::is_empty(own));
}

TEST_F(SetupTest, WithTheLanOnItStartsTheServerOnAllInterfacesWithTheParsedPort) {
  for (const auto& [port_value, port] :
       std::vector<std::pair<std::optional<std::string>, std::uint16_t>>{
           {std::nullopt, 8788}, {"+9000", 9000}, {" 9000", 8788}, {"0", 0}}) {
    SCOPED_TRACE(port_value.value_or("(none)"));
    lan_calls_.clear();
    app_ = app::RunningApp();
    setup({std::nullopt, port_value});
    ASSERT_EQ(lan_calls_.size(), 1u);
    const LanCall& call = lan_calls_.front();
    EXPECT_EQ(call.database_path, data_ / "zelvorin.db");
    EXPECT_EQ(call.bind.address, "0.0.0.0");
    EXPECT_EQ(call.bind.port, port);
    EXPECT_EQ(located_from_, std::optional<fs::path>(dir() / "program"));
    EXPECT_EQ(call.dist, dir() / "dist");
    EXPECT_EQ(app_.state.lan_status->port, port);
    EXPECT_TRUE(app_.state.lan_status->running);

    // The lookup it was given serves the context's embedded files by path without "/".
    ASSERT_TRUE(call.assets);
    const auto page = call.assets("index.html", lan::ContentCoding::Identity);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->bytes, "<p>Zelvorin</p>");
    EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
    EXPECT_FALSE(call.assets("yok.html", lan::ContentCoding::Identity).has_value());
  }
  // Any value but "0" leaves the LAN on.
  for (const char* on : {"", "1", "00"}) {
    lan_calls_.clear();
    app_ = app::RunningApp();
    setup({on, std::nullopt});
    EXPECT_EQ(lan_calls_.size(), 1u) << on;
  }
}

TEST_F(SetupTest, AFailedLanStartBecomesTheStatusAndStartUpGoesOn) {
  lan_failure_ = "LAN açılamadı: Address already in use";
  setup({std::nullopt, "8788"});
  EXPECT_EQ(
      lan_status_text(),
      R"({"running":false,"port":0,"urls":[],"message":"LAN açılamadı: Address already in use"})");
  EXPECT_EQ(backup_paths_.size(), 1u);
  auto reply = commands::dispatch_command(app_.state, "get_menu", json::object());
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->ok) << reply->text;
}

TEST_F(SetupTest, ALanStartFailingWithAnotherKindOfErrorStillLetsStartUpGoOn) {
  struct Case {
    std::function<void()> fail;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[] { throw std::runtime_error("epoll_create: Too many open files"); },
       "LAN açılamadı: epoll_create: Too many open files"},
      {[] { throw 7; }, "LAN açılamadı: bilinmeyen hata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    backup_paths_.clear();
    app_ = app::RunningApp();
    platform_.start_lan = [&c](const fs::path&, const lan::BindAddress&, std::optional<fs::path>,
                               lan::AssetLookup) -> db::LanStatus {
      c.fail();
      return {};
    };
    ASSERT_NO_THROW(setup({std::nullopt, std::nullopt}));
    ASSERT_TRUE(app_.state.lan_status.has_value());
    EXPECT_EQ(db::to_json_text(*app_.state.lan_status),
              db::to_json_text(db::LanStatus{false, 0, {}, c.message}));
    EXPECT_EQ(backup_paths_.size(), 1u);
  }
  // Finding the web folder is part of the LAN start too.
  app_ = app::RunningApp();
  platform_.locate_dist = [](const std::optional<fs::path>&) -> std::optional<fs::path> {
    throw fs::filesystem_error("dist", std::make_error_code(std::errc::permission_denied));
  };
  ASSERT_NO_THROW(setup({std::nullopt, std::nullopt}));
  EXPECT_FALSE(app_.state.lan_status->running);
  EXPECT_EQ(app_.state.lan_status->message.value_or("").rfind("LAN açılamadı: ", 0), 0u);
}

TEST_F(SetupTest, FatalFailuresRegisterAndStartNothing) {
  // The shell cannot name a data folder.
  platform_.data_dir = []() -> fs::path { throw db::file_error(app::kNoDataFolder); };
  EXPECT_DB_ERROR(setup({std::nullopt, std::nullopt}), ErrorKind::File,
                  "kullanıcı veri klasörü bulunamadı");
  // The folder cannot be created below a plain file.
  std::ofstream(dir() / "dosya") << "x";
  data_ = dir() / "dosya" / "com.zelvorin.app";
  platform_.data_dir = [this] { return data_; };
  try {
    setup({std::nullopt, std::nullopt});
    ADD_FAILURE() << "expected a failure";
  } catch (const db::DbError& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind("dosya hatası: ", 0), 0u) << failure.what();
  }
  // The database file cannot be opened: the folder is there, the file's place is a folder.
  data_ = dir() / "veri2";
  fs::create_directories(data_ / "zelvorin.db");
  EXPECT_THROW(setup({std::nullopt, std::nullopt}), db::DbError);

  EXPECT_FALSE(app_.state.database.has_value());
  EXPECT_FALSE(app_.state.lan_status.has_value());
  EXPECT_TRUE(lan_calls_.empty());
  EXPECT_TRUE(backup_paths_.empty());
  EXPECT_TRUE(branch_paths_.empty());
  EXPECT_TRUE(checkpoint_paths_.empty());
  auto reply = commands::dispatch_command(app_.state, "get_lan_status", json::object());
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->ok);
}

TEST_F(SetupTest, SetupInstallsThePrintingStepsAfterModuleActions) {
  // Whatever another test left installed, setup puts the program's own steps in place: a module
  // payment that closes an order then prints its receipt (into the spool folder of a new file).
  modules::install_post_commit_hooks({});
  setup({"0", std::nullopt});
  commands::AppState& state = app_.state;
  const auto call = [&](std::string_view name, const json& args) {
    auto reply = commands::dispatch_command(state, name, args);
    EXPECT_TRUE(reply && reply->ok) << name << ": " << (reply ? reply->text : "not handled");
    return reply && reply->ok ? json::parse(reply->text) : json();
  };
  const std::int64_t cashier = state.database->with_lock([](db::Connection& c) {
    return c.query_int64("SELECT id FROM staff WHERE role = 'CASHIER' ORDER BY id LIMIT 1");
  });
  const std::int64_t product = state.database->with_lock([](db::Connection& c) {
    return c.query_int64(
        "SELECT p.id FROM products p WHERE p.is_active = 1 AND NOT EXISTS (SELECT 1 FROM "
        "category_modifier_groups g WHERE g.category_id = p.category_id) ORDER BY p.id LIMIT 1");
  });
  call("open_cash_session", {{"opening_float_kurus", 0}, {"staff_id", cashier}});
  const json order = call("create_takeaway_order", {{"staff_id", cashier}});
  const std::int64_t order_id = order["order"]["id"];
  const json filled =
      call("add_order_item", {{"order_id", order_id}, {"product_id", product}, {"quantity", 1}});
  const std::int64_t total = filled["order"]["total_kurus"];
  const json paid = call(
      "module", {{"action", "pay"},
                 {"payload", {{"order_id", order_id}, {"method", "CARD"}, {"amount_kurus", total}}},
                 {"staff_id", cashier}});
  EXPECT_EQ(paid["is_closed"], true);
  const std::int64_t receipts = state.database->with_lock([&](db::Connection& c) {
    return c.query_int64("SELECT COUNT(*) FROM print_jobs WHERE kind = 'RECEIPT' AND order_id = ?1",
                         order_id);
  });
  EXPECT_EQ(receipts, 1);
}

TEST_F(SetupTest, TheLanServersFirstModuleActionAlreadyGetsThePrintingSteps) {
  // A payment over the LAN at the moment the server listens, through the server's own handle.
  modules::install_post_commit_hooks({});
  std::int64_t receipts = -1;
  platform_.start_lan = [&](const fs::path& path, const lan::BindAddress& bind,
                            std::optional<fs::path>, lan::AssetLookup) {
    db::Database lan_db = db::Database::open(path);
    const auto call = [&](std::string_view name, const json& args) {
      const commands::LanReply reply = commands::dispatch_lan_command(lan_db, name, args);
      EXPECT_TRUE(reply.ok) << name << ": " << reply.error;
      return reply.value;
    };
    const auto scalar = [&](const char* sql) {
      return lan_db.with_lock([&](db::Connection& c) { return c.query_int64(sql); });
    };
    const std::int64_t cashier =
        scalar("SELECT id FROM staff WHERE role = 'CASHIER' ORDER BY id LIMIT 1");
    const std::int64_t product = scalar(
        "SELECT p.id FROM products p WHERE p.is_active = 1 AND NOT EXISTS (SELECT 1 FROM "
        "category_modifier_groups g WHERE g.category_id = p.category_id) ORDER BY p.id LIMIT 1");
    call("open_cash_session", {{"opening_float_kurus", 0}, {"staff_id", cashier}});
    const std::int64_t order_id =
        call("create_takeaway_order", {{"staff_id", cashier}})["order"]["id"];
    const std::int64_t total = call(
        "add_order_item",
        {{"order_id", order_id}, {"product_id", product}, {"quantity", 1}})["order"]["total_kurus"];
    call("module",
         {{"action", "pay"},
          {"payload", {{"order_id", order_id}, {"method", "CARD"}, {"amount_kurus", total}}},
          {"staff_id", cashier}});
    receipts = scalar("SELECT COUNT(*) FROM print_jobs WHERE kind = 'RECEIPT'");
    return db::LanStatus{true, bind.port, {}, std::nullopt};
  };
  setup({std::nullopt, std::nullopt});
  EXPECT_EQ(receipts, 1);
}

class HeadlessShellRunTest : public testing::TempDirTest {};

TEST_F(HeadlessShellRunTest, PrintsTheProgramItsFileAndTheStatusThenReturnsOnSigterm) {
  commands::AppState state;
  const fs::path file = dir() / "zelvorin.db";
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  app::run_headless_shell(
      app::kIdentity,
      [&] {
        state.database.emplace(db::Database::open(file));
        state.lan_status = db::LanStatus{true, 41000, {"http://127.0.0.1:41000"}, std::nullopt};
        // Blocked while the shell runs, so it waits for the shell's sigwait.
        ::raise(SIGTERM);
      },
      state, out);
  std::rewind(out);
  std::vector<std::string> printed;
  char line[512] = {};
  while (std::fgets(line, sizeof line, out) != nullptr) printed.emplace_back(line);
  std::fclose(out);
  EXPECT_EQ(printed, (std::vector<std::string>{
                         "Zelvorin 0.1.0\n", "veritabanı: " + file.string() + "\n",
                         "Tarayıcıda aç:\n", "  http://127.0.0.1:41000\n",
                         std::string(kDemoPinsLine) + "\n", "Durdurmak için Ctrl-C\n"}));

  // A failed setup is thrown, and the stop signals are no longer blocked afterwards.
  EXPECT_THROW(app::run_headless_shell(
                   app::kIdentity, [] { throw db::file_error("olmadı"); }, state),
               db::DbError);
  sigset_t current;
  pthread_sigmask(SIG_BLOCK, nullptr, &current);
  EXPECT_FALSE(sigismember(&current, SIGTERM));
  EXPECT_FALSE(sigismember(&current, SIGINT));
}

// A stop signal sent to the process before the shell waits for it, while a thread that does not
// block the signals runs (as the web engine's library starts one before main), still stops the
// shell in order: without that, the other thread would take the signal and end the process.
TEST_F(HeadlessShellRunTest, AStopSignalBeforeTheWaitStopsTheShellDespiteAThreadThatTakesSignals) {
  std::mutex mutex;
  std::condition_variable changed;
  bool running = false;
  bool finished = false;
  std::thread takes_signals([&] {
    std::unique_lock lock(mutex);
    running = true;
    changed.notify_all();
    changed.wait(lock, [&] { return finished; });
  });
  {
    // A thread that is still starting blocks every signal; this one must be past that.
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return running; });
  }
  commands::AppState state;
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  // The shell's thread blocks the signal and is not waiting yet: only the thread above can take it.
  app::run_headless_shell(
      app::kIdentity, [] { ::kill(::getpid(), SIGTERM); }, state, out);
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  changed.notify_all();
  takes_signals.join();
  std::rewind(out);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  EXPECT_STREQ(line, "Zelvorin 0.1.0\n");
  std::fclose(out);
}

}  // namespace
}  // namespace zelvorin
