// The customers actions are reached as the window and the tablets reach them: through the
// `module` command of the desktop dispatcher and through the LAN command endpoint with a PIN
// session, each putting an order on a customer's account.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/schema.hpp"
#include "support/command_test_support.hpp"
#include "support/lan_test_support.hpp"

namespace zelvorin::testing {
namespace {

using nlohmann::json;

// Reads the ledger table directly, so the tests check what was stored and not only the debt the
// card reports. COALESCE turns the NULL sum of a customer without DEBT moves into 0.
std::int64_t account_debt(db::Connection& connection, std::int64_t customer_id) {
  return connection.query_int64(
      "SELECT COALESCE(SUM(delta_kurus), 0) FROM customer_moves WHERE customer_id = ?1 AND "
      "kind = 'DEBT'",
      customer_id);
}

class CustomersDesktopTest : public CommandTest {
 protected:
  // Wraps an action in the arguments of the `module` command. The cashier's id travels in the
  // arguments here, while the LAN test sends no staff_id and relies on its session cookie.
  json module(const char* action, json payload) {
    return ok(
        "module",
        {{"action", action}, {"payload", std::move(payload)}, {"staff_id", cafe().cashier.id}});
  }
};

TEST_F(CustomersDesktopTest, AnAccountPaymentThroughTheModuleCommand) {
  cafe().open_drawer();
  const std::int64_t product = cafe().product_at(db::PrinterTarget::Kitchen, "Tost", 4500);
  const std::int64_t order = cafe().takeaway(std::nullopt, {{product}}).id;

  const json saved =
      module("save_customer", {{"name", "Masa Komşusu"}, {"phone", "0532 765 43 21"}});
  const std::int64_t customer = saved.at("id");
  // The lower-case search text has to match the capitalised "Komşusu" in the saved name.
  EXPECT_EQ(module("customers", {{"search", "komşu"}}).size(), 1u);
  EXPECT_EQ(module("set_order_customer", {{"order_id", order}, {"customer_id", customer}})
                .at("order")
                .at("order")
                .at("customer_id"),
            customer);
  // The amount is the whole price of the single 4500 line, so this one payment closes the order
  // and the full 4500 becomes the customer's debt.
  const json paid =
      module("pay", {{"order_id", order}, {"amount_kurus", 4500}, {"method", "ACCOUNT"}});
  EXPECT_EQ(paid.at("is_closed"), true);
  EXPECT_EQ(account_debt(conn(), customer), 4500);
  EXPECT_EQ(module("customer_card", {{"id", customer}}).at("customer").at("debt_kurus"), 4500);

  // A refusal is the one Turkish text of the command.
  const commands::CommandReply refused =
      call("module",
           {{"action", "collect_debt"},
            {"payload", {{"customer_id", customer}, {"amount_kurus", 4501}, {"method", "CASH"}}},
            {"staff_id", cafe().cashier.id}});
  // 4501 is one kuruş more than the 4500 owed, the smallest amount that goes over the debt. The
  // test uses `call` here because it inspects the refused reply itself.
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "tahsilat borcu aşamaz");
}

using CustomersLanTest = LanTest;

TEST_F(CustomersLanTest, AnAccountPaymentThroughTheLanCommandEndpoint) {
  cafe().open_drawer();
  const std::int64_t product = cafe().product_at(db::PrinterTarget::Bar, "Çay", 1500);
  const std::int64_t order = cafe().takeaway(std::nullopt, {{product}}).id;
  const std::string cookie = login(db::seed_config().cashier_pin);
  // Captures the cookie by reference, so the login above has to come first. Each request is sent
  // under that one cashier session.
  const auto module = [&](const char* action, json payload) {
    return send(
        command({{"cmd", "module"}, {"args", {{"action", action}, {"payload", payload}}}}, cookie));
  };

  const lan::Response saved = module("save_customer", {{"name", "Tablet Müşterisi"}});
  // Stops the test on a bad status, with the body as the message, before the id is read out of the
  // reply.
  ASSERT_EQ(saved.status, 200) << saved.body;
  const std::int64_t customer = body_of(saved).at("id");
  ASSERT_EQ(module("set_order_customer", {{"order_id", order}, {"customer_id", customer}}).status,
            200);
  const lan::Response paid =
      module("pay", {{"order_id", order}, {"amount_kurus", 1500}, {"method", "ACCOUNT"}});
  ASSERT_EQ(paid.status, 200) << paid.body;
  EXPECT_EQ(body_of(paid).at("is_closed"), true);
  EXPECT_EQ(account_debt(conn(), customer), 1500);

  // This second order has the same product and price but no set_order_customer call, so the
  // missing customer is what refuses the ACCOUNT payment.
  const lan::Response refused =
      module("pay", {{"order_id", cafe().takeaway(std::nullopt, {{product}}).id},
                     {"amount_kurus", 1500},
                     {"method", "ACCOUNT"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(body_of(refused), (json{{"error", "veresiye için önce müşteri seç"}}));
  // The debt is still the 1500 of the first order, so the refused payment added no move to the
  // account.
  EXPECT_EQ(account_debt(conn(), customer), 1500);
}

}  // namespace
}  // namespace zelvorin::testing
