// Incoming calls: the caller feed's key and phone checks, the staff-side log_call, the list of at
// most five unseen calls of the last 900 seconds with the caller's customer and last closed order,
// and marking a call seen.

#include "guest/calls.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/settings.hpp"
#include "support/action_test_support.hpp"
#include "support/query_plans.hpp"

namespace zelvorin::testing {
namespace {

constexpr const char* kKey = "fedcba9876543210fedcba9876543210";
constexpr std::int64_t kNow = 1'749'988'800;

class CallsTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    guest::register_contact_actions(table_);
    cafe().at(kNow);
    settings::set_value(conn(), settings::kPlatformKey, kKey);
    staff_ = cafe().waiter.id;
  }
  nlohmann::json feed(const nlohmann::json& body, std::string_view key = kKey) {
    return guest::log_incoming_call(database(), key, body);
  }
  nlohmann::json list() { return run("calls", nlohmann::json::object(), staff_); }
  std::vector<std::string> listed_phones() {
    std::vector<std::string> phones;
    for (const nlohmann::json& call : list()) phones.push_back(call.at("phone").get<std::string>());
    return phones;
  }
  std::int64_t stored() { return conn().query_int64("SELECT COUNT(*) FROM calls"); }

  std::int64_t staff_ = 0;
};

TEST_F(CallsTest, TheFeedTakesOnlyTheStoredKey) {
  struct Case {
    const char* stored;
    std::string presented;
  };
  const std::vector<Case> refused = {
      {"", ""},
      {"", "anything"},
      {kKey, ""},
      {kKey, std::string(kKey) + " "},
      {kKey, std::string(kKey).substr(0, 31)},
      {kKey, "FEDCBA9876543210FEDCBA9876543210"},
  };
  for (const Case& c : refused) {
    settings::set_value(conn(), settings::kPlatformKey, c.stored);
    EXPECT_DB_ERROR(feed({{"phone", "05321112233"}}, c.presented), ErrorKind::Denied,
                    "bağlantı anahtarı geçersiz");
  }
  EXPECT_EQ(stored(), 0);
  settings::set_value(conn(), settings::kPlatformKey, kKey);
  EXPECT_EQ(feed({{"phone", "05321112233"}}), nlohmann::json({{"ok", true}}));
  EXPECT_EQ(conn().query_text("SELECT phone || '/' || created_at || '/' || is_seen FROM calls"),
            "5321112233/" + std::to_string(kNow) + "/0");
}

TEST_F(CallsTest, TheFeedNormalisesThePhoneAndWantsSevenToFifteenDigits) {
  struct Case {
    nlohmann::json body;
    std::optional<std::string> stored;
  };
  const std::vector<Case> cases = {
      {{{"phone", "+90 (532) 111-22-33"}}, "5321112233"},
      {{{"phone", "0532 111 22 33"}}, "5321112233"},
      {{{"phone", "905321112233"}}, "5321112233"},
      {{{"phone", "1234567"}}, "1234567"},
      {{{"phone", "123456789012345"}}, "123456789012345"},
      {{{"phone", "123456"}}, std::nullopt},
      {{{"phone", "1234567890123456"}}, std::nullopt},
      {{{"phone", "abc"}}, std::nullopt},
      {{{"phone", 5321112233}}, std::nullopt},
      {nlohmann::json::object(), std::nullopt},
      {nlohmann::json::array({"5321112233"}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    const std::int64_t before = stored();
    if (c.stored) {
      feed(c.body);
      EXPECT_EQ(conn().query_text("SELECT phone FROM calls ORDER BY id DESC LIMIT 1"), *c.stored);
    } else {
      EXPECT_DB_ERROR(feed(c.body), ErrorKind::InvalidInput, "telefon numarası geçersiz");
      EXPECT_EQ(stored(), before);
    }
  }
}

TEST_F(CallsTest, TheListShowsTheNewestFiveUnseenCallsOfTheLast900Seconds) {
  // Oldest first: one of 900 seconds ago, then six within the window.
  const std::vector<std::int64_t> ages = {900, 899, 600, 300, 120, 60, 0};
  for (std::size_t i = 0; i < ages.size(); ++i) {
    db::set_clock_unix_seconds(kNow - ages[i]);
    feed({{"phone", "555000000" + std::to_string(i)}});
  }
  db::set_clock_unix_seconds(kNow);
  EXPECT_EQ(listed_phones(), (std::vector<std::string>{"5550000006", "5550000005", "5550000004",
                                                       "5550000003", "5550000002"}));
  // Seen calls leave the list and make room for older unseen ones; a second later the call of
  // 899 seconds is 900 seconds old and gone.
  const std::int64_t newest = list().at(0).at("id").get<std::int64_t>();
  EXPECT_EQ(run("seen_call", {{"id", newest}}, staff_), nullptr);
  EXPECT_EQ(listed_phones(), (std::vector<std::string>{"5550000005", "5550000004", "5550000003",
                                                       "5550000002", "5550000001"}));
  db::set_clock_unix_seconds(kNow + 1);
  EXPECT_EQ(listed_phones(),
            (std::vector<std::string>{"5550000005", "5550000004", "5550000003", "5550000002"}));
  EXPECT_EQ(stored(), 7);
}

TEST_F(CallsTest, ACallOfACustomerCarriesTheCustomerAndTheLastClosedOrder) {
  const std::int64_t latte = cafe().plain_seeded_product();
  const std::string latte_name =
      conn().query_text("SELECT name FROM products WHERE id = ?1", latte);
  const std::int64_t ayse = cafe().customer("Ayşe Kaya", "0532 111 22 33");
  conn().execute("UPDATE customers SET address = 'Moda 5', note = 'zil bozuk' WHERE id = ?1", ayse);
  const std::int64_t passive = cafe().customer("Eski Müşteri", "5559998877");
  conn().execute("UPDATE customers SET is_active = 0 WHERE id = ?1", passive);
  cafe().customer("Numarasız");

  // The customer's older order, then a newer one with a voided line, then one still open.
  cafe().at(kNow - 7200);
  cafe().open_drawer();
  const PlacedOrder older = cafe().takeaway(std::nullopt, {{latte, 1}});
  cafe().set_customer(older.id, ayse);
  cafe().pay_in_full(older.id);
  cafe().at(kNow - 3600);
  const PlacedOrder newer = cafe().takeaway(std::nullopt, {{latte, 2}, {latte, 1, "soğuk"}});
  cafe().set_customer(newer.id, ayse);
  cafe().void_line(newer.lines.at(1));
  cafe().pay_in_full(newer.id);
  const OrderId open = cafe().takeaway();
  cafe().set_customer(open, ayse);
  cafe().at(kNow);

  feed({{"phone", "+90 532 111 22 33"}});
  feed({{"phone", "5559998877"}});
  run("log_call", {{"phone", " 0212 000 11 22 "}}, staff_);

  const nlohmann::json calls = list();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls.at(0).at("phone"), "2120001122");
  EXPECT_EQ(calls.at(0).at("customer"), nullptr);
  EXPECT_FALSE(calls.at(0).contains("last_order"));
  // An inactive customer is no customer.
  EXPECT_EQ(calls.at(1).at("customer"), nullptr);
  EXPECT_FALSE(calls.at(1).contains("last_order"));

  const nlohmann::json& known = calls.at(2);
  EXPECT_EQ(
      known.at("customer"),
      nlohmann::json(
          {{"id", ayse}, {"name", "Ayşe Kaya"}, {"address", "Moda 5"}, {"note", "zil bozuk"}}));
  const std::int64_t closed_at =
      conn().query_int64("SELECT closed_at FROM orders WHERE id = ?1", newer.id);
  EXPECT_EQ(known.at("last_order"), nlohmann::json({{"id", newer.id},
                                                    {"closed_at", closed_at},
                                                    {"summary", "2\u00d7 " + latte_name}}));

  // A customer without a closed order has a null last order.
  cafe().customer("Yeni Müşteri", "5441112233");
  feed({{"phone", "5441112233"}});
  EXPECT_EQ(list().at(0).at("last_order"), nullptr);
}

// The strip asks every few seconds from every device, and a regular customer's closed orders
// pile up for years: the latest one is found through the index of closed orders by customer and
// closing time, newest first, without reading the others or sorting them.
TEST_F(CallsTest, TheLastClosedOrderIsFoundThroughItsIndex) {
  const std::int64_t ayse = cafe().customer("Ayşe Kaya", "5321112233");
  feed({{"phone", "5321112233"}});
  std::vector<std::string> order_reads;
  {
    // The action runs on the handle's writer, which has no readers here.
    const StatementTrace trace(
        database_->with_lock([](db::Connection& c) -> db::Connection& { return c; }));
    ASSERT_EQ(list().at(0).at("customer").at("id"), ayse);
    order_reads = trace.containing("FROM orders");
  }
  ASSERT_EQ(order_reads.size(), 1u);
  const std::string plan = query_plan(conn(), order_reads.front());
  EXPECT_NE(plan.find("USING INDEX idx_orders_customer_closed (customer_id=?)"), std::string::npos)
      << plan;
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

TEST_F(CallsTest, LogCallChecksItsPhoneAndAnswersTheList) {
  struct Case {
    nlohmann::json payload;
    ErrorKind kind;
    std::string error;
  };
  const std::vector<Case> refused = {
      {{{"phone", std::string(31, '5')}},
       ErrorKind::InvalidInput,
       "metin en fazla 30 karakter olabilir"},
      {{{"phone", "123-456"}}, ErrorKind::InvalidInput, "telefon numarası geçersiz"},
      {{{"phone", "(012) 345"}}, ErrorKind::InvalidInput, "telefon numarası geçersiz"},
      {nlohmann::json::object(), ErrorKind::InvalidInput, "telefon numarası geçersiz"},
  };
  for (const Case& c : refused) {
    EXPECT_DB_ERROR(run("log_call", c.payload, staff_), c.kind, c.error);
  }
  EXPECT_EQ(stored(), 0);
  // No upper bound beyond the 30 characters: 20 digits are a call.
  const nlohmann::json answer = run("log_call", {{"phone", std::string(20, '7')}}, staff_);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer.at(0).at("phone"), std::string(20, '7'));
  EXPECT_EQ(answer.at(0).at("created_at"), kNow);
}

TEST_F(CallsTest, SeenCallWantsAnIntegerIdAndIgnoresAnUnknownOne) {
  feed({{"phone", "5321112233"}});
  for (const nlohmann::json& payload :
       {nlohmann::json::object(), nlohmann::json{{"id", "1"}}, nlohmann::json{{"id", 1.5}}}) {
    EXPECT_DB_ERROR(run("seen_call", payload, staff_), ErrorKind::InvalidInput, "id gerekli");
  }
  EXPECT_EQ(run("seen_call", {{"id", 999}}, staff_), nullptr);
  EXPECT_EQ(conn().query_int64("SELECT is_seen FROM calls"), 0);
  // Each action needs a member, as every module action does.
  EXPECT_DB_ERROR(run("calls", nlohmann::json::object(), std::nullopt), ErrorKind::Pin,
                  "önce PIN ile giriş yap");
}

}  // namespace
}  // namespace zelvorin::testing
