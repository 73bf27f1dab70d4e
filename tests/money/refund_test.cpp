// Refunds and payment corrections: the unrefunded rest, the closed-order and open-drawer guards,
// what a cash refund may take from the drawer, the approval of both operations, which payments a
// correction may touch, and the refund rows and audit records they leave behind. After every
// path the drawer's expected cash is checked against the money that really went in and out.

#include "money/refund.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/schema.hpp"
#include "money/cash.hpp"
#include "orders/orders.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using db::PaymentMethod;
using std::nullopt;

// The fixture sets the clock to this second before it opens the drawer, so it is also the opening
// time of the session. Payment rows written at kNow belong to that session, while one at kNow - 1
// was taken before it.
constexpr std::int64_t kNow = 1'750'000'000;
// Cash put in at the opening, in kuruş. The drawer checks start from this figure, add the cash
// payments and take off the cash refunds.
constexpr std::int64_t kFloat = 1'000;

// Fixture with a drawer already open and the ids of an admin, a cashier and a waiter at hand.
// Payments come in two ways: paid_takeaway goes through the café helpers and ends in a closed
// order, while order() and payment() insert bare rows for states those helpers do not reach. The
// tests then call a refund or correction and compare the drawer's expected cash, the refund rows
// and the audit rows with what the call should have changed.
class RefundTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // The clock must be fixed before the session is opened below, because the opening time decides
    // which payments a correction may touch.
    db::set_clock_unix_seconds(kNow);
    admin_ = cafe().admin.id;
    cashier_ = cafe().cashier.id;
    waiter_ = cafe().waiter.id;
    cash::open_cash_session(conn(), kFloat, admin_);
  }
  // A takeaway of one product costing what the payments add up to, closed by them; answers their
  // ids in the order given.
  std::vector<std::int64_t> paid_takeaway(
      const std::vector<std::pair<PaymentMethod, std::int64_t>>& payments) {
    // The sum becomes the price of the only product, so the last payment settles the order
    // exactly. Card 500 and cash 400 make a product of 900.
    std::int64_t sum = 0;
    for (const auto& [method, amount] : payments) sum += amount;
    // The counter gives each call its own category and product name, so one test can ask for
    // several takeaways.
    const std::string name = "Ürün " + std::to_string(++products_);
    const testing::ProductId product = cafe().product(cafe().category(name), name, sum);
    const std::int64_t order_id = cafe().takeaway(std::nullopt, {testing::LineSpec{product}}).id;
    std::vector<std::int64_t> ids;
    for (const auto& [method, amount] : payments) {
      ids.push_back(cafe().pay(order_id, amount, method).payment.id);
    }
    // A refund needs a closed order, so a takeaway left open would make later checks fail for the
    // wrong reason. This is an EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_EQ(cafe().order_status(order_id), "CLOSED");
    return ids;
  }
  // An order and payment rows as stored, for states no payment makes: a card tender with change,
  // more taken than was due, payments on open or cancelled orders, customer tenders without their
  // booking.
  std::int64_t order(const char* status) {
    // Total and paid amount are 500 whatever payment rows are attached later. One test hangs a
    // card payment of 5,000 on such an order.
    conn().execute(
        "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at)\n"
        "VALUES (NULL, ?1, 500, 500, ?2)",
        std::string(status), kNow);
    return conn().last_insert_rowid();
  }
  // A payment row as the payment code stores it, with change handed back on a cash tender.
  std::int64_t payment(std::int64_t order_id, const char* method, std::int64_t amount,
                       std::int64_t at = kNow) {
    // Change is 50 and the tender is the amount plus 50 for whatever method is given. A card
    // payment of 700 is thus stored with 750 tendered, which lets the correction test see both
    // columns being rewritten.
    conn().execute(
        "INSERT INTO payments (order_id, amount_kurus, method, created_at, tendered_kurus,\n"
        "  change_kurus)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, 50)",
        order_id, amount, std::string(method), at, amount + 50);
    return conn().last_insert_rowid();
  }
  // A missing figure becomes -1, which no test expects, so it shows up as a failed comparison
  // instead of an exception on an empty optional.
  std::int64_t expected_cash() {
    return cash::get_cash_status(conn()).expected_cash_kurus.value_or(-1);
  }
  std::int64_t count(const char* sql) { return conn().query_int64(sql); }
  const std::string& admin_pin() { return db::seed_config().admin_pin; }
  // Staff, approver and details of the newest audit row of the action, all of one payment.
  struct AuditRow {
    std::optional<std::int64_t> staff, approver;
    std::string details;
  };
  // Audit rows of refunds and corrections are both filed under the payment's id, so the action is
  // what tells them apart. The highest id is taken as the newest row.
  AuditRow last_audit(const char* action, std::int64_t payment_id) {
    auto stmt = conn().prepare(
        "SELECT staff_id, approved_by_staff_id, details FROM audit_logs\n"
        "WHERE action = ?1 AND entity_type = 'payment' AND entity_id = ?2\n"
        "ORDER BY id DESC LIMIT 1");
    stmt.bind(1, std::string(action));
    stmt.bind(2, payment_id);
    AuditRow row;
    EXPECT_TRUE(stmt.step());
    row.staff = stmt.opt_int64(0);
    row.approver = stmt.opt_int64(1);
    row.details = stmt.text(2);
    return row;
  }

  std::int64_t admin_ = 0, cashier_ = 0, waiter_ = 0;
  // Starts at 0 in each test, since gtest builds a new fixture object for every one.
  int products_ = 0;
};

// The steps share one payment and depend on their order. After the first 200 of 500 the rest is
// 300, so 301 is one too many, 300 takes it all, and then even 1 exceeds a rest of 0.
TEST_F(RefundTest, RefundMayTakeExactlyTheUnrefundedRest) {
  const std::int64_t paid = paid_takeaway({{PaymentMethod::Cash, 500}})[0];
  refund::refund_payment(conn(), paid, 200, "eksik ürün", admin_, nullopt);
  struct Step {
    std::int64_t amount;
    std::optional<ErrorKind> kind;
    const char* error;  // "" when the refund is accepted
    // Running total of the payment's refunds with the first 200 included. A refused step repeats
    // the total before it.
    std::int64_t refunded_after;
  };
  const Step steps[] = {
      {301, ErrorKind::RuleRefused, "iade kalan tahsilatı aşamaz", 200},
      {300, std::nullopt, "", 500},
      {1, ErrorKind::RuleRefused, "iade kalan tahsilatı aşamaz", 500},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.amount);
    if (*s.error == '\0') {
      // The padded reason is deliberate: the count at the end looks for exactly 'iade', so it also
      // proves that the stored text was trimmed.
      const db::OrderDetails details =
          refund::refund_payment(conn(), paid, s.amount, "  iade  ", admin_, nullopt);
      ASSERT_EQ(details.payments.size(), 1u);
      EXPECT_EQ(details.payments[0].refunded_kurus, s.refunded_after);
      EXPECT_EQ(details.payments[0].amount_kurus, 500);
    } else {
      EXPECT_DB_ERROR(refund::refund_payment(conn(), paid, s.amount, "iade", admin_, nullopt),
                      *s.kind, s.error);
    }
    // Checked after accepted and refused steps alike, so a refusal that still stored something
    // would be caught here.
    EXPECT_EQ(refund::refunded_total(conn(), paid), s.refunded_after);
    EXPECT_EQ(expected_cash(), kFloat + 500 - s.refunded_after);
  }
  // The payment row keeps what was taken and no cash move stands for the refunds.
  EXPECT_EQ(conn().query_int64("SELECT amount_kurus FROM payments WHERE id = ?1", paid), 500);
  EXPECT_EQ(count("SELECT COUNT(*) FROM cash_moves"), 0);
  // Two rows are the first refund of 200 and the accepted 300. Both must carry the id of the open
  // session.
  EXPECT_EQ(count("SELECT COUNT(*) FROM refunds WHERE session_id = (SELECT id FROM cash_sessions"
                  " WHERE status = 'OPEN') AND reason IN ('eksik ürün', 'iade')"),
            2);
}

// All cases run against the same rows, which works because a refused refund changes nothing. The
// two refunds at the end show that the closed order's payments could be refunded all along.
TEST_F(RefundTest, RefusalsLeaveNothingBehind) {
  const std::int64_t closed = order("CLOSED");
  const std::int64_t cash_paid = payment(closed, "CASH", 500);
  const std::int64_t card_paid = payment(closed, "CARD", 5'000);
  const std::int64_t open_paid = payment(order("OPEN"), "CASH", 100);
  const std::int64_t cancelled_paid = payment(order("CANCELLED"), "CARD", 100);
  // Cash counts towards the drawer even when its order is still open, and the two card payments do
  // not: 1,000 + 500 + 100 = 1,600.
  const std::int64_t drawer = kFloat + 500 + 100;
  ASSERT_EQ(expected_cash(), drawer);
  struct Case {
    const char* name;
    std::int64_t payment_id;
    std::int64_t amount;
    std::string reason;
    std::optional<std::int64_t> actor;
    ErrorKind kind;
    const char* error;  // "": the drawer's refusal, filled below
  };
  // Outside the drawer and zero cases the amount is 10, which fits both the existing payments and
  // the drawer of 499. That leaves the named fault as the reason for the refusal.
  const Case cases[] = {
      {"open order", open_paid, 10, "iade", admin_, ErrorKind::RuleRefused,
       "iade yalnız kapanmış adisyonda yapılır"},
      {"cancelled order", cancelled_paid, 10, "iade", admin_, ErrorKind::RuleRefused,
       "iade yalnız kapanmış adisyonda yapılır"},
      {"cash beyond the drawer", cash_paid, 500, "iade", admin_, ErrorKind::RuleRefused, ""},
      {"no such payment", 999'999, 10, "iade", admin_, ErrorKind::NotFound, "ödeme bulunamadı"},
      {"zero amount", cash_paid, 0, "iade", admin_, ErrorKind::InvalidInput,
       "iade tutarı en az 1 kuruş olmalı"},
      {"blank reason", cash_paid, 10, " \t ", admin_, ErrorKind::InvalidInput,
       "gerekçe boş olamaz"},
      {"reason of 81 characters", cash_paid, 10, std::string(81, 'x'), admin_,
       ErrorKind::InvalidInput, "gerekçe çok uzun"},
      {"waiter", cash_paid, 10, "iade", waiter_, ErrorKind::Denied, "iade için yetkin yok"},
      {"nobody", cash_paid, 10, "iade", nullopt, ErrorKind::Denied, "iade için yetkin yok"},
      {"cashier without grant or PIN", cash_paid, 10, "iade", cashier_, ErrorKind::Pin,
       "iade için yönetici PIN'i gerekli"},
  };
  // Empty the drawer down to 499 so that the cash refund of 500 has too little to draw on.
  cash::record_cash_move(conn(), "OUT", drawer - 499, "banka", admin_);
  // Precondition of the drawer case: 1,600 less the 1,101 moved out leaves one kuruş too few for a
  // refund of 500.
  ASSERT_EQ(expected_cash(), 499);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* error = *c.error == '\0' ? "kasada bu kadar nakit yok" : c.error;
    EXPECT_DB_ERROR(
        refund::refund_payment(conn(), c.payment_id, c.amount, c.reason, c.actor, nullopt), c.kind,
        error);
    // The whole table is counted after every case, so a leftover row is reported under the name of
    // the case that made it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM refunds"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'PAYMENT_REFUNDED'"), 0);
    EXPECT_EQ(expected_cash(), 499);
  }
  // A card refund is not held against the drawer; a cash refund of all it holds empties it.
  refund::refund_payment(conn(), card_paid, 5'000, "iade", admin_, nullopt);
  EXPECT_EQ(expected_cash(), 499);
  // The boundary of the drawer guard: 500 was refused with 499 in the drawer, and exactly 499 goes
  // through.
  refund::refund_payment(conn(), cash_paid, 499, "iade", admin_, nullopt);
  EXPECT_EQ(expected_cash(), 0);
}

// The refused refund is of a card payment, which takes nothing from the drawer. The refusal
// therefore comes from the closed session and not from a lack of cash.
TEST_F(RefundTest, RefundNeedsAnOpenDrawer) {
  const std::int64_t paid = paid_takeaway({{PaymentMethod::Card, 500}})[0];
  const std::int64_t earlier_cash = paid_takeaway({{PaymentMethod::Cash, 300}})[0];
  cash::close_cash_session(conn(), kFloat, admin_);
  EXPECT_DB_ERROR(refund::refund_payment(conn(), paid, 100, "iade", admin_, nullopt),
                  ErrorKind::RuleRefused, "kasa kapalı, önce kasayı aç");
  EXPECT_EQ(count("SELECT COUNT(*) FROM refunds"), 0);

  // A cash payment of that closed session is refunded out of the next session's drawer.
  db::set_clock_unix_seconds(kNow + 100);
  cash::open_cash_session(conn(), kFloat, admin_);
  refund::refund_payment(conn(), earlier_cash, 300, "iade", admin_, nullopt);
  // The 300 was taken in the earlier session and is not part of this drawer's cash, but its refund
  // is: 1,000 - 300 = 700.
  EXPECT_EQ(expected_cash(), kFloat - 300);
}

// Each case pays a new takeaway with two payments and uses one for the refund and the other for
// the correction. They must be separate, because a payment with a refund can no longer be
// corrected.
TEST_F(RefundTest, ApprovalOfRefundsAndCorrections) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> actor;
    // Whether the actor's role gets the 'refund' permission. The same grant covers corrections.
    bool grant;
    bool with_pin;
    std::optional<ErrorKind> refund_kind;  // with refund_error
    const char* refund_error;
    std::optional<ErrorKind> correction_kind;  // with correction_error
    const char* correction_error;
    // The approver expected in the refund and audit rows. It is empty when the actor works on
    // their own right, and the admin when the admin's PIN let a cashier through.
    std::optional<std::int64_t> approver;
  };
  const Case cases[] = {
      {"admin alone", admin_, false, false, nullopt, "", nullopt, "", nullopt},
      {"cashier with the grant", cashier_, true, false, nullopt, "", nullopt, "", nullopt},
      {"cashier without grant or PIN", cashier_, false, false, ErrorKind::Pin,
       "iade için yönetici PIN'i gerekli", ErrorKind::Pin,
       "ödeme düzeltme için yönetici PIN'i gerekli", nullopt},
      {"cashier with an admin PIN", cashier_, false, true, nullopt, "", nullopt, "", admin_},
      {"waiter even with an admin PIN", waiter_, true, true, ErrorKind::Denied,
       "iade için yetkin yok", ErrorKind::Denied, "ödeme düzeltme için yetkin yok", nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the permission for every role first, so that a grant from an earlier case cannot let
    // the next one pass.
    conn().execute("DELETE FROM role_permissions WHERE permission = 'refund'");
    if (c.grant) {
      conn().execute("INSERT INTO role_permissions (role, permission) VALUES (?1, 'refund')",
                     std::string(c.actor == cashier_ ? "CASHIER" : "WAITER"));
    }
    std::optional<std::string_view> pin;
    if (c.with_pin) pin = admin_pin();
    const std::vector<std::int64_t> payments =
        paid_takeaway({{PaymentMethod::Card, 500}, {PaymentMethod::Cash, 400}});
    const std::int64_t refunded = payments[0];
    const std::int64_t corrected = payments[1];
    // paid_takeaway returns payment ids alone, and the audit details compared below contain the
    // order id.
    const std::int64_t order_id = ops::load_payment(conn(), refunded).order_id;
    // Read anew for each case, because the drawer carries over: a case whose correction is refused
    // leaves its 400 of cash inside.
    const std::int64_t drawer = expected_cash();

    // An empty text means the refund is accepted. A case with a text must also set the kind, which
    // is dereferenced in this branch.
    if (*c.refund_error != '\0') {
      EXPECT_DB_ERROR(refund::refund_payment(conn(), refunded, 200, "iade", c.actor, pin),
                      *c.refund_kind, c.refund_error);
    } else {
      refund::refund_payment(conn(), refunded, 200, "iade", c.actor, pin);
      auto stored = conn().prepare(
          "SELECT staff_id, approved_by_staff_id FROM refunds WHERE payment_id = ?1");
      stored.bind(1, refunded);
      ASSERT_TRUE(stored.step());
      EXPECT_EQ(stored.opt_int64(0), c.actor);
      EXPECT_EQ(stored.opt_int64(1), c.approver);
      const AuditRow row = last_audit("PAYMENT_REFUNDED", refunded);
      EXPECT_EQ(row.staff, c.actor);
      EXPECT_EQ(row.approver, c.approver);
      // The details are compared as plain text, so key order and spacing count as well as the
      // values.
      EXPECT_EQ(row.details, "{\"amount_kurus\":200,\"from_method\":\"CARD\",\"order_id\":" +
                                 std::to_string(order_id) + ",\"reason\":\"iade\"}");
    }
    // Holds for both outcomes, since the refunded payment was made by card.
    EXPECT_EQ(expected_cash(), drawer);

    if (*c.correction_error != '\0') {
      EXPECT_DB_ERROR(
          refund::correct_payment(conn(), corrected, PaymentMethod::Card, "yanlış", c.actor, pin),
          *c.correction_kind, c.correction_error);
      EXPECT_EQ(expected_cash(), drawer);
    } else {
      // The reason is padded here and appears trimmed in the audit details below.
      refund::correct_payment(conn(), corrected, PaymentMethod::Card, " yanlış ", c.actor, pin);
      const AuditRow row = last_audit("PAYMENT_CORRECTED", corrected);
      EXPECT_EQ(row.staff, c.actor);
      EXPECT_EQ(row.approver, c.approver);
      EXPECT_EQ(row.details, "{\"amount_kurus\":400,\"from_method\":\"CASH\",\"order_id\":" +
                                 std::to_string(order_id) +
                                 ",\"reason\":\"yanlış\",\"to_method\":\"CARD\"}");
      // The cash taken under the wrong method leaves the drawer's figure.
      EXPECT_EQ(expected_cash(), drawer - 400);
    }
  }
}

// The order is open, so unlike a refund a correction does not need a closed one. The row starts
// with 750 tendered and 50 change, and the correction must set them to 700 and 0, as if the exact
// amount had been handed over.
TEST_F(RefundTest, CorrectionRewritesMethodTenderAndChange) {
  const std::int64_t order_id = order("OPEN");
  const std::int64_t paid = payment(order_id, "CARD", 700);
  const db::OrderDetails details =
      refund::correct_payment(conn(), paid, PaymentMethod::Cash, "kart değil", admin_, nullopt);
  ASSERT_EQ(details.payments.size(), 1u);
  EXPECT_EQ(details.payments[0].method, PaymentMethod::Cash);
  EXPECT_EQ(details.payments[0].amount_kurus, 700);
  EXPECT_EQ(details.payments[0].tendered_kurus, 700);
  EXPECT_EQ(details.payments[0].change_kurus, 0);
  EXPECT_EQ(details.order.status, db::OrderStatus::Open);
  // The payment dates from the open session, so its 700 enters the drawer once it counts as cash.
  EXPECT_EQ(expected_cash(), kFloat + 700);
}

TEST_F(RefundTest, PaymentsACorrectionMayNotTouch) {
  const std::int64_t order_id = order("CLOSED");
  const std::int64_t refunded = payment(order_id, "CARD", 500);
  refund::refund_payment(conn(), refunded, 1, "iade", admin_, nullopt);
  // This payment and the next lie on either side of the session's opening second, to pin down
  // where the session begins.
  const std::int64_t before_session = payment(order_id, "CASH", 300, kNow - 1);
  const std::int64_t in_session = payment(order_id, "CASH", 200, kNow);
  const std::int64_t account = payment(order_id, "ACCOUNT", 100);
  const std::int64_t gift = payment(order_id, "GIFT_CARD", 100);
  const std::int64_t drawer = expected_cash();
  ASSERT_EQ(drawer, kFloat + 200);  // the payment before the opening is not in this drawer
  constexpr const char* kCustomerTender =
      "veresiye ve hediye kartı düzeltilemez, iade yapıp yeniden tahsil et";
  struct Case {
    const char* name;
    std::int64_t payment_id;
    PaymentMethod to;
    ErrorKind kind;
    const char* error;
  };
  // Account to account breaks two rules and gets the same-method message, so that check comes
  // before the one on customer tenders.
  const Case cases[] = {
      {"refunded by one kuruş", refunded, PaymentMethod::Cash, ErrorKind::RuleRefused,
       "iadesi olan ödeme düzeltilemez"},
      {"taken before the session opened", before_session, PaymentMethod::Card,
       ErrorKind::RuleRefused, "kapanmış kasanın ödemesi düzeltilemez"},
      {"same method", in_session, PaymentMethod::Cash, ErrorKind::RuleRefused,
       "ödeme zaten bu yöntemle kayıtlı"},
      {"cash to account", in_session, PaymentMethod::Account, ErrorKind::RuleRefused,
       kCustomerTender},
      {"cash to gift card", in_session, PaymentMethod::GiftCard, ErrorKind::RuleRefused,
       kCustomerTender},
      {"account to card", account, PaymentMethod::Card, ErrorKind::RuleRefused, kCustomerTender},
      {"account to account", account, PaymentMethod::Account, ErrorKind::RuleRefused,
       "ödeme zaten bu yöntemle kayıtlı"},
      {"gift card to cash", gift, PaymentMethod::Cash, ErrorKind::RuleRefused, kCustomerTender},
      {"no such payment", 999'999, PaymentMethod::Card, ErrorKind::NotFound, "ödeme bulunamadı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DB_ERROR(refund::correct_payment(conn(), c.payment_id, c.to, "yanlış", admin_, nullopt),
                    c.kind, c.error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'PAYMENT_CORRECTED'"), 0);
    EXPECT_EQ(expected_cash(), drawer);
  }
  // A payment of the opening second itself belongs to the open session.
  refund::correct_payment(conn(), in_session, PaymentMethod::MealCard, "yanlış", admin_, nullopt);
  // The 200 was the only cash payment counted in this drawer, so moving it to a meal card leaves
  // the opening float.
  EXPECT_EQ(expected_cash(), kFloat);

  // With the drawer closed no payment can be corrected.
  const std::int64_t card = payment(order_id, "CARD", 50);
  // Closing the session is what bars this payment. It was taken while the session was open, and
  // the refusal has the same text as for a payment from before the opening.
  cash::close_cash_session(conn(), kFloat, admin_);
  EXPECT_DB_ERROR(
      refund::correct_payment(conn(), card, PaymentMethod::Cash, "yanlış", admin_, nullopt),
      ErrorKind::RuleRefused, "kapanmış kasanın ödemesi düzeltilemez");
}

TEST_F(RefundTest, CustomerTenderRefundsWithoutTheirBookingStoreNothing) {
  const std::int64_t order_id = order("CLOSED");
  struct Case {
    const char* method;
    ErrorKind kind;
    const char* error;
  };
  // Payments written without the account or card booking a payment makes: the refund cannot
  // find whom to give the money back to.
  for (const Case& c : {Case{"ACCOUNT", ErrorKind::NotFound, "müşteri bulunamadı"},
                        Case{"GIFT_CARD", ErrorKind::NotFound, "hediye kartı bulunamadı"}}) {
    SCOPED_TRACE(c.method);
    // The order is closed and 100 is well within the 500 paid, so the missing booking is all that
    // stands in the way.
    const std::int64_t paid = payment(order_id, c.method, 500);
    EXPECT_DB_ERROR(refund::refund_payment(conn(), paid, 100, "iade", admin_, nullopt), c.kind,
                    c.error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM refunds"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'PAYMENT_REFUNDED'"), 0);
    // The move tables are checked too, so a refund that failed halfway through its booking would
    // be noticed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customer_moves"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gift_moves"), 0);
    EXPECT_EQ(expected_cash(), kFloat);
  }
}

TEST(RefundReason, TrimsAndCountsCharacters) {
  // The no-break space is trimmed like the ordinary space and the tab, while the space between the
  // words stays.
  EXPECT_EQ(refund::validate_reason("\u00a0 yanlış tuş \t"), "yanlış tuş");
  // Each of these letters takes two bytes in UTF-8. The 160 bytes are accepted, so the limit of 80
  // counts characters, and one more letter goes over it.
  std::string turkish80;
  for (int i = 0; i < 80; ++i) turkish80 += "ş";
  EXPECT_EQ(refund::validate_reason(turkish80), turkish80);
  EXPECT_DB_ERROR(refund::validate_reason(turkish80 + "a"), ErrorKind::InvalidInput,
                  "gerekçe çok uzun");
  // Emptiness is judged after trimming, so a lone no-break space counts as no reason.
  EXPECT_DB_ERROR(refund::validate_reason("\u00a0"), ErrorKind::InvalidInput, "gerekçe boş olamaz");
}

}  // namespace
}  // namespace zelvorin
