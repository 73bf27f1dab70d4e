// Discounts, comps and voids on a dine-in order opened at a seeded table, with lines of one
// stock-tracked kitchen product written straight into the tables (each case's prices and states),
// payments booked by hand, and the seeded administrator, cashier and waiter as actors.

#include "orders/order_adjust.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/schema.hpp"
#include "core/transaction.hpp"
#include "orders/kitchen/kitchen.hpp"
#include "orders/orders.hpp"
#include "staff/approval.hpp"
#include "staff/audit.hpp"
#include "staff/rights.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;
using std::nullopt;
using Id = std::optional<std::int64_t>;
using Pin = std::optional<std::string_view>;

// Applies discounts, comps and voids to one order and compares the answer, the stored rows and the
// audit trail. Most tests walk a table of cases: outcome() turns a refusal into a text that can
// stand next to the expected one, and last_audit() fetches the newest record for an action as an
// AuditRow. The helpers work on whatever order the order_ field names, so tests that need a new
// order per case assign it anew. apply_order_discount is called inside a write scope the test
// opens and commits, while the other corrections are called directly.
struct AuditRow {
  json details;
  Id staff_id;
  Id approved_by_staff_id;
};

// Lines and payments are mostly written by SQL, which skips the normal order commands. Prices and
// states can then be set freely, but a test that needs the order's totals beforehand has to
// recompute them itself.
class OrderAdjustTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    admin_ = cafe().admin.id;
    cashier_ = cafe().cashier.id;
    waiter_ = cafe().waiter.id;
    product_ = cafe().product(cafe().category("Mutfak"), "Tost", 1000);
    // The starting stock of 50 is the base of the void test's sums.
    cafe().track_stock(product_, 50);
    table_ = cafe().seeded_table(0);
    order_ = cafe().table_order(table_, nullopt);
  }

  // A line written straight: lines of the one tracked product at many prices, their stock not
  // drawn, so the stock checks count only what the corrections give back.
  std::int64_t line(std::int64_t quantity, std::int64_t unit_price, const char* status = "PENDING",
                    bool comp = false) {
    // The order's totals are not touched by this insert. The status and the comp flag are stored
    // as given, without the checks a real correction would make.
    conn().execute(
        "INSERT INTO order_items (order_id, product_id, product_name, quantity, unit_price_kurus, "
        "status, created_at, is_comp) VALUES (?1, ?2, 'Tost', ?3, ?4, ?5, 100, ?6)",
        order_, product_, quantity, unit_price, status, comp);
    return conn().last_insert_rowid();
  }
  // Keeps the payment row and the order's paid amount in step, but does not close the order even
  // when the sum covers it.
  void pay(std::int64_t amount) {
    conn().execute(
        "INSERT INTO payments (order_id, amount_kurus, method, created_at) "
        "VALUES (?1, ?2, 'CASH', 100)",
        order_, amount);
    conn().execute("UPDATE orders SET paid_kurus = paid_kurus + ?1 WHERE id = ?2", amount, order_);
  }
  std::string order_status() { return cafe().order_status(order_); }
  std::string table_status() { return cafe().table_status(table_); }
  std::string item_status(std::int64_t item) { return cafe().line_status(item); }
  std::int64_t audit_count(std::string_view action) { return cafe().audit_count(action); }
  // Takes the highest id when several records match, since cases may repeat the same action on one
  // order. nullopt means there is no such record, which the refusal cases rely on.
  std::optional<AuditRow> last_audit(std::string_view action, std::int64_t entity_id) {
    auto row = conn().prepare(
        "SELECT details, staff_id, approved_by_staff_id FROM audit_logs "
        "WHERE action = ?1 AND entity_id = ?2 ORDER BY id DESC LIMIT 1");
    row.bind_all(action, entity_id);
    if (!row.step()) return nullopt;
    return AuditRow{json::parse(row.text(0)), row.opt_int64(1), row.opt_int64(2)};
  }

  // The PINs come from the seed configuration, so the tests keep working when the seeded values
  // change.
  const std::string& admin_pin() { return db::seed_config().admin_pin; }
  const std::string& cashier_pin() { return db::seed_config().cashier_pin; }

  std::int64_t admin_ = 0, cashier_ = 0, waiter_ = 0;
  std::int64_t product_ = 0, table_ = 0, order_ = 0;
};

// Runs an operation and answers "" when it passes, else the refusal's kind and text as
// "<kind>: <text>".
std::string outcome(const std::function<void()>& operation) {
  // Any exception other than DbError passes through and fails the test, so it is never mistaken
  // for a refusal.
  try {
    operation();
    return "";
  } catch (const db::DbError& e) {
    return std::string(db::kind_name(e.kind())) + ": " + e.what();
  }
}

TEST_F(OrderAdjustTest, ReasonIsCheckedBeforeTheAmountAndBothBeforeTheOrder) {
  line(1, 10000);
  // The letter takes two bytes in UTF-8, so 500 of them make 1000 bytes. This length is accepted
  // and one letter more is refused, which shows that the limit counts characters and not bytes.
  std::string two_byte_500;
  for (int i = 0; i < 500; ++i) two_byte_500 += "ç";
  struct Case {
    std::string reason;
    std::int64_t amount;
    std::int64_t order_id;
    std::string expected;
  };
  // Most cases break two rules or more, and the answer names the first. A blank reason hides a
  // negative amount, and a negative amount hides the missing order 999. The no-break space counts
  // as blank like the space and the tab.
  const std::vector<Case> cases = {
      {" \t\u00a0 ", 0, order_, "InvalidInput: iptal gerekçesi boş olamaz"},
      {two_byte_500 + "ç", 0, order_, "InvalidInput: iptal gerekçesi çok uzun"},
      {"", -1, order_, "InvalidInput: iptal gerekçesi boş olamaz"},
      {"hata", -1, order_, "InvalidInput: indirim negatif olamaz"},
      {"hata", -1, 999, "InvalidInput: indirim negatif olamaz"},
      {"hata", 0, 999, "NotFound: sipariş bulunamadı"},
      {two_byte_500, 0, order_, ""},
  };
  for (const Case& c : cases) {
    // Cut to 8 bytes, as two of the reasons are about a thousand bytes long.
    SCOPED_TRACE(c.reason.substr(0, 8) + " " + std::to_string(c.amount));
    EXPECT_EQ(outcome([&] {
                ops::apply_discount(conn(), c.order_id, c.amount, c.reason, admin_, nullopt);
              }),
              c.expected);
  }
  // The comp and the void share the reason rule.
  const std::int64_t item = line(1, 500);
  EXPECT_DB_ERROR(ops::comp_order_item(conn(), item, " ", admin_, nullopt), ErrorKind::InvalidInput,
                  "iptal gerekçesi boş olamaz");
  EXPECT_DB_ERROR(ops::void_order_item(conn(), item, " ", admin_, nullopt), ErrorKind::InvalidInput,
                  "iptal gerekçesi boş olamaz");
}

// Lines of 6000 and 4000 on an order of which `paid` is already paid: a correction may take the
// total down to what was paid, not below; a refused one leaves the order as it was.
TEST_F(OrderAdjustTest, DiscountsAndCompsMayNotFallBelowWhatIsPaid) {
  struct Case {
    const char* name;
    std::int64_t paid;
    // Runs the correction on the two lines.
    std::function<void(std::int64_t, std::int64_t)> run;
    std::string expected;
    const char* status_after;
  };
  // The lambdas capture by reference and read order_ when they run, so they act on the order the
  // loop has just opened and not on the one from SetUp.
  const std::vector<Case> cases = {
      {"fixed above what is unpaid", 8000,
       [&](auto, auto) { ops::apply_discount(conn(), order_, 2500, "hata", admin_, nullopt); },
       "RuleRefused: indirim tahsilatı aşamaz", "OPEN"},
      {"percent above what is unpaid", 8000,
       [&](auto, auto) {
         // When the discount throws, commit is not reached, and the scope ends without keeping
         // anything.
         db::WriteScope scope(conn());
         // 25 percent of 10000 is 2500, more than the 2000 still unpaid, so a percentage meets the
         // same limit as the fixed amount above.
         ops::apply_order_discount(conn(), order_, 0, 25, "kasa indirimi", admin_, nullopt);
         scope.commit();
       },
       "RuleRefused: indirim tahsilatı aşamaz", "OPEN"},
      {"fixed above the total", 0,
       [&](auto, auto) { ops::apply_discount(conn(), order_, 10001, "hata", admin_, nullopt); },
       "RuleRefused: indirim adisyon tutarını aşamaz", "OPEN"},
      {"fixed equal to what is unpaid", 8000,
       [&](auto, auto) { ops::apply_discount(conn(), order_, 2000, "hata", admin_, nullopt); }, "",
       "CLOSED"},
      {"comp of the smaller line", 8000,
       [&](auto, std::int64_t small) {
         // The smaller line is worth 4000 and only 2000 is unpaid, so giving it away would put the
         // total below the payments.
         ops::comp_order_item(conn(), small, "ikram", admin_, nullopt);
       },
       "RuleRefused: ikram tahsilatı aşamaz", "OPEN"},
      {"comp of the larger line", 8000,
       [&](std::int64_t large, auto) {
         ops::comp_order_item(conn(), large, "ikram", admin_, nullopt);
       },
       "RuleRefused: ikram tahsilatı aşamaz", "OPEN"},
      {"comp within what is unpaid", 5000,
       [&](auto, std::int64_t small) {
         // With 5000 paid, the comp of 4000 leaves a total of 6000. That is 1000 above the
         // payments, so the order stays open.
         ops::comp_order_item(conn(), small, "ikram", admin_, nullopt);
       },
       "", "OPEN"},
      {"comp of a fully paid order", 10000,
       [&](auto, std::int64_t small) {
         ops::comp_order_item(conn(), small, "ikram", admin_, nullopt);
       },
       "RuleRefused: ikram tahsilatı aşamaz", "OPEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh order for each case: the previous one may have closed.
    order_ = cafe().takeaway(nullopt, nullopt);
    const std::int64_t large = line(1, 6000);
    // Two pieces at 2000, so this line is worth 4000 and both lines together 10000.
    const std::int64_t small = line(2, 2000);
    if (c.paid > 0) pay(c.paid);
    // The lines were written behind the order's back, and the corrections need its totals to be up
    // to date.
    ops::recompute_order_totals(conn(), order_);
    const std::int64_t audits_before = conn().query_int64("SELECT COUNT(*) FROM audit_logs");

    EXPECT_EQ(outcome([&] { c.run(large, small); }), c.expected);
    EXPECT_EQ(order_status(), c.status_after);
    if (!c.expected.empty()) {
      // A refused correction leaves no audit record either.
      EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM audit_logs"), audits_before);
      EXPECT_EQ(conn().query_int64(
                    "SELECT manual_discount_kurus + discount_percent + total_kurus FROM orders "
                    "WHERE id = ?1",
                    order_),
                10000);
      // Neither line may be left marked as a comp.
      EXPECT_EQ(
          conn().query_int64("SELECT SUM(is_comp) FROM order_items WHERE order_id = ?1", order_),
          0);
    }
  }
}

// A percent of at least 1 wins over the fixed amount; every request writes both columns and so
// replaces the previous discount. The total of 9999 shows the percent's half-up rounding.
TEST_F(OrderAdjustTest, PercentAndFixedDiscountsReplaceEachOther) {
  // 3 * 3333 = 9999, a total that no percentage used below divides evenly.
  line(3, 3333);
  struct Step {
    std::int64_t fixed;
    std::int64_t percent;
    std::int64_t discount_after;
    std::int64_t recorded;
  };
  // The steps run on the same order, so each discount has to push out the one before it. If they
  // added up, the second step would show 1500 instead of 500. The last step, with zero for both,
  // takes the discount off.
  const std::vector<Step> steps = {
      {0, 10, 1000, 1000},  // 999.9 rounds up
      {500, 0, 500, 500},
      {0, 15, 1500, 1500},  // 1499.85 rounds up
      {0, 0, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.fixed) + " / " + std::to_string(s.percent) + "%");
    db::OrderDetails answered;
    // A percentage of 0 takes the fixed-amount route, which covers the clearing step as well.
    if (s.percent == 0) {
      // The outer blanks of the reason are trimmed and the double blank inside is kept, as the
      // expected record below shows.
      answered =
          ops::apply_discount(conn(), order_, s.fixed, "  kasa  hatası ", cashier_, admin_pin());
    } else {
      db::WriteScope scope(conn());
      answered = ops::apply_order_discount(conn(), order_, 0, s.percent,
                                           ops::kCashierDiscountReason, cashier_, admin_pin());
      // The scope keeps its work only when told to, and the next step and the audit lookup build
      // on this one.
      scope.commit();
    }
    EXPECT_EQ(answered.order.discount_kurus, s.discount_after);
    EXPECT_EQ(answered.order.discount_percent, s.percent);
    // Nothing is paid in this test, so what remains is the total less the discount, for example
    // 9999 - 1000 = 8999.
    EXPECT_EQ(answered.order.remaining_kurus, 9999 - s.discount_after);
    const std::optional<AuditRow> audit = last_audit(audit::kDiscountApplied, order_);
    ASSERT_TRUE(audit);
    // The whole object is compared, so a missing or an extra key fails too. Both discounts record
    // the percentage, which is 0 for a fixed amount.
    const json expected = {{"approved_by_staff_id", admin_},
                           {"discount_kurus", s.recorded},
                           {"percent", s.percent},
                           {"reason", s.percent == 0 ? "kasa  hatası" : "kasa indirimi"},
                           {"staff_id", cashier_}};
    EXPECT_EQ(audit->details, expected);
    // Actor and approver are stored twice, in columns of their own and inside the details, and
    // both places must agree.
    EXPECT_EQ(audit->staff_id, cashier_);
    EXPECT_EQ(audit->approved_by_staff_id, admin_);
  }
  EXPECT_EQ(order_status(), "OPEN");
}

TEST_F(OrderAdjustTest, DiscountAndCompApproval) {
  // The right is granted to the role, so the waiter passes without a PIN where the cashier does
  // not.
  cafe().grant("WAITER", rights::kDiscount);
  struct Case {
    const char* name;
    Id actor;
    Pin pin;
    ops::DiscountRequest request;
    std::string expected;
    Id approver;
  };
  // Pin is a string_view, so these strings own the text that the cases point to and must outlive
  // the loop.
  const std::string admin = admin_pin(), cashier = cashier_pin();
  // A blank PIN counts as none and gets the request for a manager, while a valid PIN of a cashier
  // gets a different text. An actor who holds the right needs no PIN: the administrator's wrong
  // one is not refused, and no approver is recorded. With nobody acting, the administrator's PIN
  // is enough by itself.
  const std::vector<Case> cases = {
      {"cashier without PIN", cashier_, nullopt, ops::DiscountRequest::ByStaff,
       "Pin: " + std::string(ops::kDiscountNeedsManager), nullopt},
      {"cashier with blank PIN", cashier_, "  ", ops::DiscountRequest::ByStaff,
       "Pin: " + std::string(ops::kDiscountNeedsManager), nullopt},
      {"cashier with a cashier's PIN", cashier_, cashier, ops::DiscountRequest::ByStaff,
       "Pin: yönetici PIN'i gerekli", nullopt},
      {"cashier with the admin's PIN", cashier_, admin, ops::DiscountRequest::ByStaff, "", admin_},
      {"waiter holding the grant", waiter_, nullopt, ops::DiscountRequest::ByStaff, "", nullopt},
      {"admin sending a wrong PIN", admin_, "0000", ops::DiscountRequest::ByStaff, "", nullopt},
      {"nobody with the admin's PIN", nullopt, admin, ops::DiscountRequest::ByStaff, "", admin_},
      {"birthday rule", nullopt, nullopt, ops::DiscountRequest::BirthdayRule, "", nullopt},
  };
  // Large enough that the repeated discount of 100 never settles the order.
  line(1, 10000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The discount through the inner operation, then a comp of a fresh line, with one approval.
    EXPECT_EQ(outcome([&] {
                db::WriteScope scope(conn());
                ops::apply_order_discount(conn(), order_, 100, 0, "deneme", c.actor, c.pin,
                                          c.request);
                scope.commit();
              }),
              c.expected);
    if (c.expected.empty()) {
      const std::optional<AuditRow> audit = last_audit(audit::kDiscountApplied, order_);
      ASSERT_TRUE(audit);
      // The birthday rule acts for nobody, so no staff member is expected on its record.
      const Id stamped = c.request == ops::DiscountRequest::BirthdayRule ? nullopt : c.actor;
      EXPECT_EQ(audit->staff_id, stamped);
      EXPECT_EQ(audit->approved_by_staff_id, c.approver);
      // Without an approver the key is still there and holds null.
      EXPECT_EQ(audit->details["approved_by_staff_id"],
                c.approver ? json(*c.approver) : json(nullptr));
    }
    // A comp takes no request kind, so the birthday case ends with the discount.
    if (c.request == ops::DiscountRequest::BirthdayRule) continue;
    // A new line per case, because a line that is already a comp refuses a second one.
    const std::int64_t item = line(1, 100);
    EXPECT_EQ(outcome([&] { ops::comp_order_item(conn(), item, "deneme", c.actor, c.pin); }),
              c.expected);
    if (c.expected.empty()) {
      const std::optional<AuditRow> audit = last_audit(audit::kItemComped, item);
      ASSERT_TRUE(audit);
      EXPECT_EQ(audit->staff_id, c.actor);
      EXPECT_EQ(audit->approved_by_staff_id, c.approver);
    }
  }
}

// Every case voids a fresh line; the waiter's role holds void_sent, the cashier's does not.
TEST_F(OrderAdjustTest, VoidOfALineSentToTheKitchenNeedsAManager) {
  // With this right the waiter can void a line the kitchen already has, without asking a manager.
  cafe().grant("WAITER", rights::kVoidSent);
  const std::string admin = admin_pin(), cashier = cashier_pin();
  // The blanks around the PIN are expected to be ignored. It needs a named string, since the case
  // keeps a view and a temporary would be gone before the loop reads it.
  const std::string padded_admin = " " + admin + " ";
  struct Case {
    const char* name;
    const char* line_status;
    Id actor;
    Pin pin;
    std::string expected;
    Id approver;
  };
  const std::string needs_manager = "Pin: " + std::string(ops::kVoidSentNeedsManager);
  // Approval depends on the line's status: a pending line may be voided without a PIN, even with
  // no actor. An actor who is given must exist all the same, so member 999 is refused on a pending
  // line. A PIN of the wrong form and a well-formed PIN of a cashier get different texts.
  const std::vector<Case> cases = {
      {"cashier without PIN", "SENT_TO_KITCHEN", cashier_, nullopt, needs_manager, nullopt},
      {"cashier with blank PIN", "SENT_TO_KITCHEN", cashier_, " ", needs_manager, nullopt},
      {"cashier with a cashier's PIN", "SENT_TO_KITCHEN", cashier_, cashier,
       "Pin: yönetici PIN'i gerekli", nullopt},
      {"cashier with a malformed PIN", "SENT_TO_KITCHEN", cashier_, "12a4",
       "Pin: PIN 4 haneli sayı olmalı", nullopt},
      {"cashier with the admin's PIN", "SENT_TO_KITCHEN", cashier_, padded_admin, "", admin_},
      {"waiter holding void_sent", "SENT_TO_KITCHEN", waiter_, nullopt, "", nullopt},
      {"admin sending a wrong PIN", "SENT_TO_KITCHEN", admin_, "0000", "", nullopt},
      {"nobody without PIN", "SENT_TO_KITCHEN", nullopt, nullopt, needs_manager, nullopt},
      {"nobody with the admin's PIN", "SENT_TO_KITCHEN", nullopt, admin, "", admin_},
      {"cashier on a pending line", "PENDING", cashier_, nullopt, "", nullopt},
      {"nobody on a pending line", "PENDING", nullopt, nullopt, "", nullopt},
      {"unknown member on a pending line", "PENDING", 999, nullopt, "NotFound: personel bulunamadı",
       nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t item = line(2, 750, c.line_status);
    EXPECT_EQ(
        outcome([&] { ops::void_order_item(conn(), item, "yanlış sipariş", c.actor, c.pin); }),
        c.expected);
    // A refused void must leave the status as it was and write no record; the checks on the record
    // below apply to accepted voids.
    if (!c.expected.empty()) {
      EXPECT_EQ(item_status(item), c.line_status);
      EXPECT_FALSE(last_audit(audit::kItemVoided, item));
      continue;
    }
    EXPECT_EQ(item_status(item), "VOID");
    const std::optional<AuditRow> audit = last_audit(audit::kItemVoided, item);
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->staff_id, c.actor);
    EXPECT_EQ(audit->approved_by_staff_id, c.approver);
    // The record keeps what the line was worth before the void: 2 * 750 = 1500. Absent staff
    // appear as null and not as missing keys.
    const json expected = {{"approved_by_staff_id", c.approver ? json(*c.approver) : json(nullptr)},
                           {"line_total_kurus", 1500},
                           {"order_id", order_},
                           {"product_id", product_},
                           {"product_name", "Tost"},
                           {"quantity", 2},
                           {"reason", "yanlış sipariş"},
                           {"staff_id", c.actor ? json(*c.actor) : json(nullptr)},
                           {"unit_price_kurus", 750}};
    EXPECT_EQ(audit->details, expected);
  }
}

TEST_F(OrderAdjustTest, VoidGivesStockBackAndVoidsTheTicketLines) {
  // This line never went to the kitchen and is not on the ticket created below.
  const std::int64_t pending = line(3, 1000);
  const std::int64_t first = line(1, 1000, "SENT_TO_KITCHEN");
  const std::int64_t second = line(1, 1000, "SENT_TO_KITCHEN");
  // The two sent lines share one ticket, so it can be seen half void and then fully void.
  const std::int64_t ticket =
      kitchen::create_ticket(conn(), order_, db::PrinterTarget::Kitchen, "Salon · Masa 1", 0, 100,
                             {{"Tost", "", nullopt, first, 1, db::PrinterTarget::Kitchen},
                              {"Tost", "", nullopt, second, 1, db::PrinterTarget::Kitchen}});
  auto ticket_line_status = [&](std::int64_t item) {
    return conn().query_text("SELECT status FROM kitchen_ticket_items WHERE order_item_id = ?1",
                             item);
  };
  auto ticket_status = [&] {
    return conn().query_text("SELECT status FROM kitchen_tickets WHERE id = ?1", ticket);
  };

  // Pending, so the cashier needs no PIN. Giving back 3 pieces raises the stock from 50 to 53,
  // because the line itself never drew any.
  ops::void_order_item(conn(), pending, "fazla", cashier_, nullopt);
  EXPECT_EQ(conn().query_int64("SELECT stock_qty FROM products WHERE id = ?1", product_), 53);
  // The return is also booked as a move of +3 on the voided line, so the stock figure and its
  // history agree.
  EXPECT_EQ(conn().query_int64("SELECT delta FROM stock_moves WHERE order_item_id = ?1 AND "
                               "reason = 'IPTAL'",
                               pending),
            3);
  // The voided line has no place on the ticket, which therefore stays as it was.
  EXPECT_EQ(ticket_status(), "OPEN");

  // Set before the ticket can finish, so that its closing time is a known number.
  db::set_clock_unix_seconds(5000);
  ops::void_order_item(conn(), first, "fazla", admin_, nullopt);
  EXPECT_EQ(ticket_line_status(first), "VOID");
  EXPECT_EQ(ticket_line_status(second), "OPEN");
  // One line of the ticket is still to be made, so the ticket stays open.
  EXPECT_EQ(ticket_status(), "OPEN");
  EXPECT_EQ(conn().query_int64("SELECT stock_qty FROM products WHERE id = ?1", product_), 54);

  const db::OrderDetails answered = ops::void_order_item(conn(), second, "fazla", admin_, nullopt);
  EXPECT_EQ(ticket_line_status(second), "VOID");
  // Voiding the last open line finishes the ticket and stamps it with the pinned time.
  EXPECT_EQ(ticket_status(), "DONE");
  EXPECT_EQ(conn().query_int64("SELECT done_at FROM kitchen_tickets WHERE id = ?1", ticket), 5000);
  // Every line is void and nothing was paid: the order stays open with nothing to pay.
  EXPECT_EQ(answered.order.status, db::OrderStatus::Open);
  EXPECT_EQ(answered.order.total_kurus, 0);
  // The order did not close, so no waiting lines were sent and there is nothing new to print.
  EXPECT_FALSE(ops::prints_new_tickets_after(answered));
}

// Corrections that leave nothing to pay close the order in the same transaction: waiting lines go
// to the kitchen first, the table becomes EMPTY and ORDER_CLOSED follows the correction's record.
TEST_F(OrderAdjustTest, AnAdjustmentThatSettlesTheOrderClosesIt) {
  struct Case {
    const char* name;
    std::int64_t paid;
    // Runs the correction on a pending line of 6000 and a sent line of 4000.
    std::function<db::OrderDetails(std::int64_t, std::int64_t)> run;
    std::string_view action;
    bool closes;
  };
  // Each case opens an order of its own on the table, which holds one open order at a time.
  cafe().cancel(order_);
  const testing::CategoryId grill = cafe().category("Izgara");
  const testing::ProductId big = cafe().product(grill, "Büyük Tost", 6000);
  const testing::ProductId small = cafe().product(grill, "Küçük Tost", 4000);
  cafe().open_drawer();
  // The lines add up to 10000. Voiding or comping the 4000 after a payment of 6000 leaves nothing
  // to pay, and so does a discount of 1000 after 9000. After 8000 the same discount leaves 1000
  // and the order open. Comping every line closes an order on which nothing was paid, whereas
  // voiding every line, in the test above, leaves it open.
  const std::vector<Case> cases = {
      {"void of the unpaid line", 6000,
       [&](std::int64_t, std::int64_t sent) {
         return ops::void_order_item(conn(), sent, "iptal", admin_, nullopt);
       },
       audit::kItemVoided, true},
      {"comp of the unpaid line", 6000,
       [&](std::int64_t, std::int64_t sent) {
         return ops::comp_order_item(conn(), sent, "ikram", cashier_, admin_pin());
       },
       audit::kItemComped, true},
      {"discount of what is unpaid", 9000,
       [&](auto, auto) {
         return ops::apply_discount(conn(), order_, 1000, "müşteri", admin_, nullopt);
       },
       audit::kDiscountApplied, true},
      {"discount short of what is unpaid", 8000,
       [&](auto, auto) {
         return ops::apply_discount(conn(), order_, 1000, "müşteri", admin_, nullopt);
       },
       audit::kDiscountApplied, false},
      {"comp of every line of an unpaid order", 0,
       [&](std::int64_t pending, std::int64_t sent) {
         // The first comp leaves 4000 to pay, so the order is still open for the second one, which
         // settles it.
         ops::comp_order_item(conn(), pending, "ikram", admin_, nullopt);
         return ops::comp_order_item(conn(), sent, "ikram", admin_, nullopt);
       },
       audit::kItemComped, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    order_ = cafe().table_order(table_);
    // Added and sent before the other line exists, so that sending leaves the later one pending.
    const std::int64_t sent = cafe().add(order_, small);
    cafe().send(order_);
    const std::int64_t pending = cafe().add(order_, big);
    if (c.paid > 0) cafe().pay(order_, c.paid);

    const db::OrderDetails answered = c.run(pending, sent);
    EXPECT_EQ(answered.order.status, c.closes ? db::OrderStatus::Closed : db::OrderStatus::Open);
    // Closing sends the pending line to the kitchen, which is why a new ticket is reported exactly
    // when the order closes.
    EXPECT_EQ(ops::prints_new_tickets_after(answered), c.closes);
    EXPECT_EQ(order_status(), c.closes ? "CLOSED" : "OPEN");
    EXPECT_EQ(table_status(), c.closes ? "EMPTY" : "OCCUPIED");
    EXPECT_EQ(item_status(pending), c.closes ? "SENT_TO_KITCHEN" : "PENDING");
    const std::optional<std::int64_t> closed_record = conn().query_optional_int64(
        "SELECT id FROM audit_logs WHERE action = 'ORDER_CLOSED' AND entity_id = ?1", order_);
    EXPECT_EQ(closed_record.has_value(), c.closes);
    if (closed_record) {
      // The highest id for this action belongs to the correction just made, because later cases
      // have not run yet. A lower id than the closing record means it was written first.
      EXPECT_LT(conn().query_int64("SELECT MAX(id) FROM audit_logs WHERE action = ?1", c.action),
                *closed_record);
    }
    // An order with lines and payments cannot be cancelled; only this frees the table here.
    if (!c.closes) {
      // Both rows are set by hand: the next case opens its order on the same table, which must be
      // free by then.
      conn().execute("UPDATE orders SET status = 'CANCELLED' WHERE id = ?1", order_);
      conn().execute("UPDATE tables SET status = 'EMPTY' WHERE id = ?1", table_);
    }
  }
}

TEST_F(OrderAdjustTest, LineAndOrderStatesThatRefuseACorrection) {
  // Three lines, one for each starting state: already void, already a comp, and plain. The plain
  // one is kept for the cases on a closed order.
  const std::int64_t voided = line(1, 1000, "VOID");
  const std::int64_t comped = line(1, 1000, "PENDING", true);
  const std::int64_t plain = line(1, 1000);
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string expected;
  };
  // The cases run in sequence and build on each other. The comp line can be voided once, and the
  // next case finds it void. From the case that closes the order on, the later cases expect it to
  // stay closed.
  const std::vector<Case> cases = {
      {"comp of a void line", [&] { ops::comp_order_item(conn(), voided, "x", admin_, nullopt); },
       "RuleRefused: iptal satır ikram edilemez"},
      {"comp of a comp line", [&] { ops::comp_order_item(conn(), comped, "x", admin_, nullopt); },
       "RuleRefused: satır zaten ikram"},
      {"void of a void line", [&] { ops::void_order_item(conn(), voided, "x", admin_, nullopt); },
       "RuleRefused: kalem zaten iptal"},
      {"comp of no line", [&] { ops::comp_order_item(conn(), 999, "x", admin_, nullopt); },
       "NotFound: kalem bulunamadı"},
      {"void of no line", [&] { ops::void_order_item(conn(), 999, "x", admin_, nullopt); },
       "NotFound: kalem bulunamadı"},
      {"void of a comp line", [&] { ops::void_order_item(conn(), comped, "x", admin_, nullopt); },
       ""},
      {"second void of that line",
       [&] { ops::void_order_item(conn(), comped, "x", admin_, nullopt); },
       "RuleRefused: kalem zaten iptal"},
      {"comp on a closed order",
       [&] {
         // Closed by SQL, because the order has unpaid lines and the test needs the state alone.
         conn().execute("UPDATE orders SET status = 'CLOSED' WHERE id = ?1", order_);
         ops::comp_order_item(conn(), plain, "x", admin_, nullopt);
       },
       "RuleRefused: sipariş açık değil"},
      {"void on a closed order", [&] { ops::void_order_item(conn(), plain, "x", admin_, nullopt); },
       "RuleRefused: sipariş açık değil"},
      {"discount on a closed order",
       [&] { ops::apply_discount(conn(), order_, 0, "x", admin_, nullopt); },
       "RuleRefused: sipariş açık değil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.run), c.expected);
  }
  // The refusals on the closed order must not have changed the plain line.
  EXPECT_EQ(item_status(plain), "PENDING");
  // One void passed, that of the comp line, and no comp did, so the refused attempts left no
  // records.
  EXPECT_EQ(audit_count(audit::kItemVoided), 1);
  EXPECT_EQ(audit_count(audit::kItemComped), 0);
}

}  // namespace
}  // namespace zelvorin
