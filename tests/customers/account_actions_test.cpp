// Attaching a customer to an order with the birthday rule, spending points on it and collecting
// account debt, as the program runs these actions; each refusal leaves nothing behind.

#include "customers/account_actions.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "customers_fixture.hpp"
#include "orders/order_adjust.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// 2025-04-22 21:00 UTC, the start of 04-23 at UTC+3.
constexpr std::int64_t kBirthdayStart = 1'745'355'600;
// Added to kBirthdayStart to reach the far edge of the local day: start + 86,400 - 1 is the last
// second of 04-23 at UTC+3, and start + 86,400 is the first second of 04-24.
constexpr std::int64_t kOneDay = 86'400;

// Adds direct ledger writes to the shared fixture, so a test can start from a balance of points or
// debt without the orders that would lead to it.
class AccountActionsTest : public testing::CustomersTest {
 protected:
  // The amount is a signed change, not a new balance: 1000 written here and a later move of -300
  // give the 700 that the redeeming test reads at its end.
  void give_points(std::int64_t customer_id, std::int64_t amount) {
    conn().execute(
        "INSERT INTO customer_moves (customer_id, kind, delta_kurus, reason, created_at) "
        "VALUES (?1, 'POINTS', ?2, 'Kazanılan', ?3)",
        customer_id, amount, kNow);
  }
  // A positive amount raises the debt and a negative one puts the customer in credit, as the -50
  // in the refusal test does.
  void give_debt(std::int64_t customer_id, std::int64_t amount) {
    conn().execute(
        "INSERT INTO customer_moves (customer_id, kind, delta_kurus, reason, created_at) "
        "VALUES (?1, 'DEBT', ?2, 'Adisyon', ?3)",
        customer_id, amount, kNow);
  }
};

// The order passes through four states: the first customer, the same one again, another one, and
// none. Points reserved in the first state must survive only the second.
TEST_F(AccountActionsTest, AttachingKeepsOrReleasesTheReservedPoints) {
  const std::int64_t first = customer("Birinci");
  const std::int64_t second = customer("İkinci");
  give_points(first, 1000);
  const std::int64_t order = order_of(5000);
  // The answer nests twice: its "order" holds the order's details, and the "order" inside that is
  // the row with the customer and the amounts.
  const json attached = attach(order, first);
  EXPECT_EQ(attached.at("is_closed"), false);
  EXPECT_EQ(attached.at("print_order"), order);
  EXPECT_EQ(attached.at("order").at("order").at("customer_id"), first);
  EXPECT_EQ(attached.at("order").at("order").at("customer_name"), "Birinci");
  // Reserves 300 on the open order, so that the attaches below have something to keep or to
  // release.
  run("redeem_points", {{"order_id", order}, {"amount_kurus", 300}});

  // The same customer again writes nothing and keeps the points.
  auto before = stored();
  EXPECT_EQ(attach(order, first).at("order").at("order").at("points_kurus"), 300);
  EXPECT_EQ(stored(), before);
  // Another customer releases them; null removes the customer.
  const json switched = attach(order, second);
  // The 300 belonged to the first customer's balance, so they may not follow the order to the
  // second. The discount falls to 0 with them, because points were its only part.
  EXPECT_EQ(switched.at("order").at("order").at("points_kurus"), 0);
  EXPECT_EQ(switched.at("order").at("order").at("discount_kurus"), 0);
  EXPECT_TRUE(attach(order, nullptr).at("order").at("order").at("customer_id").is_null());
  // Text is not converted into an id: "1" attaches nobody, even if a customer has the id 1.
  EXPECT_TRUE(attach(order, "1").at("order").at("order").at("customer_id").is_null());

  // Refusals.
  before = stored();
  EXPECT_DB_ERROR(attach(order, 999999), ErrorKind::NotFound, "müşteri bulunamadı");
  // Sent through run, since attach takes the order as an argument and this case needs a payload
  // without one.
  EXPECT_DB_ERROR(run("set_order_customer", {{"customer_id", first}}), ErrorKind::InvalidInput,
                  "order_id gerekli");
  EXPECT_DB_ERROR(attach(999999, first), ErrorKind::NotFound, "sipariş bulunamadı");
  // One comparison covers the three refusals above: a write by any of them would show here.
  EXPECT_EQ(stored(), before);
  // Archived customers may be attached.
  run("save_customer", {{"id", second}, {"name", "İkinci"}, {"archived", true}}, admin_);
  EXPECT_EQ(attach(order, second).at("order").at("order").at("customer_id"), second);
}

// Part of the order is put on account first, which locks the customer while the order is still
// open. Then the rest is paid, and a different refusal takes over.
TEST_F(AccountActionsTest, AnOrderOnAccountKeepsItsCustomer) {
  cafe().open_drawer();
  const std::int64_t owner = customer("Veresiyeli");
  const std::int64_t other = customer("Başkası");
  const std::int64_t order = order_of(5000);
  attach(order, owner);
  // 1,000 of 5,000 goes on account, so 4,000 is left and the order stays open. The refusals below
  // therefore come from the account rule and not from a closed order.
  pay(order, 1000, "ACCOUNT");
  const auto before = stored();
  EXPECT_DB_ERROR(attach(order, other), ErrorKind::RuleRefused,
                  "veresiye yazılan adisyonun müşterisi değişmez");
  // Removing the customer counts as a change just as switching does, so null meets the same rule.
  EXPECT_DB_ERROR(attach(order, nullptr), ErrorKind::RuleRefused,
                  "veresiye yazılan adisyonun müşterisi değişmez");
  EXPECT_EQ(stored(), before);
  // The same customer is no change.
  EXPECT_NO_THROW(attach(order, owner));
  // A closed order takes no customer at all.
  pay(order, 4000, "CARD");
  // 1,000 + 4,000 settles the 5,000 and closes the order. Both rules now apply to it, and the
  // message shows that the check for an open order comes before the account rule.
  EXPECT_DB_ERROR(attach(order, other), ErrorKind::RuleRefused, "sipariş açık değil");
}

// The birthday is compared with the date at UTC+3, not with the UTC date. The four instants lie on
// both sides of each edge of that day.
TEST_F(AccountActionsTest, TheBirthdayDiscountOnTheLocalDayOnly) {
  // Settings are stored as text. 10 percent of the 10,000 orders below is the expected discount of
  // 1,000.
  settings::set_value(conn(), settings::kBirthdayPercent, "10");
  // The birthday is month and day without a year, so it comes round every year. The empty text is
  // the phone and the 0 is the credit limit.
  const std::int64_t born = customer("Doğan", "", 0, "04-23");
  struct Case {
    const char* name;
    std::int64_t now;
    std::int64_t discount;
  };
  // kBirthdayStart is still 04-22 in UTC and kBirthdayStart + kOneDay - 1 is already 04-23 there,
  // so a rule that used the UTC date would fail the first case.
  const Case cases[] = {
      {"the evening before in UTC is the day at UTC+3", kBirthdayStart, 1000},
      {"the last second of the local day", kBirthdayStart + kOneDay - 1, 1000},
      {"the day after", kBirthdayStart + kOneDay, 0},
      {"the second before the local day", kBirthdayStart - 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock must be moved before the attach, because that is when the birthday is checked.
    db::set_clock_unix_seconds(c.now);
    // Each pass needs its own order: one that already has a discount gets no second one, and the
    // audit count below is taken per order.
    const std::int64_t order = order_of(10000);
    const json attached = attach(order, born);
    EXPECT_EQ(attached.at("order").at("order").at("discount_kurus"), c.discount);
    // The automatic discount is logged with neither a staff member nor an approver, and is
    // recognised by its reason inside the details. Without a discount there must be no entry at
    // all.
    EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM audit_logs WHERE action = "
                                 "'DISCOUNT_APPLIED' AND entity_id = ?1 AND staff_id IS NULL AND "
                                 "approved_by_staff_id IS NULL AND details LIKE "
                                 "'%\"reason\":\"doğum günü indirimi\"%'",
                                 order),
              c.discount > 0 ? 1 : 0);
  }
}

// The clock stays on the birthday throughout, so a missing discount can only come from the state
// of the order or from the percentage.
TEST_F(AccountActionsTest, TheBirthdayDiscountStepsAsideWhereItCannotStand) {
  db::set_clock_unix_seconds(kBirthdayStart);
  settings::set_value(conn(), settings::kBirthdayPercent, "10");
  const std::int64_t born = customer("Doğan", "", 0, "04-23");
  cafe().open_drawer();

  // An order that already has a discount gets no other.
  const std::int64_t discounted = order_of(10000);
  // The manual 500 is there before the attach. The birthday's 1,000 neither replaces it nor adds
  // to it, which would make 1,500.
  ops::apply_discount(conn(), discounted, 500, "tanıdık", admin_, std::nullopt);
  EXPECT_EQ(attach(discounted, born).at("order").at("order").at("discount_kurus"), 500);

  // A mostly paid order has no room for it: the customer is attached without it.
  const std::int64_t mostly_paid = order_of(10000);
  // Leaves 500 to pay, less than the 1,000 the birthday would give. The discount is then dropped
  // whole, not cut down to 500.
  pay(mostly_paid, 9500, "CARD");
  const json attached = attach(mostly_paid, born);
  EXPECT_EQ(attached.at("order").at("order").at("customer_id"), born);
  EXPECT_EQ(attached.at("order").at("order").at("discount_kurus"), 0);
  EXPECT_EQ(attached.at("order").at("order").at("remaining_kurus"), 500);
  // Exactly enough room: 9,000 paid of 10,000, a discount of 1,000 settles the order.
  const std::int64_t just_fits = order_of(10000);
  pay(just_fits, 9000, "CARD");
  const json settled = attach(just_fits, born);
  EXPECT_EQ(settled.at("order").at("order").at("discount_kurus"), 1000);
  // No payment follows the attach: the discount brings the remainder to 0, and the attach itself
  // closes the order and reports it.
  EXPECT_EQ(settled.at("is_closed"), true);

  // Below 1 percent gives nothing.
  settings::set_value(conn(), settings::kBirthdayPercent, "0");
  // The day and the customer are unchanged, so the percentage of 0 is the only reason for no
  // discount.
  EXPECT_EQ(attach(order_of(10000), born).at("order").at("order").at("discount_kurus"), 0);
}

// One customer has points reserved on several open orders at once. What is free for an order is
// the balance less what the other open orders hold.
TEST_F(AccountActionsTest, RedeemingPointsReplacesTheAmountWithinTheFreeBalance) {
  cafe().open_drawer();
  const std::int64_t regular = customer("Puancı");
  give_points(regular, 1000);
  // This order holds 400 of the 1,000 points until the end of the test, which leaves 600 free for
  // the next one.
  const std::int64_t other = order_of(5000);
  attach(other, regular);
  run("redeem_points", {{"order_id", other}, {"amount_kurus", 400}});

  const std::int64_t order = order_of(5000);
  attach(order, regular);
  // Taken after both attaches and the reservation of 400, so each refusal below must leave exactly
  // this state.
  const auto before = stored();
  struct Case {
    const char* name;
    json payload;
    ErrorKind kind;
    const char* error;
  };
  // 601 is one above the free 600 but far below the 5,000 to pay, so only the balance can refuse
  // it.
  const std::vector<Case> cases = {
      {"more than the free points",
       {{"order_id", order}, {"amount_kurus", 601}},
       ErrorKind::RuleRefused,
       "puan yetersiz"},
      {"no amount", {{"order_id", order}}, ErrorKind::InvalidInput, "amount_kurus gerekli"},
      {"negative amount",
       {{"order_id", order}, {"amount_kurus", -1}},
       ErrorKind::InvalidInput,
       "tutar geçersiz"},
      {"no order", {{"amount_kurus", 1}}, ErrorKind::InvalidInput, "order_id gerekli"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DB_ERROR(run("redeem_points", c.payload), c.kind, c.error);
    EXPECT_EQ(stored(), before);
  }
  // Exactly the free balance, 1,000 - 400, is accepted.
  EXPECT_EQ(run("redeem_points", {{"order_id", order}, {"amount_kurus", 600}})
                .at("order")
                .at("order")
                .at("points_kurus"),
            600);
  // A new amount replaces the old one, and 0 clears it without closing anything.
  EXPECT_EQ(run("redeem_points", {{"order_id", order}, {"amount_kurus", 200}})
                .at("order")
                .at("order")
                .at("discount_kurus"),
            200);
  const json cleared = run("redeem_points", {{"order_id", order}, {"amount_kurus", 0}});
  EXPECT_EQ(cleared.at("order").at("order").at("points_kurus"), 0);
  EXPECT_EQ(cleared.at("is_closed"), false);
  // Reserving books nothing: the balance is still 1,000 although the other order holds 400. A move
  // is written only when an order closes.
  EXPECT_EQ(points(regular), 1000);

  // An order without a customer, and points above what is left to pay.
  const std::int64_t anonymous = order_of(500);
  // Even an amount of 0, which would only clear a reservation, is refused when the order has no
  // customer.
  EXPECT_DB_ERROR(run("redeem_points", {{"order_id", anonymous}, {"amount_kurus", 0}}),
                  ErrorKind::RuleRefused, "önce adisyona müşteri seç");
  const std::int64_t small = order_of(500);
  attach(small, regular);
  // Leaves 500 - 200 = 300 to pay. 301 is within the 600 free points, so the refusal below comes
  // from the remainder alone.
  pay(small, 200, "CARD");
  EXPECT_DB_ERROR(run("redeem_points", {{"order_id", small}, {"amount_kurus", 301}}),
                  ErrorKind::RuleRefused, "puan kalan hesabı aşamaz");
  // Covering the whole remainder closes the order and books the points used.
  const json closed = run("redeem_points", {{"order_id", small}, {"amount_kurus", 300}});
  EXPECT_EQ(closed.at("is_closed"), true);
  // 1,000 - 300 = 700. The 400 on the other open order are still only reserved and do not lower
  // the balance.
  EXPECT_EQ(points(regular), 700);
  EXPECT_EQ(count("SELECT COUNT(*) FROM customer_moves WHERE reason = 'Kullanılan' AND "
                  "delta_kurus = -300"),
            1);
}

// Many cases carry more than one fault, so the error they expect also fixes which check comes
// first.
TEST_F(AccountActionsTest, CollectingDebtRefusesInOrderAndStoresNothing) {
  const std::int64_t owing = customer("Borçlu Müşteri");
  give_debt(owing, 1000);
  const std::int64_t in_credit = customer("Alacaklı");
  // A negative debt: the cafe owes this customer 50, so there is nothing to collect and even an
  // amount of 1 is too much.
  give_debt(in_credit, -50);
  struct Case {
    const char* name;
    json payload;
    bool as_waiter;
    ErrorKind kind;
    const char* error;
  };
  // The order of checks is permission, customer id, amount, method, customer, debt, open drawer.
  // For example, a zero amount with the method "x" reports the amount, and a bad method with an
  // unknown customer reports the method.
  const std::vector<Case> cases = {
      {"waiter",
       {{"customer_id", owing}, {"amount_kurus", 100}, {"method", "CASH"}},
       true,
       ErrorKind::Denied,
       "bu işlem için yetkin yok"},
      {"no customer id",
       {{"customer_id", "1"}, {"amount_kurus", -5}},
       false,
       ErrorKind::InvalidInput,
       "customer_id gerekli"},
      {"no amount",
       {{"customer_id", owing}, {"method", "x"}},
       false,
       ErrorKind::InvalidInput,
       "amount_kurus gerekli"},
      {"negative amount",
       {{"customer_id", owing}, {"amount_kurus", -1}},
       false,
       ErrorKind::InvalidInput,
       "tutar geçersiz"},
      {"zero amount",
       {{"customer_id", owing}, {"amount_kurus", 0}, {"method", "x"}},
       false,
       ErrorKind::InvalidInput,
       "tutar sıfırdan büyük olmalı"},
      {"bad method before the customer",
       {{"customer_id", 999999}, {"amount_kurus", 100}, {"method", "card"}},
       false,
       ErrorKind::InvalidInput,
       "method geçersiz"},
      {"unknown customer",
       {{"customer_id", 999999}, {"amount_kurus", 100}, {"method", "CARD"}},
       false,
       ErrorKind::NotFound,
       "müşteri bulunamadı"},
      {"above the debt",
       {{"customer_id", owing}, {"amount_kurus", 1001}, {"method", "CARD"}},
       false,
       ErrorKind::RuleRefused,
       "tahsilat borcu aşamaz"},
      {"a customer in credit",
       {{"customer_id", in_credit}, {"amount_kurus", 1}, {"method", "CARD"}},
       false,
       ErrorKind::RuleRefused,
       "tahsilat borcu aşamaz"},
      // The drawer is closed.
      {"cash without a session",
       {{"customer_id", owing}, {"amount_kurus", 100}, {"method", "CASH"}},
       false,
       ErrorKind::RuleRefused,
       "açık kasa yok"},
  };
  // No drawer is opened before this point or after it, which the last case relies on.
  const auto before = stored();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DB_ERROR(run("collect_debt", c.payload, c.as_waiter ? waiter_ : cashier_), c.kind,
                    c.error);
    EXPECT_EQ(stored(), before);
  }
}

// The same debt of 1,000 is paid off in two steps, 300 by card and 700 in cash, to show what each
// method writes and what it leaves alone.
TEST_F(AccountActionsTest, CollectingDebtInCashOrByCard) {
  // 63 characters long, too long for the reason of a cash move, which is cut further down.
  const std::string long_name = "Çok Uzun Adlı Şirket Ticaret ve Sanayi Limited Şirketi İstanbul";
  const std::int64_t owing = customer(long_name);
  give_debt(owing, 1000);
  // A card collection needs no drawer and moves no cash.
  const json after_card =
      run("collect_debt", {{"customer_id", owing}, {"amount_kurus", 300}, {"method", "CARD"}});
  EXPECT_EQ(after_card.at("debt_kurus"), 700);
  EXPECT_EQ(after_card.at("name"), long_name);
  EXPECT_EQ(count("SELECT COUNT(*) FROM cash_moves"), 0);
  // A collection is a negative debt move with its method. It names no order and no payment, since
  // it settles the customer's balance and not one bill.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customer_moves WHERE kind = 'DEBT' AND delta_kurus = -300 "
                  "AND reason = 'Veresiye tahsilatı' AND method = 'CARD' AND order_id IS NULL AND "
                  "payment_id IS NULL"),
            1);

  // Opened only now, because cash needs an open drawer; the 1,000 is its starting amount.
  cafe().open_drawer(1000);
  const json after_cash =
      run("collect_debt", {{"customer_id", owing}, {"amount_kurus", 700}, {"method", "CASH"}});
  EXPECT_EQ(after_cash.at("debt_kurus"), 0);
  // The reason is cut to 60 characters: 10 for "Veresiye: " and the first 50 of the name.
  // Characters are counted, not bytes, so the Turkish letters of two bytes count once.
  EXPECT_EQ(conn().query_text("SELECT reason FROM cash_moves WHERE kind = 'IN'"),
            "Veresiye: Çok Uzun Adlı Şirket Ticaret ve Sanayi Limited Şir");
  // 1,000 at opening + 700 in cash. The 300 taken by card are not expected in the drawer.
  EXPECT_EQ(expected_cash(), 1700);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'DEBT_COLLECTED' AND "
                  "entity_type = 'customer'"),
            2);
  // The details are compared as text, so the order of the keys and the lack of spaces matter too.
  EXPECT_EQ(conn().query_text("SELECT details FROM audit_logs WHERE action = 'DEBT_COLLECTED' "
                              "ORDER BY id DESC LIMIT 1"),
            R"({"amount_kurus":700,"method":"CASH"})");
  // The debt is 0 and the drawer is open, so only the debt rule can refuse this.
  EXPECT_DB_ERROR(
      run("collect_debt", {{"customer_id", owing}, {"amount_kurus", 1}, {"method", "CASH"}}),
      ErrorKind::RuleRefused, "tahsilat borcu aşamaz");
}

}  // namespace
}  // namespace zelvorin
