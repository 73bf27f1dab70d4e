// The LAN gate keeps a failed manager-PIN attempt by the kind of the failure that the command
// raised, never by its text: a name the user gave (an ingredient called "PINAR Su") does not make
// a refusal count as a PIN attempt, and a PIN failure counts whatever its text.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_table.hpp"
#include "core/error.hpp"
#include "lan/sessions.hpp"
#include "staff/staff.hpp"
#include "stock/stock.hpp"
#include "support/test_support.hpp"

namespace zelvorin::lan {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class PinFailureKindsTest : public testing::HandleTest {
 protected:
  GateAnswer call(std::string_view cmd, json args, std::optional<std::string> cookie,
                  const LanDispatch& dispatch) {
    ClientRequest request{"192.168.1.40", std::move(cookie), std::nullopt};
    return answer_command(state_, *database_, request, cmd, std::move(args), dispatch);
  }
  std::string login_cookie() {
    const LanDispatch real = [this](std::string_view name, const json& a) {
      return commands::dispatch_lan_command(*database_, name, a);
    };
    const GateAnswer answer = call("verify_pin", {{"pin_code", "8096"}}, std::nullopt, real);
    const std::string& set = answer.set_cookie.value();
    return set.substr(0, set.find(';'));
  }
  std::size_t attempts() const { return state_.limiter.stored_attempts("192.168.1.40"); }

  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point{} + 1000h;
  SessionState state_{SessionStore([this] { return now_; }), PinLimiter([this] { return now_; })};
};

TEST_F(PinFailureKindsTest, TheKindDecidesWhetherAFailedManagerPinCallCounts) {
  const std::string cookie = login_cookie();
  ASSERT_EQ(attempts(), 0u);
  struct Case {
    db::DbError failure;
    bool counted;
  };
  const Case cases[] = {
      {db::refused_error("PINAR Su" + std::string(stock::kNamedStockInsufficient)), false},
      {db::not_found_error("PIN kodlu ürün bulunamadı"), false},
      {db::wrong_pin_error(staff::kPinWrong), true},
      {db::pin_error(staff::kPinFormat), true},
      {db::inactive_error(staff::kStaffInactive), true},
      {db::DbError::sqlite("disk I/O error"), false},
  };
  std::size_t expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure.what());
    // Raised by the command, and answered by the dispatcher as a failed reply.
    const LanDispatch throws = [&](std::string_view, const json&) -> commands::LanReply {
      throw c.failure;
    };
    const LanDispatch replies = [&](std::string_view, const json&) {
      return commands::LanReply::failed(c.failure);
    };
    for (const LanDispatch* dispatch : {&throws, &replies}) {
      const GateAnswer answer =
          call("apply_discount", {{"manager_pin", "0000"}}, cookie, *dispatch);
      EXPECT_EQ(answer.status, 400u);
      EXPECT_EQ(answer.body, json({{"error", c.failure.what()}}));
      if (c.counted) ++expected;
      EXPECT_EQ(attempts(), expected);
    }
  }
}

}  // namespace
}  // namespace zelvorin::lan
