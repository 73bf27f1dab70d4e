// Recomputing an order's money columns from lines and requests written straight into a fresh
// database: which lines count, the order discount (percent over fixed), the campaign discount that
// must leave something to pay, the points, and what the loader derives from the result.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orders/orders.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

// Adding 1 to this value no longer fits in 64 bits, which is how the cases below provoke an
// overflow.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The cases fill this by position, as in {1, 100, {}, "VOID"}, so reordering the fields would
// silently change their meaning. The defaults describe a line that counts towards the total.
struct Line {
  std::int64_t quantity = 1;
  std::int64_t unit_price = 0;
  std::vector<std::int64_t> deltas = {};
  const char* status = "PENDING";
  std::int64_t is_comp = 0;
};

// The requests an order carries into the recompute.
struct Requests {
  // The cases name these fields in designated initializers, which C++ requires to follow the
  // declaration order.
  std::int64_t manual = 0;
  std::int64_t percent = 0;
  std::int64_t points = 0;
  std::int64_t paid = 0;
  std::int64_t campaign_percent = 0;  // one PERCENT campaign over every product; 0 for none
};

// What the recompute writes, and what the loader then derives.
struct Columns {
  // Defaults of 0 let a case list only its non-zero columns; a column left out is still compared,
  // against 0.
  std::int64_t total = 0;
  std::int64_t discount = 0;
  std::int64_t manual = 0;
  std::int64_t campaign = 0;
  std::int64_t points = 0;
  std::int64_t remaining = 0;
  std::int64_t credit = 0;
};

class OrderTotalsTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // Lines and modifiers carry their own names and amounts, so it does not matter which seeded
    // rows these ids refer to.
    product_id_ = conn().query_int64("SELECT MIN(id) FROM products");
    modifier_id_ = conn().query_int64("SELECT MIN(id) FROM modifiers");
  }

  // The total starts at 77, which no case expects as a result. A successful recompute must
  // therefore replace it, and a failed one must leave it in place.
  std::int64_t insert_order(const Requests& requests) {
    conn().execute(
        "INSERT INTO orders (status, order_type, total_kurus, paid_kurus, created_at,\n"
        "manual_discount_kurus, discount_percent, points_kurus)\n"
        "VALUES ('OPEN', 'TAKEAWAY', 77, ?1, 1000, ?2, ?3, ?4)",
        requests.paid, requests.manual, requests.percent, requests.points);
    // The id is read before the campaign insert, which would change the last inserted row id.
    const std::int64_t order = conn().last_insert_rowid();
    // The campaign is not tied to this order, so it stays in the database for orders recomputed
    // later unless the test deletes it.
    if (requests.campaign_percent > 0) {
      conn().execute(
          "INSERT INTO campaigns (name, kind, percent, scope) VALUES ('Hafta', 'PERCENT', ?1, "
          "'ALL')",
          requests.campaign_percent);
    }
    return order;
  }
  void add_line(std::int64_t order, const Line& line) {
    conn().execute(
        "INSERT INTO order_items (order_id, product_id, product_name, quantity,\n"
        "unit_price_kurus, status, created_at, is_comp) VALUES (?1, ?2, 'Tost', ?3, ?4, ?5, "
        "1100, ?6)",
        order, product_id_, line.quantity, line.unit_price, line.status, line.is_comp);
    // The id is saved before the loop because the modifier inserts change the last row id. After a
    // call with deltas, the connection's last row id therefore belongs to a modifier; only without
    // deltas does it belong to the line.
    const std::int64_t item = conn().last_insert_rowid();
    for (std::int64_t delta : line.deltas) {
      conn().execute(
          "INSERT INTO order_item_modifiers (order_item_id, modifier_id, modifier_name,\n"
          "price_delta_kurus) VALUES (?1, ?2, 'Ek', ?3)",
          item, modifier_id_, delta);
    }
  }
  // Five values are read directly from the row, so they show what was really stored. Remaining and
  // credit come from the loader instead. Call this after the recompute.
  Columns columns_of(std::int64_t order) {
    Columns c;
    conn().for_each_row(
        "SELECT total_kurus, discount_kurus, manual_discount_kurus, campaign_kurus, points_kurus\n"
        "FROM orders WHERE id = ?1",
        [&c](const db::Statement& row) {
          c.total = row.int64(0);
          c.discount = row.int64(1);
          c.manual = row.int64(2);
          c.campaign = row.int64(3);
          c.points = row.int64(4);
        },
        order);
    const db::Order loaded = ops::load_order(conn(), order);
    c.remaining = loaded.remaining_kurus;
    c.credit = loaded.credit_kurus;
    return c;
  }

  std::int64_t product_id_ = 0;
  std::int64_t modifier_id_ = 0;
};

void expect_columns(const Columns& actual, const Columns& expected) {
  EXPECT_EQ(actual.total, expected.total);
  EXPECT_EQ(actual.discount, expected.discount);
  EXPECT_EQ(actual.manual, expected.manual);
  EXPECT_EQ(actual.campaign, expected.campaign);
  EXPECT_EQ(actual.points, expected.points);
  EXPECT_EQ(actual.remaining, expected.remaining);
  EXPECT_EQ(actual.credit, expected.credit);
}

TEST_F(OrderTotalsTest, GrossAndDiscountsAsWritten) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    Requests requests;
    Columns expected;
  };
  // Some results traced: two units at 150 with a 25 modifier plus one at 100 give 2 * 175 + 100 =
  // 450. A 20 percent campaign on 1000 is 200; with 800 paid the rest is also 200, so the campaign
  // is dropped, while with 700 paid the rest is 300 and it is kept. With a fixed discount of 100,
  // the campaign is still 200, taken from the gross and not from 900, and points are cut to 1000 -
  // 100 - 200 = 700.
  const Case cases[] = {
      {"no counted lines: requests rewritten to 0",
       {{1, 100, {}, "VOID"}, {1, 200, {}, "PENDING", 1}},
       {.manual = 500, .points = 300},
       {}},
      {"modifiers count per unit",
       {{2, 150, {25}}, {1, 100}},
       {},
       {.total = 450, .remaining = 450}},
      {"void and comp lines not counted, sent lines are",
       {{1, 100, {}, "SENT_TO_KITCHEN"},
        {1, 200},
        {1, 400, {}, "SENT_TO_KITCHEN", 1},
        {1, 800, {}, "VOID"}},
       {},
       {.total = 300, .remaining = 300}},
      {"a comp line is skipped before its modifiers are summed",
       {{1, 100}, {1, 100, {kMax, 1}, "PENDING", 1}},
       {},
       {.total = 100, .remaining = 100}},
      {"percent 99.9 rounds to 100",
       {{1, 999}},
       {.percent = 10},
       {.total = 999, .discount = 100, .manual = 100, .remaining = 899}},
      {"percent 10.5 rounds half up",
       {{1, 105}},
       {.percent = 10},
       {.total = 105, .discount = 11, .manual = 11, .remaining = 94}},
      {"percent 10.4 rounds down",
       {{1, 104}},
       {.percent = 10},
       {.total = 104, .discount = 10, .manual = 10, .remaining = 94}},
      {"fixed discount above the gross is cut to it",
       {{1, 300}},
       {.manual = 500},
       {.total = 300, .discount = 300, .manual = 300}},
      {"percent beats the fixed amount and overwrites it",
       {{1, 900}},
       {.manual = 500, .percent = 20},
       {.total = 900, .discount = 180, .manual = 180, .remaining = 720}},
      {"campaign kept",
       {{1, 1000}},
       {.campaign_percent = 20},
       {.total = 1000, .discount = 200, .campaign = 200, .remaining = 800}},
      {"campaign equal to the rest after payments dropped whole",
       {{1, 1000}},
       {.paid = 800, .campaign_percent = 20},
       {.total = 1000, .remaining = 200}},
      {"campaign below the rest after payments kept",
       {{1, 1000}},
       {.paid = 700, .campaign_percent = 20},
       {.total = 1000, .discount = 200, .campaign = 200, .remaining = 100}},
      {"the order discount counts in the rest",
       {{1, 1000}},
       {.manual = 600, .paid = 200, .campaign_percent = 20},
       {.total = 1000, .discount = 600, .manual = 600, .remaining = 200}},
      {"points cut to what the order discount leaves",
       {{1, 300}},
       {.manual = 100, .points = 500},
       {.total = 300, .discount = 300, .manual = 100, .points = 200}},
      {"campaign and points together",
       {{1, 1000}},
       {.manual = 100, .points = 1000, .campaign_percent = 20},
       {.total = 1000, .discount = 1000, .manual = 100, .campaign = 200, .points = 700}},
      {"paid beyond the discounted gross reads as credit",
       {{1, 1000}},
       {.manual = 100, .paid = 950},
       {.total = 1000, .discount = 100, .manual = 100, .credit = 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has campaigns of its own only.
    conn().execute("DELETE FROM campaigns");
    const std::int64_t order = insert_order(c.requests);
    for (const Line& line : c.lines) add_line(order, line);
    // The returned total is checked first, then the stored columns, so a result that was computed
    // but not written would fail.
    EXPECT_EQ(ops::recompute_order_totals(conn(), order), c.expected.total);
    expect_columns(columns_of(order), c.expected);
  }
}

// The recompute overwrites the request with the amount it could grant, so the original 500 is gone
// after the first run.
TEST_F(OrderTotalsTest, CutDownFixedDiscountStaysWhenTheGrossGrows) {
  const std::int64_t order = insert_order({.manual = 500});
  add_line(order, {1, 300});
  // This call is needed although its result is ignored: it cuts the stored discount from 500 to
  // 300. The second run starts from 300, so a gross of 700 leaves 400.
  ops::recompute_order_totals(conn(), order);
  add_line(order, {1, 400});
  EXPECT_EQ(ops::recompute_order_totals(conn(), order), 700);
  expect_columns(columns_of(order),
                 {.total = 700, .discount = 300, .manual = 300, .remaining = 400});
}

TEST_F(OrderTotalsTest, FailuresWriteNothing) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    Requests requests;
    ErrorKind kind;
    const char* expected;
  };
  // The amounts sit just past a limit. 100 - 101 makes a unit of -1; kMax / 2 + 1 is 2^62, and two
  // of those make 2^63, one more than kMax. In the gross case both lines fit by themselves and
  // only their sum overflows.
  const Case cases[] = {
      {"modifier deltas overflow",
       {{1, 100, {kMax, 1}}},
       {},
       ErrorKind::InvalidInput,
       "varyant tutarı taştı"},
      {"unit amount below zero",
       {{1, 100, {-101}}},
       {},
       ErrorKind::InvalidInput,
       "satır tutarı negatif olamaz"},
      {"line amount overflows",
       {{2, kMax / 2 + 1}},
       {},
       ErrorKind::InvalidInput,
       "satır tutarı taştı"},
      {"gross overflows", {{1, kMax}, {1, 1}}, {}, ErrorKind::InvalidInput, "sipariş tutarı taştı"},
      {"percent amount beyond 64 bits",
       {{1, kMax}},
       {.percent = 200},
       ErrorKind::InvalidInput,
       "tutar taştı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t order = insert_order(c.requests);
    for (const Line& line : c.lines) add_line(order, line);
    EXPECT_DB_ERROR(ops::recompute_order_totals(conn(), order), c.kind, c.expected);
    // The starting total of 77 must survive the refusal.
    EXPECT_EQ(conn().query_int64("SELECT total_kurus FROM orders WHERE id = ?1", order), 77);
  }
  // An order id that does not exist is reported as a database error, not as invalid input.
  EXPECT_DB_ERROR(ops::recompute_order_totals(conn(), 999), ErrorKind::Database,
                  "veritabanı hatası: Query returned no rows");
}

// The counted lines give 2 * (1000 + 150 - 50) = 2200, then 700, then 3 * (400 + 25) = 1275, so
// the gross is 4175. The comp and void lines add nothing, though they have modifiers too.
TEST_F(OrderTotalsTest, ModifiersCountForTheirOwnLineWhereverTheirRowsLie) {
  const std::vector<Line> lines = {
      {2, 1000, {150, -50}},  {1, 700}, {3, 400, {25}}, {1, 900, {kMax}, "PENDING", 1},
      {1, 300, {40}, "VOID"},
  };
  const std::int64_t order = insert_order({});
  std::vector<std::int64_t> items;
  for (const Line& line : lines) {
    // The line is added without its deltas, so the last inserted row is the line itself and the
    // next statement collects the right id.
    add_line(order, {line.quantity, line.unit_price, {}, line.status, line.is_comp});
    items.push_back(conn().last_insert_rowid());
  }
  // The modifier rows are written round-robin over the lines, so no line's rows are together.
  std::int64_t expected_gross = 0;
  // Two rounds suffice because the longest delta list has two entries. The first line's 150 and
  // -50 end up with rows of other lines between them.
  for (std::size_t round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (round >= lines[i].deltas.size()) continue;
      conn().execute(
          "INSERT INTO order_item_modifiers (order_item_id, modifier_id, modifier_name,\n"
          "price_delta_kurus) VALUES (?1, ?2, 'Ek', ?3)",
          items[i], modifier_id_, lines[i].deltas[round]);
    }
  }
  for (const Line& line : lines) {
    // The skip also protects the test's own sum: adding kMax to the comp line's 900 would
    // overflow.
    if (line.is_comp == 1 || std::string(line.status) == "VOID") continue;
    std::int64_t unit = line.unit_price;
    for (std::int64_t delta : line.deltas) unit += delta;
    expected_gross += line.quantity * unit;
  }
  // This variant returns all the computed amounts, not only the total, so they can be compared
  // with the stored columns one by one.
  const ops::OrderTotals totals = ops::recompute_totals(conn(), order);
  EXPECT_EQ(totals.total_kurus, expected_gross);
  const Columns stored = columns_of(order);
  EXPECT_EQ(totals.total_kurus, stored.total);
  EXPECT_EQ(totals.discount_kurus, stored.discount);
  EXPECT_EQ(totals.manual_discount_kurus, stored.manual);
  EXPECT_EQ(totals.campaign_kurus, stored.campaign);
  EXPECT_EQ(totals.points_kurus, stored.points);
}

TEST_F(OrderTotalsTest, TheFirstFailingLineDecidesTheRefusal) {
  // One way for a line to fail, and how its modifier rows are damaged, if they are.
  struct Failure {
    const char* name;
    Line line;
    const char* damage;  // ?1 is the line's id; nullptr for none
  };
  // In the fourth entry MAX(id) picks the row of the last delta, 0, so the sum of kMax and 1
  // already overflows before the damaged row is reached. That makes the order of the checks within
  // a line matter as well.
  const Failure failures[] = {
      {"deltas that overflow", {1, 100, {kMax, 1}}, nullptr},
      {"a unit below zero", {1, 100, {-101}}, nullptr},
      {"an amount that overflows", {2, kMax / 2 + 1}, nullptr},
      {"a delta that is no integer, after deltas that overflow",
       {1, 100, {kMax, 1, 0}},
       "UPDATE order_item_modifiers SET price_delta_kurus = 'x' WHERE id = (\n"
       "SELECT MAX(id) FROM order_item_modifiers WHERE order_item_id = ?1)"},
      {"a modifier name that is no text",
       {1, 100, {10}},
       "UPDATE order_item_modifiers SET modifier_name = X'00' WHERE order_item_id = ?1"},
  };
  // Five failures paired in both orders give 20 orders, so whichever failure comes first has to
  // win against the other four.
  for (const Failure& first : failures) {
    for (const Failure& second : failures) {
      if (&first == &second) continue;
      SCOPED_TRACE(std::string(first.name) + " before " + second.name);
      const std::int64_t order = insert_order({});
      std::vector<std::int64_t> items;
      for (const Failure* failure : {&first, &second}) {
        add_line(order, failure->line);
        // The id is queried because the last inserted row may be a modifier of the line.
        const std::int64_t item =
            conn().query_int64("SELECT MAX(id) FROM order_items WHERE order_id = ?1", order);
        if (failure->damage != nullptr) conn().execute(failure->damage, item);
        items.push_back(item);
      }
      // The line alone, as the line loader builds it, gives the refusal the order must give.
      std::string expected;
      ErrorKind expected_kind{};
      try {
        // The expected refusal is taken from the first line at run time rather than written down,
        // so the order and the line loader are held to the same kind and message.
        ops::load_order_item(conn(), items[0]);
      } catch (const db::DbError& e) {
        expected = e.what();
        expected_kind = e.kind();
      }
      // If the line loaded without an error, the text would still be empty and the comparison
      // below would have no reference, so the test stops here.
      ASSERT_FALSE(expected.empty());
      EXPECT_DB_ERROR(ops::recompute_order_totals(conn(), order), expected_kind, expected);
      EXPECT_EQ(conn().query_int64("SELECT total_kurus FROM orders WHERE id = ?1", order), 77);
    }
  }
}

// Both comp lines would fail if their modifiers were examined, one by overflow and one by a delta
// that is no integer. Only the last line counts, giving 2 * 305 = 610.
TEST_F(OrderTotalsTest, ABrokenCompLineDoesNotBlockTheOrder) {
  const std::int64_t order = insert_order({});
  add_line(order, {1, 100, {kMax, 1}, "PENDING", 1});
  add_line(order, {1, 200, {10}, "PENDING", 1});
  // This lookup must come before the counted line is added; afterwards MAX(id) would select that
  // line and the damage would hit it.
  const std::int64_t comp =
      conn().query_int64("SELECT MAX(id) FROM order_items WHERE order_id = ?1", order);
  conn().execute("UPDATE order_item_modifiers SET price_delta_kurus = 'x' WHERE order_item_id = ?1",
                 comp);
  add_line(order, {2, 300, {5}});
  EXPECT_EQ(ops::recompute_order_totals(conn(), order), 2 * (300 + 5));
}

}  // namespace
}  // namespace zelvorin
