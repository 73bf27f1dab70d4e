// Moving a table's order to an empty table and merging two tables' orders, on a fresh seeded
// database: what moves (lines, payments, discounts, points, waiting kitchen tickets), what the
// tables and the cancelled source order look like afterwards, the audit records, and that every
// refusal leaves the file exactly as it was.

#include "orders/order_move.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orders/kitchen/kitchen.hpp"
#include "orders/orders.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using std::nullopt;

// Drives table transfers and merges through their successful and refused paths, and then the
// recount of an order's payments by itself. The fixture's helpers build orders, lines, payments
// and kitchen tickets, partly through the ordinary operations and partly by direct SQL for states
// those would not produce. An order has to be opened before lines, payments or tickets can be put
// on it. Success tests check the returned details, then the rows, table states and the single
// audit record. Refusal tests compare a snapshot from just before the call with one from after it.
// The clock is fixed to this moment so that stored times can be compared exactly.
constexpr std::int64_t kNow = 1'750'000'000;
// The largest value a stored amount can hold, so adding even 1 to it overflows.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The test framework builds a new fixture object for each test, so the counters and ids start
// afresh. Cases looped over inside one test share a database, and those loops clear or cancel what
// the previous round left.
class OrderMoveTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // Fixed before any order exists; the merge test later expects the cancelled order's closing
    // time to equal this value.
    db::set_clock_unix_seconds(kNow);
    // The first three tables of the seeded zone "Salon": "Masa 1", "Masa 2" and "Masa 3".
    for (int nth = 0; nth < 3; ++nth) tables_.push_back(cafe().seeded_table(nth));
    shelf_ = cafe().category("Deneme");
    cashier_ = cafe().cashier.id;
    cafe().open_drawer();
  }

  // An OPEN dine-in order opened an hour ago by the cashier on the table, which becomes OCCUPIED
  // (BILL_REQUESTED once its bill is asked for). No screen labels a table's order, and only a
  // damaged file holds an order on a table marked EMPTY or a takeaway order on a table.
  std::int64_t open_order(std::int64_t table_id, std::string_view table_status = "OCCUPIED",
                          std::string_view order_type = "DINE_IN") {
    const std::int64_t id = cafe().at(kNow - 3600).table_order(table_id);
    // Brings the helper's time back to the present, so that the hour's offset applies to the
    // opening of the order and not to what is added afterwards.
    cafe().at(kNow);
    conn().execute("UPDATE orders SET customer_label = 'etiket', order_type = ?1 WHERE id = ?2",
                   order_type, id);
    if (table_status == "BILL_REQUESTED") cafe().request_bill(id);
    // Opening the order has marked the table as taken, so the mark is removed afterwards to get an
    // EMPTY table that still holds an order.
    if (table_status == "EMPTY") {
      conn().execute("UPDATE tables SET status = 'EMPTY' WHERE id = ?1", table_id);
    }
    return id;
  }
  // A line of a product of its own at the price, sent to the kitchen (with every other waiting
  // line), voided or comped when asked.
  std::int64_t line(std::int64_t order_id, std::int64_t price, std::string_view status = "PENDING",
                    bool comp = false) {
    // The counter gives every product its own name, even across rounds that delete the orders but
    // keep the products.
    const std::string name = "Çay " + std::to_string(++products_);
    const std::int64_t id = cafe().add(order_id, cafe().product(shelf_, name, price));
    if (status == "SENT_TO_KITCHEN") cafe().send(order_id);
    if (status == "VOID") cafe().void_line(id);
    if (comp) cafe().comp(id);
    return id;
  }
  void pay(std::int64_t order_id, std::int64_t amount) {
    cafe().pay(order_id, amount, db::PaymentMethod::Card);
  }
  // A card payment as stored, for sums no payment takes: an open order paid in full (a payment
  // would close it) or amounts beyond what is due.
  void payment_row(std::int64_t order_id, std::int64_t amount) {
    conn().execute(
        "INSERT INTO payments (order_id, amount_kurus, method, created_at, staff_id) "
        "VALUES (?1, ?2, 'CARD', ?3, NULL)",
        order_id, amount, kNow - 60);
    // The direct insert leaves the order's paid sum untouched, so it is recounted here to agree
    // with the rows.
    ops::recompute_paid(conn(), order_id);
  }
  // The label "eski yer" is a marker: if it is still there after a move, the ticket was not
  // relabelled. The course decides the ending of the new label: none for 0, "Başlangıç" for 1 and
  // "Ana yemek" for 2.
  std::int64_t ticket(std::int64_t order_id, std::int64_t item_id, std::int64_t course) {
    return kitchen::create_ticket(conn(), order_id, db::PrinterTarget::Kitchen, "eski yer", course,
                                  kNow - 1000,
                                  {{"Çay", "", nullopt, item_id, 1, db::PrinterTarget::Kitchen}});
  }
  std::string text(const char* sql, std::int64_t id) { return conn().query_text(sql, id); }
  std::int64_t number(const char* sql, std::int64_t id) { return conn().query_int64(sql, id); }
  std::int64_t count(const char* sql) { return conn().query_int64(sql); }
  // The only audit record of the action: its details, entity id, actor and approver.
  struct AuditRow {
    std::string details;
    std::int64_t entity_id = 0;
    std::optional<std::int64_t> staff_id;
    std::optional<std::int64_t> approved_by;
  };
  // Gathers every record of the action before checking that there is exactly one, so duplicates
  // fail too. With none it returns a blank record, and the caller's comparisons fail without
  // reading past the end of an empty list.
  AuditRow only_audit(const char* action) {
    std::vector<AuditRow> rows;
    conn().for_each_row(
        "SELECT details, entity_id, staff_id, approved_by_staff_id, entity_type FROM audit_logs "
        "WHERE action = ?1",
        [&](const db::Statement& row) {
          EXPECT_EQ(row.text(4), "order");
          rows.push_back({row.text(0), row.int64(1), row.opt_int64(2), row.opt_int64(3)});
        },
        action);
    EXPECT_EQ(rows.size(), 1u) << action;
    return rows.empty() ? AuditRow{} : rows[0];
  }
  // A fingerprint of everything the two operations may change, to prove a refusal wrote nothing.
  std::string snapshot() {
    std::string out;
    const auto add = [&](const char* sql) {
      // Each query sorts by id or returns a single row, so two snapshots of unchanged data give
      // the same text.
      conn().for_each_row(sql, [&](const db::Statement& row) {
        for (int i = 0; i < row.column_count(); ++i) {
          switch (row.column_type(i)) {
            case db::ColumnType::Null:
              // NULL gets a sign of its own, so a column changing between NULL and 0 or empty text
              // shows up as a difference.
              out += "∅";
              break;
            case db::ColumnType::Integer:
              out += std::to_string(row.int64(i));
              break;
            default:
              out += row.text(i);
          }
          // The separator keeps neighbouring values apart: without it, 1 and 23 would read the
          // same as 12 and 3.
          out += '|';
        }
        out += '\n';
      });
    };
    add("SELECT id, table_id, status, total_kurus, paid_kurus, discount_kurus, "
        "manual_discount_kurus, discount_percent, points_kurus, customer_id, closed_at "
        "FROM orders ORDER BY id");
    add("SELECT id, order_id FROM order_items ORDER BY id");
    add("SELECT id, order_id FROM payments ORDER BY id");
    add("SELECT id, order_id, place_label FROM kitchen_tickets ORDER BY id");
    add("SELECT id, status FROM tables ORDER BY id");
    // The number of records is enough to show that a refusal wrote no audit entry.
    add("SELECT COUNT(*) FROM audit_logs");
    return out;
  }

  // The tests use index 0 as the source and index 1 as the target.
  std::vector<std::int64_t> tables_;
  std::int64_t shelf_ = 0;
  int products_ = 0;
  std::int64_t cashier_ = 0;
};

TEST_F(OrderMoveTest, TransferRefusalsWriteNothing) {
  const std::int64_t from = tables_[0];
  const std::int64_t to = tables_[1];
  struct Case {
    const char* name;
    const char* target_status;
    bool target_has_order;
    bool source_has_order;
    std::int64_t to_table;
    std::optional<std::int64_t> staff_id;
    ErrorKind kind;
    const char* error;
  };
  // Each case breaks one condition and leaves the others as valid as it can. In the first, the
  // table is also occupied by its own order, so its message shows that the same-table check comes
  // before the one for an empty target. The fourth shows that an EMPTY mark does not suffice when
  // an open order is still stored for the table.
  const std::vector<Case> cases = {
      {"same table", "EMPTY", false, true, from, nullopt, ErrorKind::RuleRefused,
       "masa kendisine taşınamaz"},
      {"occupied target", "OCCUPIED", false, true, to, nullopt, ErrorKind::RuleRefused,
       "hedef masa boş değil"},
      {"target bill requested", "BILL_REQUESTED", false, true, to, nullopt, ErrorKind::RuleRefused,
       "hedef masa boş değil"},
      {"empty target still holding an order", "EMPTY", true, true, to, nullopt,
       ErrorKind::RuleRefused, "hedef masada açık sipariş var"},
      {"source without open order", "EMPTY", false, false, to, nullopt, ErrorKind::RuleRefused,
       "kaynak masada açık sipariş yok"},
      {"unknown target", "EMPTY", false, true, 999'999, nullopt, ErrorKind::NotFound,
       "masa bulunamadı"},
      {"unknown actor", "EMPTY", false, true, to, 999'999, ErrorKind::NotFound,
       "personel bulunamadı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lines go before the orders they belong to, so no line is left pointing at a deleted order.
    conn().execute("DELETE FROM order_items");
    conn().execute("DELETE FROM orders");
    conn().execute("UPDATE tables SET status = 'EMPTY'");
    if (c.source_has_order) line(open_order(from), 2000);
    if (c.target_has_order) open_order(to, "EMPTY");
    // Set after the orders are opened, because opening one changes its table's status and would
    // overwrite the value under test.
    conn().execute("UPDATE tables SET status = ?1 WHERE id = ?2", c.target_status, to);
    // Taken once the setup is complete, so any difference afterwards comes from the refused
    // transfer.
    const std::string before = snapshot();
    EXPECT_DB_ERROR(ops::transfer_table(conn(), from, c.to_table, c.staff_id), c.kind, c.error);
    EXPECT_FALSE(conn().in_transaction());
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(OrderMoveTest, TransferReseatsTheOrderAndRelabelsItsWaitingTickets) {
  for (const char* source_status : {"OCCUPIED", "BILL_REQUESTED"}) {
    SCOPED_TRACE(source_status);
    // The move back at the end of a round writes a transfer record too, so the log is emptied for
    // the check for a single record to hold in the second round.
    conn().execute("DELETE FROM audit_logs");
    conn().execute("UPDATE tables SET status = 'EMPTY'");
    const std::int64_t order_id = open_order(tables_[0], source_status);
    const std::int64_t first = line(order_id, 2000, "SENT_TO_KITCHEN");
    const std::int64_t second = line(order_id, 3000, "SENT_TO_KITCHEN");
    pay(order_id, 1500);
    // Three tickets cover the cases: waiting without a course, waiting with course 2, and already
    // done.
    const std::int64_t waiting = ticket(order_id, first, 0);
    const std::int64_t waiting_main = ticket(order_id, second, 2);
    const std::int64_t done = ticket(order_id, second, 0);
    conn().execute("UPDATE kitchen_tickets SET status = 'DONE', done_at = ?1 WHERE id = ?2", kNow,
                   done);

    const db::OrderDetails moved = ops::transfer_table(conn(), tables_[0], tables_[1], cashier_);
    EXPECT_FALSE(conn().in_transaction());
    EXPECT_EQ(moved.order.id, order_id);
    // The same order row changes tables. Its lines, payment, total (2000 + 3000) and opening time
    // all stay, so the hour already spent at the table is not lost.
    EXPECT_EQ(moved.order.table_id, tables_[1]);
    EXPECT_EQ(moved.order.status, db::OrderStatus::Open);
    EXPECT_EQ(moved.order.total_kurus, 5000);
    EXPECT_EQ(moved.order.paid_kurus, 1500);
    EXPECT_EQ(moved.order.created_at, kNow - 3600);
    EXPECT_EQ(moved.items.size(), 2u);
    EXPECT_EQ(moved.payments.size(), 1u);
    EXPECT_EQ(cafe().table_status(tables_[0]), "EMPTY");
    // The target takes over the status the source table had, so a requested bill stays requested
    // after the move.
    EXPECT_EQ(cafe().table_status(tables_[1]), source_status);

    const auto label = [&](std::int64_t id) {
      return text("SELECT place_label FROM kitchen_tickets WHERE id = ?1", id);
    };
    EXPECT_EQ(label(waiting), "Salon · Masa 2");
    EXPECT_EQ(label(waiting_main), "Salon · Masa 2 · Ana yemek");
    // A finished ticket keeps the place it was made for.
    EXPECT_EQ(label(done), "eski yer");

    const AuditRow audit = only_audit("TABLE_TRANSFERRED");
    EXPECT_EQ(audit.entity_id, order_id);
    // The details are compared as exact text, so the order of the keys and the lack of spaces
    // count as well.
    EXPECT_EQ(audit.details, "{\"from_table_id\":" + std::to_string(tables_[0]) +
                                 ",\"order_id\":" + std::to_string(order_id) +
                                 ",\"to_table_id\":" + std::to_string(tables_[1]) + "}");
    EXPECT_EQ(audit.staff_id, cashier_);
    EXPECT_EQ(audit.approved_by, nullopt);

    // Moved back, so the next round starts from the first table again.
    ops::transfer_table(conn(), tables_[1], tables_[0], nullopt);
    // Without this the order would still be open on the first table when the next round opens
    // another there.
    conn().execute("UPDATE orders SET status = 'CANCELLED' WHERE id = ?1", order_id);
  }
}

TEST_F(OrderMoveTest, MergeMovesLinesPaymentsAndTicketsAndSumsTheDiscounts) {
  const std::int64_t source = open_order(tables_[0]);
  const std::int64_t target = open_order(tables_[1], "BILL_REQUESTED");
  // Sent before the other source lines are added, since a send would take those along as well.
  const std::int64_t sent = line(source, 3000, "SENT_TO_KITCHEN");
  // Neither the voided 900 nor the comped 700 counts towards the total, which leaves the source at
  // 3000. Both lines must still move with the order.
  const std::int64_t voided = line(source, 900, "VOID");
  const std::int64_t comped = line(source, 700, "PENDING", true);
  line(target, 4000);
  // A 10 % discount on the source (300 of 3000) and a fixed 500 on the target.
  cafe().discount_percent(source, 10);
  cafe().discount(target, 500);
  // The two source payments add up to 1200; with the target's 2500 the merged order has 3700 paid
  // in three rows.
  pay(source, 1000);
  pay(source, 200);
  pay(target, 2500);
  const std::int64_t source_ticket = ticket(source, sent, 1);
  const std::int64_t source_done = ticket(source, sent, 0);
  conn().execute("UPDATE kitchen_tickets SET status = 'DONE' WHERE id = ?1", source_done);

  const db::OrderDetails merged = ops::merge_tables(conn(), tables_[0], tables_[1], cashier_);
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(merged.order.id, target);
  EXPECT_EQ(merged.order.status, db::OrderStatus::Open);
  EXPECT_EQ(merged.order.customer_label, "etiket");
  // 3000 + 4000 gives 7000; less 300 + 500 of discounts that is 6200, and less the 3700 paid it
  // leaves 2500 due.
  EXPECT_EQ(merged.order.total_kurus, 7000);
  EXPECT_EQ(merged.order.discount_kurus, 800);
  // The source's percentage survives as the fixed 300 it was worth, not as a rate; otherwise it
  // would also apply to the target's lines.
  EXPECT_EQ(merged.order.discount_percent, 0);
  EXPECT_EQ(merged.order.paid_kurus, 3700);
  EXPECT_EQ(merged.order.remaining_kurus, 2500);
  EXPECT_EQ(merged.items.size(), 4u);
  EXPECT_EQ(merged.payments.size(), 3u);
  EXPECT_EQ(number("SELECT manual_discount_kurus FROM orders WHERE id = ?1", target), 800);
  for (const std::int64_t item : {sent, voided, comped}) {
    EXPECT_EQ(number("SELECT order_id FROM order_items WHERE id = ?1", item), target);
  }

  const db::Order cancelled = ops::load_order(conn(), source);
  EXPECT_EQ(cancelled.status, db::OrderStatus::Cancelled);
  EXPECT_EQ(cancelled.closed_at, kNow);
  // Adding the seven columns checks them in one query; as long as none is negative, the sum is 0
  // only when each of them is.
  EXPECT_EQ(number("SELECT total_kurus + paid_kurus + discount_kurus + manual_discount_kurus + "
                   "discount_percent + campaign_kurus + points_kurus FROM orders WHERE id = ?1",
                   source),
            0);
  EXPECT_EQ(cafe().table_status(tables_[0]), "EMPTY");
  EXPECT_EQ(cafe().table_status(tables_[1]), "BILL_REQUESTED");

  // The waiting ticket follows its line to the target and gets the new table's label with its
  // course.
  EXPECT_EQ(number("SELECT order_id FROM kitchen_tickets WHERE id = ?1", source_ticket), target);
  EXPECT_EQ(text("SELECT place_label FROM kitchen_tickets WHERE id = ?1", source_ticket),
            "Salon · Masa 2 · Başlangıç");
  // The finished ticket stays with the cancelled source order.
  EXPECT_EQ(number("SELECT order_id FROM kitchen_tickets WHERE id = ?1", source_done), source);

  const AuditRow audit = only_audit("TABLE_MERGE");
  EXPECT_EQ(audit.entity_id, target);
  // The moved amounts are the source's figures from before the merge, since its own row holds
  // zeros afterwards.
  EXPECT_EQ(audit.details,
            "{\"moved_discount_kurus\":300,\"moved_paid_kurus\":1200,\"moved_total_kurus\":3000,"
            "\"source_order_id\":" +
                std::to_string(source) + ",\"source_table_id\":" + std::to_string(tables_[0]) +
                ",\"target_order_id\":" + std::to_string(target) +
                ",\"target_table_id\":" + std::to_string(tables_[1]) + "}");
  EXPECT_EQ(audit.staff_id, cashier_);
  EXPECT_EQ(audit.approved_by, nullopt);
}

TEST_F(OrderMoveTest, MergeNeverClosesTheTargetAndOccupiesAnEmptyOne) {
  const std::int64_t source = open_order(tables_[0]);
  const std::int64_t target = open_order(tables_[1], "EMPTY");
  line(source, 2000);
  line(target, 1000);
  // Both orders are fully paid yet open, so the merged one has 3000 due and 3000 paid. Nothing
  // remains, and it must stay open all the same.
  payment_row(source, 2000);
  payment_row(target, 1000);
  const db::OrderDetails merged = ops::merge_tables(conn(), tables_[0], tables_[1], nullopt);
  EXPECT_EQ(merged.order.status, db::OrderStatus::Open);
  EXPECT_EQ(merged.order.remaining_kurus, 0);
  // An EMPTY mark on the target is corrected, whereas the previous test shows BILL_REQUESTED being
  // kept.
  EXPECT_EQ(cafe().table_status(tables_[1]), "OCCUPIED");
  EXPECT_EQ(only_audit("TABLE_MERGE").staff_id, nullopt);
}

TEST_F(OrderMoveTest, MergeKeepsOneCustomerAndOnlyThatCustomersPoints) {
  const std::int64_t ayse = cafe().customer("Ayşe");
  const std::int64_t mehmet = cafe().customer("Mehmet");
  struct Case {
    const char* name;
    std::optional<std::int64_t> source_customer;
    std::optional<std::int64_t> target_customer;
    std::optional<std::int64_t> merged_customer;
    std::int64_t merged_points;
  };
  // The source redeemed 300 of points and the target 200.
  const std::vector<Case> cases = {
      {"only the source has one", ayse, nullopt, ayse, 300},
      {"different customers", ayse, mehmet, mehmet, 200},
      {"the same customer", ayse, ayse, ayse, 500},
      {"no customer on either", nullopt, nullopt, nullopt, 500},
      {"only the target has one", nullopt, mehmet, mehmet, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn().execute("UPDATE tables SET status = 'EMPTY'");
    const std::int64_t source = open_order(tables_[0]);
    const std::int64_t target = open_order(tables_[1]);
    line(source, 5000);
    line(target, 5000);
    cafe().set_customer(source, c.source_customer);
    cafe().set_customer(target, c.target_customer);
    // Points held without a balance behind them, which no redemption would allow.
    conn().execute("UPDATE orders SET points_kurus = 300 WHERE id = ?1", source);
    conn().execute("UPDATE orders SET points_kurus = 200 WHERE id = ?1", target);
    // The points were written directly, so both orders are recounted to bring their stored
    // discounts in line before the merge.
    ops::recompute_order_totals(conn(), source);
    ops::recompute_order_totals(conn(), target);

    const db::OrderDetails merged = ops::merge_tables(conn(), tables_[0], tables_[1], nullopt);
    EXPECT_EQ(merged.order.customer_id, c.merged_customer);
    EXPECT_EQ(merged.order.points_kurus, c.merged_points);
    // No other discount is on either order, so the merged discount must equal the points that were
    // kept.
    EXPECT_EQ(merged.order.discount_kurus, c.merged_points);
    // The merge has already cancelled the source; cancelling the target too frees both tables for
    // the next case.
    conn().execute("UPDATE orders SET status = 'CANCELLED' WHERE id = ?1", target);
  }
}

TEST_F(OrderMoveTest, MergeRefusalsRollEverythingBack) {
  struct Case {
    const char* name;
    bool source_has_order;
    bool target_has_order;
    const char* source_type;
    std::int64_t target_table_index;
    std::optional<std::int64_t> staff_id;
    // Stored money that makes the merge overflow part-way through.
    bool huge_payments;
    // Sets total and discount to the largest amount on both orders, so adding the two discounts
    // overflows.
    bool huge_discounts;
    ErrorKind kind;
    const char* error;
  };
  // Some cases break two conditions at once to pin the order of the checks: an unknown actor is
  // reported before the same-table error, and a missing source order before a missing target
  // order.
  const std::vector<Case> cases = {
      {"same table", true, true, "DINE_IN", 0, nullopt, false, false, ErrorKind::RuleRefused,
       "masa kendisine birleştirilemez"},
      {"same table, actor checked first", true, true, "DINE_IN", 0, 999'999, false, false,
       ErrorKind::NotFound, "personel bulunamadı"},
      {"no source order, checked first", false, false, "DINE_IN", 1, nullopt, false, false,
       ErrorKind::RuleRefused, "kaynak masada açık sipariş yok"},
      {"no target order", true, false, "DINE_IN", 1, nullopt, false, false, ErrorKind::RuleRefused,
       "hedef masada açık sipariş yok"},
      {"takeaway order", true, true, "TAKEAWAY", 1, nullopt, false, false, ErrorKind::RuleRefused,
       "yalnızca salon adisyonları birleştirilebilir"},
      {"unknown target table", true, true, "DINE_IN", 2, nullopt, false, false, ErrorKind::NotFound,
       "masa bulunamadı"},
      {"paid sum overflows", true, true, "DINE_IN", 1, nullopt, true, false,
       ErrorKind::InvalidInput, "ödeme tutarı taştı"},
      {"discount sum overflows", true, true, "DINE_IN", 1, nullopt, false, true,
       ErrorKind::InvalidInput, "indirim tutarı taştı"},
  };
  // Selected by index: 0 is the source table itself, 1 the ordinary target and 2 an id that no
  // table has.
  const std::vector<std::int64_t> targets = {tables_[0], tables_[1], 999'999};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn().execute("DELETE FROM payments");
    conn().execute("DELETE FROM order_items");
    conn().execute("DELETE FROM orders");
    conn().execute("UPDATE tables SET status = 'EMPTY'");
    if (c.source_has_order) {
      const std::int64_t source = open_order(tables_[0], "OCCUPIED", c.source_type);
      line(source, 2000);
      // The largest amount fits in one order, but with the target's payment of 1 the merged sum
      // passes the limit.
      if (c.huge_payments) payment_row(source, kMax);
    }
    if (c.target_has_order) {
      const std::int64_t target = open_order(tables_[1]);
      line(target, 2000);
      if (c.huge_payments) payment_row(target, 1);
    }
    if (c.huge_discounts) {
      // There is no WHERE clause, so both orders get the amount; the single bound value fills both
      // columns.
      conn().execute("UPDATE orders SET total_kurus = ?1, discount_kurus = ?1", kMax);
    }
    const std::string before = snapshot();
    EXPECT_DB_ERROR(
        ops::merge_tables(conn(), tables_[0], targets[c.target_table_index], c.staff_id), c.kind,
        c.error);
    EXPECT_FALSE(conn().in_transaction());
    // For the overflow cases this comparison matters most: whatever the merge had already moved
    // must be back in its place.
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(OrderMoveTest, RecomputePaidSumsThePaymentsOfAnOpenOrderOnly) {
  const std::int64_t order_id = open_order(tables_[0]);
  line(order_id, 5000);
  // Inserted directly, so the order's paid sum does not include the two payments until the recount
  // below.
  conn().execute(
      "INSERT INTO payments (order_id, amount_kurus, method, created_at) VALUES "
      "(?1, 1200, 'CASH', ?2), (?1, 300, 'CARD', ?2)",
      order_id, kNow);
  // 1200 + 300 is both returned and stored on the order.
  EXPECT_EQ(ops::recompute_paid(conn(), order_id), 1500);
  EXPECT_EQ(number("SELECT paid_kurus FROM orders WHERE id = ?1", order_id), 1500);
  // Once the order is closed the same call is refused, though its payments have not changed.
  conn().execute("UPDATE orders SET status = 'CLOSED' WHERE id = ?1", order_id);
  EXPECT_DB_ERROR(ops::recompute_paid(conn(), order_id), ErrorKind::RuleRefused,
                  "sipariş açık değil");
}

}  // namespace
}  // namespace zelvorin
