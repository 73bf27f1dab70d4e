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

class ScenarioTest : public testing::DbTest {};

TEST_F(ScenarioTest, EachRoleHasItsSeededMemberWhosePinLogsHimIn) {
  for (const db::StaffRole role :
       {db::StaffRole::Admin, db::StaffRole::Cashier, db::StaffRole::Waiter}) {
    SCOPED_TRACE(std::string(db::spelling(role)));
    const testing::Member& member = cafe().member(role);
    EXPECT_EQ(member.role, role);
    const db::StaffLogin login = staff::login_with_pin(conn(), member.pin);
    EXPECT_EQ(login.id, member.id);
    EXPECT_EQ(login.role, role);
  }
  const testing::Member added = cafe().add_member("Yeni Garson", db::StaffRole::Waiter, "4321");
  EXPECT_EQ(staff::login_with_pin(conn(), "4321").id, added.id);
  EXPECT_NE(added.id, cafe().waiter.id);
}

TEST_F(ScenarioTest, AddAnswersTheNewLineOrTheEqualPendingLineThatGrew) {
  const testing::ProductId tea = cafe().product(cafe().category("Deneme"), "Çay", 1500);
  const testing::ProductId toast = cafe().product_at(db::PrinterTarget::Bar, "Tost", 4000);
  const PlacedOrder order = cafe().table_order(cafe().seeded_table(0), {{tea, 2}, {toast}});
  ASSERT_EQ(order.lines.size(), 2u);

  const LineId grown = cafe().add(order.id, tea, 1);
  const LineId noted = cafe().add(order.id, {tea, 1, "şekersiz"});

  EXPECT_EQ(grown, order.lines[0]);
  EXPECT_NE(noted, order.lines[0]);
  EXPECT_NE(noted, order.lines[1]);
  const db::OrderDetails details = cafe().details(order.id);
  ASSERT_EQ(details.items.size(), 3u);
  EXPECT_EQ(details.items[0].quantity, 3);
  EXPECT_EQ(details.items[1].id, order.lines[1]);
  EXPECT_EQ(details.items[1].unit_price_kurus, 4000);
  EXPECT_EQ(details.order.total_kurus, 3 * 1500 + 4000 + 1500);
  EXPECT_EQ(cafe().table_status(cafe().seeded_table(0)), "OCCUPIED");
}

TEST_F(ScenarioTest, SendPutsEveryWaitingLineOnATicketOfItsStation) {
  const testing::ProductId coffee = cafe().product_at(db::PrinterTarget::Bar, "Kahve");
  const testing::ProductId soup = cafe().product_at(db::PrinterTarget::Kitchen, "Çorba");
  const PlacedOrder order = cafe().takeaway("Ayşe", {{coffee}, {soup, 2}});

  cafe().send(order.id);

  for (const LineId line : order.lines) EXPECT_EQ(cafe().line_status(line), "SENT_TO_KITCHEN");
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM kitchen_tickets WHERE order_id = ?1 AND "
                               "printer_target IN ('BAR', 'KITCHEN')",
                               order.id),
            2);
  EXPECT_EQ(cafe().audit_count("KITCHEN_SENT"), 1);
}

TEST_F(ScenarioTest, APaidOrderIsClosedByItsPaymentAndItsCashIsInTheDrawer) {
  const testing::ProductId tea = cafe().product(cafe().category("Deneme"), "Çay", 1500);
  const testing::TableId table = cafe().add_table(cafe().hall, "Masa 99", 2);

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

}  // namespace
}  // namespace zelvorin
