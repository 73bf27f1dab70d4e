#pragma once
// The fixture of the delivery tests: a seeded café whose action table holds the delivery actions
// and the customers' save_customer, called through the real dispatcher and transaction runner,
// with the kitchen printing step recorded instead of sent, and the readers of what was stored.

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "customers/customers.hpp"
#include "customers/deliveries.hpp"
#include "support/action_test_support.hpp"

namespace zelvorin::testing {

class DeliveryTest : public ActionTest {
 protected:
  // 2025-06-15 12:00 UTC.
  static constexpr std::int64_t kNow = 1'749'988'800;

  void SetUp() override {
    ActionTest::SetUp();
    db::set_clock_unix_seconds(kNow);
    delivery::register_actions(table_);
    customers::register_actions(table_);
    hooks_.print_kitchen_tickets = [this](db::Database&, std::int64_t order_id,
                                          modules::TicketSelection) {
      printed_orders_.push_back(order_id);
    };
  }

  nlohmann::json run(std::string_view action, nlohmann::json payload,
                     std::optional<std::int64_t> staff_id) {
    return ActionTest::run(action, std::move(payload), staff_id);
  }
  nlohmann::json run(std::string_view action, nlohmann::json payload) {
    return run(action, std::move(payload), cafe().cashier.id);
  }

  // A phone delivery of that name; answers its order id.
  std::int64_t delivery(std::string_view name = "Ayşe", nlohmann::json extra = {}) {
    nlohmann::json payload = {{"name", name}, {"address", "Moda Cad. 5"}, {"channel", "PHONE"}};
    for (auto& [key, value] : extra.items()) payload[key] = value;
    return run("create_delivery", payload).at("print_order").get<std::int64_t>();
  }
  nlohmann::json update(std::int64_t order_id, nlohmann::json extra) {
    extra["order_id"] = order_id;
    return run("update_delivery", std::move(extra));
  }

  std::string status_of(std::int64_t order_id) {
    return conn().query_text("SELECT status FROM deliveries WHERE order_id = ?1", order_id);
  }
  std::optional<std::int64_t> courier_of(std::int64_t order_id) {
    return conn().query_optional_int64(
        "SELECT courier_id FROM deliveries WHERE order_id = ?1 AND courier_id IS NOT NULL",
        order_id);
  }
  std::int64_t count(std::string_view table) {
    return conn().query_int64("SELECT COUNT(*) FROM " + std::string(table));
  }
  // Every row count that a refused action must leave as it was.
  std::vector<std::int64_t> counts() {
    std::vector<std::int64_t> all;
    for (const char* table : {"orders", "deliveries", "customers", "order_items", "payments",
                              "audit_logs", "kitchen_tickets"}) {
      all.push_back(count(table));
    }
    return all;
  }

  std::vector<std::int64_t> printed_orders_;
};

}  // namespace zelvorin::testing
