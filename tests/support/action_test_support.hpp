#pragma once
// The fixture of the module-action tests: a fresh database behind a Database handle, an action
// table that each test fills with the actions of its area, and calls through the real dispatcher
// and transaction runner.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "commands/module_runner.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {

class ActionTest : public HandleTest {
 protected:
  nlohmann::json run(std::string_view action, nlohmann::json payload,
                     std::optional<std::int64_t> staff_id) {
    modules::ActionContext ctx;
    ctx.staff_id = staff_id;
    ctx.payload = std::move(payload);
    return modules::dispatch_action(table_, hooks_, *database_, action, std::move(ctx));
  }

  modules::ActionTable table_;
  modules::PostCommitHooks hooks_;
};

}  // namespace zelvorin::testing
