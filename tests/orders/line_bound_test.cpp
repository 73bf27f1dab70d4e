// The bound of an order line's amount: one billion lira, held when a line is written (added,
// grown by a merge, its quantity or its modifiers changed, a weighed line priced by its weight),
// never when a stored line is loaded, so that the day's sums keep working.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/menu_lines.hpp"
#include "core/transaction.hpp"
#include "money/daily_summary.hpp"
#include "orders/order_add.hpp"
#include "orders/order_edit.hpp"
#include "orders/orders.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

constexpr std::int64_t kBound = 100000000000;
// 11 × 9,090,909,091 is the bound and one kuruş: the smallest step past it that a quantity makes.
constexpr std::int64_t kEleventhPastBound = 9090909091;
constexpr std::int64_t kTenthOfBound = 10000000000;

class LineBoundTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    category_ = cafe().category("Pahalı", db::PrinterTarget::None);
    const std::int64_t extras = cafe().modifier_group("Ekstra", {category_}, true, false);
    plus_one_ = cafe().modifier(extras, "Bir", 1);
    plus_two_ = cafe().modifier(extras, "İki", 2);
  }

  std::int64_t product(std::int64_t price_kurus) {
    return cafe().product(category_, "Ürün " + std::to_string(++products_), price_kurus);
  }
  std::int64_t add(std::int64_t order_id, std::int64_t product_id, std::int64_t quantity,
                   std::vector<std::int64_t> modifier_ids = {}) {
    return cafe().add(order_id, {product_id, quantity, std::nullopt, modifier_ids});
  }
  // What a refused write must leave as it was: every line's quantity and modifiers, the order's
  // total and the audit log.
  std::string state_of(std::int64_t order_id) {
    return conn().query_text(
        "SELECT COALESCE(group_concat(oi.id || ':' || oi.quantity || ':' ||\n"
        "  (SELECT COUNT(*) FROM order_item_modifiers AS m WHERE m.order_item_id = oi.id), ','),\n"
        "  '') || '|' || (SELECT total_kurus FROM orders WHERE id = ?1) || '|' ||\n"
        "  (SELECT COUNT(*) FROM audit_logs)\n"
        "FROM order_items AS oi WHERE oi.order_id = ?1",
        order_id);
  }

  std::int64_t category_ = 0, plus_one_ = 0, plus_two_ = 0;
  int products_ = 0;
};

TEST_F(LineBoundTest, EveryWriteOfALineTakesTheBoundAndRefusesOneKurusMore) {
  struct Case {
    const char* what;
    std::int64_t price_kurus;
    // Arranges the order's earlier lines, then makes the write under test.
    std::function<void(std::int64_t order, std::int64_t product)> arrange;
    std::function<void(std::int64_t order, std::int64_t product)> write;
    std::int64_t amount;  // the written line's amount at the bound or beyond it
  };
  const auto nothing = [](std::int64_t, std::int64_t) {};
  const auto add_of = [this](std::int64_t quantity, std::vector<std::int64_t> modifiers = {}) {
    return [=, this](std::int64_t order, std::int64_t product) {
      add(order, product, quantity, modifiers);
    };
  };
  const auto edit_to = [this](std::int64_t quantity) {
    return [=, this](std::int64_t order, std::int64_t) {
      const std::int64_t line = conn().query_int64(
          "SELECT id FROM order_items WHERE order_id = ?1 ORDER BY id DESC LIMIT 1", order);
      ops::set_pending_quantity(conn(), line, quantity);
    };
  };
  const auto modifiers_to = [this](std::vector<std::int64_t> ids) {
    return [=, this](std::int64_t order, std::int64_t) {
      const std::int64_t line = conn().query_int64(
          "SELECT id FROM order_items WHERE order_id = ?1 ORDER BY id DESC LIMIT 1", order);
      ops::set_pending_modifiers(conn(), line, ids);
    };
  };
  const auto sold_by_weight = [this](std::int64_t, std::int64_t product) {
    conn().execute("UPDATE products SET is_weighed = 1 WHERE id = ?1", product);
  };
  const auto weighing = [this](std::int64_t grams) {
    return [=, this](std::int64_t order, std::int64_t product) {
      db::in_write_scope(conn(), [&](db::Connection& c) {
        menu::add_order_line(c, order, product, 1, std::nullopt, {}, std::nullopt, grams);
      });
    };
  };
  const Case cases[] = {
      {"a new line at the dearest price", kBound, nothing, add_of(1), kBound},
      {"a new line of ten at a tenth", kTenthOfBound, nothing, add_of(10), kBound},
      {"a new line of eleven", kEleventhPastBound, nothing, add_of(11), kBound + 1},
      {"a new line whose modifier reaches the bound", kBound - 1, nothing, add_of(1, {plus_one_}),
       kBound},
      {"a new line whose modifier passes it", kBound - 1, nothing, add_of(1, {plus_two_}),
       kBound + 1},
      {"a merge up to ten", kTenthOfBound, add_of(4), add_of(6), kBound},
      {"a merge up to eleven", kEleventhPastBound, add_of(5), add_of(6), kBound + 1},
      {"a merge of a line with a modifier", kBound - 1, add_of(1, {plus_one_}),
       add_of(1, {plus_one_}), 2 * kBound},
      {"a quantity edit up to ten", kTenthOfBound, add_of(1), edit_to(10), kBound},
      {"a quantity edit up to eleven", kEleventhPastBound, add_of(1), edit_to(11), kBound + 1},
      {"modifiers that reach the bound", kBound - 1, add_of(1), modifiers_to({plus_one_}), kBound},
      {"modifiers that pass it", kBound - 1, add_of(1), modifiers_to({plus_two_}), kBound + 1},
      {"a kilogram at the dearest price", kBound, sold_by_weight, weighing(1000), kBound},
      {"a gram more", kBound, sold_by_weight, weighing(1001), kBound + kBound / 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t order = cafe().takeaway();
    const std::int64_t product_id = product(c.price_kurus);
    c.arrange(order, product_id);
    if (c.amount <= kBound) {
      c.write(order, product_id);
      EXPECT_EQ(conn().query_int64("SELECT MAX(total_kurus) FROM orders WHERE id = ?1", order),
                c.amount);
    } else {
      const std::string before = state_of(order);
      EXPECT_DB_ERROR(c.write(order, product_id), ErrorKind::InvalidInput, "satır tutarı taştı");
      EXPECT_EQ(state_of(order), before);
    }
    EXPECT_FALSE(conn().in_transaction());
  }
}

TEST_F(LineBoundTest, StoredLinesAreLoadedUnboundedAndTheDayStillSumsLinesAtTheBound) {
  // Three open orders, each holding a line at the bound: the day's open amount is their sum.
  std::vector<std::int64_t> orders;
  for (int i = 0; i < 3; ++i) {
    orders.push_back(cafe().takeaway());
    add(orders.back(), product(kBound), 1);
  }
  const db::DailySummary summary = admin::get_daily_summary(conn(), std::nullopt);
  EXPECT_EQ(summary.open_remaining_kurus, 3 * kBound);

  // A line written before the bound existed, above it, still loads: the bound is the writers'.
  const std::int64_t line = add(orders[0], product(kTenthOfBound), 1);
  conn().execute("UPDATE order_items SET quantity = 20 WHERE id = ?1", line);
  const db::OrderDetails details = ops::get_order(conn(), orders[0]);
  ASSERT_EQ(details.items.size(), 2u);
  EXPECT_EQ(details.items[1].line_total_kurus, 2 * kBound);
  EXPECT_NO_THROW(admin::get_daily_summary(conn(), std::nullopt));
  // Only growing it further is refused; bringing it down to the bound is a write within it.
  EXPECT_DB_ERROR(ops::set_pending_quantity(conn(), line, 21), ErrorKind::InvalidInput,
                  "satır tutarı taştı");
  EXPECT_EQ(ops::set_pending_quantity(conn(), line, 10).items[1].line_total_kurus, kBound);
}

}  // namespace
}  // namespace zelvorin
