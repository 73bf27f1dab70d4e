#pragma once
// The fixture of the in-process LAN tests: the server's shared state on a fresh database and its
// router, driven with plain requests exactly as the socket layer hands them over.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lan/http.hpp"
#include "lan/router.hpp"
#include "lan/server.hpp"
#include "lan/state.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {

class LanTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    db::LanStatus status{
        true, 8788, {"http://127.0.0.1:8788", "http://10.0.0.2:8788"}, std::nullopt};
    state_ = std::make_shared<lan::LanState>(db::Database::open(db_path()), status, std::nullopt,
                                             lan::AssetLookup{});
    router_ = lan::build_router(state_);
  }
  void TearDown() override {
    state_.reset();
    DbTest::TearDown();
  }

  static lan::Request request(std::string method, std::string target, std::string body = {}) {
    lan::Request made;
    made.method = std::move(method);
    made.target = std::move(target);
    made.body = std::move(body);
    made.peer = lan::PeerAddress{"10.0.0.5", 50123};
    return made;
  }
  // POST /api/command with a JSON body and, when given, the session cookie.
  static lan::Request command(const nlohmann::json& body,
                              const std::optional<std::string>& cookie = std::nullopt) {
    lan::Request made = request("POST", "/api/command", body.dump());
    made.headers.emplace_back("Content-Type", "application/json");
    if (cookie) made.headers.emplace_back("Cookie", *cookie);
    return made;
  }
  lan::Response send(const lan::Request& made) { return router_.handle(made); }
  // The values of the answer's headers of that name (as the server writes it), in order.
  static std::vector<std::string> headers_named(const lan::Response& response,
                                                std::string_view name) {
    std::vector<std::string> values;
    for (const auto& [key, value] : response.headers) {
      if (key == name) values.push_back(value);
    }
    return values;
  }
  static nlohmann::json body_of(const lan::Response& response) {
    return nlohmann::json::parse(response.body);
  }
  // "zelvorin_session=<token>" of a successful login with the PIN.
  std::string login(const std::string& pin) {
    const lan::Response answer =
        send(command({{"cmd", "verify_pin"}, {"args", {{"pin_code", pin}}}}));
    EXPECT_EQ(answer.status, 200) << answer.body;
    for (const auto& [name, value] : answer.headers) {
      if (name == "Set-Cookie") return value.substr(0, value.find(';'));
    }
    ADD_FAILURE() << "no session cookie";
    return {};
  }

  std::shared_ptr<lan::LanState> state_;
  lan::Router router_;
};

}  // namespace zelvorin::testing
