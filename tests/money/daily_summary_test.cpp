// The daily summary of a local day: takings by method less refunds, closed orders and their
// average, what open orders still owe, discounts, comps, cash differences, the best sellers and
// the VAT rows; the day's edges at 21:00 UTC; and its refusals. The day's edges and the best
// sellers are taken through the kit with the clock set to each second. The small day and the
// refusals write their orders, payments, refunds and cash sessions straight into the file: they
// hold states no operation makes (a discount above the total, an open order paid beyond it, a
// closed drawer without a difference, sums beyond 64 bits).

#include "money/daily_summary.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/records/record.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// 2024-01-05 begins at local midnight, 2024-01-04 21:00:00 UTC.
constexpr std::int64_t kDayStart = 1704402000;
constexpr std::int64_t kDayEnd = kDayStart + 86400;
constexpr const char* kDay = "2024-01-05";

struct Line {
  std::int64_t quantity = 1;
  std::int64_t unit = 0;
  std::int64_t rate = 10;
  std::vector<std::int64_t> deltas = {};
  const char* status = "SENT_TO_KITCHEN";
  std::int64_t is_comp = 0;
};

class DailySummaryTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    conn().for_each_row("SELECT id FROM products ORDER BY id LIMIT 6",
                        [&](const db::Statement& row) { products_.push_back(row.int64(0)); });
    modifier_id_ = conn().query_int64("SELECT MIN(id) FROM modifiers");
    db::set_clock_unix_seconds(kDayStart + 3600);
  }

  std::int64_t order(const char* status, std::int64_t total, std::int64_t discount,
                     std::int64_t paid, std::optional<std::int64_t> closed_at) {
    conn().execute(
        "INSERT INTO orders (status, total_kurus, discount_kurus, paid_kurus, created_at,\n"
        "closed_at) VALUES (?1, ?2, ?3, ?4, 0, ?5)",
        status, total, discount, paid, closed_at);
    return conn().last_insert_rowid();
  }
  std::int64_t closed(std::int64_t closed_at, std::int64_t total = 0, std::int64_t discount = 0) {
    return order("CLOSED", total, discount, 0, closed_at);
  }
  void line(std::int64_t order_id, std::size_t product, const char* name, const Line& l) {
    conn().execute(
        "INSERT INTO order_items (order_id, product_id, product_name, quantity,\n"
        "unit_price_kurus, status, created_at, is_comp, vat_rate)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7, ?8)",
        order_id, products_.at(product), name, l.quantity, l.unit, l.status, l.is_comp, l.rate);
    const std::int64_t item = conn().last_insert_rowid();
    for (std::int64_t delta : l.deltas) {
      conn().execute(
          "INSERT INTO order_item_modifiers (order_item_id, modifier_id, modifier_name,\n"
          "price_delta_kurus) VALUES (?1, ?2, 'Ek', ?3)",
          item, modifier_id_, delta);
    }
  }
  std::int64_t payment(std::int64_t order_id, std::int64_t amount, const char* method,
                       std::int64_t at) {
    conn().execute(
        "INSERT INTO payments (order_id, amount_kurus, method, created_at)\n"
        "VALUES (?1, ?2, ?3, ?4)",
        order_id, amount, method, at);
    return conn().last_insert_rowid();
  }
  void refund(std::int64_t payment_id, std::int64_t amount, std::int64_t at) {
    conn().execute(
        "INSERT INTO refunds (payment_id, order_id, amount_kurus, method, reason, created_at)\n"
        "SELECT id, order_id, ?2, method, 'iade', ?3 FROM payments WHERE id = ?1",
        payment_id, amount, at);
  }
  void session(const char* status, std::optional<std::int64_t> closed_at,
               std::optional<std::int64_t> difference) {
    conn().execute(
        "INSERT INTO cash_sessions (status, opened_at, closed_at, opening_float_kurus,\n"
        "difference_kurus) VALUES (?1, 0, ?2, 0, ?3)",
        status, closed_at, difference);
  }
  json summary(std::optional<std::string_view> date = kDay) {
    return db::to_module_json(admin::get_daily_summary(conn(), date));
  }

  std::vector<std::int64_t> products_;
  std::int64_t modifier_id_ = 0;
};

TEST_F(DailySummaryTest, SmallDay) {
  // Closed today: two rates with a discount of 100 (rows {10, 540, 49, 491}, {20, 360, 60, 300}).
  const std::int64_t first = closed(kDayStart + 100, 1000, 100);
  line(first, 0, "Tost", {.quantity = 2, .unit = 300, .rate = 10});
  line(first, 1, "Çay", {.quantity = 4, .unit = 100, .rate = 20});
  // Closed today: a line with a modifier, a comp worth 320 and a void that count nowhere in value.
  const std::int64_t second = closed(kDayStart + 200, 150, 0);
  line(second, 1, "Çay", {.quantity = 1, .unit = 100, .rate = 20, .deltas = {50}});
  line(second, 0, "Tost", {.quantity = 1, .unit = 300, .deltas = {20}, .is_comp = 1});
  line(second, 2, "Su", {.quantity = 5, .unit = 10, .status = "VOID"});
  // Closed yesterday: outside, except that today's refund of its payment counts today.
  const std::int64_t yesterday = closed(kDayStart - 10, 9999, 0);
  line(yesterday, 3, "Pasta", {.quantity = 1, .unit = 9999, .rate = 10});
  // Open orders of any day: 400 still owed, a discount above the total and an overpaid one add 0.
  const std::int64_t open = order("OPEN", 800, 100, 300, std::nullopt);
  order("OPEN", 100, 500, 0, std::nullopt);
  order("OPEN", 100, 0, 300, std::nullopt);

  payment(first, 500, "CASH", kDayStart + 50);
  payment(first, 400, "CARD", kDayStart + 60);
  payment(second, 150, "MEAL_CARD", kDayStart + 150);
  payment(open, 300, "CASH", kDayStart + 300);
  refund(payment(yesterday, 9999, "CARD", kDayStart - 5), 1000, kDayStart + 400);

  session("CLOSED", kDayStart + 500, -1250);
  session("CLOSED", kDayStart + 600, std::nullopt);
  session("CLOSED", kDayStart - 1, 999);
  session("OPEN", std::nullopt, std::nullopt);

  // The refund of 1000 falls wholly on the 10% row of yesterday's order {10, 9999, 909, 9090}:
  // VAT share (1000 × 909 + 4999) ÷ 9999 = 91.
  const json expected = {
      {"date", kDay},
      {"total_kurus", 350},
      {"cash_kurus", 800},
      {"card_kurus", -600},
      {"meal_card_kurus", 150},
      {"account_kurus", 0},
      {"gift_card_kurus", 0},
      {"online_kurus", 0},
      {"closed_order_count", 2},
      {"average_ticket_kurus", 525},
      {"open_remaining_kurus", 400},
      {"top_products",
       {{{"product_id", products_[1]},
         {"product_name", "Çay"},
         {"quantity", 5},
         {"total_kurus", 550}},
        {{"product_id", products_[0]},
         {"product_name", "Tost"},
         {"quantity", 3},
         {"total_kurus", 600}}}},
      {"discount_kurus", 100},
      {"comp_kurus", 320},
      {"cash_difference_kurus", -1250},
      {"vat_lines",
       {{{"rate", 10}, {"gross_kurus", -460}, {"vat_kurus", -42}, {"net_kurus", -418}},
        {{"rate", 20}, {"gross_kurus", 510}, {"vat_kurus", 85}, {"net_kurus", 425}}}},
      {"refund_kurus", 1000},
  };
  EXPECT_EQ(summary(), expected);
  EXPECT_FALSE(conn().in_transaction());

  // Yesterday sees its own payment and order, and not today's refund.
  const json before = summary("2024-01-04");
  EXPECT_EQ(before["card_kurus"], 9999);
  EXPECT_EQ(before["refund_kurus"], 0);
  EXPECT_EQ(before["closed_order_count"], 1);
  EXPECT_EQ(before["cash_difference_kurus"], 999);
  EXPECT_EQ(before["open_remaining_kurus"], 400);
}

TEST_F(DailySummaryTest, DayRunsFromTwentyOneHundredUtc) {
  // One payment and one closed order of a distinct size at each edge of the day.
  const std::int64_t instants[] = {kDayStart - 1, kDayStart, kDayEnd - 1, kDayEnd};
  const std::int64_t amounts[] = {1, 10, 100, 1000};
  const testing::CategoryId category = cafe().category("Kenar");
  for (int i = 0; i < 4; ++i) {
    const testing::ProductId product =
        cafe().product(category, "Ürün " + std::to_string(i), amounts[i]);
    cafe().at(instants[i]).paid_takeaway({{product}}, db::PaymentMethod::Online);
  }
  struct Case {
    std::optional<std::int64_t> clock;  // set when the day is taken from the clock
    std::optional<std::string_view> date;
    const char* day;
    std::int64_t online;
    std::int64_t orders;
  };
  const Case cases[] = {
      {std::nullopt, "2024-01-04", "2024-01-04", 1, 1},  {std::nullopt, kDay, kDay, 110, 2},
      {std::nullopt, "2024-1-6", "2024-01-06", 1000, 1}, {kDayStart, std::nullopt, kDay, 110, 2},
      {kDayStart - 1, "", "2024-01-04", 1, 1},           {kDayEnd - 1, std::nullopt, kDay, 110, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    if (c.clock) db::set_clock_unix_seconds(*c.clock);
    const json day = summary(c.date);
    EXPECT_EQ(day["date"], c.day);
    EXPECT_EQ(day["online_kurus"], c.online);
    EXPECT_EQ(day["total_kurus"], c.online);
    EXPECT_EQ(day["closed_order_count"], c.orders);
    EXPECT_EQ(day["average_ticket_kurus"], c.online / c.orders);
  }
}

TEST_F(DailySummaryTest, KeepsTheFiveBestSellers) {
  // Quantity first, then total, then name by bytes ("Çay" sorts after "Ayran").
  const testing::CategoryId category = cafe().category("Satış");
  const auto product = [&](const char* name, std::int64_t price) {
    return cafe().product(category, name, price);
  };
  const testing::ProductId water = product("Su", 10);
  cafe().at(kDayStart);
  const testing::PlacedOrder order = cafe().takeaway(std::nullopt, {{product("Ayran", 50), 2},
                                                                    {product("Çay", 50), 2},
                                                                    {water, 1},
                                                                    {product("Tost", 100), 3},
                                                                    {product("Kek", 80), 2},
                                                                    {product("Pasta", 90), 1}});
  // A second water, comped: sent first, the first water is not grown by it.
  cafe().send(order.id);
  cafe().comp(cafe().add(order.id, water));
  const std::int64_t id = order.id;
  cafe().open_drawer();
  cafe().pay_in_full(id);
  const json top = summary()["top_products"];
  std::vector<std::string> names;
  for (const json& entry : top) names.push_back(entry["product_name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Tost", "Kek", "Ayran", "Çay", "Su"}));
  EXPECT_EQ(top[4]["quantity"], 2);
  EXPECT_EQ(top[4]["total_kurus"], 10);
  // The uncut list keeps the sixth.
  EXPECT_EQ(admin::top_products(conn(), kDayStart, kDayEnd).size(), 6u);
}

TEST_F(DailySummaryTest, Refusals) {
  struct Case {
    ErrorKind kind;
    const char* text;
    std::function<void()> setup;
    std::optional<std::string_view> date = kDay;
  };
  const Case cases[] = {
      {ErrorKind::InvalidInput, "tarih YYYY-AA-GG olmalı", [] {}, "2024-02-30"},
      {ErrorKind::InvalidInput, "tarih YYYY-AA-GG olmalı", [] {}, "05.01.2024"},
      {ErrorKind::InvalidInput, "tutar taştı",
       [&] {
         const std::int64_t id = closed(kDayStart);
         payment(id, kMax, "CASH", kDayStart);
         payment(id, 1, "CARD", kDayStart);
       }},
      {ErrorKind::InvalidInput, "satır tutarı negatif olamaz",
       [&] { line(closed(kDayStart), 0, "Tost", {.unit = 100, .deltas = {-101}, .is_comp = 1}); }},
      {ErrorKind::InvalidInput, "satır tutarı taştı",
       [&] { line(closed(kDayStart), 0, "Tost", {.quantity = 2, .unit = kMax / 2 + 1}); }},
      {ErrorKind::InvalidInput, "ikram tutarı taştı",
       [&] { line(closed(kDayStart), 0, "Tost", {.unit = kMax, .deltas = {1}, .is_comp = 1}); }},
      {ErrorKind::InvalidInput, "adet taştı",
       [&] {
         const std::int64_t id = closed(kDayStart);
         line(id, 0, "Tost", {.quantity = kMax, .is_comp = 1});
         line(id, 0, "Tost", {.quantity = 1, .is_comp = 1});
       }},
      {ErrorKind::InvalidInput, "kasa farkı taştı",
       [&] {
         session("CLOSED", kDayStart, kMax);
         session("CLOSED", kDayStart, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    conn().execute_script(
        "DELETE FROM refunds; DELETE FROM payments; DELETE FROM order_item_modifiers;"
        "DELETE FROM order_items; DELETE FROM orders; DELETE FROM cash_sessions;");
    c.setup();
    EXPECT_DB_ERROR(admin::get_daily_summary(conn(), c.date), c.kind, c.text);
    EXPECT_FALSE(conn().in_transaction());
  }
}

}  // namespace
}  // namespace zelvorin
