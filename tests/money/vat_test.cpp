// The VAT breakdown: how the order discount is spread over the lines and VAT taken out of each,
// which lines of an order count, the period's closing window with the refunds of the range taken
// off, and the overflow texts. Orders, lines and refunds are written straight into a fresh
// database.

#include "money/vat.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/open.hpp"
#include "core/transaction.hpp"
#include "orders/orders.hpp"
#include "support/mixed_sales.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Rows written as {rate, gross, VAT, net}, which gtest compares and prints as they are.
using Rows = std::vector<std::array<std::int64_t, 4>>;

Rows rows(const std::vector<db::VatLine>& lines) {
  Rows out;
  for (const db::VatLine& l : lines)
    out.push_back({l.rate, l.gross_kurus, l.vat_kurus, l.net_kurus});
  return out;
}

struct SpreadCase {
  const char* name;
  std::vector<vat::LineGross> lines;
  std::int64_t discount;
  Rows expected;
};

TEST(VatSpreadDiscount, SpreadsTruncatedSharesAndRoundsEachLine) {
  const SpreadCase cases[] = {
      {"one line at 10%", {{10, 11000}}, 0, {{10, 11000, 1000, 10000}}},
      {"two rates share a discount",
       {{10, 300}, {20, 200}},
       100,
       {{10, 240, 22, 218}, {20, 160, 27, 133}}},
      {"rows ascend whatever the line order",
       {{20, 200}, {10, 300}},
       100,
       {{10, 240, 22, 218}, {20, 160, 27, 133}}},
      // Shares 33, 33 and the remainder 34 on the last line; rate 1 rounds as (t + 50) ÷ 101.
      {"last line takes the remainder",
       {{0, 100}, {1, 100}, {10, 100}},
       100,
       {{0, 67, 0, 67}, {1, 67, 1, 66}, {10, 66, 6, 60}}},
      {"discount above the gross", {{10, 300}, {20, 200}}, 1000, {{10, 0, 0, 0}, {20, 0, 0, 0}}},
      {"negative discount counts as none", {{10, 11000}}, -5, {{10, 11000, 1000, 10000}}},
      // 1050 each gives 95 + 95; the sum 2100 taken at once would give 191.
      {"same rate rounds per line", {{10, 1050}, {10, 1050}}, 0, {{10, 2100, 190, 1910}}},
      {"an exact half rounds up", {{20, 3}}, 0, {{20, 3, 1, 2}}},
      {"no lines", {}, 100, {}},
  };
  for (const SpreadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows(vat::spread_discount(c.lines, c.discount)), c.expected);
  }
}

class VatTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    product_id_ = conn().query_int64("SELECT MIN(id) FROM products");
    modifier_id_ = conn().query_int64("SELECT MIN(id) FROM modifiers");
  }

  // Orders, lines and refunds as stored: the breakdown is judged on rates, modifier deltas,
  // worthless lines and sums past the limit that the operations never put together so.
  std::int64_t order(const char* status, std::optional<std::int64_t> closed_at,
                     std::int64_t discount = 0) {
    conn().execute(
        "INSERT INTO orders (status, total_kurus, paid_kurus, created_at, closed_at,\n"
        "discount_kurus) VALUES (?1, 0, 0, 0, ?2, ?3)",
        status, closed_at, discount);
    return conn().last_insert_rowid();
  }
  void line(std::int64_t order_id, std::int64_t quantity, std::int64_t unit, std::int64_t rate,
            std::vector<std::int64_t> deltas = {}, const char* status = "PENDING",
            std::int64_t is_comp = 0) {
    conn().execute(
        "INSERT INTO order_items (order_id, product_id, product_name, quantity,\n"
        "unit_price_kurus, status, created_at, is_comp, vat_rate)\n"
        "VALUES (?1, ?2, 'Tost', ?3, ?4, ?5, 0, ?6, ?7)",
        order_id, product_id_, quantity, unit, status, is_comp, rate);
    const std::int64_t item = conn().last_insert_rowid();
    for (std::int64_t delta : deltas) {
      conn().execute(
          "INSERT INTO order_item_modifiers (order_item_id, modifier_id, modifier_name,\n"
          "price_delta_kurus) VALUES (?1, ?2, 'Ek', ?3)",
          item, modifier_id_, delta);
    }
  }
  void refund(std::int64_t order_id, std::int64_t amount, std::int64_t created_at) {
    conn().execute(
        "INSERT INTO payments (order_id, amount_kurus, method, created_at)\n"
        "VALUES (?1, ?2, 'CARD', 0)",
        order_id, amount);
    conn().execute(
        "INSERT INTO refunds (payment_id, order_id, amount_kurus, method, reason, created_at)\n"
        "VALUES (?1, ?2, ?3, 'CARD', 'iade', ?4)",
        conn().last_insert_rowid(), order_id, amount, created_at);
  }
  // The order whose rows are {10, 240, 22, 218} and {20, 160, 27, 133}.
  std::int64_t two_rate_order(const char* status, std::optional<std::int64_t> closed_at) {
    const std::int64_t id = order(status, closed_at, 100);
    line(id, 1, 300, 10);
    line(id, 1, 200, 20);
    return id;
  }

  std::int64_t product_id_ = 0;
  std::int64_t modifier_id_ = 0;
};

TEST_F(VatTest, OrderCountsLinesWithModifiersButNotVoidCompOrWorthless) {
  const std::int64_t id = order("OPEN", std::nullopt, 99);
  line(id, 1, 250, 10, {30, 20});
  line(id, 5, 100, 10, {}, "VOID");
  line(id, 2, 100, 20, {}, "SENT_TO_KITCHEN");
  line(id, 1, 400, 20, {}, "PENDING", 1);
  // Worth 0 after its modifier: were it kept, it would be the last line and take a kuruş of the
  // discount, leaving a row of -1 at rate 10.
  line(id, 1, 100, 10, {-100});
  EXPECT_EQ(rows(vat::vat_breakdown_for_order(conn(), id)),
            (Rows{{10, 241, 22, 219}, {20, 160, 27, 133}}));

  const std::int64_t empty = order("CLOSED", 10);
  line(empty, 1, 100, 10, {}, "VOID");
  EXPECT_TRUE(vat::vat_breakdown_for_order(conn(), empty).empty());
  EXPECT_DB_ERROR(vat::vat_breakdown_for_order(conn(), 999), ErrorKind::Database,
                  "veritabanı hatası: Query returned no rows");
}

TEST_F(VatTest, PeriodTakesClosingWindowAndRefundsOfTheRange) {
  const std::int64_t start = 1000;
  const std::int64_t end = 2000;
  EXPECT_TRUE(vat::vat_breakdown_for_period(conn(), start, end).empty());

  const std::int64_t counted = two_rate_order("CLOSED", start);
  line(order("CLOSED", end), 1, 1000, 1);         // closed at the end: outside
  line(order("OPEN", std::nullopt), 1, 1000, 1);  // still open: outside
  line(order("CLOSED", start - 1), 1, 1000, 1);   // closed before: outside
  const std::int64_t last_week = order("CLOSED", start - 7 * 86400);
  line(last_week, 1, 10100, 1);  // {1, 10100, 100, 10000}

  EXPECT_EQ(rows(vat::vat_breakdown_for_period(conn(), start, end)),
            (Rows{{10, 240, 22, 218}, {20, 160, 27, 133}}));

  refund(counted, 100, end - 1);
  refund(counted, 100, end);  // made after the range
  refund(last_week, 5050, start);
  // The refund of 100 takes 60/6/54 at 10% and 40/7/33 at 20%; last week's order had no sales in
  // the range, so its rate shows only the refund, negative.
  EXPECT_EQ(rows(vat::vat_breakdown_for_period(conn(), start, end)),
            (Rows{{1, -5050, -50, -5000}, {10, 180, 16, 164}, {20, 120, 20, 100}}));

  // A refund's shares round to the nearest kuruş: 3 splits as 1.8 → 2 and the remaining 1.
  refund(counted, 3, start);
  EXPECT_EQ(rows(vat::vat_breakdown_for_period(conn(), start, end)),
            (Rows{{1, -5050, -50, -5000}, {10, 178, 16, 162}, {20, 119, 20, 99}}));
}

TEST_F(VatTest, ALoadedOrderGivesTheBreakdownOfItsRowsWithoutReadingThemAgain) {
  // Orders as the counter makes them, whose totals the operations keep, and orders written
  // straight into the file whose total is not their lines' sum: the breakdown from the loaded
  // order must be the one read from the rows in both.
  const testing::CategoryId food = cafe().category("KDV mutfak");
  const testing::CategoryId drinks = cafe().category("KDV bar", db::PrinterTarget::Bar);
  const std::int64_t kebab = cafe().product(food, "KDV kebap", 12'345, 10);
  const std::int64_t wine = cafe().product(drinks, "KDV şarap", 9'990, 20);
  const std::int64_t bread = cafe().product(food, "KDV ekmek", 500, 1);
  const testing::ModifierGroupId extras = cafe().modifier_group("KDV ekler", {food, drinks});
  const std::int64_t cheese = cafe().modifier(extras, "KDV peynir", 1'250);
  const std::int64_t plain = cafe().modifier(extras, "KDV sade", -500);
  cafe().open_drawer();

  std::vector<std::pair<const char*, std::int64_t>> orders;
  const auto made = [&](const char* name, const std::function<void(std::int64_t)>& shape) {
    const std::int64_t id =
        cafe().table_order(cafe().seeded_table(static_cast<int>(orders.size())));
    cafe().add(id, {kebab, 2, std::nullopt, {cheese}});
    cafe().add(id, {wine, 1, std::nullopt, {plain, cheese}});
    cafe().add(id, bread, 3);
    shape(id);
    orders.emplace_back(name, id);
  };
  made("three rates with modifiers", [](std::int64_t) {});
  made("a fixed discount", [&](std::int64_t id) { cafe().discount(id, 1'111); });
  made("a percent discount", [&](std::int64_t id) { cafe().discount_percent(id, 15); });
  made("a comp and a void", [&](std::int64_t id) {
    const db::OrderDetails details = cafe().details(id);
    cafe().comp(details.items[0].id);
    cafe().void_line(details.items[2].id);
  });
  made("paid and closed", [&](std::int64_t id) {
    cafe().discount(id, 700);
    cafe().pay_in_full(id);
  });
  orders.emplace_back("stored rows whose total is not their lines' sum",
                      two_rate_order("CLOSED", 10));
  {
    const std::int64_t stale = order("OPEN", std::nullopt, 99);
    line(stale, 1, 250, 10, {30, 20});
    line(stale, 1, 100, 10, {-100});
    orders.emplace_back("a stale total with a worthless line", stale);
  }
  for (const auto& [name, id] : orders) {
    SCOPED_TRACE(name);
    const Rows read = rows(vat::vat_breakdown_for_order(conn(), id));
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(rows(vat::vat_breakdown_for_order(conn(), ops::load_order_details(conn(), id))),
              read);
  }

  // A rate that is no whole number is refused as the read of the rows refuses it.
  const std::int64_t broken = orders.front().second;
  conn().execute("UPDATE order_items SET vat_rate = 'on' WHERE order_id = ?1", broken);
  const db::OrderDetails loaded = ops::load_order_details(conn(), broken);
  std::string expected;
  try {
    vat::vat_breakdown_for_order(conn(), broken);
  } catch (const db::DbError& error) {
    expected = error.what();
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_DB_ERROR(vat::vat_breakdown_for_order(conn(), loaded), ErrorKind::Database, expected);
}

TEST_F(VatTest, OverflowTexts) {
  struct Case {
    ErrorKind kind;
    const char* text;
    std::function<void()> run;
  };
  const Case cases[] = {
      {ErrorKind::InvalidInput, "satır tutarı taştı",
       [&] {
         const std::int64_t id = order("OPEN", std::nullopt);
         line(id, 1, kMax, 10, {1});
         vat::vat_breakdown_for_order(conn(), id);
       }},
      {ErrorKind::InvalidInput, "satır tutarı taştı",
       [&] {
         const std::int64_t id = order("OPEN", std::nullopt);
         line(id, 2, kMax / 2 + 1, 10);
         vat::vat_breakdown_for_order(conn(), id);
       }},
      {ErrorKind::InvalidInput, "kdv toplamı taştı",
       [&] {
         const std::int64_t id = order("OPEN", std::nullopt);
         line(id, 1, 0, 10, {kMax, kMax});
         vat::vat_breakdown_for_order(conn(), id);
       }},
      {ErrorKind::InvalidInput, "kdv toplamı taştı",
       [] {
         vat::spread_discount({{10, kMax}, {20, 1}}, 0);
       }},
      {ErrorKind::InvalidInput, "kdv toplamı taştı",
       [&] {
         line(order("CLOSED", 5), 1, kMax, 0);
         line(order("CLOSED", 6), 1, 1, 0);
         vat::vat_breakdown_for_period(conn(), 0, 10);
       }},
      {ErrorKind::InvalidInput, "kdv oranı taştı",
       [] {
         vat::spread_discount({{kMax, 100}}, 0);
       }},
      {ErrorKind::InvalidInput, "kdv tutarı taştı",
       [] {
         vat::spread_discount({{50, kMax / 10}}, 0);
       }},
      {ErrorKind::InvalidInput, "kdv tutarı taştı",
       [] {
         vat::spread_discount({{1, kMax - 10}}, 0);
       }},
      // Shares 0, 0 and 2 leave rows {10, 2, 0, 2} and {20, -1, 0, -1}, so the first row's share
      // of a refund is twice the refund.
      {ErrorKind::InvalidInput, "iade kdv'si taştı",
       [&] {
         const std::int64_t id = order("CLOSED", 5, 2);
         line(id, 1, 1, 10);
         line(id, 1, 1, 10);
         line(id, 1, 1, 20);
         refund(id, kMax, 5);
         vat::vat_breakdown_for_period(conn(), 0, 10);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    conn().execute_script(
        "DELETE FROM refunds; DELETE FROM payments;"
        "DELETE FROM order_item_modifiers; DELETE FROM order_items;"
        "DELETE FROM orders;");
    EXPECT_DB_ERROR(c.run(), c.kind, c.text);
  }
}

TEST_F(VatTest, PeriodReadsEqualThePlainBreakdownOfEachOrderOnMixedHistory) {
  // A local midnight, and twelve days of history from it.
  constexpr std::int64_t kStart = 1'749'934'800;
  constexpr std::int64_t kDays = 12;
  struct Range {
    const char* what;
    std::int64_t from;
    std::int64_t to;
  };
  const Range ranges[] = {
      {"the whole history", kStart - 86400, kStart + (kDays + 1) * 86400},
      {"one day", kStart + 3 * 86400, kStart + 4 * 86400},
      {"the last day", kStart + (kDays - 1) * 86400, kStart + kDays * 86400},
      {"a range that cuts days", kStart + 5000, kStart + 6 * 86400 + 77},
      {"one second on a day's edge", kStart + 2 * 86400, kStart + 2 * 86400 + 1},
      {"before any sale", kStart - 5 * 86400, kStart - 86400},
  };
  for (const std::uint32_t seed : {7u, 20261227u}) {
    SCOPED_TRACE(seed);
    conn().execute_script(
        "DELETE FROM refunds; DELETE FROM payments;"
        "DELETE FROM order_item_modifiers; DELETE FROM order_items;"
        "DELETE FROM orders;");
    testing::write_mixed_sales(conn(), seed, kStart, kDays, 400);
    const Rows whole = rows(testing::plain_period_breakdown(conn(), ranges[0].from, ranges[0].to));
    ASSERT_EQ(whole.size(), 6u);

    for (const Range& r : ranges) {
      SCOPED_TRACE(r.what);
      const Rows plain = rows(testing::plain_period_breakdown(conn(), r.from, r.to));
      EXPECT_EQ(rows(vat::vat_breakdown_for_period(conn(), r.from, r.to)), plain);
      // The read with the comp lines, which the profit report makes, gives the same breakdown.
      EXPECT_EQ(rows(vat::vat_breakdown_for_period(
                    conn(), r.from, r.to,
                    vat::read_period_sales(conn(), r.from, r.to, vat::CompLines::Kept))),
                plain);
    }

    const std::vector<std::vector<db::VatLine>> days =
        vat::vat_breakdown_by_day(conn(), kStart - 86400, kDays + 2);
    ASSERT_EQ(days.size(), static_cast<std::size_t>(kDays + 2));
    for (std::size_t d = 0; d < days.size(); ++d) {
      SCOPED_TRACE(d);
      const std::int64_t from = kStart + (static_cast<std::int64_t>(d) - 1) * 86400;
      EXPECT_EQ(rows(days[d]), rows(testing::plain_period_breakdown(conn(), from, from + 86400)));
    }
  }
}

TEST_F(VatTest, ALongPeriodReadInSharesGivesThePlainBreakdownAndOnlyAnUnchangedWriteScopeShares) {
  constexpr std::int64_t kStart = 1'749'934'800;
  constexpr std::int64_t kDays = 366;
  constexpr std::int64_t kOrders = 40000;
  constexpr std::int64_t kEnd = kStart + kDays * 86400;
  testing::write_many_sales(conn(), kStart, kDays, kOrders);
  const Rows plain = rows(testing::plain_period_breakdown(conn(), kStart, kEnd));
  ASSERT_EQ(plain.size(), 4u);
  const std::size_t shares =
      std::min<std::size_t>(8, std::max(1u, std::thread::hardware_concurrency()));

  // No transaction, or a read one: a commit could come between the connections' reads.
  EXPECT_EQ(vat::period_read_shares(conn(), kStart, kEnd), 1u);
  {
    db::ReadScope read(conn());
    conn().query_int64("SELECT COUNT(*) FROM orders");
    EXPECT_EQ(vat::period_read_shares(conn(), kStart, kEnd), 1u);
    EXPECT_EQ(rows(vat::vat_breakdown_for_period(conn(), kStart, kEnd)), plain);
  }
  {
    db::WriteScope scope(conn());
    EXPECT_EQ(vat::period_read_shares(conn(), kStart, kEnd), shares);
    EXPECT_EQ(vat::period_read_shares(conn(), kStart, kStart + 30 * 86400), 1u);
    EXPECT_EQ(rows(vat::vat_breakdown_for_period(conn(), kStart, kEnd)), plain);
    EXPECT_EQ(rows(vat::vat_breakdown_for_period(
                  conn(), kStart, kEnd,
                  vat::read_period_sales(conn(), kStart, kEnd, vat::CompLines::Kept))),
              plain);
    // Each day alone is short and read on this connection only.
    const std::vector<std::vector<db::VatLine>> days =
        vat::vat_breakdown_by_day(conn(), kStart, kDays);
    for (std::int64_t d = 0; d < kDays; ++d) {
      SCOPED_TRACE(d);
      const std::int64_t from = kStart + d * 86400;
      EXPECT_EQ(rows(days[static_cast<std::size_t>(d)]),
                rows(vat::vat_breakdown_for_period(conn(), from, from + 86400)));
    }

    // An order closed in this transaction, which no other connection can see yet, counts.
    const std::int64_t id = order("CLOSED", kStart + 5);
    line(id, 1, 11000, 10);
    EXPECT_EQ(vat::period_read_shares(conn(), kStart, kEnd), 1u);
    const Rows with_new = rows(vat::vat_breakdown_for_period(conn(), kStart, kEnd));
    EXPECT_NE(with_new, plain);
    EXPECT_EQ(with_new, rows(testing::plain_period_breakdown(conn(), kStart, kEnd)));
  }

  // Faults in two slices: the one of the order closed first is the answer, as in one read.
  line(order("CLOSED", kStart + 300 * 86400), 1, kMax, 10, {1});
  line(order("CLOSED", kStart + 60 * 86400), 1, 0, 10, {kMax, kMax});
  {
    db::WriteScope scope(conn());
    EXPECT_EQ(vat::period_read_shares(conn(), kStart, kEnd), shares);
    EXPECT_DB_ERROR(vat::vat_breakdown_for_period(conn(), kStart, kEnd), ErrorKind::InvalidInput,
                    "kdv toplamı taştı");
    EXPECT_DB_ERROR(vat::vat_breakdown_for_period(conn(), kStart + 200 * 86400, kEnd),
                    ErrorKind::InvalidInput, "satır tutarı taştı");
  }
}

TEST_F(VatTest, ALongPeriodReadInSharesReadsTheFileNowAtItsPath) {
  // The connections that read the slices stay open between reads. A file deleted and made again
  // under the same name, or another file read in between, must be read as it is now.
  constexpr std::int64_t kStart = 1'749'934'800;
  constexpr std::int64_t kDays = 366;
  constexpr std::int64_t kEnd = kStart + kDays * 86400;
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: nothing is shared";
  struct Step {
    const char* what;
    const char* file;
    bool made_again;  // the file is deleted, with its side files, and made again first
    std::int64_t orders;
  };
  const std::vector<Step> steps = {
      {"a first file", "first.db", false, 3000},
      {"the first file made again", "first.db", true, 2000},
      {"another file", "second.db", false, 1000},
      {"the first file made again after the other", "first.db", true, 2500},
      {"the first file as it is", "first.db", false, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::filesystem::path path = dir() / step.file;
    if (step.made_again) {
      for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path.string() + suffix);
      }
    }
    db::Connection c = db::open_connection(path);
    if (step.orders > 0) testing::write_many_sales(c, kStart, kDays, step.orders);
    const Rows plain = rows(testing::plain_period_breakdown(c, kStart, kEnd));
    db::WriteScope scope(c);
    ASSERT_GT(vat::period_read_shares(c, kStart, kEnd), 1u);
    EXPECT_EQ(rows(vat::vat_breakdown_for_period(c, kStart, kEnd)), plain);
  }
}

TEST_F(VatTest, ALongPeriodOnAFileWhoseSlicesCannotBeReadElsewhereIsReadOnTheCallersConnection) {
  // The slices' readers are opened only on a file in WAL mode. On another file, or on one deleted
  // under the caller, each slice is read on the caller's connection with the same answer.
  constexpr std::int64_t kStart = 1'749'934'800;
  constexpr std::int64_t kDays = 366;
  constexpr std::int64_t kEnd = kStart + kDays * 86400;
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: nothing is shared";
  struct Case {
    const char* what;
    std::function<void(db::Connection&, const std::filesystem::path&)> prepare;
  };
  const std::vector<Case> cases = {
      {"a file in the rollback journal mode",
       [](db::Connection& c, const std::filesystem::path&) {
         ASSERT_EQ(c.query_text("PRAGMA journal_mode = DELETE"), "delete");
       }},
      {"a file deleted while it is open",
       [](db::Connection&, const std::filesystem::path& path) {
         for (const char* suffix : {"", "-wal", "-shm"}) {
           std::filesystem::remove(path.string() + suffix);
         }
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path path = dir() / ("yalniz" + std::to_string(n++) + ".db");
    db::Connection writer = db::open_connection(path);
    testing::write_many_sales(writer, kStart, kDays, 3000);
    const Rows plain = rows(testing::plain_period_breakdown(writer, kStart, kEnd));
    ASSERT_FALSE(plain.empty());
    c.prepare(writer, path);
    db::WriteScope scope(writer);
    ASSERT_GT(vat::period_read_shares(writer, kStart, kEnd), 1u);
    EXPECT_EQ(rows(vat::vat_breakdown_for_period(writer, kStart, kEnd)), plain);
    EXPECT_EQ(rows(vat::vat_breakdown_for_period(
                  writer, kStart, kEnd,
                  vat::read_period_sales(writer, kStart, kEnd, vat::CompLines::Kept))),
              plain);
  }
}

}  // namespace
}  // namespace zelvorin
