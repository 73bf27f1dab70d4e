// Opening table and takeaway orders and cancelling empty ones, on a fresh seeded database: the
// rows they write, the table status, the takeaway numbering across the local midnight (21:00
// UTC) and the audit records.

#include "orders/order_open.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/transaction.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using std::nullopt;

// 2024-03-10 20:59:59 UTC is the last second of the local day 2024-03-10; one second later the
// local day 2024-03-11 begins.
const std::int64_t kLastSecondOfDay =
    admin::days_from_civil(2024, 3, 10) * 86400 + 20 * 3600 + 59 * 60 + 59;

// Concatenates whole UTF-8 strings, so the count is in letters rather than bytes: repeat("ş", 40)
// is 40 letters but 80 bytes. The label tests rely on this to show that the length limit counts
// letters.
std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// Fixture holding two table ids and two staff ids. Tests call the operations under test directly
// and use the helpers to read back what the operations left in the database.
class OrderOpenTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // One hour before the last second of the local day, 22:59:59 local time. Tests can then move
    // the clock forward and either stay within the day or cross midnight.
    db::set_clock_unix_seconds(kLastSecondOfDay - 3600);
    table_ = cafe().seeded_table(0);
    // The highest table id, used where a test needs a table other than table_.
    other_table_ = conn().query_int64("SELECT MAX(id) FROM tables");
    admin_ = cafe().admin.id;
    waiter_ = cafe().waiter.id;
  }
  std::int64_t count(const char* sql) { return conn().query_int64(sql); }
  std::int64_t call_no(std::int64_t order_id) {
    return conn().query_int64("SELECT call_no FROM orders WHERE id = ?1", order_id);
  }
  // The columns of an audit record that differ between tests. staff_id is nullopt when the record
  // names nobody.
  struct AuditRow {
    std::string details;
    std::optional<std::int64_t> staff_id;
    std::int64_t entity_id = 0;
  };
  // Returns the records of one action in the order they were written, so index 0 is the oldest and
  // back() the newest. The columns that must be the same on all of them are checked while reading,
  // so a caller gets those checks without asking.
  std::vector<AuditRow> audit_rows(const char* action) {
    std::vector<AuditRow> rows;
    conn().for_each_row(
        "SELECT details, staff_id, entity_id, entity_type, approved_by_staff_id FROM audit_logs "
        "WHERE action = ?1 ORDER BY id",
        [&](const db::Statement& row) {
          // Column numbers follow the SELECT list: 3 is entity_type and 4 is approved_by_staff_id.
          EXPECT_EQ(row.text(3), "order");
          EXPECT_TRUE(row.is_null(4));
          rows.push_back({row.text(0), row.opt_int64(1), row.int64(2)});
        },
        action);
    return rows;
  }
  // A line of a plain product brought to the status (PENDING, SENT_TO_KITCHEN or VOID) by the
  // operations that do so. A comp that leaves nothing to pay closes the order, so the comp of a
  // line left standing on the open order is written straight.
  void add_line(std::int64_t order_id, std::string_view status, bool comp = false) {
    const testing::LineId line = cafe().add(order_id, cafe().plain_seeded_product());
    // PENDING needs no step of its own, as a line has that status once it is added.
    if (status == "SENT_TO_KITCHEN") cafe().send(order_id);
    if (status == "VOID") cafe().void_line(line);
    if (comp) conn().execute("UPDATE order_items SET is_comp = 1 WHERE id = ?1", line);
  }

  std::int64_t table_ = 0;
  std::int64_t other_table_ = 0;
  std::int64_t admin_ = 0;
  std::int64_t waiter_ = 0;
};

// Follows one table through three openings, then opens a second table to see a fresh order with a
// known opener.
TEST_F(OrderOpenTest, OpeningATableMakesOneOrderAndLaterOpeningsReturnIt) {
  const db::OrderDetails opened = ops::open_or_get_order(conn(), table_, nullopt);
  // The operation ends its own transaction before it returns.
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(opened.order.table_id, table_);
  EXPECT_EQ(opened.order.status, db::OrderStatus::Open);
  EXPECT_EQ(opened.order.order_type, db::OrderType::DineIn);
  EXPECT_EQ(opened.order.created_at, kLastSecondOfDay - 3600);
  EXPECT_EQ(opened.order.staff_id, nullopt);
  EXPECT_EQ(opened.order.customer_label, nullopt);
  EXPECT_TRUE(opened.items.empty());
  EXPECT_EQ(cafe().table_status(table_), "OCCUPIED");
  const auto opened_rows = audit_rows("ORDER_OPENED");
  ASSERT_EQ(opened_rows.size(), 1u);
  EXPECT_EQ(opened_rows[0].entity_id, opened.order.id);
  // The details are compared as text, so the key order and the lack of spaces are part of what is
  // expected.
  EXPECT_EQ(opened_rows[0].details,
            R"({"order_type":"DINE_IN","table_id":)" + std::to_string(table_) + "}");
  EXPECT_EQ(opened_rows[0].staff_id, nullopt);

  // A later opener fills in the missing waiter; the one after that does not replace him. The
  // table keeps its status, also BILL_REQUESTED, and no further audit record is written.
  conn().execute("UPDATE tables SET status = 'BILL_REQUESTED' WHERE id = ?1", table_);
  // Same order id as before, now with the waiter stored. The admin's call below must find him
  // still there.
  EXPECT_EQ(ops::open_or_get_order(conn(), table_, waiter_).order.id, opened.order.id);
  const db::OrderDetails again = ops::open_or_get_order(conn(), table_, admin_);
  EXPECT_EQ(again.order.id, opened.order.id);
  EXPECT_EQ(again.order.staff_id, waiter_);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 1);
  EXPECT_EQ(audit_rows("ORDER_OPENED").size(), 1u);
  EXPECT_EQ(cafe().table_status(table_), "BILL_REQUESTED");

  // A new order records its opener on the order, not on the audit record.
  const db::OrderDetails second = ops::open_or_get_order(conn(), other_table_, admin_);
  EXPECT_EQ(second.order.staff_id, admin_);
  EXPECT_EQ(audit_rows("ORDER_OPENED").back().staff_id, nullopt);
}

TEST_F(OrderOpenTest, RefusalsWriteNothing) {
  // Makes the waiter inactive for the two "personel pasif" refusals below, one for a table and one
  // for takeaway.
  conn().execute("UPDATE staff SET is_active = 0 WHERE id = ?1", waiter_);
  // 987654 stands for an id that no row has, here and in the other not-found checks.
  EXPECT_DB_ERROR(ops::open_or_get_order(conn(), 987654, nullopt), ErrorKind::NotFound,
                  "masa bulunamadı");
  EXPECT_DB_ERROR(ops::open_or_get_order(conn(), table_, 987654), ErrorKind::NotFound,
                  "personel bulunamadı");
  EXPECT_DB_ERROR(ops::open_or_get_order(conn(), table_, waiter_), ErrorKind::Inactive,
                  "personel pasif");
  EXPECT_DB_ERROR(ops::create_takeaway_order(conn(), "Ali", waiter_), ErrorKind::Inactive,
                  "personel pasif");
  // One letter over the limit; the numbering test stores a label of exactly 40.
  EXPECT_DB_ERROR(ops::create_takeaway_order(conn(), repeat("ş", 41), nullopt),
                  ErrorKind::InvalidInput, "müşteri etiketi çok uzun");
  EXPECT_DB_ERROR(ops::cancel_empty_order(conn(), 987654, nullopt), ErrorKind::NotFound,
                  "sipariş bulunamadı");
  EXPECT_FALSE(conn().in_transaction());
  // Checked once after all the refusals. The database started without orders or audit records, so
  // a single row left by one of them would show here.
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);
  EXPECT_EQ(cafe().table_status(table_), "EMPTY");
}

// The numbers run 1 (cancelled), 2 (closed), 3 and 4 on the first day, then 1, 2 and 3 on the
// next, with a dine-in order in between that takes none.
TEST_F(OrderOpenTest, TakeawayNumbersRestartAtLocalMidnightAndCountEveryStatus) {
  const db::OrderDetails first = ops::create_takeaway_order(conn(), nullopt, nullopt);
  EXPECT_EQ(first.order.customer_label, "Gel-Al #1");
  EXPECT_EQ(first.order.order_type, db::OrderType::Takeaway);
  EXPECT_EQ(first.order.table_id, nullopt);
  EXPECT_EQ(call_no(first.order.id), 1);
  // The cancelled order keeps its number 1, so the next one gets 2 and not 1 again.
  ops::cancel_empty_order(conn(), first.order.id, nullopt);
  const std::int64_t closed = ops::create_takeaway_order(conn(), nullopt, nullopt).order.id;
  conn().execute("UPDATE orders SET status = 'CLOSED', closed_at = created_at WHERE id = ?1",
                 closed);

  // Still the same local day, so the count goes on from 2.
  db::set_clock_unix_seconds(kLastSecondOfDay);
  // Blanks around the label are trimmed, the no-break space and the tab included. The escape takes
  // exactly four hex digits, so the A of the name is not read as part of it. A named order uses up
  // a number too, here 3.
  const db::OrderDetails named = ops::create_takeaway_order(conn(), " \u00A0Ayşe Hanım\t", admin_);
  EXPECT_EQ(named.order.customer_label, "Ayşe Hanım");
  EXPECT_EQ(named.order.staff_id, admin_);
  EXPECT_EQ(call_no(named.order.id), 3);
  // A label of blanks counts as no label and gets the numbered default.
  const db::OrderDetails blank = ops::create_takeaway_order(conn(), "   ", nullopt);
  EXPECT_EQ(blank.order.customer_label, "Gel-Al #4");
  EXPECT_EQ(call_no(blank.order.id), 4);

  // One second later the local date changes and the numbering restarts, so the label "Gel-Al #1"
  // occurs a second time in the table.
  db::set_clock_unix_seconds(kLastSecondOfDay + 1);
  const db::OrderDetails next_day = ops::create_takeaway_order(conn(), nullopt, nullopt);
  EXPECT_EQ(next_day.order.customer_label, "Gel-Al #1");
  EXPECT_EQ(call_no(next_day.order.id), 1);
  // Exactly 40 letters is still accepted and stored uncut.
  const db::OrderDetails longest = ops::create_takeaway_order(conn(), repeat("ğ", 40), nullopt);
  EXPECT_EQ(longest.order.customer_label, repeat("ğ", 40));
  EXPECT_EQ(call_no(longest.order.id), 2);

  // Dine-in orders never take part in the numbering.
  const std::int64_t dine_in = ops::open_or_get_order(conn(), table_, nullopt).order.id;
  // The IS NOT NULL condition turns an empty call_no into no row at all, which the optional query
  // reports as nullopt.
  EXPECT_EQ(conn().query_optional_int64("SELECT call_no FROM orders WHERE id = ?1 AND "
                                        "call_no IS NOT NULL",
                                        dine_in),
            nullopt);
  EXPECT_EQ(ops::create_takeaway_order(conn(), nullopt, nullopt).order.customer_label, "Gel-Al #3");

  const auto opened_rows = audit_rows("ORDER_OPENED");
  // Seven takeaway orders and one dine-in. The assertion stops the test before the indexes below
  // could run past the end.
  ASSERT_EQ(opened_rows.size(), 8u);
  EXPECT_EQ(opened_rows[2].entity_id, named.order.id);
  // A takeaway record carries the label as stored after trimming, and has no table_id key.
  EXPECT_EQ(opened_rows[2].details, R"({"customer_label":"Ayşe Hanım","order_type":"TAKEAWAY"})");
  EXPECT_EQ(opened_rows[2].staff_id, nullopt);
  EXPECT_EQ(opened_rows[3].details, R"({"customer_label":"Gel-Al #4","order_type":"TAKEAWAY"})");
}

// Runs each case on a new order of the same table and expects the refusal to change nothing.
TEST_F(OrderOpenTest, CancellingIsRefusedWhileTheOrderHoldsAnything) {
  struct Case {
    const char* name;
    const char* line_status;  // nullptr: no line
    bool comp;
    const char* order_change;  // SQL run on the order, ?1 its id; nullptr: none
    ErrorKind kind;
    const char* refusal;
  };
  // The comped line shows that a line blocks the cancel even when it costs nothing. The case with
  // both a payment and a line shows that the payment is reported first.
  const Case cases[] = {
      {"pending line", "PENDING", false, nullptr, ErrorKind::RuleRefused,
       "adisyonda ürün var, önce iptal et"},
      {"sent line", "SENT_TO_KITCHEN", false, nullptr, ErrorKind::RuleRefused,
       "adisyonda ürün var, önce iptal et"},
      {"comped line", "SENT_TO_KITCHEN", true, nullptr, ErrorKind::RuleRefused,
       "adisyonda ürün var, önce iptal et"},
      {"payment", nullptr, false, "UPDATE orders SET paid_kurus = 500 WHERE id = ?1",
       ErrorKind::RuleRefused, "adisyonda tahsilat var, boşaltılamaz"},
      {"payment and line", "PENDING", false, "UPDATE orders SET paid_kurus = 500 WHERE id = ?1",
       ErrorKind::RuleRefused, "adisyonda tahsilat var, boşaltılamaz"},
      {"closed order", nullptr, false,
       "UPDATE orders SET status = 'CLOSED', closed_at = created_at WHERE id = ?1",
       ErrorKind::RuleRefused, "sipariş açık değil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t order_id = ops::open_or_get_order(conn(), table_, nullopt).order.id;
    // The line goes in before the SQL change, while the order is still as the operations left it.
    if (c.line_status != nullptr) add_line(order_id, c.line_status, c.comp);
    if (c.order_change != nullptr) conn().execute(c.order_change, order_id);
    EXPECT_DB_ERROR(ops::cancel_empty_order(conn(), order_id, admin_), c.kind, c.refusal);
    EXPECT_FALSE(conn().in_transaction());
    EXPECT_TRUE(audit_rows("ORDER_CANCELLED").empty());
    // This holds for the closed order too, as the SQL of that case changes the order and not the
    // table.
    EXPECT_EQ(cafe().table_status(table_), "OCCUPIED");
    // Frees the table for the next case.
    conn().execute("UPDATE orders SET status = 'CLOSED' WHERE id = ?1", order_id);
  }
}

TEST_F(OrderOpenTest, CancellingFreesTheTableAndRecordsWhatWasCancelled) {
  const std::int64_t dine_in = ops::open_or_get_order(conn(), table_, waiter_).order.id;
  // A voided line does not block the cancel, and it stays on the cancelled order, where it is
  // counted below.
  add_line(dine_in, "VOID");
  // Puts the table in BILL_REQUESTED, so the cancel has to free it from that status and not just
  // from OCCUPIED.
  cafe().request_bill(dine_in);
  // Moves the clock so that closed_at can be told apart from the time of opening.
  db::set_clock_unix_seconds(kLastSecondOfDay);
  const db::OrderDetails cancelled = ops::cancel_empty_order(conn(), dine_in, admin_);
  EXPECT_EQ(cancelled.order.status, db::OrderStatus::Cancelled);
  EXPECT_EQ(cancelled.order.closed_at, kLastSecondOfDay);
  EXPECT_EQ(cancelled.items.size(), 1u);
  EXPECT_EQ(cafe().table_status(table_), "EMPTY");

  // Read before the takeaway cancel, which has no table to free and must leave this one alone.
  const std::string other_status = cafe().table_status(other_table_);
  const std::int64_t takeaway = ops::create_takeaway_order(conn(), "Paket", nullopt).order.id;
  ops::cancel_empty_order(conn(), takeaway, nullopt);
  EXPECT_EQ(cafe().table_status(other_table_), other_status);

  const auto rows = audit_rows("ORDER_CANCELLED");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].entity_id, dine_in);
  // Unlike the opening record, this one writes both the label and the table, with null for the one
  // that does not apply.
  EXPECT_EQ(rows[0].details, R"({"customer_label":null,"order_type":"DINE_IN","table_id":)" +
                                 std::to_string(table_) + "}");
  // The cancel record names who cancelled, while an opening record names nobody.
  EXPECT_EQ(rows[0].staff_id, admin_);
  EXPECT_EQ(rows[1].entity_id, takeaway);
  EXPECT_EQ(rows[1].details,
            R"({"customer_label":"Paket","order_type":"TAKEAWAY","table_id":null})");
  EXPECT_EQ(rows[1].staff_id, nullopt);

  // The freed table opens a new order.
  EXPECT_NE(ops::open_or_get_order(conn(), table_, nullopt).order.id, dine_in);
}

// Calls the variants that leave the transaction to the caller, and proves by a rollback that none
// of them committed.
TEST_F(OrderOpenTest, InnerOperationsWorkInsideTheCallersTransaction) {
  {
    db::WriteScope scope(conn());
    const std::int64_t order_id = ops::open_table_order(conn(), table_, nullopt).order.id;
    // The same connection sees its own uncommitted order.
    EXPECT_EQ(ops::find_open_order_of_table(conn(), table_), order_id);
    ops::cancel_order_if_empty(conn(), order_id, nullopt);
    EXPECT_EQ(ops::find_open_order_of_table(conn(), table_), nullopt);
    ops::insert_takeaway_order(conn(), "Ali", nullopt);
    // Still inside the transaction after a table opening, a cancel and a takeaway order.
    EXPECT_TRUE(conn().in_transaction());
    // The scope ends without a commit: everything above is rolled back with it.
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);
  EXPECT_EQ(cafe().table_status(table_), "EMPTY");
}

}  // namespace
}  // namespace zelvorin
