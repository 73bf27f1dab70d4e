#pragma once
// The fixture of the command tests: a fresh database registered as the program's state, and calls
// through the desktop dispatcher and the LAN reader exactly as the bridge and the endpoint make
// them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands/command_table.hpp"
#include "lan/server.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {

class CommandTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    state_.database.emplace(db::Database::open(db_path()));
    state_.lan_status = lan::make_disabled_status(std::string(commands::kLanSwitchedOff));
  }
  void TearDown() override {
    state_.database.reset();
    DbTest::TearDown();
  }

  commands::CommandReply call(std::string_view name, const nlohmann::json& args) {
    auto reply = commands::dispatch_command(state_, name, args);
    EXPECT_TRUE(reply.has_value()) << name;
    return reply.value_or(commands::CommandReply{false, "not handled"});
  }
  // The answer of a call that must succeed, parsed.
  nlohmann::json ok(std::string_view name, const nlohmann::json& args) {
    const commands::CommandReply reply = call(name, args);
    EXPECT_TRUE(reply.ok) << name << ": " << reply.text;
    return reply.ok ? nlohmann::json::parse(reply.text) : nlohmann::json();
  }
  commands::LanReply lan(std::string_view name, const nlohmann::json& args) {
    return commands::dispatch_lan_command(*state_.database, name, args);
  }
  std::int64_t rows(const char* sql) { return conn().query_int64(sql); }

  commands::AppState state_;
};

}  // namespace zelvorin::testing
