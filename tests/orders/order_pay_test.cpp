// Taking payments on orders built through the order commands: what a payment stores, the
// refusals of a payment and that a refused one leaves nothing behind, the close of a settled
// order, the bill request, and the drawer's expected cash after every way money can move.

#include "orders/order_pay.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "core/transaction.hpp"
#include "customers/gift_cards.hpp"
#include "customers/tenders.hpp"
#include "money/cash.hpp"
#include "orders/order_add.hpp"
#include "orders/order_open.hpp"
#include "orders/orders.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using db::PaymentMethod;

// The fixed time of the tests, in Unix seconds. A test that needs a later moment adds to it.
constexpr std::int64_t kNow = 1'750'000'000;
// Opening cash of the drawer in kurus, 200 lira. Expected cash is checked as this amount plus or
// minus what moved.
constexpr std::int64_t kFloat = 20'000;

// One payment as the payment screen would ask for it.
struct Request {
  // The members have defaults, so a test can write {order, 5000, PaymentMethod::Card} and leave
  // the lines out.
  std::int64_t order_id = 0;
  std::int64_t amount = 0;
  PaymentMethod method = PaymentMethod::Cash;
  // nullopt means a payment by amount alone. A vector means lines were chosen, and an empty vector
  // is a selection with nothing in it, which is refused.
  std::optional<std::vector<std::int64_t>> lines;
};

// Fixture with a cashier and two products of known price. The drawer is left closed here, because
// whether it is open decides if a payment with a staff member is accepted.
class OrderPayTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    db::set_clock_unix_seconds(kNow);
    cashier_ = cafe().cashier.id;
    const testing::CategoryId category = cafe().category("Deneme mutfak");
    // With the two prices, 5000 and 8550, an order holding one of each comes to 13550, the total
    // behind most sums below.
    kebab_ = cafe().product(category, "Deneme kebap", 5000);
    platter_ = cafe().product(category, "Deneme tabak", 8550);
  }

  std::int64_t table(int nth) { return cafe().seeded_table(nth); }
  std::int64_t dine_in(int nth_table) { return cafe().table_order(table(nth_table)); }
  std::int64_t takeaway() { return cafe().takeaway("Ayşe"); }
  void open_drawer() { cafe().open_drawer(kFloat); }
  // Reads the drawer through the cash module. Needs an open drawer: otherwise the check fails and
  // -1 comes back, which matches no real amount. EXPECT is used since ASSERT cannot stand in a
  // function that returns a value.
  std::int64_t expected_cash() {
    const auto status = cash::get_cash_status(conn());
    EXPECT_TRUE(status.expected_cash_kurus.has_value());
    return status.expected_cash_kurus.value_or(-1);
  }

  // Goes through add_payment, which runs its own transaction. Pass std::nullopt as staff to pay
  // without an acting member.
  db::PaymentOutcome pay(const Request& r, std::optional<std::int64_t> staff) {
    return ops::add_payment(conn(), r.order_id, r.amount, r.method, r.lines, staff);
  }
  // Pays as the cashier, so a test must call open_drawer() first unless it wants the refusal.
  db::PaymentOutcome pay(const Request& r) { return pay(r, cashier_); }

  std::int64_t count(const char* sql, std::int64_t id) { return conn().query_int64(sql, id); }
  std::int64_t all_rows(const char* table_sql) { return conn().query_int64(table_sql); }
  // Newest record of the action for this entity. The id depends on the action: a payment id for
  // PAYMENT_ADDED, an order id for ORDER_CLOSED and BILL_REQUESTED.
  std::string audit_details(const char* action, std::int64_t entity_id) {
    return conn().query_text(
        "SELECT details FROM audit_logs WHERE action = ?1 AND entity_id = ?2 ORDER BY id DESC "
        "LIMIT 1",
        std::string(action), entity_id);
  }

  std::int64_t cashier_ = 0;
  std::int64_t kebab_ = 0;
  std::int64_t platter_ = 0;
};

// 10000 in cash is handed over for 8550: the payment is booked as 8550, the 10000 is kept as
// tendered, and 1450 goes back as change.
TEST_F(OrderPayTest, CashOverpaymentRecordsTheDueAmountAndHandsBackChange) {
  open_drawer();
  const std::int64_t order = dine_in(0);
  cafe().add(order, platter_);

  const db::PaymentOutcome outcome = pay({order, 10'000, PaymentMethod::Cash});

  EXPECT_EQ(outcome.payment.amount_kurus, 8550);
  EXPECT_EQ(outcome.payment.tendered_kurus, 10'000);
  EXPECT_EQ(outcome.payment.change_kurus, 1450);
  EXPECT_EQ(outcome.change_kurus, 1450);
  EXPECT_TRUE(outcome.order_closed);
  EXPECT_EQ(outcome.order.order.status, db::OrderStatus::Closed);
  EXPECT_EQ(outcome.order.order.paid_kurus, 8550);
  EXPECT_EQ(outcome.order.order.remaining_kurus, 0);
  // Read from the table as well, to show that the tendered amount is stored and not just returned.
  EXPECT_EQ(
      conn().query_int64("SELECT tendered_kurus FROM payments WHERE id = ?1", outcome.payment.id),
      10'000);
  // A payment without chosen lines records an empty list. The record already says that the order
  // closed, although the closing has an audit record of its own.
  EXPECT_EQ(audit_details("PAYMENT_ADDED", outcome.payment.id),
            R"({"amount_kurus":8550,"change_kurus":1450,"method":"CASH","order_closed":true,)"
            R"("order_id":)" +
                std::to_string(order) + R"(,"paid_item_ids":[],"tendered_kurus":10000})");
  // Only the kept amount is in the drawer; the change went back to the guest.
  EXPECT_EQ(expected_cash(), kFloat + 8550);
}

// Each case builds an order and a request that should fail for one reason, with the other amounts
// kept valid where they could trigger a different refusal.
TEST_F(OrderPayTest, RefusedPaymentsLeaveNothingBehind) {
  open_drawer();
  struct Case {
    const char* name;
    // Run inside the loop and not when the table is built, so the rows of a case do not exist
    // until its turn comes.
    std::function<Request()> setup;
    ErrorKind kind;
    std::string_view error;
  };
  const std::vector<Case> cases = {
      {"empty selection",
       [&] {
         const auto o = takeaway();
         cafe().add(o, kebab_);
         return Request{o, 5000, PaymentMethod::Card, std::vector<std::int64_t>{}};
       },
       ErrorKind::RuleRefused, ops::kNoLineSelected},
      {"line chosen twice",
       [&] {
         const auto o = takeaway();
         const auto a = cafe().add(o, kebab_);
         cafe().add(o, platter_);
         // 10000 is twice the price of the line and still below the 13550 due, so neither amount
         // rule can be what refuses it.
         return Request{o, 10'000, PaymentMethod::Card, std::vector<std::int64_t>{a, a}};
       },
       ErrorKind::InvalidInput, ops::kLineSelectedTwice},
      {"unknown line",
       [&] {
         const auto o = takeaway();
         cafe().add(o, kebab_);
         return Request{o, 5000, PaymentMethod::Card, std::vector<std::int64_t>{999'999}};
       },
       ErrorKind::NotFound, ops::kItemNotFound},
      {"line of another order",
       [&] {
         const auto other = takeaway();
         // Costs the same 5000 as the line on the order being paid, so the refusal comes from
         // where the line belongs and not from its price.
         const auto foreign = cafe().add(other, kebab_);
         const auto o = takeaway();
         cafe().add(o, kebab_);
         return Request{o, 5000, PaymentMethod::Card, std::vector<std::int64_t>{foreign}};
       },
       ErrorKind::RuleRefused, ops::kLineOfAnotherOrder},
      {"void line",
       [&] {
         const auto o = takeaway();
         const auto gone = cafe().add(o, kebab_);
         // The second product keeps 8550 due on the order. Without it nothing would be left to
         // pay, and that is a different refusal.
         cafe().add(o, platter_);
         conn().execute("UPDATE order_items SET status = 'VOID' WHERE id = ?1", gone);
         return Request{o, 5000, PaymentMethod::Card, std::vector<std::int64_t>{gone}};
       },
       ErrorKind::RuleRefused, ops::kLineVoided},
      {"comp line",
       [&] {
         const auto o = takeaway();
         const auto free = cafe().add(o, kebab_);
         cafe().add(o, platter_);
         // Set straight in the table, with the second line again keeping something to pay.
         conn().execute("UPDATE order_items SET is_comp = 1 WHERE id = ?1", free);
         return Request{o, 5000, PaymentMethod::Card, std::vector<std::int64_t>{free}};
       },
       ErrorKind::RuleRefused, ops::kCompLineNotSelectable},
      {"line paid by an earlier payment",
       [&] {
         const auto o = takeaway();
         const auto a = cafe().add(o, kebab_);
         cafe().add(o, platter_);
         // A real payment, which closes nothing as 8550 stays due. The second request is therefore
         // within the remaining amount and fails on the line alone.
         pay({o, 5000, PaymentMethod::Card, std::vector<std::int64_t>{a}});
         return Request{o, 5000, PaymentMethod::Card, std::vector<std::int64_t>{a}};
       },
       ErrorKind::RuleRefused, ops::kLineAlreadyPaid},
      {"amount one below the chosen lines",
       [&] {
         const auto o = takeaway();
         const auto a = cafe().add(o, kebab_);
         cafe().add(o, platter_);
         // Chosen lines must be paid to the exact kurus, also in cash: 4999 against 5000 is
         // refused and not taken as a part payment.
         return Request{o, 4999, PaymentMethod::Cash, std::vector<std::int64_t>{a}};
       },
       ErrorKind::RuleRefused, ops::kAmountDiffersFromLines},
      {"empty selection on a discounted order",
       [&] {
         const auto o = takeaway();
         cafe().add(o, kebab_);
         // The selection is empty here as in the first case, but the discount is what gets
         // reported, so that rule is checked before the empty selection.
         conn().execute("UPDATE orders SET manual_discount_kurus = 100 WHERE id = ?1", o);
         return Request{o, 100, PaymentMethod::Card, std::vector<std::int64_t>{}};
       },
       ErrorKind::RuleRefused, ops::kNoLineSelectionOnDiscount},
      {"card beyond the remaining amount",
       [&] {
         const auto o = takeaway();
         cafe().add(o, kebab_);
         // One kurus over the 5000 due. Other than cash, a card gives no change, so it cannot go
         // above the remaining amount.
         return Request{o, 5001, PaymentMethod::Card};
       },
       ErrorKind::RuleRefused, ops::kPaymentExceedsRemaining},
      {"cash by lines beyond the remaining amount",
       [&] {
         const auto o = takeaway();
         const auto a = cafe().add(o, kebab_);
         cafe().add(o, platter_);
         pay({o, 9000, PaymentMethod::Card});  // 4550 left, the line costs 5000
         // Cash without chosen lines could exceed the 4550 and give change, but cash for chosen
         // lines may not.
         return Request{o, 5000, PaymentMethod::Cash, std::vector<std::int64_t>{a}};
       },
       ErrorKind::RuleRefused, ops::kPaymentExceedsRemaining},
      {"open order with nothing to pay",
       [&] {
         const auto o = takeaway();
         const auto a = cafe().add(o, kebab_);
         // The order stays open with a total of nothing, unlike the next case, where it is closed
         // by a payment.
         conn().execute("UPDATE order_items SET status = 'VOID' WHERE id = ?1", a);
         return Request{o, 100, PaymentMethod::Cash};
       },
       ErrorKind::RuleRefused, ops::kNothingToPay},
      {"closed order",
       [&] {
         const auto o = takeaway();
         cafe().add(o, kebab_);
         // Settles the order in full, which closes it before the refused request is made.
         pay({o, 5000, PaymentMethod::Card});
         return Request{o, 100, PaymentMethod::Cash};
       },
       ErrorKind::RuleRefused, ops::kOrderNotOpen},
      {"account tender on an order without a customer",
       [&] {
         const auto o = takeaway();
         cafe().add(o, kebab_);
         // 1000 is well within the 5000 due, so the missing customer is what stops it.
         return Request{o, 1000, PaymentMethod::Account};
       },
       ErrorKind::RuleRefused, customers::kAccountNeedsCustomer},
      {"gift-card tender without a code",
       [&] {
         const auto o = takeaway();
         cafe().add(o, kebab_);
         return Request{o, 1000, PaymentMethod::GiftCard};
       },
       ErrorKind::NotFound, customers::kGiftCardNotFound},
      {"zero amount",
       [&] {
         const auto o = takeaway();
         cafe().add(o, kebab_);
         return Request{o, 0, PaymentMethod::Cash};
       },
       ErrorKind::InvalidInput, ops::kPaymentBelowOneKurus},
      {"unknown order",
       [&] {
         // There is no order row, so paid_kurus reads as nullopt both before and after, and the
         // comparison in the loop still works.
         return Request{999'999, 100, PaymentMethod::Cash};
       },
       ErrorKind::NotFound, ops::kOrderNotFound},
      // Last: the campaign stays active for every order made after it.
      {"lines on an order with only a campaign discount",
       [&] {
         const auto o = takeaway();
         const auto a = cafe().add(o, kebab_);
         cafe().add(o, platter_);
         // A campaign of ten percent on everything, while the order's own manual discount stays
         // untouched. A discount from either source rules out paying by lines.
         conn().execute(
             "INSERT INTO campaigns (name, kind, percent, scope) "
             "VALUES ('Deneme', 'PERCENT', 10, 'ALL')");
         return Request{o, 5000, PaymentMethod::Card, std::vector<std::int64_t>{a}};
       },
       ErrorKind::RuleRefused, ops::kNoLineSelectionOnDiscount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the counts below: a setup adds lines and may take payments, and those rows
    // are not the refused request's doing.
    const Request request = c.setup();
    const std::int64_t payments = all_rows("SELECT COUNT(*) FROM payments");
    const std::int64_t audits = all_rows("SELECT COUNT(*) FROM audit_logs");
    // Tickets are counted because a payment that settles an order also sends its waiting lines to
    // the kitchen.
    const std::int64_t tickets = all_rows("SELECT COUNT(*) FROM kitchen_tickets");
    const auto paid = conn().query_optional_int64("SELECT paid_kurus FROM orders WHERE id = ?1",
                                                  request.order_id);
    const std::int64_t drawer = expected_cash();

    EXPECT_DB_ERROR(pay(request), c.kind, std::string(c.error));

    EXPECT_FALSE(conn().in_transaction());
    EXPECT_EQ(all_rows("SELECT COUNT(*) FROM payments"), payments);
    EXPECT_EQ(all_rows("SELECT COUNT(*) FROM audit_logs"), audits);
    EXPECT_EQ(all_rows("SELECT COUNT(*) FROM kitchen_tickets"), tickets);
    EXPECT_EQ(conn().query_optional_int64("SELECT paid_kurus FROM orders WHERE id = ?1",
                                          request.order_id),
              paid);
    // A refused cash request must not count towards the drawer either.
    EXPECT_EQ(expected_cash(), drawer);
  }
}

// Pays two lines in two payments. The drawer is closed, so both go without a staff member.
TEST_F(OrderPayTest, PaymentsByLinesPayEachLineOnce) {
  const std::int64_t order = takeaway();
  const std::int64_t a = cafe().add(order, kebab_);
  const std::int64_t b = cafe().add(order, platter_);

  const db::PaymentOutcome first =
      pay({order, 5000, PaymentMethod::Card, std::vector<std::int64_t>{a}}, std::nullopt);
  // 5000 of 13550 is paid, so the order stays open.
  EXPECT_FALSE(first.order_closed);
  EXPECT_EQ(first.payment.paid_item_ids, std::vector<std::int64_t>{a});
  EXPECT_EQ(ops::paid_item_ids_of_order(conn(), order), std::set<std::int64_t>{a});

  // 8550 is both the price of the second line and all that is left, so this payment closes the
  // order.
  const db::PaymentOutcome second =
      pay({order, 8550, PaymentMethod::MealCard, std::vector<std::int64_t>{b}}, std::nullopt);
  EXPECT_TRUE(second.order_closed);
  EXPECT_EQ(ops::paid_item_ids_of_order(conn(), order), (std::set<std::int64_t>{a, b}));
  EXPECT_EQ(second.order.payments.size(), 2u);
}

// Which lines are paid is read back from the PAYMENT_ADDED audit records. One that cannot be read
// must raise an error: taking it as no lines paid would allow a paid line to be charged again.
TEST_F(OrderPayTest, PaidLinesOfAnUnreadableRecordAreRefused) {
  const std::int64_t order = takeaway();
  cafe().add(order, kebab_);
  const std::int64_t payment = pay({order, 1000, PaymentMethod::Card}, std::nullopt).payment.id;
  // Valid JSON, but with text where the list of ids belongs.
  conn().execute(
      "UPDATE audit_logs SET details = '{\"paid_item_ids\":\"x\"}' WHERE action = "
      "'PAYMENT_ADDED' AND entity_id = ?1",
      payment);
  EXPECT_DB_ERROR(ops::paid_item_ids_of_order(conn(), order), ErrorKind::Database,
                  ops::kPaymentRecordUnreadable);
}

TEST_F(OrderPayTest, TheOpenSessionRuleAppliesOnlyWithAnActingMember) {
  const std::int64_t order = takeaway();
  cafe().add(order, kebab_);

  // The cashier is named and the drawer is closed, so this is refused before a payment row is
  // written.
  EXPECT_DB_ERROR(pay({order, 1000, PaymentMethod::Card}), ErrorKind::RuleRefused,
                  cash::kDrawerClosed);
  EXPECT_EQ(count("SELECT COUNT(*) FROM payments WHERE order_id = ?1", order), 0);

  // The same closed drawer does not matter when no member is named.
  const db::PaymentOutcome outcome = pay({order, 5000, PaymentMethod::Card}, std::nullopt);
  EXPECT_TRUE(outcome.order_closed);
  EXPECT_EQ(outcome.payment.staff_id, std::nullopt);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM payments WHERE id = ?1 AND staff_id IS NULL", outcome.payment.id),
      1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'PAYMENT_ADDED' AND "
                  "entity_id = ?1 AND staff_id IS NULL",
                  outcome.payment.id),
            1);
  // The missing member carries over to the closing that the payment caused, as it does to the
  // payment and its own record.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'ORDER_CLOSED' AND "
                  "entity_id = ?1 AND staff_id IS NULL",
                  order),
            1);

  const std::int64_t other = takeaway();
  cafe().add(other, kebab_);
  // The drawer is still closed here, yet the error is about the member, so the member is looked up
  // before the drawer rule applies.
  EXPECT_DB_ERROR(pay({other, 1000, PaymentMethod::Card}, 999'999), ErrorKind::NotFound,
                  "personel bulunamadı");
}

// A card payment of 3000 leaves 10550 due, and cash for exactly that closes the order. The checks
// show what waits for the closing payment and what happens with it.
TEST_F(OrderPayTest, TheSettlingPaymentSendsWaitingLinesAndFreesTheTable) {
  open_drawer();
  const std::int64_t table_id = table(0);
  const std::int64_t order = dine_in(0);
  cafe().add(order, kebab_);
  cafe().add(order, platter_);

  const db::PaymentOutcome partial = pay({order, 3000, PaymentMethod::Card});
  EXPECT_FALSE(partial.order_closed);
  EXPECT_EQ(partial.order.order.status, db::OrderStatus::Open);
  EXPECT_EQ(cafe().table_status(table_id), "OCCUPIED");
  // A part payment sends nothing to the kitchen: both lines are still waiting.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM order_items WHERE order_id = ?1 AND status = 'PENDING'", order),
      2);

  // A minute later, so closed_at shows the time of the last payment and not that of the opening.
  db::set_clock_unix_seconds(kNow + 60);
  const db::PaymentOutcome last = pay({order, 10'550, PaymentMethod::Cash});
  EXPECT_TRUE(last.order_closed);
  EXPECT_EQ(last.change_kurus, 0);
  EXPECT_EQ(last.order.order.status, db::OrderStatus::Closed);
  EXPECT_EQ(last.order.order.closed_at, kNow + 60);
  for (const db::OrderItem& item : last.order.items) {
    EXPECT_EQ(item.status, db::ItemStatus::SentToKitchen);
  }
  // Both lines, whose products share a category, went out on a single ticket.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kitchen_tickets WHERE order_id = ?1", order), 1);
  EXPECT_EQ(cafe().table_status(table_id), "EMPTY");

  // The payment is on record before the close it caused.
  const std::int64_t payment_audit = conn().query_int64(
      "SELECT id FROM audit_logs WHERE action = 'PAYMENT_ADDED' AND entity_id = ?1",
      last.payment.id);
  const std::int64_t close_audit = conn().query_int64(
      "SELECT id FROM audit_logs WHERE action = 'ORDER_CLOSED' AND entity_id = ?1", order);
  // Audit ids grow as records are written, so the lower id is the earlier record.
  EXPECT_LT(payment_audit, close_audit);
  EXPECT_EQ(audit_details("ORDER_CLOSED", order),
            R"({"customer_label":null,"order_type":"DINE_IN","paid_kurus":13550,"table_id":)" +
                std::to_string(table_id) + R"(,"total_kurus":13550})");
  // The 3000 by card is left out of the drawer.
  EXPECT_EQ(expected_cash(), kFloat + 10'550);
}

// record_payment is the variant that works in a transaction the caller has opened.
TEST_F(OrderPayTest, RecordPaymentWorksInsideTheCallersTransaction) {
  const std::int64_t order = takeaway();
  cafe().add(order, kebab_);
  {
    db::WriteScope scope(conn());
    // The cashier is named while the drawer is closed and the payment still goes through, so the
    // open-drawer rule belongs to add_payment. A caller of record_payment has to see to it
    // separately.
    const db::PaymentOutcome outcome = ops::record_payment(
        conn(), order, 5000, PaymentMethod::Online, std::nullopt, cashier_, std::nullopt);
    EXPECT_TRUE(outcome.order_closed);
    EXPECT_EQ(outcome.payment.staff_id, cashier_);
    // Not committed: the caller decides, and here it rolls back.
  }
  // The payment and the closing vanish together with the caller's transaction.
  EXPECT_EQ(count("SELECT COUNT(*) FROM payments WHERE order_id = ?1", order), 0);
  EXPECT_EQ(ops::load_order(conn(), order).status, db::OrderStatus::Open);
}

// Both orders come to a total of zero without a payment. The one whose sole line is void stays
// open, the one with a comped line closes, as a comp is something served and a void is not.
TEST_F(OrderPayTest, CloseIfSettledNeedsSomethingThatSettledTheOrder) {
  const std::int64_t emptied = takeaway();
  const std::int64_t gone = cafe().add(emptied, kebab_);
  conn().execute("UPDATE order_items SET status = 'VOID' WHERE id = ?1", gone);
  const std::int64_t comped = takeaway();
  const std::int64_t free = cafe().add(comped, kebab_);
  conn().execute("UPDATE order_items SET is_comp = 1 WHERE id = ?1", free);

  db::WriteScope scope(conn());
  // The lines were changed by SQL, so the stored totals have to be brought up to date before the
  // close looks at them.
  ops::recompute_order_totals(conn(), emptied);
  ops::recompute_order_totals(conn(), comped);
  EXPECT_FALSE(ops::close_if_settled(conn(), emptied, std::nullopt));
  EXPECT_EQ(ops::load_order(conn(), emptied).status, db::OrderStatus::Open);
  EXPECT_TRUE(ops::close_if_settled(conn(), comped, std::nullopt));
  EXPECT_EQ(ops::load_order(conn(), comped).status, db::OrderStatus::Closed);
  // Returns false for an order that is already closed, so calling it again closes nothing twice.
  EXPECT_FALSE(ops::close_if_settled(conn(), comped, std::nullopt));
  scope.commit();
}

TEST_F(OrderPayTest, ClosingAnOrderWithACustomerBooksItsPoints) {
  const std::int64_t customer = cafe().customer("Deneme Müşteri");
  // Sum of the points earned on one order. COALESCE gives 0 when there are no moves, where SUM
  // alone would give NULL.
  const auto points_of = [&](std::int64_t order_id) {
    return count(
        "SELECT COALESCE(SUM(delta_kurus), 0) FROM customer_moves WHERE kind = 'POINTS' AND "
        "reason = 'Kazanılan' AND order_id = ?1",
        order_id);
  };

  // Nothing used and nothing to earn: the close writes no move.
  const std::int64_t plain = takeaway();
  cafe().add(plain, kebab_);
  // The customer has to be set before the payment, because the points are booked when that payment
  // closes the order.
  cafe().set_customer(plain, customer);
  EXPECT_TRUE(pay({plain, 5000, PaymentMethod::Card}, std::nullopt).order_closed);
  EXPECT_EQ(count("SELECT COUNT(*) FROM customer_moves WHERE order_id = ?1", plain), 0);

  // From here on orders earn 5 percent, which makes 250 of the 5000 paid.
  settings::set_value(conn(), settings::kPointsPercent, "5");
  const std::int64_t order = takeaway();
  cafe().add(order, kebab_);
  cafe().set_customer(order, customer);
  EXPECT_TRUE(pay({order, 5000, PaymentMethod::Card}, std::nullopt).order_closed);
  EXPECT_EQ(points_of(order), 250);

  // An order without a customer earns nobody anything.
  const std::int64_t anonymous = takeaway();
  // The percentage is still set, so the missing customer is the one difference from the order
  // before.
  cafe().add(anonymous, kebab_);
  EXPECT_TRUE(pay({anonymous, 5000, PaymentMethod::Card}, std::nullopt).order_closed);
  EXPECT_EQ(count("SELECT COUNT(*) FROM customer_moves WHERE order_id = ?1", anonymous), 0);
}

// Asks for the bill of a table order, a takeaway order and a closed one.
TEST_F(OrderPayTest, RequestBill) {
  const std::int64_t table_id = table(1);
  const std::int64_t order = dine_in(1);
  // The order has no lines yet, and the request is accepted all the same. It changes the table and
  // not the status of the order.
  const db::OrderDetails details = ops::request_bill(conn(), order);
  EXPECT_EQ(details.order.status, db::OrderStatus::Open);
  EXPECT_EQ(cafe().table_status(table_id), "BILL_REQUESTED");
  EXPECT_EQ(audit_details("BILL_REQUESTED", order),
            R"({"customer_label":null,"order_type":"DINE_IN","table_id":)" +
                std::to_string(table_id) + "}");

  const std::int64_t to_go = takeaway();
  // The statuses of all tables as one string in id order, so that a change to any table shows when
  // it is read again.
  const std::string tables_before = conn().query_text(
      "SELECT group_concat(status, ',') FROM (SELECT status FROM tables ORDER BY id)");
  ops::request_bill(conn(), to_go);
  EXPECT_EQ(conn().query_text(
                "SELECT group_concat(status, ',') FROM (SELECT status FROM tables ORDER BY id)"),
            tables_before);
  EXPECT_EQ(audit_details("BILL_REQUESTED", to_go),
            R"({"customer_label":"Ayşe","order_type":"TAKEAWAY","table_id":null})");

  conn().execute("UPDATE orders SET status = 'CLOSED' WHERE id = ?1", to_go);
  // A closed order is refused, and the count below stays at the one record of the earlier request.
  EXPECT_DB_ERROR(ops::request_bill(conn(), to_go), ErrorKind::RuleRefused, ops::kOrderNotOpen);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'BILL_REQUESTED' AND "
                  "entity_id = ?1",
                  to_go),
            1);
  EXPECT_FALSE(conn().in_transaction());
}

// The drawer's expected cash is the float plus cash in minus cash out, whichever way the money
// moved: cash payments count with what was kept, other tenders never enter it.
TEST_F(OrderPayTest, TheDrawerFollowsEveryMoneyPath) {
  open_drawer();
  // Running total kept by hand next to the drawer's own figure. It goes 20000, 22000, 27000, 25500
  // and ends at 33050.
  std::int64_t drawer = kFloat;
  EXPECT_EQ(expected_cash(), drawer);

  cash::record_cash_move(conn(), "IN", 2000, "bozuk para", cashier_);
  drawer += 2000;
  EXPECT_EQ(expected_cash(), drawer);

  const std::int64_t order = takeaway();
  const std::int64_t a = cafe().add(order, kebab_);
  cafe().add(order, platter_);
  // Cash for a chosen line counts like other cash.
  pay({order, 5000, PaymentMethod::Cash, std::vector<std::int64_t>{a}});
  drawer += 5000;
  EXPECT_EQ(expected_cash(), drawer);

  // Leaves the drawer alone but lowers what is due to 7550, which the refused meal card and the
  // last cash payment depend on.
  pay({order, 1000, PaymentMethod::Card});
  EXPECT_EQ(expected_cash(), drawer);

  EXPECT_DB_ERROR(pay({order, 9000, PaymentMethod::MealCard}), ErrorKind::RuleRefused,
                  ops::kPaymentExceedsRemaining);
  EXPECT_EQ(expected_cash(), drawer);

  cash::record_cash_move(conn(), "OUT", 1500, "tedarikçi", cashier_);
  drawer -= 1500;
  EXPECT_EQ(expected_cash(), drawer);

  const db::PaymentOutcome last = pay({order, 10'000, PaymentMethod::Cash});
  // 7550 was due, so 2450 goes back and the drawer keeps 7550.
  EXPECT_EQ(last.change_kurus, 10'000 - 7550);
  drawer += 7550;
  EXPECT_EQ(expected_cash(), drawer);
}

}  // namespace
}  // namespace zelvorin
