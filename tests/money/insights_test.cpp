// The four insight screens through the module runner: the report right, the kitchen's preparation
// times, the menu-engineering classes, the weekday-by-hour grid at its day and hour edges, and the
// seven-day forecast with its week weights and tomorrow's products. Orders are made through the
// kit with the clock set to the second of each step.

#include "money/insights.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/transaction.hpp"
#include "money/period.hpp"
#include "money/report_readers.hpp"
#include "money/vat.hpp"
#include "orders/kitchen/kds.hpp"
#include "support/action_test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kWeek = 7 * kDay;

class InsightsTest : public testing::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    insights::register_actions(table_);
    kds::register_actions(table_);
    // Monday 2025-03-10 at local midnight, that is Sunday 21:00 UTC.
    monday_ = admin::local_day_range("2025-03-10", 0).start;
    db::set_clock_unix_seconds(monday_ + 30 * kDay);
    admin_ = cafe().admin.id;
    const std::int64_t category = cafe().category("Analiz", db::PrinterTarget::Kitchen);
    tea_ = cafe().product(category, "Çay", 1500, 10);
    toast_ = cafe().product(category, "Tost", 5000, 10);
  }

  // A takeaway order opened and paid in full at the instant.
  std::int64_t sold_at(std::int64_t at, const std::vector<testing::LineSpec>& lines) {
    cafe().at(at);
    return cafe().paid_takeaway(lines).id;
  }

  json as_admin(std::string_view action, json payload = json::object()) {
    return run(action, std::move(payload), admin_);
  }

  std::int64_t monday_ = 0;
  std::int64_t admin_ = 0;
  std::int64_t tea_ = 0;
  std::int64_t toast_ = 0;
};

TEST_F(InsightsTest, EveryInsightNeedsTheReportRightOrItsGrant) {
  const std::int64_t waiter = cafe().waiter.id;
  const std::int64_t cashier = cafe().cashier.id;
  for (const std::string_view action : {"prep_times", "menu_engineering", "heatmap", "forecast"}) {
    SCOPED_TRACE(std::string(action));
    EXPECT_DB_ERROR(run(action, json::object(), waiter), ErrorKind::Denied,
                    "rapor için yetkin yok");
    // The right comes before the payload: bad dates still give the right's refusal.
    EXPECT_DB_ERROR(run(action, json{{"start", "yanlış"}}, waiter), ErrorKind::Denied,
                    "rapor için yetkin yok");
    EXPECT_NO_THROW(run(action, json::object(), cashier));
    EXPECT_NO_THROW(run(action, json::object(), admin_));
  }
  cafe().grant("WAITER", "reports");
  for (const std::string_view action : {"prep_times", "menu_engineering", "heatmap", "forecast"}) {
    EXPECT_NO_THROW(run(action, json::object(), waiter)) << action;
  }
  EXPECT_DB_ERROR(as_admin("heatmap", json{{"start", "2025-03-11"}, {"end", "2025-03-10"}}),
                  ErrorKind::InvalidInput, "başlangıç bitişten sonra olamaz");
}

TEST(InsightCalendarTest, WeekdayAndHourUseFloorDivisionOnBothSidesOf1970) {
  struct Case {
    std::int64_t t;
    std::int64_t weekday;
    std::int64_t hour;
  };
  // 1970-01-01 was a Thursday; local time is UTC+3.
  const std::vector<Case> cases = {
      {0, 3, 3},                   // Thursday 03:00 local
      {-1, 3, 2},                  // Thursday 02:59:59
      {-10800, 3, 0},              // Thursday 00:00:00
      {-10801, 2, 23},             // Wednesday 23:59:59
      {-10800 - 6 * 86400, 4, 0},  // the Friday before
      {-10800 - 3 * 86400 - 1, 6, 23},
      {75600, 4, 0},  // 21:00 UTC is the next local day
      {75599, 3, 23},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(insights::weekday_of(c.t), c.weekday) << c.t;
    EXPECT_EQ(insights::hour_of(c.t), c.hour) << c.t;
  }
  EXPECT_EQ(insights::local_day_start(-1), -10800);
  EXPECT_EQ(insights::local_day_start(-10801), -10800 - 86400);
  EXPECT_EQ(insights::station_label("BAR"), "Bar");
  EXPECT_EQ(insights::station_label("bar"), "Mutfak");
  EXPECT_EQ(insights::station_label("KITCHEN"), "Mutfak");
}

TEST_F(InsightsTest, HeatmapPlacesClosedOrdersByTheLocalWeekdayAndHourTheyWereOpened) {
  struct Case {
    std::int64_t at;
    std::int64_t weekday;
    std::int64_t hour;
    std::int64_t product;
    std::int64_t price;
  };
  const std::vector<Case> cases = {
      // Sunday 21:30 UTC is Monday 00:30 local.
      {monday_ + 1800, 0, 0, tea_, 1500},
      {monday_ + 1800 + 59, 0, 0, toast_, 5000},
      // The last second of the local Sunday before.
      {monday_ - 1, 6, 23, tea_, 1500},
      {monday_ + 2 * kDay + 13 * kHour + 3599, 2, 13, toast_, 5000},
      {monday_ + 6 * kDay, 6, 0, tea_, 1500},
      {monday_ + 6 * kDay + 23 * kHour + 3599, 6, 23, toast_, 5000},
  };
  std::array<std::array<std::pair<std::int64_t, std::int64_t>, 24>, 7> expected{};
  for (const Case& c : cases) {
    sold_at(c.at, {{c.product}});
    expected[c.weekday][c.hour].first += 1;
    expected[c.weekday][c.hour].second += c.price;
  }
  // An order still open counts nowhere, nor one opened after the range.
  cafe().at(monday_ + 3 * kDay);
  cafe().takeaway(std::nullopt, {{tea_}});
  sold_at(monday_ + 7 * kDay, {{toast_}});

  const json grid =
      as_admin("heatmap", json{{"start", "2025-03-09"}, {"end", "2025-03-16"}}).at("grid");
  ASSERT_EQ(grid.size(), 7u);
  for (std::size_t d = 0; d < 7; ++d) {
    ASSERT_EQ(grid[d].size(), 24u);
    for (std::size_t h = 0; h < 24; ++h) {
      EXPECT_EQ(grid[d][h],
                (json{{"orders", expected[d][h].first}, {"sales_kurus", expected[d][h].second}}))
          << "weekday " << d << " hour " << h;
    }
  }
}

TEST_F(InsightsTest, ForecastWeighsTheLastFourWeeksOfEachWeekdayAndSkipsEmptyOnes) {
  // Today is Wednesday 2025-03-26, 10:00 local.
  const std::int64_t today = admin::local_day_range("2025-03-26", 0).start;
  // Two weeks ago on a Wednesday: two orders of 15,00 and 50,00.
  sold_at(today - 2 * kWeek + 12 * kHour, {{tea_}});
  sold_at(today - 2 * kWeek + 13 * kHour, {{toast_}});
  // The last second of a Tuesday eight days ago: next Tuesday's entry, one week back twice.
  sold_at(today - kWeek - 1, {{tea_}});
  db::set_clock_unix_seconds(today + 10 * kHour);

  json days = as_admin("forecast").at("days");
  ASSERT_EQ(days.size(), 7u);
  const std::vector<std::string> dates = {"2025-03-26", "2025-03-27", "2025-03-28", "2025-03-29",
                                          "2025-03-30", "2025-03-31", "2025-04-01"};
  for (std::size_t e = 0; e < 7; ++e) {
    EXPECT_EQ(days[e].at("date"), dates[e]);
    EXPECT_EQ(days[e].at("weekday"), static_cast<std::int64_t>((2 + e) % 7));
  }
  EXPECT_EQ(days[0], (json{{"date", "2025-03-26"},
                           {"orders", 2},
                           {"sales_kurus", 6500},
                           {"weekday", 2},
                           {"weeks", 1}}));
  EXPECT_EQ(days[6].at("weeks"), 1);
  EXPECT_EQ(days[6].at("orders"), 1);
  EXPECT_EQ(days[6].at("sales_kurus"), 1500);
  for (std::size_t e = 1; e < 6; ++e) EXPECT_EQ(days[e].at("weeks"), 0) << e;

  // Last Wednesday, one order of 15,00: weights 4 (last week) against 3 (two weeks ago).
  sold_at(today - kWeek + 9 * kHour, {{tea_}});
  db::set_clock_unix_seconds(today + 23 * kHour + 3599);
  days = as_admin("forecast").at("days");
  EXPECT_EQ(days[0].at("weeks"), 2);
  EXPECT_EQ(days[0].at("orders"), (1 * 4 + 2 * 3) / 7);
  EXPECT_EQ(days[0].at("sales_kurus"), (1500 * 4 + 6500 * 3) / 7);
}

TEST_F(InsightsTest, ForecastOnAnEmptyDatabaseHasSevenEmptyDays) {
  const json result = as_admin("forecast");
  EXPECT_EQ(result.at("tomorrow_products"), json::array());
  ASSERT_EQ(result.at("days").size(), 7u);
  for (const json& day : result.at("days")) {
    EXPECT_EQ(day.at("orders"), 0);
    EXPECT_EQ(day.at("sales_kurus"), 0);
    EXPECT_EQ(day.at("weeks"), 0);
  }
}

TEST_F(InsightsTest, TomorrowsProductsAverageTheFourMatchingDaysRoundedHalfUp) {
  const std::int64_t today = admin::local_day_range("2025-03-26", 0).start;
  const std::int64_t tomorrow = today + kDay;
  sold_at(tomorrow - kWeek + 10 * kHour, {{toast_, 2}});
  sold_at(tomorrow - 4 * kWeek, {{toast_, 4}});
  sold_at(tomorrow - 2 * kWeek + kDay - 1, {{tea_, 1}});
  // Outside the four days: five weeks back, and the second after the matching day.
  sold_at(tomorrow - 5 * kWeek + 10 * kHour, {{tea_, 9}});
  sold_at(tomorrow - kWeek + kDay, {{tea_, 9}});
  db::set_clock_unix_seconds(today + 12 * kHour);
  EXPECT_EQ(as_admin("forecast").at("tomorrow_products"),
            (json{{{"expected", 2}, {"name", "Tost"}, {"sold", 6}},
                  {{"expected", 0}, {"name", "Çay"}, {"sold", 1}}}));
}

TEST_F(InsightsTest, MenuEngineeringSortsProductsIntoTheFourClasses) {
  const std::int64_t category = cafe().category("Menü", db::PrinterTarget::Kitchen);
  const std::int64_t plow = cafe().product(category, "Pilav", 1000);
  const std::int64_t star = cafe().product(category, "Kebap", 1000);
  const std::int64_t puzzle = cafe().product(category, "Künefe", 2000);
  const std::int64_t dog = cafe().product(category, "Ayran", 500);
  // The moving-average costs a purchase would leave (milli-kuruş per unit).
  conn().execute("UPDATE products SET avg_cost_milli = 900000 WHERE id = ?1", plow);
  conn().execute("UPDATE products SET avg_cost_milli = 400000 WHERE id = ?1", dog);
  const std::int64_t day = monday_ + 12 * kHour;
  sold_at(day, {{plow, 9}, {star, 4}});
  sold_at(day + 60, {{star, 5}, {puzzle, 1}, {dog, 1}});

  const json result =
      as_admin("menu_engineering", json{{"start", "2025-03-10"}, {"end", "2025-03-10"}});
  // S = 20, N = 4: popular line (20 × 70 ÷ 100) ÷ 4 = 3; margin 12000 ÷ 20 = 600 a unit.
  EXPECT_EQ(result.at("average_sold"), 5);
  EXPECT_EQ(result.at("popular_line"), 3);
  EXPECT_EQ(result.at("average_margin_kurus"), 600);
  struct Row {
    std::int64_t id;
    std::string cls;
    std::int64_t sold;
    std::int64_t revenue;
    std::int64_t cost;
    std::int64_t unit_margin;
  };
  const std::vector<Row> rows = {{plow, "PLOWHORSE", 9, 9000, 8100, 100},
                                 {star, "STAR", 9, 9000, 0, 1000},
                                 {puzzle, "PUZZLE", 1, 2000, 0, 2000},
                                 {dog, "DOG", 1, 500, 400, 100}};
  const json& items = result.at("items");
  ASSERT_EQ(items.size(), rows.size());
  for (const Row& row : rows) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const json& item) { return item.at("product_id") == row.id; });
    ASSERT_NE(it, items.end()) << row.cls;
    EXPECT_EQ(it->at("class"), row.cls);
    EXPECT_EQ(it->at("sold"), row.sold) << row.cls;
    EXPECT_EQ(it->at("revenue_kurus"), row.revenue) << row.cls;
    EXPECT_EQ(it->at("cost_kurus"), row.cost) << row.cls;
    EXPECT_EQ(it->at("has_cost"), row.cost > 0) << row.cls;
    EXPECT_EQ(it->at("unit_margin_kurus"), row.unit_margin) << row.cls;
    EXPECT_EQ(it->at("category_name"), "Menü");
  }
  // Most sold first.
  EXPECT_EQ(items[2].at("sold"), 1);
}

TEST_F(InsightsTest, MenuEngineeringOfOneProductAndOfAnEmptyPeriod) {
  sold_at(monday_ + 10 * kHour, {{tea_, 10}});
  json result = as_admin("menu_engineering", json{{"start", "2025-03-10"}});
  EXPECT_EQ(result.at("average_sold"), 10);
  EXPECT_EQ(result.at("popular_line"), 7);
  EXPECT_EQ(result.at("average_margin_kurus"), 1500);
  EXPECT_EQ(result.at("items")[0].at("class"), "STAR");

  result = as_admin("menu_engineering", json{{"start", "2025-03-11"}, {"end", "2025-03-11"}});
  EXPECT_EQ(result,
            (json{{"average_margin_kurus", 0}, {"average_sold", 0}, {"items", json::array()}}));
}

TEST_F(InsightsTest, ComppedLinesCountAsSoldWithoutRevenueAndVoidedOnesNotAtAll) {
  cafe().at(monday_ + 10 * kHour);
  cafe().open_drawer();
  const testing::PlacedOrder order = cafe().takeaway(std::nullopt, {{tea_, 2}});
  cafe().send(order.id);
  const std::int64_t paid = cafe().add(order.id, tea_, 1);
  cafe().send(order.id);
  const std::int64_t voided = cafe().add(order.id, tea_, 4);
  cafe().void_line(voided);
  cafe().comp(order.lines[0]);
  cafe().pay_in_full(order.id);
  (void)paid;
  const json items = as_admin("menu_engineering", json{{"start", "2025-03-10"}}).at("items");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].at("sold"), 3);
  EXPECT_EQ(items[0].at("revenue_kurus"), 1500);
}

// A long period: tens of thousands of lines, enough for the grouping to go through the sorter in
// several runs, with open, cancelled and out-of-period orders and void and comped lines mixed in.
// Every product's figures equal the sums taken here from the lines written.
TEST_F(InsightsTest, MenuEngineeringOverManyLinesEqualsTheSumsOfTheLines) {
  const std::int64_t hot = cafe().category("Sıcak içecekler", db::PrinterTarget::Bar);
  const std::int64_t cold = cafe().category("Soğuk tatlılar", db::PrinterTarget::Kitchen);
  struct Product {
    std::int64_t id;
    std::string category;
  };
  std::vector<Product> products;
  for (int n = 0; n < 7; ++n) {
    const bool is_hot = n % 2 == 0;
    const std::string name = "Ürün çeşidi " + std::to_string(n);
    products.push_back({cafe().product(is_hot ? hot : cold, name, 1000),
                        is_hot ? "Sıcak içecekler" : "Soğuk tatlılar"});
  }
  struct Sums {
    std::int64_t sold = 0;
    std::int64_t revenue = 0;
    std::int64_t cost = 0;
  };
  std::vector<Sums> expected(products.size());

  constexpr std::int64_t kOrders = 25000;
  {
    db::WriteScope scope(conn());
    for (std::int64_t k = 0; k < kOrders; ++k) {
      const std::int64_t opened = monday_ + (k * 7) % kDay;
      const bool next_day = k % 17 == 0;
      const std::int64_t closed = next_day ? monday_ + kDay + k % 600 : opened;
      const std::string status = k % 11 == 0 ? "OPEN" : k % 13 == 0 ? "CANCELLED" : "CLOSED";
      conn().execute(
          "INSERT INTO orders (status, total_kurus, paid_kurus, created_at, closed_at, "
          "order_type) VALUES (?1, 0, 0, ?2, ?3, 'TAKEAWAY')",
          status, opened, status == "OPEN" ? std::optional<std::int64_t>() : closed);
      const std::int64_t order_id = conn().last_insert_rowid();
      const bool counted = status == "CLOSED" && !next_day;
      struct Line {
        std::int64_t product_id, quantity, price, cost, comp;
        std::string status;
      };
      std::array<Line, 3> lines;
      for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::int64_t j = k * 3 + static_cast<std::int64_t>(n);
        const std::size_t product = static_cast<std::size_t>((j + k) % 7);
        const bool voided = j % 23 == 0;
        const bool comped = j % 19 == 0;
        lines[n] = {products[product].id, 1 + j % 4,
                    1000 + 37 * (j % 11), j % 5 == 0 ? 0 : 200 + j % 13,
                    comped ? 1 : 0,       voided ? "VOID" : "SENT_TO_KITCHEN"};
        if (!counted || voided) continue;
        expected[product].sold += lines[n].quantity;
        expected[product].revenue += comped ? 0 : lines[n].quantity * lines[n].price;
        expected[product].cost += lines[n].quantity * lines[n].cost;
      }
      conn().execute(
          "INSERT INTO order_items (order_id, product_id, product_name, quantity, "
          "unit_price_kurus, status, created_at, is_comp, unit_cost_kurus) VALUES "
          "(?1, ?2, 'Ürün', ?3, ?4, ?5, ?20, ?6, ?7), (?1, ?8, 'Ürün', ?9, ?10, ?11, ?20, ?12, "
          "?13), "
          "(?1, ?14, 'Ürün', ?15, ?16, ?17, ?20, ?18, ?19)",
          order_id, lines[0].product_id, lines[0].quantity, lines[0].price, lines[0].status,
          lines[0].comp, lines[0].cost, lines[1].product_id, lines[1].quantity, lines[1].price,
          lines[1].status, lines[1].comp, lines[1].cost, lines[2].product_id, lines[2].quantity,
          lines[2].price, lines[2].status, lines[2].comp, lines[2].cost, opened);
    }
    scope.commit();
  }

  const json result =
      as_admin("menu_engineering", json{{"start", "2025-03-10"}, {"end", "2025-03-10"}});
  const json& items = result.at("items");
  ASSERT_EQ(items.size(), products.size());
  std::int64_t sold = 0;
  std::int64_t margin = 0;
  for (std::size_t n = 0; n < products.size(); ++n) {
    SCOPED_TRACE(n);
    const auto it = std::find_if(items.begin(), items.end(), [&](const json& item) {
      return item.at("product_id") == products[n].id;
    });
    ASSERT_NE(it, items.end());
    EXPECT_EQ(it->at("sold"), expected[n].sold);
    EXPECT_EQ(it->at("revenue_kurus"), expected[n].revenue);
    EXPECT_EQ(it->at("cost_kurus"), expected[n].cost);
    EXPECT_EQ(it->at("category_name"), products[n].category);
    sold += expected[n].sold;
    margin += expected[n].revenue - expected[n].cost;
  }
  for (std::size_t n = 1; n < items.size(); ++n) {
    EXPECT_GE(items[n - 1].at("sold").get<std::int64_t>(), items[n].at("sold").get<std::int64_t>());
  }
  const std::int64_t count = static_cast<std::int64_t>(products.size());
  EXPECT_EQ(result.at("average_sold"), sold / count);
  EXPECT_EQ(result.at("popular_line"), sold * 70 / 100 / count);
  EXPECT_EQ(result.at("average_margin_kurus"), margin / sold);
}

// A long period's analysis reads its slices at once on the report's readers and adds them up; the
// answer is the one query's over the whole period (run here outside a write transaction with
// every reader of the report groups held, so on this connection alone), order included: products of
// equal sales stay in the order of their ids, a product sold only in some slices is counted once,
// and sums that add up past the 64-bit range fail as the whole query fails.
TEST_F(InsightsTest, MenuEngineeringOverALongPeriodAnswersAsTheWholePeriodsQuery) {
  const std::int64_t category = cafe().category("Uzun", db::PrinterTarget::Kitchen);
  std::vector<std::int64_t> products = {tea_, toast_};
  for (const char* name : {"Simit", "Börek", "Pasta", "Su"}) {
    products.push_back(cafe().product(category, name, 2500, 10));
  }
  // Twelve more that all sell alike over the period, each in its own pattern of days.
  std::vector<std::int64_t> alike;
  for (int n = 0; n < 12; ++n) {
    alike.push_back(cafe().product(category, "Eş " + std::to_string(n), 1000, 10));
  }
  constexpr std::int64_t kDays = 240;
  const std::int64_t from = monday_;
  const std::int64_t to = monday_ + kDays * kDay;
  const auto sell = [&](std::int64_t at, std::int64_t product, std::int64_t quantity,
                        std::int64_t price, std::int64_t cost) {
    conn().execute(
        "INSERT INTO orders (status, total_kurus, paid_kurus, created_at, closed_at, order_type) "
        "VALUES ('CLOSED', 0, 0, ?1, ?1, 'TAKEAWAY')",
        at);
    conn().execute(
        "INSERT INTO order_items (order_id, product_id, product_name, quantity, unit_price_kurus, "
        "status, created_at, is_comp, unit_cost_kurus) VALUES (?1, ?2, 'Ürün', ?3, ?4, "
        "'SENT_TO_KITCHEN', ?5, ?6, ?7)",
        conn().last_insert_rowid(), product, quantity, price, at, quantity % 3 == 0 ? 1 : 0, cost);
  };
  {
    db::WriteScope scope(conn());
    for (std::int64_t day = 0; day < kDays; ++day) {
      const std::int64_t at = from + day * kDay + 9 * kHour;
      // The first two sell alike over the period but not slice by slice; the third sells more at
      // first, the fourth only in the last weeks, the fifth only in the first.
      sell(at, products[0], day < kDays / 2 ? 2 : 4, 1500, 300);
      sell(at + 60, products[1], day < kDays / 2 ? 4 : 2, 1500, 300);
      sell(at + 120, products[2], 1 + day % 5, 5000 + day, 1200);
      if (day >= kDays - 30) sell(at + 180, products[3], 3, 2500, 0);
      if (day < 20) sell(at + 240, products[4], 3, 2500, 900);
      sell(at + 300, products[5], 1 + (day * 7) % 4, 700, day % 2 == 0 ? 0 : 100);
      for (std::size_t n = 0; n < alike.size(); ++n) {
        // 480 over the period: 4 a day on a window of 120 days that starts later for each.
        const std::int64_t first = static_cast<std::int64_t>(n) * 10;
        if (day >= first && day < first + 120) sell(at + 400 + 10 * n, alike[n], 4, 1000, 100);
      }
    }
    scope.commit();
  }
  const json payload = {{"start", "2025-03-10"}, {"end", "2025-11-04"}};
  ASSERT_EQ(admin::local_day_range("2025-11-04", 0).start + kDay, to);
  {
    db::WriteScope scope(conn());
    ASSERT_GT(vat::period_read_shares(conn(), from, to), 1u) << "the period is read in slices";
  }
  const auto whole = [&] {
    std::vector<reports::ReportReaders> held;
    while (auto group = reports::ReportReaders::take(conn(), reports::kMaxReportReaders,
                                                     reports::Commit::Latest)) {
      held.push_back(std::move(*group));
    }
    EXPECT_FALSE(held.empty());
    return insights::menu_engineering(conn(),
                                      modules::ActionContext{admin_, std::nullopt, payload});
  };
  const json sliced = as_admin("menu_engineering", payload);
  EXPECT_EQ(sliced, whole());
  // Outside the runner's transaction, on readers that see the last commit.
  EXPECT_EQ(
      insights::menu_engineering(conn(), modules::ActionContext{admin_, std::nullopt, payload}),
      sliced);
  EXPECT_EQ(sliced.at("items").size(), products.size() + alike.size());
  EXPECT_EQ(sliced.at("items")[0].at("sold"), sliced.at("items")[1].at("sold")) << "a tie";

  // Two sales of one product far apart, each within range alone, together past it.
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max() / 4 * 3;
  {
    db::WriteScope scope(conn());
    sell(from + 2 * kHour, products[3], 1, huge, 0);
    sell(to - 2 * kHour, products[3], 1, huge, 0);
    scope.commit();
  }
  std::string whole_failure;
  try {
    whole();
    ADD_FAILURE() << "the whole period's query did not fail";
  } catch (const db::DbError& error) {
    whole_failure = error.what();
  }
  try {
    as_admin("menu_engineering", payload);
    ADD_FAILURE() << "the sliced analysis did not fail";
  } catch (const db::DbError& error) {
    EXPECT_EQ(std::string(error.what()), whole_failure);
  }
}

// The analysis sets the shared connection's sorter up for its run only (helper threads and the
// page cache's size): the value found before the call, the cache's given in pages or in KiB, is
// there again after it, after a call that worked and after one whose query failed (the
// categories' table renamed away under it).
TEST_F(InsightsTest, MenuEngineeringPutsTheConnectionsSorterSettingsBack) {
  sold_at(monday_ + 10 * kHour, {{tea_, 2}, {toast_, 1}});
  auto setting = [this](const std::string& pragma) {
    return database().with_lock(
        [&](db::Connection& c) { return c.query_int64("PRAGMA " + pragma); });
  };
  struct Case {
    const char* pragma;
    std::int64_t before;
    bool query_fails;
  };
  for (const Case& c :
       {Case{"threads", 0, false}, Case{"threads", 1, false}, Case{"threads", 7, false},
        Case{"threads", 0, true}, Case{"threads", 5, true}, Case{"cache_size", -2000, false},
        Case{"cache_size", -64, false}, Case{"cache_size", 500, false},
        Case{"cache_size", -8192, true}, Case{"cache_size", 300, true}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.pragma << " " << c.before << (c.query_fails ? " failing" : ""));
    database().with_lock([&](db::Connection& connection) {
      connection.execute_script(std::string("PRAGMA ") + c.pragma + " = " +
                                std::to_string(c.before));
    });
    ASSERT_EQ(setting(c.pragma), c.before);
    if (c.query_fails) {
      conn().execute("ALTER TABLE categories RENAME TO categories_away");
      try {
        as_admin("menu_engineering", json{{"start", "2025-03-10"}});
        ADD_FAILURE() << "the query did not fail";
      } catch (const db::DbError& error) {
        EXPECT_EQ(error.kind(), db::DbError::Kind::Database);
      }
      conn().execute("ALTER TABLE categories_away RENAME TO categories");
    } else {
      EXPECT_EQ(as_admin("menu_engineering", json{{"start", "2025-03-10"}}).at("items").size(), 2u);
    }
    EXPECT_EQ(setting(c.pragma), c.before);
  }
}

TEST_F(InsightsTest, PrepTimesPerStationAndTheSlowestProducts) {
  const std::int64_t coffee = cafe().product_at(db::PrinterTarget::Bar, "Kahve", 3000);
  const auto ticket_line = [&](std::int64_t order_line) {
    return conn().query_int64("SELECT id FROM kitchen_ticket_items WHERE order_item_id = ?1",
                              order_line);
  };
  const std::int64_t t0 = monday_ + 9 * kHour;
  cafe().at(t0);
  const testing::PlacedOrder first = cafe().takeaway(std::nullopt, {{coffee}, {toast_}});
  cafe().send(first.id);
  db::set_clock_unix_seconds(t0 + 120);
  run("kitchen_item_ready", json{{"id", ticket_line(first.lines[0])}}, admin_);
  db::set_clock_unix_seconds(t0 + 300);
  run("kitchen_item_ready", json{{"id", ticket_line(first.lines[1])}}, admin_);
  cafe().at(t0 + 1000);
  const testing::PlacedOrder second = cafe().takeaway(std::nullopt, {{toast_}});
  cafe().send(second.id);
  db::set_clock_unix_seconds(t0 + 1501);
  run("kitchen_item_ready", json{{"id", ticket_line(second.lines[0])}}, admin_);

  const json result = as_admin("prep_times", json{{"start", "2025-03-10"}});
  json stations = result.at("stations");
  std::sort(stations.begin(), stations.end(), [](const json& a, const json& b) {
    return a.at("printer_target") < b.at("printer_target");
  });
  EXPECT_EQ(stations, (json{{{"average_seconds", 120},
                             {"longest_seconds", 120},
                             {"printer_target", "BAR"},
                             {"station", "Bar"},
                             {"tickets", 1}},
                            {{"average_seconds", 400},
                             {"longest_seconds", 501},
                             {"printer_target", "KITCHEN"},
                             {"station", "Mutfak"},
                             {"tickets", 2}}}));
  // The coffee has one ready line only.
  EXPECT_EQ(result.at("products"),
            (json{{{"average_seconds", 400}, {"lines", 2}, {"product_name", "Tost"}}}));

  const json empty = as_admin("prep_times", json{{"start", "2025-03-11"}, {"end", "2025-03-11"}});
  EXPECT_EQ(empty, (json{{"products", json::array()}, {"stations", json::array()}}));
}

// The preparation times of a long period are read in slices at once on readers of their own and
// added up; the answer is that of the two queries over the whole period, order included: the
// stations by their target, the slowest fifteen products with averages cut toward zero (of
// negative durations too) and equal averages in name order where the fifteen end, products with
// one ready line left out, open tickets and lines not ready left out.
TEST_F(InsightsTest, PrepTimesOverALongPeriodAnswerAsTheWholePeriodsQueries) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: nothing is shared";
  constexpr std::int64_t kDays = 240;
  const std::int64_t from = monday_;
  const std::int64_t to = monday_ + kDays * kDay;
  db::set_clock_unix_seconds(to + kDay);
  cafe().at(from);
  const testing::PlacedOrder order = cafe().takeaway(std::nullopt, {{tea_}, {toast_}});
  {
    db::WriteScope scope(conn());
    // 9,000 tickets over the period and a few outside it, each with two lines of 25 products:
    // products 0 to 19 take a fixed time each, four products to a time (so that 12 to 15 tie
    // across the limit), the others a time that varies, below zero for some lines.
    conn().execute(
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 9199)\n"
        "INSERT INTO kitchen_tickets (order_id, printer_target, status, place_label, created_at,\n"
        "  done_at)\n"
        "SELECT ?1, CASE WHEN x % 3 = 0 THEN 'BAR' ELSE 'KITCHEN' END,\n"
        "  CASE WHEN x % 29 = 0 THEN 'OPEN' ELSE 'DONE' END, 'Masa',\n"
        "  ?2 - 86400 + (x * 2311) % (?3 - ?2 + 2 * 86400),\n"
        "  CASE WHEN x % 31 = 0 THEN NULL\n"
        "    ELSE ?2 - 86400 + (x * 2311) % (?3 - ?2 + 2 * 86400) + (x * 37) % 1901 END\n"
        "FROM n",
        order.id, from, to);
    for (const std::int64_t line : order.lines) {
      conn().execute(
          "INSERT INTO kitchen_ticket_items (ticket_id, order_item_id, product_name, quantity,\n"
          "  status, ready_at)\n"
          "SELECT id, ?1, 'Ürün ' || printf('%02d', (id * 7 + ?1) % 25), 1, 'OPEN',\n"
          "  CASE WHEN id % 11 = 0 THEN NULL\n"
          "    WHEN (id * 7 + ?1) % 25 < 20 THEN created_at + 2000 - 100 * (((id * 7 + ?1) % 25) / "
          "4)\n"
          "    ELSE created_at + (id * 53) % 1500 - 300 END\n"
          "FROM kitchen_tickets",
          line);
    }
    // A product with one ready line.
    conn().execute(
        "INSERT INTO kitchen_ticket_items (ticket_id, order_item_id, product_name, quantity,\n"
        "  status, ready_at)\n"
        "SELECT MAX(id), ?1, 'Tek', 1, 'OPEN', created_at + 9999 FROM kitchen_tickets\n"
        "WHERE created_at >= ?2",
        order.lines[0], from);
    scope.commit();
  }
  const auto whole = [&] {
    json stations = json::array();
    for (json& row : modules::query_json(
             conn(),
             "SELECT printer_target, COUNT(*) AS tickets, CAST(AVG(done_at - created_at) AS "
             "INTEGER) AS average_seconds, MAX(done_at - created_at) AS longest_seconds\n"
             "FROM kitchen_tickets\n"
             "WHERE status = 'DONE' AND done_at IS NOT NULL AND created_at >= ?1 AND created_at < "
             "?2\n"
             "GROUP BY printer_target",
             {from, to})) {
      row["station"] = insights::station_label(row.at("printer_target").get<std::string>());
      stations.push_back(std::move(row));
    }
    const json products = modules::query_json(
        conn(),
        "SELECT i.product_name, COUNT(*) AS lines, CAST(AVG(i.ready_at - t.created_at) AS "
        "INTEGER) AS average_seconds\n"
        "FROM kitchen_ticket_items AS i INNER JOIN kitchen_tickets AS t ON t.id = i.ticket_id\n"
        "WHERE i.ready_at IS NOT NULL AND t.created_at >= ?1 AND t.created_at < ?2\n"
        "GROUP BY i.product_name HAVING COUNT(*) >= 2 ORDER BY average_seconds DESC LIMIT 15",
        {from, to});
    return json{{"products", products}, {"stations", stations}};
  };
  const json expected = whole();
  ASSERT_EQ(expected.at("stations").size(), 2u);
  ASSERT_EQ(expected.at("products").size(), 15u);
  ASSERT_EQ(expected.at("products")[12].at("average_seconds"),
            expected.at("products")[14].at("average_seconds"))
      << "a tie where the fifteen end";

  const json payload = {{"start", "2025-03-10"}, {"end", admin::local_date_text(to - 1)}};
  const modules::ActionContext ctx{admin_, std::nullopt, payload};
  // In the runner's transaction, which holds the write lock unchanged, and outside one.
  EXPECT_EQ(as_admin("prep_times", payload), expected);
  EXPECT_EQ(insights::prep_times(conn(), ctx), expected);

  // The slices are read elsewhere: with a table of its own in place of the ticket lines, which
  // only this connection sees, the whole query answers otherwise, the sliced read as before.
  conn().execute_script(
      "CREATE TEMP TABLE kitchen_ticket_items AS SELECT * FROM main.kitchen_ticket_items WHERE 0");
  EXPECT_NE(whole(), expected);
  EXPECT_EQ(insights::prep_times(conn(), ctx), expected);
  conn().execute_script("DROP TABLE temp.kitchen_ticket_items");

  // Durations whose sums a double no longer holds exactly are left to the whole queries.
  conn().execute(
      "UPDATE kitchen_tickets SET done_at = created_at + 4000000000000000 WHERE id % 1000 = 1");
  const json huge = whole();
  EXPECT_NE(huge, expected);
  EXPECT_EQ(insights::prep_times(conn(), ctx), huge);
}

}  // namespace
}  // namespace zelvorin
