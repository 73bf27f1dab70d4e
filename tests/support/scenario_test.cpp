// The scenario kit itself: that what it builds is what the operations make of it, since every
// other test stands on it.

#include "support/scenario.hpp"

#include <gtest/gtest.h>

#include <string>

#include "money/cash.hpp"
#include "staff/staff.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using testing::LineId;
using testing::PlacedOrder;

// These tests drive the scenario kit through cafe() and then check the outcome from a second side:
// SQL or a read over conn(), or the details an operation answers. The kit and the checks share one
// connection, so a step's rows can be read right after it. Each test gets a fresh database, which
// is why audit and ticket counts can be exact. Steps within a test build on each other: lines must
// exist before they are sent, adjusted or paid, and ids returned by earlier steps feed the later
// ones.
class ScenarioTest : public testing::DbTest {};

TEST_F(ScenarioTest, EachRoleHasItsSeededMemberWhosePinLogsHimIn) {
  for (const db::StaffRole role :
       {db::StaffRole::Admin, db::StaffRole::Cashier, db::StaffRole::Waiter}) {
    // Names the role in any failure below, since the same checks run for three roles.
    SCOPED_TRACE(std::string(db::spelling(role)));
    const testing::Member& member = cafe().member(role);
    EXPECT_EQ(member.role, role);
    const db::StaffLogin login = staff::login_with_pin(conn(), member.pin);
    EXPECT_EQ(login.id, member.id);
    EXPECT_EQ(login.role, role);
  }
  // A second waiter with a PIN of his own must log in as himself and leave the seeded waiter
  // untouched, so two members of one role stay distinct.
  const testing::Member added = cafe().add_member("Yeni Garson", db::StaffRole::Waiter, "4321");
  EXPECT_EQ(staff::login_with_pin(conn(), "4321").id, added.id);
  EXPECT_NE(added.id, cafe().waiter.id);
}

TEST_F(ScenarioTest, AddAnswersTheNewLineOrTheEqualPendingLineThatGrew) {
  const testing::ProductId tea = cafe().product(cafe().category("Deneme"), "Çay", 1500);
  const testing::ProductId toast = cafe().product_at(db::PrinterTarget::Bar, "Tost", 4000);
  // The toast names no quantity and counts as one, as the total further down confirms.
  const PlacedOrder order = cafe().table_order(cafe().seeded_table(0), {{tea, 2}, {toast}});
  // Must be an ASSERT: the indexing of order.lines below would run past the end if fewer lines
  // came back.
  ASSERT_EQ(order.lines.size(), 2u);

  // Same product, no note and still unsent, so the existing tea line grows from 2 to 3 and its id
  // is answered again.
  const LineId grown = cafe().add(order.id, tea, 1);
  // The note makes this tea differ from the pending one, so it becomes a third line instead of a
  // fourth unit on the first.
  const LineId noted = cafe().add(order.id, {tea, 1, "şekersiz"});

  EXPECT_EQ(grown, order.lines[0]);
  EXPECT_NE(noted, order.lines[0]);
  EXPECT_NE(noted, order.lines[1]);
  const db::OrderDetails details = cafe().details(order.id);
  ASSERT_EQ(details.items.size(), 3u);
  EXPECT_EQ(details.items[0].quantity, 3);
  EXPECT_EQ(details.items[1].id, order.lines[1]);
  EXPECT_EQ(details.items[1].unit_price_kurus, 4000);
  // 4500 for the grown tea line, 4000 for the toast and 1500 for the noted tea: 10000 in all.
  EXPECT_EQ(details.order.total_kurus, 3 * 1500 + 4000 + 1500);
  EXPECT_EQ(cafe().table_status(cafe().seeded_table(0)), "OCCUPIED");
}

TEST_F(ScenarioTest, SendPutsEveryWaitingLineOnATicketOfItsStation) {
  const testing::ProductId coffee = cafe().product_at(db::PrinterTarget::Bar, "Kahve");
  const testing::ProductId soup = cafe().product_at(db::PrinterTarget::Kitchen, "Çorba");
  const PlacedOrder order = cafe().takeaway("Ayşe", {{coffee}, {soup, 2}});

  cafe().send(order.id);

  for (const LineId line : order.lines) EXPECT_EQ(cafe().line_status(line), "SENT_TO_KITCHEN");
  // Tickets are counted by station, not by unit: the two soups share one kitchen ticket, and the
  // coffee has the bar's, giving 2.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM kitchen_tickets WHERE order_id = ?1 AND "
                               "printer_target IN ('BAR', 'KITCHEN')",
                               order.id),
            2);
  // One send leaves one audit entry, although it produced two tickets.
  EXPECT_EQ(cafe().audit_count("KITCHEN_SENT"), 1);
}

TEST_F(ScenarioTest, APaidOrderIsClosedByItsPaymentAndItsCashIsInTheDrawer) {
  const testing::ProductId tea = cafe().product(cafe().category("Deneme"), "Çay", 1500);
  const testing::TableId table = cafe().add_table(cafe().hall, "Masa 99", 2);

  // No drawer is opened here first; the checks at the end show that one is open afterwards with
  // the default float in it.
  const PlacedOrder order = cafe().paid_order(table, {{tea, 3}});

  EXPECT_EQ(cafe().order_status(order.id), "CLOSED");
  EXPECT_EQ(cafe().table_status(table), "EMPTY");
  const db::OrderDetails details = cafe().details(order.id);
  ASSERT_EQ(details.payments.size(), 1u);
  EXPECT_EQ(details.payments[0].amount_kurus, 4500);
  EXPECT_EQ(details.payments[0].staff_id, cafe().cashier.id);
  const db::CashStatus drawer = cash::get_cash_status(conn());
  ASSERT_TRUE(drawer.session.has_value());
  EXPECT_EQ(drawer.expected_cash_kurus, testing::Scenario::kDefaultFloat + 4500);
}

TEST_F(ScenarioTest, StepsAfterAtCarryItsTimeAndTheDrawerClosesWithItsDifference) {
  const testing::ProductId tea = cafe().product(cafe().category("Deneme"), "Çay", 1500);
  // Opening the drawer explicitly fixes the float at 1000 instead of the default. The three times
  // used in this test differ by 100 each, so a step stamped with another step's time would be
  // caught.
  cafe().at(1'700'000'000).open_drawer(1000);
  const PlacedOrder order = cafe().at(1'700'000'100).paid_takeaway({{tea, 2}});

  const db::OrderDetails details = cafe().details(order.id);
  EXPECT_EQ(details.order.created_at, 1'700'000'100);
  EXPECT_EQ(details.order.closed_at, 1'700'000'100);
  EXPECT_EQ(details.order.table_id, std::nullopt);
  ASSERT_EQ(details.payments.size(), 1u);
  EXPECT_EQ(details.payments[0].created_at, 1'700'000'100);

  // The counted cash is 3900 against 1000 float plus 3000 for two teas, so the difference is
  // counted minus expected, -100; a shortage is negative.
  const db::CashSession closed = cafe().at(1'700'000'200).close_drawer(3900);
  EXPECT_EQ(closed.opened_at, 1'700'000'000);
  EXPECT_EQ(closed.closed_at, 1'700'000'200);
  EXPECT_EQ(closed.expected_cash_kurus, 1000 + 3000);
  EXPECT_EQ(closed.difference_kurus, -100);
  EXPECT_EQ(closed.closed_by_staff_id, cafe().cashier.id);
}

TEST_F(ScenarioTest, AdjustmentsGoThroughTheirOperationsAsTheAdministrator) {
  const testing::CategoryId category = cafe().category("Deneme");
  const testing::ProductId tea = cafe().product(category, "Çay", 1500);
  const testing::ProductId toast = cafe().product(category, "Tost", 4000);
  // The note on the second toast keeps it from merging with the first, so there is a separate
  // third line to void.
  const PlacedOrder order =
      cafe().table_order(cafe().seeded_table(0), {{tea, 2}, {toast}, {toast, 1, "ayrı"}});

  cafe().set_course(order.lines[1], 2);
  cafe().comp(order.lines[0]);
  cafe().void_line(order.lines[2]);
  const db::OrderDetails discounted = cafe().discount(order.id, 500);

  EXPECT_EQ(conn().query_int64("SELECT course FROM order_items WHERE id = ?1", order.lines[1]), 2);
  EXPECT_EQ(cafe().line_status(order.lines[2]), "VOID");
  // The lines start at 3000 + 4000 + 4000 = 11000. The comped tea takes off 3000 and the voided
  // toast 4000. The discount lowers only the remaining amount, not this total.
  EXPECT_EQ(discounted.order.total_kurus, 4000);
  EXPECT_EQ(discounted.order.discount_kurus, 500);
  EXPECT_EQ(discounted.order.remaining_kurus, 3500);
  // A percent replaces the fixed discount: 10 % of 4000.
  const db::OrderDetails by_percent = cafe().discount_percent(order.id, 10);
  EXPECT_EQ(by_percent.order.discount_percent, 10);
  EXPECT_EQ(by_percent.order.discount_kurus, 400);
  // Both discounts are audited, even though the second replaced the first.
  EXPECT_EQ(cafe().audit_count("DISCOUNT_APPLIED"), 2);
  EXPECT_EQ(cafe().audit_count("ITEM_COMPED"), 1);
  EXPECT_EQ(cafe().audit_count("ITEM_VOIDED"), 1);

  // A refund of part of the closing payment, and an empty order cancelled.
  cafe().open_drawer();
  // With 400 off, 3600 is left to pay, so the refund of 1000 below is only a part of it.
  const db::PaymentOutcome paid = cafe().pay_in_full(order.id);
  ASSERT_TRUE(paid.order_closed);
  const db::OrderDetails refunded = cafe().refund(paid.payment.id, 1000);
  EXPECT_EQ(conn().query_int64("SELECT SUM(amount_kurus) FROM refunds WHERE payment_id = ?1",
                               paid.payment.id),
            1000);
  EXPECT_EQ(refunded.order.id, order.id);
  // Without lines, takeaway() answers a bare order id rather than a PlacedOrder.
  const testing::OrderId empty = cafe().takeaway();
  EXPECT_EQ(cafe().cancel(empty).order.status, db::OrderStatus::Cancelled);
}

TEST_F(ScenarioTest, ASetMenuLineCarriesItsPartsAndAModifierOfANewGroupIsOffered) {
  const testing::CategoryId menus = cafe().category("Menüler", db::PrinterTarget::None);
  const testing::ProductId menu = cafe().product(menus, "Öğle Menüsü", 9000);
  const testing::ProductId soup = cafe().product_at(db::PrinterTarget::Kitchen, "Çorba");
  const testing::ProductId juice = cafe().product_at(db::PrinterTarget::Bar, "Meyve Suyu");
  cafe().set_menu(menu, {{soup, 2}, {juice, 1}});
  const testing::ModifierId extra =
      cafe().modifier(cafe().modifier_group("Ekstra", {menus}), "Ekmek", 250);

  // The modifier is accepted because its group was offered to the menu's own category.
  const PlacedOrder order = cafe().takeaway(std::nullopt, {{menu, 1, std::nullopt, {extra}}});

  // One menu holds two soups and one juice, so the part quantities recorded under its line sum to
  // 3.
  EXPECT_EQ(
      conn().query_int64("SELECT SUM(qty) FROM order_item_components WHERE order_item_id = ?1 AND "
                         "product_id IN (?2, ?3)",
                         order.lines[0], soup, juice),
      3);
  const db::OrderDetails details = cafe().details(order.id);
  ASSERT_EQ(details.items.size(), 1u);
  ASSERT_EQ(details.items[0].modifiers.size(), 1u);
  EXPECT_EQ(details.items[0].modifiers[0].modifier_name, "Ekmek");
  // The menu's 9000 plus 250 for the modifier.
  EXPECT_EQ(details.order.total_kurus, 9250);
  // A modifier of a group not offered by the category is refused by the add.
  const testing::ModifierId elsewhere =
      cafe().modifier(cafe().modifier_group("Başka", {cafe().category("Diğer")}), "Sos");
  EXPECT_THROW(cafe().add(order.id, {menu, 1, std::nullopt, {elsewhere}}), db::DbError);
}

TEST_F(ScenarioTest, ACustomerIsSavedGivenToAnOrderAndTakenAwayAndABillIsAskedFor) {
  const testing::CustomerId ayse = cafe().customer("Ayşe", "0532 111 22 33");
  const testing::CustomerId mehmet = cafe().customer("Mehmet");
  EXPECT_NE(ayse, mehmet);
  // The phone is stored normalized: the spaces and the leading 0 are gone.
  EXPECT_EQ(conn().query_text("SELECT name || '/' || phone FROM customers WHERE id = ?1", ayse),
            "Ayşe/5321112233");
  EXPECT_EQ(conn().query_text("SELECT IFNULL(phone, '') FROM customers WHERE id = ?1", mehmet), "");

  const testing::TableId table = cafe().seeded_table(0);
  const testing::OrderId order = cafe().table_order(table);
  // Reads the row afresh on each call, with 0 standing for no customer.
  const auto customer_of = [&] {
    return conn().query_int64("SELECT IFNULL(customer_id, 0) FROM orders WHERE id = ?1", order);
  };
  cafe().set_customer(order, ayse);
  EXPECT_EQ(customer_of(), ayse);
  cafe().set_customer(order, std::nullopt);
  EXPECT_EQ(customer_of(), 0);

  // The order has no lines, yet opening it is enough to occupy the table.
  EXPECT_EQ(cafe().table_status(table), "OCCUPIED");
  cafe().request_bill(order);
  EXPECT_EQ(cafe().table_status(table), "BILL_REQUESTED");
  // Asking for the bill changes the table's status only; the order itself stays open.
  EXPECT_EQ(cafe().order_status(order), "OPEN");
}

TEST_F(ScenarioTest, SendCourseSendsOnlyTheWaitingLinesOfThatCourse) {
  const testing::ProductId soup = cafe().product_at(db::PrinterTarget::Kitchen, "Çorba");
  const testing::ProductId steak = cafe().product_at(db::PrinterTarget::Kitchen, "Biftek");
  const PlacedOrder order = cafe().takeaway(std::nullopt, {{soup}, {steak}});
  // Both dishes go to the same station, so the course alone decides which one is sent.
  cafe().set_course(order.lines[0], 1);
  cafe().set_course(order.lines[1], 2);

  const db::OrderDetails sent = cafe().send_course(order.id, 1);

  EXPECT_EQ(sent.order.id, order.id);
  EXPECT_EQ(cafe().line_status(order.lines[0]), "SENT_TO_KITCHEN");
  EXPECT_EQ(cafe().line_status(order.lines[1]), "PENDING");
  // No line has course 3, and sending a course with nothing waiting is an error, not a silent
  // success.
  EXPECT_THROW(cafe().send_course(order.id, 3), db::DbError);
}

}  // namespace
}  // namespace zelvorin
