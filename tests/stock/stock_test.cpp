// Product stock: counts, goods receipts and their reversal, the receipt list, and the draw-downs
// that order operations run inside their own transaction, on a fresh seeded database.

#include "stock/stock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/transaction.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

// Checks that a product's stock figure and its log of moves stay in step. The management functions
// for counts, receipts and reversals take a staff id and finish their own transaction. The sale
// and void functions take an order item id and work inside a WriteScope opened by the caller,
// whose commit decides whether their changes last. Tests call these functions in sequence and
// compare stock_qty and the rows of stock_moves after each stage.
constexpr const char* kDenied = "yönetim için yetkin yok";

// Holds one staff id for each role that the permission checks tell apart. Its products are
// inserted without a move, so the log starts empty.
class StockTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A fixed time lets the tests compare created_at exactly; one test moves it forward to tell
    // two moves apart.
    db::set_clock_unix_seconds(1700000000);
    admin_ = cafe().admin.id;
    cashier_ = cafe().cashier.id;
    waiter_ = cafe().waiter.id;
  }

  // A product of the first category, with its stock columns set directly.
  std::int64_t add_product(const char* name, bool track_stock, std::int64_t stock_qty) {
    conn().execute(
        "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active, track_stock,\n"
        "stock_qty) VALUES ((SELECT MIN(id) FROM categories), ?1, 1000, 10, 1, ?2, ?3)",
        name, track_stock, stock_qty);
    return conn().last_insert_rowid();
  }
  std::int64_t stock_of(std::int64_t product_id) {
    return conn().query_int64("SELECT stock_qty FROM products WHERE id = ?1", product_id);
  }
  // Counts the moves of all products, so a change of 0 also proves that no other product was
  // logged.
  std::int64_t move_count() { return conn().query_int64("SELECT COUNT(*) FROM stock_moves"); }
  // Valid as the id of a receipt only until the next move is written, so tests read it at once.
  std::int64_t last_move_id() { return conn().query_int64("SELECT MAX(id) FROM stock_moves"); }

  std::int64_t admin_ = 0;
  std::int64_t cashier_ = 0;
  std::int64_t waiter_ = 0;
};

TEST_F(StockTest, ManagementOperationsAdmitOnlyActiveAdminsAndCashiers) {
  const std::int64_t product = add_product("Ayran", true, 5);
  stock::receive_product_stock(conn(), product, 1, admin_);
  const std::int64_t receipt_move = last_move_id();
  // Has the cashier role, which would be admitted if active, so the refusal can come only from the
  // inactive state.
  const std::int64_t inactive = cafe().add_member("Eski", db::StaffRole::Cashier, "4321", false).id;

  // The order matters for the last loop, where these run one after another on the same product.
  // The reversal works on the receipt of 1 made above, not on the receipt of 2 made by the
  // operation before it.
  const std::vector<std::function<void(std::optional<std::int64_t>)>> operations = {
      [&](auto staff) { stock::get_stock_moves(conn(), 10, staff); },
      [&](auto staff) { stock::set_product_stock(conn(), product, true, 9, staff); },
      [&](auto staff) { stock::receive_product_stock(conn(), product, 2, staff); },
      [&](auto staff) { stock::reverse_stock_move(conn(), receipt_move, staff); },
  };
  struct Refusal {
    std::optional<std::int64_t> staff;
    ErrorKind kind;
    std::string text;
  };
  // A missing staff id and a waiter get the same refusal, while an unknown id and an inactive
  // member each get their own.
  const std::vector<Refusal> refusals = {
      {std::nullopt, ErrorKind::Denied, kDenied},
      {waiter_, ErrorKind::Denied, kDenied},
      {999, ErrorKind::NotFound, "personel bulunamadı"},
      {inactive, ErrorKind::Inactive, "personel pasif"},
  };
  for (std::size_t op = 0; op < operations.size(); ++op) {
    for (const Refusal& refusal : refusals) {
      SCOPED_TRACE("operation " + std::to_string(op) + ", " + refusal.text);
      EXPECT_DB_ERROR(operations[op](refusal.staff), refusal.kind, refusal.text);
    }
  }
  // Still 5 + 1 after the 16 refused calls, so the staff check comes before any change.
  EXPECT_EQ(stock_of(product), 6);
  // A cashier passes every check; the reversal then undoes the receipt of 1.
  for (const auto& operation : operations) EXPECT_NO_THROW(operation(cashier_));
  // The count sets 9, the receipt adds 2 and the reversal takes 1 away, which leaves 10.
  EXPECT_EQ(stock_of(product), 10);
}

// A count stores the given figure and logs how far it is from the old one, which may be 0 when
// just the tracking switch changes.
TEST_F(StockTest, CountStoresFigureAndLogsDifferenceOnlyWhenSomethingChanged) {
  const std::int64_t product = add_product("Su", false, 0);
  struct Step {
    bool track_stock;
    std::int64_t stock_qty;
    std::optional<std::int64_t> logged_delta;  // none: no move written
  };
  // Each step starts from the result of the one before: 0 to 7 logs 7, 7 to 4 logs -3, and 4 to 0
  // logs -4. Changing their order changes the expected differences.
  const std::vector<Step> steps = {
      {true, 7, 7},             // switching tracking on sets the first figure
      {true, 7, std::nullopt},  // nothing changed
      {true, 4, -3},            // a count below the figure
      {false, 4, 0},            // the switch alone
      {false, 0, -4},           // switching off stores the figure given with it
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.stock_qty));
    const std::int64_t before = move_count();
    const db::Product result =
        stock::set_product_stock(conn(), product, step.track_stock, step.stock_qty, admin_);
    EXPECT_EQ(result.track_stock, step.track_stock);
    EXPECT_EQ(result.stock_qty, step.stock_qty);
    EXPECT_EQ(result.name, "Su");
    // An empty value means no move, which differs from a logged move of 0, so the test is for
    // presence and not for a nonzero number.
    if (!step.logged_delta) {
      EXPECT_EQ(move_count(), before);
      continue;
    }
    // Exactly one new move, so the newest row read below is the one this step wrote.
    ASSERT_EQ(move_count(), before + 1);
    auto row = conn().prepare(
        "SELECT delta, reason, staff_id, order_item_id, reverses_id, created_at\n"
        "FROM stock_moves ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.int64(0), *step.logged_delta);
    EXPECT_EQ(row.text(1), "SAYIM");
    EXPECT_EQ(row.opt_int64(2), admin_);
    EXPECT_TRUE(row.is_null(3));
    EXPECT_TRUE(row.is_null(4));
    EXPECT_EQ(row.int64(5), 1700000000);
  }
}

TEST_F(StockTest, CountAndReceiptRefusals) {
  const std::int64_t untracked = add_product("Kola", false, 0);
  // One below the maximum: a receipt of 1 would still fit, and the receipt of 2 used below
  // overflows.
  const std::int64_t full = add_product("Dolu", true, std::numeric_limits<std::int64_t>::max() - 1);
  struct Case {
    std::function<void()> call;
    ErrorKind kind;
    const char* text;
  };
  // Product 999 does not exist, so a complaint about the figure shows that arguments are checked
  // before the lookup.
  const std::vector<Case> cases = {
      // The figure is checked before the product is looked up.
      {[&] { stock::set_product_stock(conn(), 999, true, -1, admin_); }, ErrorKind::InvalidInput,
       "stok negatif olamaz"},
      {[&] { stock::set_product_stock(conn(), 999, true, 1, admin_); }, ErrorKind::NotFound,
       "ürün bulunamadı"},
      {[&] { stock::receive_product_stock(conn(), 999, 0, admin_); }, ErrorKind::InvalidInput,
       "mal kabul adedi en az 1 olmalı"},
      {[&] { stock::receive_product_stock(conn(), 999, 1, admin_); }, ErrorKind::NotFound,
       "ürün bulunamadı"},
      {[&] { stock::receive_product_stock(conn(), untracked, 5, admin_); }, ErrorKind::RuleRefused,
       "önce stok takibini aç"},
      {[&] { stock::receive_product_stock(conn(), full, 2, admin_); }, ErrorKind::InvalidInput,
       "stok taştı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DB_ERROR(c.call(), c.kind, c.text);
    // These functions open their own transaction and must have closed it when they throw.
    EXPECT_FALSE(conn().in_transaction());
  }
  EXPECT_EQ(move_count(), 0);
  EXPECT_EQ(stock_of(full), std::numeric_limits<std::int64_t>::max() - 1);
}

// The stock runs 5, 8, 1, 3, 0 through receipt, sale, second receipt and reversal.
TEST_F(StockTest, ReceiptIsReversedOnceAndNeverBelowZero) {
  const std::int64_t product = add_product("Bira", true, 5);
  EXPECT_EQ(stock::receive_product_stock(conn(), product, 3, cashier_).stock_qty, 8);
  const std::int64_t receipt = last_move_id();
  {
    db::WriteScope sale(conn());
    stock::deduct_for_sale(conn(), product, 7, 41);
    sale.commit();
  }
  EXPECT_EQ(stock_of(product), 1);
  // Taking back 3 with 1 in stock would leave -2, so it is refused although the receipt itself is
  // valid.
  EXPECT_DB_ERROR(stock::reverse_stock_move(conn(), receipt, admin_), ErrorKind::RuleRefused,
                  "stok negatife düşer");
  EXPECT_EQ(stock_of(product), 1);

  stock::receive_product_stock(conn(), product, 2, admin_);
  // Tracking switched off since the receipt does not stop its reversal.
  stock::set_product_stock(conn(), product, false, 3, admin_);
  // Moves the clock on by 100 seconds, so created_at below must be the time of the reversal and
  // not that of the receipt.
  db::set_clock_unix_seconds(1700000100);
  const db::StockMove reversal = stock::reverse_stock_move(conn(), receipt, admin_);
  EXPECT_EQ(stock_of(product), 0);
  EXPECT_EQ(reversal.product_id, product);
  EXPECT_EQ(reversal.name, "Bira");
  // The reversal takes back the 3 of the first receipt; the later receipt of 2 is a separate move
  // and stays.
  EXPECT_EQ(reversal.delta, -3);
  EXPECT_EQ(reversal.reason, "TERS");
  EXPECT_EQ(reversal.staff_id, admin_);
  EXPECT_EQ(reversal.reverses_id, receipt);
  EXPECT_EQ(reversal.created_at, 1700000100);
  EXPECT_FALSE(reversal.reversed);

  const std::int64_t sale_move =
      conn().query_int64("SELECT id FROM stock_moves WHERE reason = 'SATIS'");
  const std::int64_t count_move =
      conn().query_int64("SELECT MAX(id) FROM stock_moves WHERE reason = 'SAYIM'");
  struct Case {
    std::int64_t move;
    ErrorKind kind;
    const char* text;
  };
  // Besides the used receipt, the cases try a reversal, a sale and a count, none of which can be
  // reversed. With the stock at 0, the first text also shows that an earlier reversal is reported
  // before a negative stock.
  const std::vector<Case> cases = {
      {receipt, ErrorKind::RuleRefused, "bu giriş zaten terslendi"},
      {reversal.id, ErrorKind::RuleRefused, "yalnız mal kabul terslenebilir"},
      {sale_move, ErrorKind::RuleRefused, "yalnız mal kabul terslenebilir"},
      {count_move, ErrorKind::RuleRefused, "yalnız mal kabul terslenebilir"},
      {999, ErrorKind::NotFound, "stok hareketi bulunamadı"},
  };
  const std::int64_t moves = move_count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    EXPECT_DB_ERROR(stock::reverse_stock_move(conn(), c.move, admin_), c.kind, c.text);
  }
  // A refused reversal leaves no row behind in the log.
  EXPECT_EQ(move_count(), moves);
  EXPECT_EQ(stock_of(product), 0);
}

TEST_F(StockTest, MoveListShowsOnlyReceiptsAndReversalsNewestFirst) {
  const std::int64_t product = add_product("Çay", true, 10);
  stock::receive_product_stock(conn(), product, 4, admin_);
  const std::int64_t first = last_move_id();
  stock::receive_product_stock(conn(), product, 2, admin_);
  const std::int64_t second = last_move_id();
  const std::int64_t reversal = stock::reverse_stock_move(conn(), first, admin_).id;
  {
    // Writes a sale and a void move, which must be missing from the list below.
    db::WriteScope order(conn());
    stock::deduct_for_sale(conn(), product, 1, 7);
    stock::restore_for_cancel(conn(), product, 1, 7);
    order.commit();
  }
  // The stock is 12 at this point, so the count logs a difference of 8, a third kind of move that
  // the list leaves out.
  stock::set_product_stock(conn(), product, true, 20, admin_);
  conn().execute("UPDATE products SET name = 'Demli Çay' WHERE id = ?1", product);

  const std::vector<db::StockMove> moves = stock::get_stock_moves(conn(), 10, admin_);
  // The limit of 10 is above the number of logged moves, so the size of 3 comes from the filter
  // and not from the limit.
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[0].id, reversal);
  EXPECT_EQ(moves[0].reverses_id, first);
  EXPECT_FALSE(moves[0].reversed);
  EXPECT_EQ(moves[1].id, second);
  EXPECT_FALSE(moves[1].reversed);
  // The receipt is marked as reversed because a later move points to it, while its own reverses_id
  // stays empty.
  EXPECT_EQ(moves[2].id, first);
  EXPECT_TRUE(moves[2].reversed);
  EXPECT_FALSE(moves[2].reverses_id.has_value());
  // The name is the product's current one, not the one at the time of the move.
  for (const db::StockMove& move : moves) EXPECT_EQ(move.name, "Demli Çay");
}

TEST_F(StockTest, MoveListLimitIsClampedToOneThroughEighty) {
  const std::int64_t product = add_product("Soda", true, 0);
  // 85 rows are more than the cap of 80, so the cap can be seen. They are inserted by SQL with the
  // same created_at and leave the product's stock as it was.
  for (int i = 0; i < 85; ++i) {
    conn().execute(
        "INSERT INTO stock_moves (product_id, delta, reason, created_at) VALUES (?1, 1, "
        "'MAL_KABUL', 0)",
        product);
  }
  struct Case {
    std::int64_t limit;
    std::size_t listed;
  };
  // Limits below 1 are raised to 1 and those above 80 are lowered to 80; values between them are
  // used as given.
  for (const Case& c : std::vector<Case>{{0, 1}, {-5, 1}, {1, 1}, {3, 3}, {80, 80}, {1000, 80}}) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(stock::get_stock_moves(conn(), c.limit, cashier_).size(), c.listed);
  }
}

// The calls share one scope, so the stock checks before the commit read the transaction's own
// uncommitted changes on the same connection.
TEST_F(StockTest, SaleDrawsTrackedStockToZeroAndVoidGivesItBack) {
  const std::int64_t tracked = add_product("Tost", true, 3);
  const std::int64_t untracked = add_product("Simit", false, 2);
  db::WriteScope order(conn());
  stock::deduct_for_sale(conn(), tracked, 3, 11);
  EXPECT_EQ(stock_of(tracked), 0);
  // Selling 5 of an untracked product with a figure of 2 is not a shortfall: neither its stock nor
  // the log changes.
  stock::deduct_for_sale(conn(), untracked, 5, 12);
  stock::restore_for_cancel(conn(), untracked, 5, 12);
  EXPECT_EQ(stock_of(untracked), 2);
  // Quantities below 1 do nothing, even for a product that does not exist.
  stock::deduct_for_sale(conn(), 999, 0, 13);
  stock::restore_for_cancel(conn(), 999, -1, 13);
  // From a quantity of 1 the product must exist. The refusal does not end the caller's scope, so
  // the calls after it still work and are committed.
  EXPECT_DB_ERROR(stock::deduct_for_sale(conn(), 999, 1, 13), ErrorKind::NotFound,
                  "ürün bulunamadı");
  EXPECT_DB_ERROR(stock::restore_for_cancel(conn(), 999, 1, 13), ErrorKind::NotFound,
                  "ürün bulunamadı");
  stock::restore_for_cancel(conn(), tracked, 2, 11);
  order.commit();

  EXPECT_EQ(stock_of(tracked), 2);
  auto rows = conn().prepare(
      "SELECT product_id, delta, reason, order_item_id, staff_id, reverses_id, created_at\n"
      "FROM stock_moves ORDER BY id");
  struct Expected {
    std::int64_t delta;
    const char* reason;
  };
  // Only the tracked product leaves moves: 3 out, then 2 back, each with the order item and no
  // staff id.
  for (const Expected& expected : std::vector<Expected>{{-3, "SATIS"}, {2, "IPTAL"}}) {
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.int64(0), tracked);
    EXPECT_EQ(rows.int64(1), expected.delta);
    EXPECT_EQ(rows.text(2), expected.reason);
    EXPECT_EQ(rows.opt_int64(3), 11);
    EXPECT_TRUE(rows.is_null(4));
    EXPECT_TRUE(rows.is_null(5));
    EXPECT_EQ(rows.int64(6), 1700000000);
  }
  // No further row, so the untracked, zero, negative and refused calls logged nothing.
  EXPECT_FALSE(rows.step());
}

// A refused deduction does not undo the earlier ones by itself; the end of the caller's
// uncommitted scope does that.
TEST_F(StockTest, ShortfallLeavesNothingOnceTheCallersScopeIsNotCommitted) {
  const std::int64_t first = add_product("Menemen", true, 5);
  const std::int64_t second = add_product("Gözleme", true, 3);
  {
    db::WriteScope order(conn());
    stock::deduct_for_sale(conn(), first, 2, 21);
    // Needs 4 with 3 in stock, after the first product has already gone from 5 to 3 in the same
    // scope.
    EXPECT_DB_ERROR(stock::deduct_for_sale(conn(), second, 4, 21), ErrorKind::RuleRefused,
                    "stok yetersiz");
    // The caller lets its scope end without a commit, as an order operation does on a refusal.
  }
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(stock_of(first), 5);
  EXPECT_EQ(stock_of(second), 3);
  EXPECT_EQ(move_count(), 0);
}

// Giving back 1 at the maximum would overflow, so the void is refused and the figure does not wrap
// to a negative number.
TEST_F(StockTest, GiveBackBeyondTheIntegerRangeIsRefused) {
  const std::int64_t product = add_product("Tam", true, std::numeric_limits<std::int64_t>::max());
  db::WriteScope order(conn());
  EXPECT_DB_ERROR(stock::restore_for_cancel(conn(), product, 1, 5), ErrorKind::InvalidInput,
                  "stok taştı");
  // Read while the scope is still open, so the figure is unchanged because nothing was written and
  // not because of a rollback.
  EXPECT_EQ(stock_of(product), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace zelvorin
