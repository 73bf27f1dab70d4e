#pragma once
// The fixture of the customers module tests: a seeded café whose action table holds the
// customers actions and the counter's `pay`, called through the real dispatcher and transaction
// runner, with the builders the cases share (customers saved as the screen saves them, takeaway
// orders of a given price, payments, refunds) and the readers of what was stored.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/pricing.hpp"
#include "core/clock.hpp"
#include "customers/customers.hpp"
#include "money/cash.hpp"
#include "money/refund.hpp"
#include "support/action_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {

class CustomersTest : public ActionTest {
 protected:
  // 2025-06-15 12:00 UTC, 15:00 local.
  static constexpr std::int64_t kNow = 1'749'988'800;

  void SetUp() override {
    ActionTest::SetUp();
    db::set_clock_unix_seconds(kNow);
    customers::register_actions(table_);
    pricing::register_actions(table_);
    admin_ = cafe().admin.id;
    cashier_ = cafe().cashier.id;
    waiter_ = cafe().waiter.id;
  }

  nlohmann::json run(std::string_view action, nlohmann::json payload,
                     std::optional<std::int64_t> staff_id) {
    return ActionTest::run(action, std::move(payload), staff_id);
  }
  nlohmann::json run(std::string_view action, nlohmann::json payload) {
    return run(action, std::move(payload), cashier_);
  }

  // A customer saved by the admin; answers its id.
  std::int64_t customer(std::string_view name, std::string_view phone = "",
                        std::int64_t credit_limit_kurus = 0, std::string_view birth_date = "") {
    const nlohmann::json saved = run("save_customer",
                                     {{"name", name},
                                      {"phone", phone},
                                      {"credit_limit_kurus", credit_limit_kurus},
                                      {"birth_date", birth_date}},
                                     admin_);
    return saved.at("id").get<std::int64_t>();
  }
  nlohmann::json card(std::int64_t customer_id) {
    return run("customer_card", {{"id", customer_id}}).at("customer");
  }
  std::int64_t debt(std::int64_t customer_id) {
    return card(customer_id).at("debt_kurus").get<std::int64_t>();
  }
  std::int64_t points(std::int64_t customer_id) {
    return card(customer_id).at("points_kurus").get<std::int64_t>();
  }

  // A takeaway order of one line at that price (one product per price).
  std::int64_t order_of(std::int64_t price_kurus) {
    auto it = products_.find(price_kurus);
    if (it == products_.end()) {
      const std::int64_t product = cafe().product_at(
          db::PrinterTarget::Kitchen, "Ürün " + std::to_string(price_kurus), price_kurus);
      it = products_.emplace(price_kurus, product).first;
    }
    return cafe().takeaway(std::nullopt, {{it->second}}).id;
  }
  nlohmann::json attach(std::int64_t order_id, nlohmann::json customer_id) {
    return run("set_order_customer", {{"order_id", order_id}, {"customer_id", customer_id}});
  }
  // A payment through the counter's action; answers its order result.
  nlohmann::json pay(std::int64_t order_id, std::int64_t amount_kurus, std::string_view method,
                     std::string_view gift_code = "") {
    return run("pay", {{"order_id", order_id},
                       {"amount_kurus", amount_kurus},
                       {"method", method},
                       {"gift_code", gift_code}});
  }
  std::int64_t last_payment(std::int64_t order_id) {
    return conn().query_int64("SELECT MAX(id) FROM payments WHERE order_id = ?1", order_id);
  }
  db::OrderDetails refund(std::int64_t payment_id, std::int64_t amount_kurus) {
    return refund::refund_payment(conn(), payment_id, amount_kurus, "iade", admin_, std::nullopt);
  }

  std::int64_t expected_cash() {
    const auto session = cash::current_session(conn());
    EXPECT_TRUE(session.has_value());
    return session ? cash::expected_cash(conn(), *session) : 0;
  }
  std::int64_t count(const char* sql) { return conn().query_int64(sql); }

  // Row counts of everything a customers operation may write, to show that a refusal stored
  // nothing.
  std::map<std::string, std::int64_t> stored() {
    std::map<std::string, std::int64_t> counts;
    for (const char* table : {"customers", "customer_moves", "gift_cards", "gift_moves",
                              "cash_moves", "payments", "refunds", "audit_logs"}) {
      counts[table] = conn().query_int64(std::string("SELECT COUNT(*) FROM ") + table);
    }
    counts["orders changed"] = conn().query_int64(
        "SELECT COALESCE(SUM(paid_kurus + discount_kurus + points_kurus + "
        "COALESCE(customer_id, 0)), 0) FROM orders");
    counts["customer fields"] = conn().query_int64(
        "SELECT COALESCE(SUM(length(name) + length(phone) + credit_limit_kurus + is_active), 0) "
        "FROM customers");
    return counts;
  }

  // Every card's balance is the sum of its moves.
  void expect_gift_books_agree() {
    EXPECT_EQ(count("SELECT COUNT(*) FROM gift_cards AS c WHERE c.balance_kurus != "
                    "(SELECT COALESCE(SUM(delta_kurus), 0) FROM gift_moves WHERE card_id = c.id)"),
              0);
  }

  std::int64_t admin_ = 0;
  std::int64_t cashier_ = 0;
  std::int64_t waiter_ = 0;
  std::map<std::int64_t, std::int64_t> products_;
};

}  // namespace zelvorin::testing
