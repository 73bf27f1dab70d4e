#pragma once
// The fixture of the module-action tests: a fresh database behind a Database handle, an action
// table that each test fills with the actions of its area, and calls through the real dispatcher
// and transaction runner.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/module_runner.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {

// One call of an action of the table through the real dispatcher and transaction runner on the
// handle, by the member and with the manager's PIN when given.
inline nlohmann::json run_action(const modules::ActionTable& table,
                                 const modules::PostCommitHooks& hooks, db::Database& handle,
                                 std::string_view action, nlohmann::json payload,
                                 std::optional<std::int64_t> staff_id,
                                 std::optional<std::string> manager_pin = std::nullopt) {
  modules::ActionContext ctx;
  ctx.staff_id = staff_id;
  ctx.manager_pin = std::move(manager_pin);
  ctx.payload = std::move(payload);
  return modules::dispatch_action(table, hooks, handle, action, std::move(ctx));
}

class ActionTest : public HandleTest {
 protected:
  nlohmann::json run(std::string_view action, nlohmann::json payload,
                     std::optional<std::int64_t> staff_id,
                     std::optional<std::string> manager_pin = std::nullopt) {
    return run_action(table_, hooks_, *database_, action, std::move(payload), staff_id,
                      std::move(manager_pin));
  }

  modules::ActionTable table_;
  modules::PostCommitHooks hooks_;
};

}  // namespace zelvorin::testing
