// Loading orders, lines and payments from rows written straight into a fresh database: the
// derived amounts, the paid lines read back from the payment's audit record, refunds, stored texts
// that are no spellings, and the refusals of the line amount.

#include "orders/orders.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/payload.hpp"
#include "core/records/record.hpp"
#include "orders/order_actions.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

// Writes rows with plain SQL, then compares what the ops loaders return, or the kind and text of
// the error they throw, with values worked out by hand. The fixture's insert helpers return the
// new row's id for the next helper to use, so a test builds from an order to its lines and
// payments, and from those to modifiers, audit records and refunds. Several tests load the same
// rows both through load_order_details and through the loader for a single line or payment, and
// the two must agree. Line arithmetic and the parsing of payment details are tested without a
// database. kMax is the largest 64-bit amount and drives sums past the limit.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Relies on the seeded database having a product, a modifier and a table. Orders, lines and
// payments are made by the tests themselves.
class OrdersTest : public testing::DbTest {
 protected:
  // The base set-up has to run first, because the queries after it need the database it prepares.
  void SetUp() override {
    DbTest::SetUp();
    // MIN(id) finds an existing row without fixing an id in the test. Inserted lines and modifiers
    // then refer to rows that exist.
    product_id_ = conn().query_int64("SELECT MIN(id) FROM products");
    modifier_id_ = conn().query_int64("SELECT MIN(id) FROM modifiers");
    table_id_ = cafe().seeded_table(0);
  }

  // A takeaway order and its rows as stored: the loaders are judged on what a file may hold,
  // columns no operation writes so (a discount above the total, paid beyond it, damaged texts,
  // sums past the limit) among them.
  std::int64_t insert_order() {
    // Total and paid are stored as 0, and a test that needs other amounts updates the row
    // afterwards. The fixed created_at of 1000 is what the details test expects back.
    conn().execute(
        "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at, order_type)\n"
        "VALUES (NULL, 'OPEN', 0, 0, 1000, 'TAKEAWAY')");
    // SQLite reports the latest insert on this connection, so no other insert may come between the
    // statement and this call.
    return conn().last_insert_rowid();
  }
  // Writes the line only. The order's total_kurus is not recalculated here, so the stored total
  // and the sum of the lines may differ.
  std::int64_t insert_item(std::int64_t order_id, std::int64_t quantity, std::int64_t unit_price,
                           const char* status = "PENDING", std::int64_t is_comp = 0) {
    conn().execute(
        "INSERT INTO order_items (order_id, product_id, product_name, quantity,\n"
        "unit_price_kurus, status, created_at, is_comp) VALUES (?1, ?2, 'Çay', ?3, ?4, ?5, 1100, "
        "?6)",
        order_id, product_id_, quantity, unit_price, status, is_comp);
    return conn().last_insert_rowid();
  }
  // The delta belongs to one unit of the line: it is added to the unit price before the quantity
  // multiplies. It may be negative or as large as kMax.
  std::int64_t insert_modifier(std::int64_t item_id, std::int64_t delta, const char* name = "Ek") {
    conn().execute(
        "INSERT INTO order_item_modifiers (order_item_id, modifier_id, modifier_name,\n"
        "price_delta_kurus) VALUES (?1, ?2, ?3, ?4)",
        item_id, modifier_id_, name, delta);
    return conn().last_insert_rowid();
  }
  // With the defaults a tendered amount of 0 is stored, which the loader replaces by the payment's
  // amount. The order's paid_kurus is not changed by this statement.
  std::int64_t insert_payment(std::int64_t order_id, std::int64_t amount,
                              const char* method = "CASH", std::int64_t tendered = 0,
                              std::int64_t change = 0) {
    conn().execute(
        "INSERT INTO payments (order_id, amount_kurus, method, created_at, tendered_kurus,\n"
        "change_kurus) VALUES (?1, ?2, ?3, 1200, ?4, ?5)",
        order_id, amount, method, tendered, change);
    return conn().last_insert_rowid();
  }
  // Every record gets the same created_at, so of two records for one payment only their row order
  // tells which is newer. The order of the calls therefore matters. The details are bound as
  // given, which lets a test store broken JSON.
  void insert_payment_audit(std::int64_t payment_id, const std::string& details) {
    conn().execute(
        "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at)\n"
        "VALUES ('PAYMENT_ADDED', 'payment', ?1, ?2, 1200)",
        payment_id, details);
  }
  // The amount is not compared with the payment's, so refunds may exceed what was paid. The
  // payment and order ids are passed separately and must belong together for the row to make
  // sense.
  void insert_refund(std::int64_t payment_id, std::int64_t order_id, std::int64_t amount) {
    conn().execute(
        "INSERT INTO refunds (payment_id, order_id, amount_kurus, method, reason, created_at)\n"
        "VALUES (?1, ?2, ?3, 'CASH', 'iade', 1300)",
        payment_id, order_id, amount);
  }

  // Read again for each test in SetUp; the zeros are only placeholders until then.
  std::int64_t product_id_ = 0;
  std::int64_t modifier_id_ = 0;
  std::int64_t table_id_ = 0;
};

// Puts every kind of row into one order and checks each loaded field. The stored total of 1000 is
// not the sum of the lines (340 + 110 + 50 = 500), so the check on total_kurus also shows that it
// comes from the order row.
TEST_F(OrdersTest, DetailsCarryEveryLineWithItsModifiersAndEveryPaymentCompleted) {
  const std::int64_t order = insert_order();
  const std::int64_t customer = cafe().customer("Ayşe");
  // The values differ from one another, so a column read into the wrong field shows up as a wrong
  // number.
  conn().execute(
      "UPDATE orders SET customer_label = 'Ayşe H.',\n"
      "total_kurus = 1000, paid_kurus = 400, discount_kurus = 100, discount_percent = 5,\n"
      "campaign_kurus = 30, points_kurus = 20, customer_id = ?2 WHERE id = ?1",
      order, customer);
  const std::int64_t shot = insert_item(order, 2, 150);
  const std::int64_t voided = insert_item(order, 1, 100, "VOID");
  const std::int64_t comp = insert_item(order, 1, 50, "SENT_TO_KITCHEN", 1);
  conn().execute("UPDATE order_items SET course = 2, note = 'az şekerli' WHERE id = ?1", comp);
  // Modifier rows interleave between lines; each line keeps its own in row order.
  const std::int64_t big = insert_modifier(shot, 25, "Büyük");
  insert_modifier(voided, 10);
  const std::int64_t oat = insert_modifier(shot, -5, "Yulaf");

  const std::int64_t by_lines = insert_payment(order, 300, "CASH", 500, 200);
  // An older record with a different list, which the next record must replace. The expected list
  // has two ids, so it differs from this one even if the first line happens to get id 1.
  insert_payment_audit(by_lines, R"({"paid_item_ids":[1]})");
  insert_payment_audit(by_lines, R"({"amount_kurus":300,"paid_item_ids":[)" + std::to_string(shot) +
                                     "," + std::to_string(comp) + "]}");
  // Two refunds of one payment, 50 and 20, so the expected 70 can only come from a sum and not
  // from the latest row.
  insert_refund(by_lines, order, 50);
  insert_refund(by_lines, order, 20);
  // Has no audit record, no refund and no tendered amount. Its list must load as empty and its
  // refunded sum as 0 rather than fail.
  const std::int64_t by_amount = insert_payment(order, 100, "CARD");

  const db::OrderDetails details = ops::load_order_details(conn(), order);

  const db::Order& o = details.order;
  EXPECT_EQ(o.id, order);
  EXPECT_EQ(o.table_id, std::nullopt);
  EXPECT_EQ(o.status, db::OrderStatus::Open);
  EXPECT_EQ(o.order_type, db::OrderType::Takeaway);
  EXPECT_EQ(o.customer_label, "Ayşe H.");
  EXPECT_EQ(o.total_kurus, 1000);
  EXPECT_EQ(o.paid_kurus, 400);
  EXPECT_EQ(o.discount_kurus, 100);
  // 1000 total less 100 discount less 400 paid leaves 500. The campaign amount of 30 and the
  // points of 20 are reported beside it and are not subtracted again.
  EXPECT_EQ(o.remaining_kurus, 500);
  EXPECT_EQ(o.credit_kurus, 0);
  EXPECT_EQ(o.created_at, 1000);
  EXPECT_EQ(o.closed_at, std::nullopt);
  EXPECT_EQ(o.discount_percent, 5);
  EXPECT_EQ(o.campaign_kurus, 30);
  EXPECT_EQ(o.points_kurus, 20);
  EXPECT_EQ(o.customer_id, customer);
  EXPECT_EQ(o.customer_name, "Ayşe");

  // An assertion that stops the test, because the indexing after it would be out of range with
  // fewer lines.
  ASSERT_EQ(details.items.size(), 3u);
  const db::OrderItem& first = details.items[0];
  EXPECT_EQ(first.id, shot);
  // Both deltas count per unit: 150 + 25 - 5 = 170, times 2 gives 340. Adding them once per line
  // would give 320.
  EXPECT_EQ(first.line_total_kurus, 2 * (150 + 25 - 5));
  ASSERT_EQ(first.modifiers.size(), 2u);
  EXPECT_EQ(first.modifiers[0].id, big);
  EXPECT_EQ(first.modifiers[0].modifier_name, "Büyük");
  EXPECT_EQ(first.modifiers[1].id, oat);
  EXPECT_EQ(first.modifiers[1].price_delta_kurus, -5);
  EXPECT_FALSE(first.is_comp);
  // VOID and comp lines keep their full amount; the totals decide what counts.
  EXPECT_EQ(details.items[1].status, db::ItemStatus::Void);
  // One unit at 100 with its modifier of 10, so modifiers count on a voided line too.
  EXPECT_EQ(details.items[1].line_total_kurus, 110);
  EXPECT_EQ(details.items[2].status, db::ItemStatus::SentToKitchen);
  EXPECT_EQ(details.items[2].line_total_kurus, 50);
  EXPECT_TRUE(details.items[2].is_comp);
  EXPECT_EQ(details.items[2].course, 2);
  EXPECT_EQ(details.items[2].note, "az şekerli");
  EXPECT_TRUE(details.items[2].modifiers.empty());

  ASSERT_EQ(details.payments.size(), 2u);
  const db::Payment& cash = details.payments[0];
  EXPECT_EQ(cash.id, by_lines);
  EXPECT_EQ(cash.method, db::PaymentMethod::Cash);
  // The newest PAYMENT_ADDED entry of the payment counts.
  EXPECT_EQ(cash.paid_item_ids, (std::vector<std::int64_t>{shot, comp}));
  EXPECT_EQ(cash.tendered_kurus, 500);
  EXPECT_EQ(cash.change_kurus, 200);
  EXPECT_EQ(cash.refunded_kurus, 70);
  const db::Payment& card = details.payments[1];
  EXPECT_EQ(card.id, by_amount);
  EXPECT_EQ(card.method, db::PaymentMethod::Card);
  EXPECT_TRUE(card.paid_item_ids.empty());
  // A stored tendered amount of 0 reads as the amount itself.
  EXPECT_EQ(card.tendered_kurus, 100);
  EXPECT_EQ(card.refunded_kurus, 0);

  // The single loaders agree with the details.
  EXPECT_EQ(db::to_module_json(ops::load_order_item(conn(), shot)), db::to_module_json(first));
  // Comparing the JSON forms covers every field that is written out, without naming the fields
  // here.
  EXPECT_EQ(db::to_module_json(ops::load_payment(conn(), by_lines)), db::to_module_json(cash));
  EXPECT_EQ(db::to_module_json(ops::get_order(conn(), order)), db::to_module_json(details));
  // A transaction left open by a load would make a later BEGIN on this connection fail.
  EXPECT_FALSE(conn().in_transaction());
}

// Missing children are a normal state: the lists come back empty and nothing is thrown. An order
// without a customer likewise has no name instead of an empty one.
TEST_F(OrdersTest, OrderWithoutLinesOrPaymentsLoadsEmpty) {
  const db::OrderDetails details = ops::load_order_details(conn(), cafe().table_order(table_id_));
  EXPECT_TRUE(details.items.empty());
  EXPECT_TRUE(details.payments.empty());
  EXPECT_EQ(details.order.table_id, table_id_);
  EXPECT_EQ(details.order.order_type, db::OrderType::DineIn);
  EXPECT_EQ(details.order.customer_name, std::nullopt);
}

// The discount is the smaller of the stored discount and the total. What is due is total less
// discount less paid: a positive result is the remaining amount, a negative one becomes credit,
// and the other field is 0. For the second case 1000 - 100 - 1200 = -300, so 300 is credit; for
// the third 1000 - 100 - 250 leaves 650.
TEST_F(OrdersTest, DiscountIsCappedAndRemainingOrCreditDerived) {
  struct Case {
    // The first three values are stored in the row, the next three are expected from the load.
    std::int64_t total, stored_discount, paid;
    std::int64_t discount, remaining, credit;
  };
  const Case cases[] = {
      {500, 700, 0, 500, 0, 0},        // a discount above the total reads as the total
      {1000, 100, 1200, 100, 0, 300},  // paid beyond what is due: the excess is credit
      {1000, 100, 250, 100, 650, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    const std::int64_t order = insert_order();
    conn().execute(
        "UPDATE orders SET total_kurus = ?2, discount_kurus = ?3, paid_kurus = ?4 WHERE id = ?1",
        order, c.total, c.stored_discount, c.paid);
    const db::Order loaded = ops::load_order(conn(), order);
    EXPECT_EQ(loaded.discount_kurus, c.discount);
    EXPECT_EQ(loaded.remaining_kurus, c.remaining);
    EXPECT_EQ(loaded.credit_kurus, c.credit);
  }
}

// An order can outlive its customer row. The load must still succeed and keep the stored id, with
// only the name absent.
TEST_F(OrdersTest, CustomerNameIsAbsentWhenTheCustomerRowIsGone) {
  const std::int64_t order = cafe().takeaway();
  const std::int64_t customer = cafe().customer("Mehmet");
  cafe().set_customer(order, customer);
  EXPECT_EQ(ops::load_order(conn(), order).customer_name, "Mehmet");

  conn().execute_script("PRAGMA foreign_keys = OFF");
  conn().execute("DELETE FROM customers WHERE id = ?1", customer);
  conn().execute_script("PRAGMA foreign_keys = ON");
  const db::Order loaded = ops::load_order(conn(), order);
  EXPECT_EQ(loaded.customer_id, customer);
  EXPECT_EQ(loaded.customer_name, std::nullopt);
}

// Stored texts are matched exactly, including case: 'open' is refused although OPEN is a valid
// status. The error carries the offending text, so a damaged row can be traced.
TEST_F(OrdersTest, StoredTextThatIsNoSpellingFailsTheLoad) {
  // Tells which of the three ids made in the loop is bound to the case's statement.
  enum class Row { Order, Line, Payment };
  struct Case {
    const char* corrupt;  // ?1 is the id of the row named
    Row row;
    ErrorKind kind;
    const char* expected;
  };
  const Case cases[] = {
      {"UPDATE orders SET status = 'open' WHERE id = ?1", Row::Order, ErrorKind::Database,
       "bilinmeyen değer: open"},
      {"UPDATE orders SET order_type = 'takeaway' WHERE id = ?1", Row::Order, ErrorKind::Database,
       "bilinmeyen değer: takeaway"},
      {"UPDATE orders SET order_type = 'DELIVERY' WHERE id = ?1", Row::Order, ErrorKind::Database,
       "bilinmeyen değer: DELIVERY"},
      {"UPDATE order_items SET status = 'DONE' WHERE id = ?1", Row::Line, ErrorKind::Database,
       "bilinmeyen değer: DONE"},
      {"UPDATE payments SET method = 'CHEQUE' WHERE id = ?1", Row::Payment, ErrorKind::Database,
       "bilinmeyen değer: CHEQUE"},
  };
  // The schema's own CHECKs would refuse these texts; an old or damaged file need not have them.
  conn().execute_script("PRAGMA ignore_check_constraints = ON");
  // Every case builds its own order with a line and a payment, so damage from an earlier case
  // cannot cause a later failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corrupt);
    const std::int64_t order = insert_order();
    const std::int64_t item = insert_item(order, 1, 100);
    const std::int64_t payment = insert_payment(order, 100);
    const std::int64_t id = c.row == Row::Order ? order : c.row == Row::Line ? item : payment;
    // One changed row proves that the damage was written. Without this check a statement that
    // matched nothing would leave an intact order, and the case would fail for a misleading
    // reason.
    ASSERT_EQ(conn().execute(c.corrupt, id), 1);
    // The whole order is loaded even when only the line or the payment is damaged, so one bad
    // child row must fail the details.
    EXPECT_DB_ERROR(ops::load_order_details(conn(), order), c.kind, c.expected);
  }
  // Tables have their own loader and do not take part in the order's details, so their status is
  // checked separately while constraint checks are still off.
  conn().execute("UPDATE tables SET status = 'FREE' WHERE id = ?1", table_id_);
  EXPECT_DB_ERROR(ops::load_table(conn(), table_id_), ErrorKind::Database,
                  "bilinmeyen değer: FREE");
}

TEST_F(OrdersTest, TableLoadsWithItsStatus) {
  // The bill is requested through an order at the table, which moves the table's status. The name
  // is compared with the stored one, so no seeded name is written here.
  cafe().request_bill(cafe().table_order(table_id_));
  const ops::DiningTable table = ops::load_table(conn(), table_id_);
  EXPECT_EQ(table.id, table_id_);
  EXPECT_EQ(table.status, db::TableStatus::BillRequested);
  EXPECT_EQ(table.name, conn().query_text("SELECT name FROM tables WHERE id = ?1", table_id_));
}

// Each loader names the kind of row it missed. The id 999 has to stay above the ids the seed gives
// to tables, since that loader runs against seeded rows.
TEST_F(OrdersTest, MissingRowsAreRefusedWithTheirOwnText) {
  struct Case {
    const char* name;
    // Holds the call back until the loop runs it inside the error check; called while the array is
    // being built, it would throw outside that check.
    std::function<void()> load;
    ErrorKind kind;
    const char* expected;
  };
  const Case cases[] = {
      {"order", [&] { ops::load_order(conn(), -1); }, ErrorKind::NotFound, "sipariş bulunamadı"},
      {"details", [&] { ops::load_order_details(conn(), 999); }, ErrorKind::NotFound,
       "sipariş bulunamadı"},
      {"get_order", [&] { ops::get_order(conn(), 999); }, ErrorKind::NotFound,
       "sipariş bulunamadı"},
      {"line", [&] { ops::load_order_item(conn(), 999); }, ErrorKind::NotFound, "kalem bulunamadı"},
      {"payment", [&] { ops::load_payment(conn(), 999); }, ErrorKind::NotFound, "ödeme bulunamadı"},
      {"table", [&] { ops::load_table(conn(), 999); }, ErrorKind::NotFound, "masa bulunamadı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DB_ERROR(c.load(), c.kind, c.expected);
    // A load that began a transaction must have ended it before the error reached the caller.
    EXPECT_FALSE(conn().in_transaction());
  }
}

// Covers both ways an order stops being open, paid in full and cancelled. The last check is the
// counterpart: a new order passes without an error, so the function does not simply refuse
// everything.
TEST_F(OrdersTest, OnlyAnOpenOrderPassesTheOpenCheck) {
  const std::int64_t closed = cafe().paid_takeaway({{cafe().plain_seeded_product()}}).id;
  const std::int64_t cancelled = cafe().takeaway();
  cafe().cancel(cancelled);
  for (const std::int64_t order : {closed, cancelled}) {
    SCOPED_TRACE(cafe().order_status(order));
    EXPECT_DB_ERROR(ops::ensure_order_open(ops::load_order(conn(), order)), ErrorKind::RuleRefused,
                    "sipariş açık değil");
  }
  EXPECT_NO_THROW(ops::ensure_order_open(ops::load_order(conn(), cafe().takeaway())));
}

// The check takes the id from the action's payload, loads the order and returns the id, so a
// caller gets both the validation and the value in one call.
TEST_F(OrdersTest, ModuleOpenOrderCheckReadsTheOrderIdOfThePayload) {
  const std::int64_t open = cafe().takeaway();
  const std::int64_t closed = cafe().paid_takeaway({{cafe().plain_seeded_product()}}).id;
  struct Case {
    std::string payload;
    // Either the id is set and the call must return it, or the kind and refusal are set and the
    // call must throw. Exactly one side may be filled, since the loop dereferences the kind
    // whenever the id is empty.
    std::optional<std::int64_t> id;
    std::optional<ErrorKind> kind;
    const char* refusal;
  };
  const std::string open_text = std::to_string(open);
  // An id sent as a JSON string is refused with the same text as a missing one, even though its
  // digits name an open order. A negative number is a valid integer, so it passes the input check
  // and fails only when the order is looked up.
  const Case cases[] = {
      {"{}", std::nullopt, ErrorKind::InvalidInput, "order_id gerekli"},
      {R"({"order_id":")" + open_text + R"("})", std::nullopt, ErrorKind::InvalidInput,
       "order_id gerekli"},
      {R"({"order_id":-1})", std::nullopt, ErrorKind::NotFound, "sipariş bulunamadı"},
      {R"({"order_id":)" + std::to_string(closed) + "}", std::nullopt, ErrorKind::RuleRefused,
       "sipariş açık değil"},
      {R"({"order_id":)" + open_text + "}", open, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    modules::ActionContext ctx;
    ctx.payload = nlohmann::json::parse(c.payload);
    if (c.id) {
      EXPECT_EQ(modules::require_open_order(conn(), ctx), *c.id);
    } else {
      EXPECT_DB_ERROR(modules::require_open_order(conn(), ctx), *c.kind, c.refusal);
    }
  }
}

// The amount is quantity times the sum of unit price and deltas. Where several rules are broken,
// the refusal shows which is tested first: quantity 0 with unit price -1 reports the quantity. The
// unit price is judged before the deltas are added, so -1 with a delta of 5 is refused although
// the sum would be 4.
TEST(LineAmountTest, ProductOrRefusalInTheOrderTested) {
  struct Case {
    std::int64_t quantity, unit, deltas;
    std::optional<std::int64_t> amount;
    std::optional<ErrorKind> kind;
    const char* refusal;
  };
  // The limits are met exactly. kMax + 1 overflows in the sum, while kMax plus the smallest value
  // is -1, which fits and is refused as negative. In the last case kMax / 2 + 1 is 2^62, and twice
  // that is 2^63, one more than fits.
  const Case cases[] = {
      {2, 150, 25, 350, std::nullopt, nullptr},
      {3, 100, -100, 0, std::nullopt, nullptr},  // a delta may cancel the unit price exactly
      {0, 100, 0, std::nullopt, ErrorKind::InvalidInput, "adet en az 1 olmalı"},
      {0, -1, 0, std::nullopt, ErrorKind::InvalidInput, "adet en az 1 olmalı"},
      {1, -1, 5, std::nullopt, ErrorKind::InvalidInput, "birim fiyat negatif olamaz"},
      {1, kMax, 1, std::nullopt, ErrorKind::InvalidInput, "satır tutarı taştı"},
      {1, kMax, std::numeric_limits<std::int64_t>::min(), std::nullopt, ErrorKind::InvalidInput,
       "satır tutarı negatif olamaz"},
      {1, 100, -101, std::nullopt, ErrorKind::InvalidInput, "satır tutarı negatif olamaz"},
      {2, kMax / 2 + 1, 0, std::nullopt, ErrorKind::InvalidInput, "satır tutarı taştı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.quantity << " × (" << c.unit << " + " << c.deltas << ")");
    if (c.amount) {
      EXPECT_EQ(ops::line_amount(c.quantity, c.unit, c.deltas), *c.amount);
    } else {
      EXPECT_DB_ERROR(ops::line_amount(c.quantity, c.unit, c.deltas), *c.kind, c.refusal);
    }
  }
}

// The loaders apply the same line rules to stored rows. A line that breaks them is neither skipped
// nor shown as 0; it stops the load.
TEST_F(OrdersTest, LineWhoseAmountCannotBeFormedFailsTheWholeLoad) {
  const std::int64_t order = insert_order();
  // 100 - 100 = 0 is the lowest amount allowed. One kuruş less, as in the next line, is refused.
  const std::int64_t free_line = insert_item(order, 1, 100);
  insert_modifier(free_line, -100);
  EXPECT_EQ(ops::load_order_item(conn(), free_line).line_total_kurus, 0);

  const std::int64_t below_zero = insert_item(order, 1, 100);
  insert_modifier(below_zero, -101);
  // The free line in the same order still loads alone, yet the details fail as a whole because of
  // the second line.
  EXPECT_DB_ERROR(ops::load_order_details(conn(), order), ErrorKind::InvalidInput,
                  "satır tutarı negatif olamaz");

  // Here the sum of the deltas overflows on its own, kMax + 1, before the unit price is added. It
  // has its own message, distinct from the one for an overflowing line amount.
  const std::int64_t overflowing = insert_item(insert_order(), 1, 100);
  insert_modifier(overflowing, kMax);
  insert_modifier(overflowing, 1);
  EXPECT_DB_ERROR(ops::load_order_item(conn(), overflowing), ErrorKind::InvalidInput,
                  "varyant tutarı taştı");
}

// A depth of 2 gives "[[]]". The depth must not be negative, since the cast would turn it into a
// huge length.
std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

// A missing list reads as no ids, but a list that is present must be an array of whole numbers;
// null, 1.5 and "1" refuse the whole text. The result is then empty, which callers must keep apart
// from a readable record with no ids.
TEST(PaymentDetailsTest, OnlyAnObjectWithWellFormedIdsReads) {
  struct Case {
    std::string text;
    std::optional<std::vector<std::int64_t>> ids;  // nothing: refused
  };
  // Only the key of the outer object counts, so the nested one holding a string does no harm.
  // Blanks around the object are accepted, other trailing text is not, and a repeated key is
  // refused instead of letting one win. The sign of an id is not judged here: -2 reads. Brackets
  // inside a string do not add to the depth, as the last case shows.
  const Case cases[] = {
      {R"({"paid_item_ids":[3,4]})", std::vector<std::int64_t>{3, 4}},
      {" \t{\"other\":{\"paid_item_ids\":\"x\"},\"paid_item_ids\":[-2]}\r\n",
       std::vector<std::int64_t>{-2}},
      {R"({"amount_kurus":100})", std::vector<std::int64_t>{}},
      {R"({"paid_item_ids":[1],"paid_item_ids":[2]})", std::nullopt},
      {R"({"paid_item_ids":null})", std::nullopt},
      {R"({"paid_item_ids":[1.5]})", std::nullopt},
      {R"({"paid_item_ids":["1"]})", std::nullopt},
      {R"({"paid_item_ids":[1]} x)", std::nullopt},
      {R"([[1,2]])", std::nullopt},
      {"7", std::nullopt},
      {"", std::nullopt},
      // The object itself is the first of the 128 levels allowed.
      {"{\"a\":" + nested_arrays(127) + "}", std::vector<std::int64_t>{}},
      {"{\"a\":" + nested_arrays(128) + "}", std::nullopt},
      {"{\"a\":\"[[[[\"}", std::vector<std::int64_t>{}},
  };
  for (const Case& c : cases) {
    // Shortened because the nested cases are over 250 characters long.
    SCOPED_TRACE(c.text.substr(0, 60));
    const std::optional<db::StoredPaymentDetails> read = ops::parse_payment_details(c.text);
    // Stops the test on a mismatch, so the expected list can be dereferenced whenever the text was
    // read.
    ASSERT_EQ(read.has_value(), c.ids.has_value());
    if (read) {
      EXPECT_EQ(read->paid_item_ids, *c.ids);
    }
  }
}

// The older record is readable and the newer one lacks its closing brackets. The load must report
// that and not fall back to the older list, which would show outdated lines as paid.
TEST_F(OrdersTest, UnreadablePaymentDetailsFailThePaymentLoad) {
  const std::int64_t order = insert_order();
  const std::int64_t payment = insert_payment(order, 100);
  insert_payment_audit(payment, R"({"paid_item_ids":[1]})");
  insert_payment_audit(payment, R"({"paid_item_ids":[1)");
  EXPECT_DB_ERROR(ops::load_payment(conn(), payment), ErrorKind::Database, "ödeme kaydı okunamadı");
  EXPECT_DB_ERROR(ops::payment_paid_item_ids(conn(), payment), ErrorKind::Database,
                  "ödeme kaydı okunamadı");
  // The error passes unchanged through the payment loader, the id reader and the details, so all
  // three callers see the same kind and text.
  EXPECT_DB_ERROR(ops::load_order_details(conn(), order), ErrorKind::Database,
                  "ödeme kaydı okunamadı");
}

// A sum of exactly kMax is still valid, and one more must be refused instead of wrapping to a
// negative total.
TEST_F(OrdersTest, RefundSumBeyondTheLimitFails) {
  const std::int64_t order = insert_order();
  const std::int64_t payment = insert_payment(order, 100);
  insert_refund(payment, order, kMax);
  EXPECT_EQ(refund::refunded_total(conn(), payment), kMax);
  insert_refund(payment, order, 1);
  EXPECT_DB_ERROR(refund::refunded_total(conn(), payment), ErrorKind::InvalidInput,
                  "iade tutarı taştı");
  EXPECT_DB_ERROR(ops::load_payment(conn(), payment), ErrorKind::InvalidInput, "iade tutarı taştı");
}

// Loading the payments of an order together must give what loading each one alone gives. Rows of
// another order's payment are mixed in so that a record or refund assigned to the wrong payment
// shows up.
TEST_F(OrdersTest, EveryPaymentOfTheDetailsIsThePaymentAsLoadedAlone) {
  const std::int64_t order = insert_order();
  const std::int64_t other_order = insert_order();
  const std::int64_t by_lines = insert_payment(order, 300, "CASH", 500, 200);
  const std::int64_t by_amount = insert_payment(order, 150, "CARD");
  const std::int64_t other = insert_payment(other_order, 70, "CARD");
  // Its record holds an empty list, unlike the card payment, which has no record of its own. Both
  // read as no ids.
  const std::int64_t refunded = insert_payment(order, 400, "MEAL_CARD", 400);
  // Records of several payments interleave; only each payment's newest PAYMENT_ADDED counts.
  insert_payment_audit(by_lines, R"({"paid_item_ids":[7]})");
  insert_payment_audit(other, R"({"paid_item_ids":[9]})");
  insert_payment_audit(refunded, R"({"paid_item_ids":[]})");
  insert_payment_audit(by_lines, R"({"paid_item_ids":[3,4]})");
  // Neither a record of another entity with the payment's id nor another action is the payment's.
  conn().execute(
      "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at)\n"
      "VALUES ('PAYMENT_ADDED', 'order', ?1, '{\"paid_item_ids\":[5]}', 1200),\n"
      "('PAYMENT_CORRECTED', 'payment', ?2, '{\"paid_item_ids\":[6]}', 1200)",
      by_amount, by_lines);
  // The expected sums are 50 + 25 = 75 for this payment and 30 for the one by lines. The 20
  // belongs to the other order and must appear in neither.
  insert_refund(refunded, order, 50);
  insert_refund(other, other_order, 20);
  insert_refund(by_lines, order, 30);
  insert_refund(refunded, order, 25);

  const db::OrderDetails details = ops::load_order_details(conn(), order);
  ASSERT_EQ(details.payments.size(), 3u);
  // The details list payments in the order they were inserted, and the index loop depends on that.
  const std::int64_t ids[] = {by_lines, by_amount, refunded};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(details.payments[i].id, ids[i]);
    EXPECT_EQ(db::to_json_text(details.payments[i]),
              db::to_json_text(ops::load_payment(conn(), ids[i])));
  }
  // The sums come from the payments' own rows, not from the order's other refunds.
  EXPECT_EQ(details.payments[0].refunded_kurus, refund::refunded_total(conn(), by_lines));
  EXPECT_EQ(details.payments[2].refunded_kurus, refund::refunded_total(conn(), refunded));
  // Expected here is the list 3, 4: the record with 7 is older, and the one with 6 is newer but
  // belongs to another action.
  EXPECT_EQ(details.payments[0].paid_item_ids, ops::payment_paid_item_ids(conn(), by_lines));
}

// When several payments are damaged, the reported error must be that of the first in payment
// order, whatever the kinds of damage. The result then matches loading the payments one after
// another.
TEST_F(OrdersTest, TheFirstPaymentThatDoesNotLoadDecidesTheFailure) {
  // Each damage is done to one payment; every case damages two, in both orders.
  struct Damage {
    const char* name;
    // Takes the order as well because a refund row needs it; the other damages ignore that
    // argument.
    std::function<void(std::int64_t order, std::int64_t payment)> apply;
  };
  const Damage damages[] = {
      {"a method that is no spelling",
       [&](std::int64_t, std::int64_t payment) {
         conn().execute("UPDATE payments SET method = 'CHEQUE' WHERE id = ?1", payment);
       }},
      {"unreadable details in the newest record",
       [&](std::int64_t, std::int64_t payment) {
         insert_payment_audit(payment, R"({"paid_item_ids":[1]})");
         insert_payment_audit(payment, R"({"paid_item_ids":[1)");
       }},
      {"details stored as bytes, not text",
       [&](std::int64_t, std::int64_t payment) {
         conn().execute(
             "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at)\n"
             "VALUES ('PAYMENT_ADDED', 'payment', ?1, X'7B7D', 1200)",
             payment);
       }},
      {"refunds beyond the limit",
       [&](std::int64_t order, std::int64_t payment) {
         insert_refund(payment, order, kMax);
         insert_refund(payment, order, 1);
       }},
  };
  // The unknown payment method could not be stored while the schema's checks are active.
  conn().execute_script("PRAGMA ignore_check_constraints = ON");
  for (const Damage& first : damages) {
    for (const Damage& second : damages) {
      // Both loops walk the same array by reference, so equal addresses mean the same damage. That
      // leaves 12 ordered pairs out of 16.
      if (&first == &second) continue;
      SCOPED_TRACE(std::string(first.name) + " before " + second.name);
      const std::int64_t order = insert_order();
      // An intact payment ahead of the damaged ones, so the failing payment is not simply the
      // first row.
      const std::int64_t sound = insert_payment(order, 100);
      const std::int64_t early = insert_payment(order, 100);
      const std::int64_t late = insert_payment(order, 100);
      // The later payment's damage is written first, so row order does not give the answer.
      second.apply(order, late);
      first.apply(order, early);
      ASSERT_NO_THROW(ops::load_payment(conn(), sound));
      // The expected error is taken from loading the earlier payment alone, so no message is
      // repeated here and the two paths are compared directly.
      std::string expected;
      ErrorKind expected_kind{};
      try {
        ops::load_payment(conn(), early);
      } catch (const db::DbError& e) {
        expected = e.what();
        expected_kind = e.kind();
      }
      // Still empty if the load did not throw, which would mean the damage had no effect.
      ASSERT_FALSE(expected.empty());
      EXPECT_DB_ERROR(ops::load_order_details(conn(), order), expected_kind, expected);
    }
  }
}

// The counterpart of the unreadable newest record: two older ones are damaged, one stored as bytes
// and one cut short, and neither may matter once a newer readable record exists. A loader that
// parsed all records before choosing would fail here.
TEST_F(OrdersTest, AnOlderUnreadableRecordDoesNotFailThePayment) {
  const std::int64_t order = insert_order();
  const std::int64_t payment = insert_payment(order, 100);
  conn().execute(
      "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at)\n"
      "VALUES ('PAYMENT_ADDED', 'payment', ?1, X'7B7D', 1200)",
      payment);
  insert_payment_audit(payment, R"({"paid_item_ids":[1)");
  insert_payment_audit(payment, R"({"paid_item_ids":[2]})");
  const db::OrderDetails details = ops::load_order_details(conn(), order);
  ASSERT_EQ(details.payments.size(), 1u);
  EXPECT_EQ(details.payments[0].paid_item_ids, std::vector<std::int64_t>{2});
  EXPECT_EQ(db::to_json_text(details.payments[0]),
            db::to_json_text(ops::load_payment(conn(), payment)));
}

}  // namespace
}  // namespace zelvorin
