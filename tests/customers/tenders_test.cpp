// The account tender, the points of a closed order and what a refund gives back, driven through
// the payment and refund operations the counter uses. After each money path the customer's
// balances, the cards and the drawer are checked against what the path must have booked.

#include "customers/tenders.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "customers_fixture.hpp"
#include "orders/order_adjust.hpp"

namespace zelvorin {
namespace {

using db::PaymentMethod;
using nlohmann::json;

// The drawer opens with kFloat before each test, so a closing check that expected_cash() equals
// kFloat means no cash moved, or that what came in went out again.
class TendersTest : public testing::CustomersTest {
 protected:
  void SetUp() override {
    CustomersTest::SetUp();
    cafe().open_drawer(kFloat);
  }
  // An order of that price with the customer attached.
  std::int64_t customer_order(std::int64_t price_kurus, std::int64_t customer_id) {
    const std::int64_t order = order_of(price_kurus);
    // The customer has to be on the order before the first payment: an account payment is refused
    // without one, and an order paid without one earns no points.
    attach(order, customer_id);
    return order;
  }
  // Sums signed deltas, so several refunds of one order add up to one negative figure. COALESCE
  // turns the NULL of an empty SUM into 0, which means a result of 0 cannot tell a missing move
  // from a zero one; tests that care count rows instead.
  std::int64_t move_sum(const char* kind, const char* reason, std::int64_t order_id) {
    return conn().query_int64(
        "SELECT COALESCE(SUM(delta_kurus), 0) FROM customer_moves "
        "WHERE kind = ?1 AND reason = ?2 AND order_id = ?3",
        kind, reason, order_id);
  }
  void set_points_percent(int percent) {
    settings::set_value(conn(), settings::kPointsPercent, std::to_string(percent));
  }

  static constexpr std::int64_t kFloat = 50000;
};

TEST_F(TendersTest, AccountTenderReachesACreditLimitButNeverPassesIt) {
  const std::int64_t limited = customer("Limitli", "", 10000);
  const std::int64_t first = customer_order(9000, limited);
  // The desktop payment command and the module action both book the debt.
  EXPECT_TRUE(cafe().pay(first, 9000, PaymentMethod::Account).order_closed);
  EXPECT_EQ(debt(limited), 9000);

  const std::int64_t second = customer_order(5000, limited);
  // Taken after the second order exists, so the comparison below covers the refused payment alone.
  auto before = stored();
  // 9,000 is already owed against a limit of 10,000: 1,001 more would make 10,001 and is refused,
  // while the 1,000 below lands exactly on the limit and passes.
  EXPECT_DB_ERROR(pay(second, 1001, "ACCOUNT"), ErrorKind::RuleRefused,
                  "müşterinin veresiye limiti aşılıyor");
  EXPECT_EQ(stored(), before);
  // A part payment books its debt at once, although 4,000 of the order is still unpaid and the
  // order stays open.
  const json paid = pay(second, 1000, "ACCOUNT");
  EXPECT_EQ(paid.at("is_closed"), false);
  EXPECT_EQ(debt(limited), 10000);
  before = stored();
  EXPECT_DB_ERROR(pay(second, 1, "ACCOUNT"), ErrorKind::RuleRefused,
                  "müşterinin veresiye limiti aşılıyor");
  EXPECT_EQ(stored(), before);

  // The booking names the order and the payment.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customer_moves WHERE kind = 'DEBT' AND reason = 'Adisyon' "
                  "AND order_id IS NOT NULL AND payment_id IS NOT NULL AND method IS NULL"),
            2);

  // Without a limit any amount passes.
  const std::int64_t free = customer("Limitsiz");
  const std::int64_t big = customer_order(900000, free);
  EXPECT_EQ(pay(big, 900000, "ACCOUNT").at("is_closed"), true);
  EXPECT_EQ(debt(free), 900000);

  // An order without a customer cannot go on account.
  const std::int64_t anonymous = order_of(1000);
  // One snapshot serves both refusals, so neither the action nor the direct payment call may leave
  // anything behind.
  before = stored();
  EXPECT_DB_ERROR(pay(anonymous, 1000, "ACCOUNT"), ErrorKind::RuleRefused,
                  "veresiye için önce müşteri seç");
  EXPECT_DB_ERROR(cafe().pay(anonymous, 1000, PaymentMethod::Account), ErrorKind::RuleRefused,
                  "veresiye için önce müşteri seç");
  EXPECT_EQ(stored(), before);
  // No cash moved on any of it.
  EXPECT_EQ(expected_cash(), kFloat);
}

TEST_F(TendersTest, AnAccountRefundLowersTheDebt) {
  const std::int64_t regular = customer("Müdavim");
  const std::int64_t order = customer_order(9000, regular);
  pay(order, 9000, "ACCOUNT");
  const std::int64_t payment = last_payment(order);
  // The refund is booked as a negative DEBT move tied to the same order and payment: 9,000 - 4,000
  // leaves 5,000 owed.
  refund(payment, 4000);
  EXPECT_EQ(debt(regular), 5000);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM customer_moves WHERE kind = 'DEBT' AND "
                               "reason = 'İade' AND delta_kurus = -4000 AND order_id = ?1 AND "
                               "payment_id = ?2",
                               order, payment),
            1);
  refund(payment, 5000);
  EXPECT_EQ(debt(regular), 0);
  EXPECT_EQ(expected_cash(), kFloat);
  const auto before = stored();
  // 4,000 and 5,000 have used up the 9,000 payment, so even one kuruş more is refused.
  EXPECT_DB_ERROR(refund(payment, 1), ErrorKind::RuleRefused, "iade kalan tahsilatı aşamaz");
  EXPECT_EQ(stored(), before);
}

TEST_F(TendersTest, ARefundOfACustomerTenderWithoutItsBookingFailsAsNotFound) {
  // This order has no customer and is paid by card, so neither a debt nor a gift card exists for
  // the payments inserted below.
  const std::int64_t order = order_of(1000);
  pay(order, 1000, "CARD");
  struct Case {
    const char* method;
    const char* error;
  };
  for (const Case& c :
       {Case{"ACCOUNT", "müşteri bulunamadı"}, Case{"GIFT_CARD", "hediye kartı bulunamadı"}}) {
    SCOPED_TRACE(c.method);
    // A payment row no operation would leave without its booking.
    conn().execute(
        "INSERT INTO payments (order_id, amount_kurus, method, created_at, staff_id, "
        "tendered_kurus, change_kurus) VALUES (?1, 500, ?2, ?3, NULL, 500, 0)",
        order, c.method, kNow);
    // Read straight after the INSERT, since another insert on this connection would replace the
    // value.
    const std::int64_t payment = conn().last_insert_rowid();
    const auto before = stored();
    try {
      refund(payment, 100);
      ADD_FAILURE() << "the refund went through";
    } catch (const db::DbError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
      EXPECT_EQ(e.kind(), db::DbError::Kind::NotFound);
    }
    EXPECT_EQ(stored(), before);
  }
}

TEST_F(TendersTest, AClosedOrderBooksThePointsUsedAndEarnsOnWhatItCameTo) {
  set_points_percent(3);
  const std::int64_t regular = customer("Puanlı");
  // The opening 800 points are inserted without an order_id, so they count in the balance but not
  // in move_sum for the order below, although the reason is the same.
  conn().execute(
      "INSERT INTO customer_moves (customer_id, kind, delta_kurus, reason, created_at) "
      "VALUES (?1, 'POINTS', 800, 'Kazanılan', ?2)",
      regular, kNow);
  const std::int64_t order = customer_order(10000, regular);
  // The manual 1,000 and the 500 in points add up to a discount of 1,500, which leaves 8,500 to
  // pay.
  ops::apply_discount(conn(), order, 1000, "tanıdık", admin_, std::nullopt);
  const json redeemed = run("redeem_points", {{"order_id", order}, {"amount_kurus", 500}});
  EXPECT_EQ(redeemed.at("order").at("order").at("discount_kurus"), 1500);
  // Reserved points are not booked while the order is open.
  EXPECT_EQ(points(regular), 800);

  EXPECT_EQ(pay(order, 8500, "CARD").at("is_closed"), true);
  EXPECT_EQ(move_sum("POINTS", "Kullanılan", order), -500);
  // Points are earned on the amount after both discounts: 3% of 8,500 is 255, where the full price
  // of 10,000 would have given 300.
  EXPECT_EQ(move_sum("POINTS", "Kazanılan", order), 255);
  EXPECT_EQ(points(regular), 800 - 500 + 255);
  EXPECT_EQ(count("SELECT COUNT(*) FROM customer_moves WHERE kind = 'POINTS' AND "
                  "payment_id IS NOT NULL"),
            0);
  EXPECT_EQ(expected_cash(), kFloat);
}

TEST_F(TendersTest, PointsEarnedRoundHalfUpAndZeroMovesAreNeverWritten) {
  struct Case {
    int percent;
    std::int64_t price;
    bool with_customer;
    std::int64_t earned;
    std::int64_t moves;
  };
  // At 1%, 149 gives 1.49 and earns 1, 150 gives 1.5 and earns 2, and 49 gives 0.49, which rounds
  // to 0 and must leave no row at all.
  const std::vector<Case> cases = {
      {1, 199, true, 2, 1},     {1, 149, true, 1, 1},   {1, 150, true, 2, 1},
      {3, 20000, true, 600, 1}, {0, 20000, true, 0, 0}, {1, 49, true, 0, 0},
      {5, 20000, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.percent) + "% of " + std::to_string(c.price));
    set_points_percent(c.percent);
    const std::int64_t who = customer("Müşteri " + std::to_string(c.percent) + "-" +
                                      std::to_string(c.price) + (c.with_customer ? "" : " yok"));
    // In the case without a customer, who exists but is not attached, so their balance has to stay
    // at 0.
    const std::int64_t order = c.with_customer ? customer_order(c.price, who) : order_of(c.price);
    // Moves pile up from case to case in the same table, so only the difference across the payment
    // is compared.
    const std::int64_t moves_before = count("SELECT COUNT(*) FROM customer_moves");
    EXPECT_EQ(pay(order, c.price, "CASH").at("is_closed"), true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM customer_moves") - moves_before, c.moves);
    EXPECT_EQ(points(who), c.earned);
  }
}

TEST_F(TendersTest, RefundsTakeBackTheirShareOfThePointsAndNeverMore) {
  set_points_percent(3);
  const std::int64_t regular = customer("İadeci");

  // One refund: the share of that refund, rounded half up.
  const std::int64_t single = customer_order(8500, regular);
  pay(single, 8500, "CARD");
  ASSERT_EQ(move_sum("POINTS", "Kazanılan", single), 255);
  // 1,000 of 8,500 is owed back out of 255 points, which is exactly 30.
  refund(last_payment(single), 1000);
  EXPECT_EQ(move_sum("POINTS", "İade", single), -30);

  // 150 and then 19,850 of a 20,000 payment that earned 600: 5 and 595, never 5 and 596.
  const std::int64_t twice = customer_order(20000, regular);
  pay(twice, 20000, "CARD");
  ASSERT_EQ(move_sum("POINTS", "Kazanılan", twice), 600);
  const std::int64_t payment = last_payment(twice);
  // 150 of 20,000 is worth 4.5 points, rounded up to 5.
  refund(payment, 150);
  EXPECT_EQ(move_sum("POINTS", "İade", twice), -5);
  // The share is worked out on all refunds so far, less what was already taken back: 600 - 5 =
  // 595. Rounding 19,850 alone would give 595.5, so 596, and take back 601 of 600 points.
  refund(payment, 19850);
  EXPECT_EQ(move_sum("POINTS", "İade", twice), -600);
  // One row for the first order and two for the second; the count must come before the refunds of
  // the split order add more. Unlike earned points, points taken back name their payment.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customer_moves WHERE kind = 'POINTS' AND reason = 'İade' "
                  "AND payment_id IS NOT NULL"),
            3);

  // Two payments of one order share the order's points: cash 12,000 and card 8,000 earning 600.
  const std::int64_t split = customer_order(20000, regular);
  // This leaves 8,000 open; the card payment closes the order, and the points are earned on the
  // whole 20,000.
  pay(split, 12000, "CASH");
  const std::int64_t cash_payment = last_payment(split);
  pay(split, 8000, "CARD");
  const std::int64_t card_payment = last_payment(split);
  refund(cash_payment, 3333);  // 99.99 → 100
  EXPECT_EQ(move_sum("POINTS", "İade", split), -100);
  refund(card_payment, 8000);  // all refunds 11,333: 339.99 → 340, so 240 more
  EXPECT_EQ(move_sum("POINTS", "İade", split), -340);
  // 3,333 + 8,667 completes the cash payment and brings all refunds to 20,000, so the last 260
  // points go back.
  refund(cash_payment, 8667);  // all of it
  EXPECT_EQ(move_sum("POINTS", "İade", split), -600);

  // The two fully refunded orders cancel out, which leaves the first order's 255 less its 30.
  EXPECT_EQ(points(regular), 255 - 30);
  // The cash refunds left the drawer: 12,000 in, 12,000 out.
  EXPECT_EQ(expected_cash(), kFloat);
}

TEST_F(TendersTest, ARefundOfAnOrderWithoutCustomerOrPointsWritesNoMove) {
  set_points_percent(3);
  const std::int64_t anonymous = order_of(5000);
  pay(anonymous, 5000, "CASH");
  // Changed only after the anonymous order closed at 3%, so that order lacks points for want of a
  // customer and the next one because of the rate.
  set_points_percent(0);
  const std::int64_t regular = customer("Puansız");
  const std::int64_t pointless = customer_order(5000, regular);
  pay(pointless, 5000, "CARD");
  refund(last_payment(anonymous), 5000);
  refund(last_payment(pointless), 5000);
  // Counts the whole table, so a move written with a delta of zero would fail here too.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customer_moves"), 0);
  EXPECT_EQ(expected_cash(), kFloat);
}

}  // namespace
}  // namespace zelvorin
