// The kitchen display's actions, run as the program runs them (through the action table and the
// module runner), and the public queue board behind its key. Every time window is tested at its
// edges with the clock set to the second.

#include "orders/kitchen/kds.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/actions.hpp"
#include "core/settings.hpp"
#include "orders/kitchen/kitchen.hpp"
#include "support/action_test_support.hpp"
#include "support/query_plans.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// The tests write their times as offsets from this fixed second, so an edge such as kNow - 7200 is
// exact and does not depend on the machine's clock.
constexpr std::int64_t kNow = 1'750'000'000;

// Shared fixture: the helpers write orders directly with SQL and tickets through
// kitchen::create_ticket, the tests then drive the registered actions, and the readers below check
// what the database holds afterwards. Tickets hang on an order, so order() comes before ticket()
// or done_ticket().
class KdsTest : public testing::ActionTest {
 protected:
  // The base SetUp has to run first, because the cafe, its staff and the action table used below
  // come from it. The second waiter is added here so that the tests can tell a waiter's own orders
  // from a colleague's.
  void SetUp() override {
    ActionTest::SetUp();
    db::set_clock_unix_seconds(kNow);
    kds::register_actions(table_);
    cashier_ = cafe().cashier.id;
    waiter_ = cafe().waiter.id;
    other_waiter_ = cafe().add_member("İkinci Garson", db::StaffRole::Waiter, "4321").id;
  }

  using ActionTest::run;
  // Declaring run here would hide the base class's overloads of the same name; the
  // using-declaration above keeps the three-argument form callable, and this shorthand forwards to
  // it as the cashier.
  json run(std::string_view action, json payload) {
    return run(action, std::move(payload), cashier_);
  }

  // An OPEN order with one sent line, written straight: a send would put tickets of its own on
  // the boards these tests read, and the call numbers given here come from no operation.
  std::int64_t order(const char* type, std::optional<std::int64_t> call_no,
                     std::optional<std::int64_t> staff_id = std::nullopt,
                     std::int64_t created_at = kNow - 600) {
    // table_id is NULL even for a DINE_IN order, so the type alone makes it one. An absent
    // staff_id or call_no is stored as NULL, which stands for an order without a waiter or without
    // a call number.
    conn().execute(
        "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at, order_type,\n"
        "  staff_id, call_no)\n"
        "VALUES (NULL, 'OPEN', 0, 0, ?1, ?2, ?3, ?4)",
        created_at, type, staff_id, call_no);
    // Read before the next INSERT, which would replace the last row id with that of the order
    // line.
    const std::int64_t order_id = conn().last_insert_rowid();
    // INSERT ... SELECT copies the product with the lowest id, so the cafe must already have a
    // product; with an empty table no line would be written and item_of() would have nothing to
    // find.
    conn().execute(
        "INSERT INTO order_items (order_id, product_id, product_name, quantity, unit_price_kurus,\n"
        "  status, created_at)\n"
        "SELECT ?1, id, name, 1, price_kurus, 'SENT_TO_KITCHEN', ?2 FROM products ORDER BY id\n"
        "LIMIT 1",
        order_id, created_at);
    return order_id;
  }
  // Relies on order() writing exactly one line per order, so the query has a single row to return.
  std::int64_t item_of(std::int64_t order_id) {
    return conn().query_int64("SELECT id FROM order_items WHERE order_id = ?1", order_id);
  }
  // An OPEN ticket of the order with one line per name.
  std::int64_t ticket(std::int64_t order_id, std::vector<std::string> names,
                      db::PrinterTarget station = db::PrinterTarget::Kitchen,
                      std::int64_t created_at = kNow - 300) {
    std::vector<kitchen::NewTicketLine> lines;
    for (std::string& name : names) {
      // The ticket lines of one order all point at its single order line, whatever their names.
      // The names are free text and need not match the product stored there.
      lines.push_back({std::move(name), "", std::nullopt, item_of(order_id), 1, station});
    }
    // The place label is the same for DINE_IN and TAKEAWAY orders, so a test cannot tell them
    // apart by it.
    return kitchen::create_ticket(conn(), order_id, station, "Gel-Al", 0, created_at, lines);
  }
  // A DONE ticket finished `seconds_ago`, picked up or not.
  std::int64_t done_ticket(std::int64_t order_id, std::int64_t seconds_ago, bool picked = false) {
    // The ticket keeps the default creation time of kNow - 300 even when its finish is set hours
    // back, so a window that drops it must be measuring done_at.
    const std::int64_t id = ticket(order_id, {"Latte"});
    // Written straight to the ticket, so its lines keep an empty ready_at and no action runs.
    // done_at counts back from kNow and not from the current clock, so moving the clock later ages
    // the ticket.
    conn().execute(
        "UPDATE kitchen_tickets SET status = 'DONE', done_at = ?1, picked_at = ?2 WHERE id = ?3",
        kNow - seconds_ago, picked ? std::optional<std::int64_t>(kNow) : std::nullopt, id);
    return id;
  }
  // Ordered by id, so that index 0 is the first name handed to ticket(), index 1 the second, and
  // so on.
  std::vector<std::int64_t> line_ids(std::int64_t ticket_id) {
    std::vector<std::int64_t> ids;
    conn().for_each_row(
        "SELECT id FROM kitchen_ticket_items WHERE ticket_id = ?1 ORDER BY id",
        [&](const db::Statement& row) { ids.push_back(row.int64(0)); }, ticket_id);
    return ids;
  }
  // nullopt means the line is not marked ready. The step is checked with EXPECT_TRUE because the
  // ASSERT macros can only be used in functions returning void.
  std::optional<std::int64_t> ready_at(std::int64_t line_id) {
    auto stmt = conn().prepare("SELECT ready_at FROM kitchen_ticket_items WHERE id = ?1");
    stmt.bind_all(line_id);
    EXPECT_TRUE(stmt.step());
    return stmt.opt_int64(0);
  }
  std::string ticket_status(std::int64_t ticket_id) {
    return conn().query_text("SELECT status FROM kitchen_tickets WHERE id = ?1", ticket_id);
  }
  // SQL parameters can stand for values but not for column names, so the column is joined into the
  // text; the callers pass literals.
  std::optional<std::int64_t> ticket_time(const char* column, std::int64_t ticket_id) {
    auto stmt =
        conn().prepare(std::string("SELECT ") + column + " FROM kitchen_tickets WHERE id = ?1");
    stmt.bind_all(ticket_id);
    EXPECT_TRUE(stmt.step());
    return stmt.opt_int64(0);
  }
  std::int64_t count(const char* sql) { return conn().query_int64(sql); }
  // Keeps the order in which the action returned its rows, so comparing the result also checks the
  // sorting. The staff id matters, because the list depends on who asks.
  std::vector<std::int64_t> ready_ticket_ids(std::int64_t staff_id) {
    std::vector<std::int64_t> ids;
    for (const json& row : run("ready_list", json::object(), staff_id)) {
      ids.push_back(row.at("ticket_id").get<std::int64_t>());
    }
    return ids;
  }

  std::int64_t cashier_ = 0;
  std::int64_t waiter_ = 0;
  std::int64_t other_waiter_ = 0;
};

using Ids = std::vector<std::int64_t>;

TEST_F(KdsTest, MarkingLinesTogglesThemAndTheLastOneFinishesTheTicket) {
  const std::int64_t id = ticket(order("TAKEAWAY", 1), {"Latte", "Brownie"});
  const Ids lines = line_ids(id);

  // The extra parentheses round the expected JSON keep the commas inside its braces from being
  // read as separators of macro arguments.
  EXPECT_EQ(run("kitchen_item_ready", {{"id", lines[0]}}), (json{{"ticket_closed", false}}));
  EXPECT_EQ(ready_at(lines[0]), kNow);
  // A second mark on the same line clears ready_at instead of stamping the new time, and the
  // ticket stays open.
  db::set_clock_unix_seconds(kNow + 5);
  EXPECT_EQ(run("kitchen_item_ready", {{"id", lines[0]}}), (json{{"ticket_closed", false}}));
  EXPECT_EQ(ready_at(lines[0]), std::nullopt);
  EXPECT_EQ(ticket_status(id), "OPEN");

  // This third mark sets the line ready again, at kNow + 5. The clock then moves on, so that the
  // finishing time below can only come from the mark that closed the ticket.
  run("kitchen_item_ready", {{"id", lines[0]}});
  db::set_clock_unix_seconds(kNow + 40);
  // The waiter makes the closing mark, so the audit row must name the person who finished the
  // ticket and not the cashier who marked the other line.
  EXPECT_EQ(run("kitchen_item_ready", {{"id", lines[1]}}, waiter_),
            (json{{"ticket_closed", true}}));

  EXPECT_EQ(ticket_status(id), "DONE");
  EXPECT_EQ(ticket_time("done_at", id), kNow + 40);
  auto audit = conn().prepare(
      "SELECT entity_type, entity_id, details, created_at, staff_id, approved_by_staff_id\n"
      "FROM audit_logs WHERE action = 'TICKET_DONE'");
  ASSERT_TRUE(audit.step());
  EXPECT_EQ(audit.text(0), "kitchen_ticket");
  EXPECT_EQ(audit.int64(1), id);
  EXPECT_EQ(audit.text(2), "{}");
  EXPECT_EQ(audit.int64(3), kNow + 40);
  EXPECT_EQ(audit.opt_int64(4), waiter_);
  EXPECT_TRUE(audit.is_null(5));
  // There is no second row: the marks that left the ticket open wrote no TICKET_DONE entry.
  EXPECT_FALSE(audit.step());

  EXPECT_DB_ERROR(run("kitchen_item_ready", {{"id", lines[0]}}), ErrorKind::RuleRefused,
                  "fiş zaten kapalı");
  // Still the time of the third mark, which shows that the refused call neither cleared the line
  // nor stamped it anew.
  EXPECT_EQ(ready_at(lines[0]), kNow + 5);
}

TEST_F(KdsTest, AVoidedLineNeverKeepsATicketOpen) {
  const std::int64_t takeaway = order("TAKEAWAY", 1);
  // Changes the line's status behind the actions' back, so nothing looks at the ticket again until
  // the next mark.
  auto void_line = [&](std::int64_t line) {
    conn().execute("UPDATE kitchen_ticket_items SET status = 'VOID' WHERE id = ?1", line);
  };

  // The last open line made ready closes the ticket, whatever the voided line between.
  const Ids three = line_ids(ticket(takeaway, {"Latte", "Mocha", "Cookie"}));
  run("kitchen_item_ready", {{"id", three[0]}});
  void_line(three[1]);
  EXPECT_EQ(run("kitchen_item_ready", {{"id", three[2]}}), (json{{"ticket_closed", true}}));

  // Voided after the others were ready, the ticket stays open until a mark finds nothing left.
  const std::int64_t first = ticket(takeaway, {"Latte", "Mocha"});
  // Both tickets are brought to the same state, one line ready and one voided, because the two
  // marks tried below have opposite results and each needs a fresh ticket.
  const std::int64_t second = ticket(takeaway, {"Latte", "Mocha"});
  for (const std::int64_t id : {first, second}) {
    const Ids lines = line_ids(id);
    run("kitchen_item_ready", {{"id", lines[0]}});
    void_line(lines[1]);
  }
  // Voiding the last unready line does not close the ticket by itself; the check for remaining
  // lines runs as part of a mark.
  EXPECT_EQ(ticket_status(first), "OPEN");
  // Marking the voided line toggles it and finds nothing left to prepare.
  EXPECT_EQ(run("kitchen_item_ready", {{"id", line_ids(first)[1]}}),
            (json{{"ticket_closed", true}}));
  EXPECT_EQ(ticket_status(first), "DONE");
  // Marking the ready line makes it unready instead.
  EXPECT_EQ(run("kitchen_item_ready", {{"id", line_ids(second)[0]}}),
            (json{{"ticket_closed", false}}));
  EXPECT_EQ(ticket_status(second), "OPEN");
}

TEST_F(KdsTest, ActionsRefuseBadPayloadsAndRollBack) {
  const std::int64_t open = ticket(order("TAKEAWAY", 1), {"Latte"});
  struct Case {
    const char* action;
    json payload;
    ErrorKind kind;
    const char* message;
  };
  // An id of the wrong JSON type is answered like a missing one: the text "1" is not converted and
  // 1.5 is not cut down to 1. Recalling an open ticket gives the same error as an unknown one.
  // "KITCHEN BAR" has 11 characters, so the limit of 10 refuses it before the station name is
  // looked at.
  const Case cases[] = {
      {"kitchen_item_ready", json::object(), ErrorKind::InvalidInput, "id gerekli"},
      {"kitchen_item_ready", {{"id", "1"}}, ErrorKind::InvalidInput, "id gerekli"},
      {"kitchen_item_ready", {{"id", 999999}}, ErrorKind::NotFound, "fiş satırı bulunamadı"},
      {"pick_ready", {{"ticket_id", 1.5}}, ErrorKind::InvalidInput, "ticket_id gerekli"},
      {"kitchen_recall", json::object(), ErrorKind::InvalidInput, "ticket_id gerekli"},
      {"kitchen_recall", {{"ticket_id", open}}, ErrorKind::NotFound, "fiş açık veya bulunamadı"},
      {"kitchen_recall", {{"ticket_id", 999999}}, ErrorKind::NotFound, "fiş açık veya bulunamadı"},
      {"kitchen_board",
       {{"target", "bar"}},
       ErrorKind::InvalidInput,
       "istasyon BAR veya KITCHEN olmalı"},
      {"kitchen_board",
       {{"target", "NONE"}},
       ErrorKind::InvalidInput,
       "istasyon BAR veya KITCHEN olmalı"},
      {"kitchen_board",
       {{"target", "KITCHEN BAR"}},
       ErrorKind::InvalidInput,
       "metin en fazla 10 karakter olabilir"},
  };
  for (const Case& c : cases) {
    // Names the action and payload in a failure message, since the cases share one assertion.
    SCOPED_TRACE(c.action + std::string(" ") + c.payload.dump());
    EXPECT_DB_ERROR(run(c.action, c.payload), c.kind, c.message);
  }
  EXPECT_EQ(ticket_status(open), "OPEN");
}

// The window is 7200 seconds and includes its edge: 7199 and 7200 are listed, 7201 is not. The
// picked-up ticket and the open one are left out whatever their age.
TEST_F(KdsTest, ReadyListShowsTwoHoursOfUnpickedTicketsAndAWaiterOnlyHisOwn) {
  const std::int64_t mine = order("DINE_IN", std::nullopt, waiter_);
  // This order has no staff id, so its ticket belongs to no waiter and appears in the lists of
  // both.
  const std::int64_t nobodys = order("TAKEAWAY", 3);
  const std::int64_t theirs = order("DINE_IN", std::nullopt, other_waiter_);
  const std::int64_t inside = done_ticket(mine, 7199);
  const std::int64_t at_edge = done_ticket(nobodys, 7200);
  done_ticket(mine, 7201);
  done_ticket(mine, 60, /*picked=*/true);
  ticket(mine, {"Latte"});
  const std::int64_t other = done_ticket(theirs, 100);

  // Oldest finish first: 7200, 7199, then 100 seconds ago. The cashier sees the tickets of both
  // waiters.
  EXPECT_EQ(ready_ticket_ids(cashier_), (Ids{at_edge, inside, other}));
  EXPECT_EQ(ready_ticket_ids(waiter_), (Ids{at_edge, inside}));
  EXPECT_EQ(ready_ticket_ids(other_waiter_), (Ids{at_edge, other}));

  const json rows = run("ready_list", json::object(), cashier_);
  // The whole row is compared, so a field added, dropped or renamed in the action's reply fails
  // here.
  EXPECT_EQ(rows[0], (json{{"call_no", 3},
                           {"done_at", kNow - 7200},
                           {"order_id", nobodys},
                           {"order_type", "TAKEAWAY"},
                           {"place_label", "Gel-Al"},
                           {"printer_target", "KITCHEN"},
                           {"table_id", nullptr},
                           {"ticket_id", at_edge}}));

  // One second later the ticket at the edge is 7201 seconds old and drops out, while the one at
  // 7199 now sits exactly on the edge and stays.
  db::set_clock_unix_seconds(kNow + 1);
  EXPECT_EQ(ready_ticket_ids(cashier_), (Ids{inside, other}));
}

// Years of finished tickets pile up behind the ready list, which every floor device asks for every
// few seconds: its query must reach the last two hours through the index of finished tickets by
// their finishing time, which also gives its order, so that it neither scans them all nor sorts.
TEST_F(KdsTest, ReadyListReachesItsWindowThroughTheIndexWithoutASort) {
  const std::int64_t mine = order("DINE_IN", std::nullopt, waiter_);
  // The youngest of these thirty is 86400 seconds old, well past the two-hour window, so only the
  // ticket finished a minute ago may be listed.
  for (std::int64_t days_ago = 1; days_ago <= 30; ++days_ago) done_ticket(mine, days_ago * 86400);
  const std::int64_t recent = done_ticket(mine, 60);

  std::vector<std::string> ready_reads;
  {
    // The action runs on the handle's writer, which has no readers here.
    const testing::StatementTrace trace(
        database_->with_lock([](db::Connection& c) -> db::Connection& { return c; }));
    // Run as a waiter, so the statement captured is the one that limits the list to his own and
    // unassigned orders.
    EXPECT_EQ(ready_ticket_ids(waiter_), (Ids{recent}));
    ready_reads = trace.containing("FROM kitchen_tickets");
  }
  // ASSERT and not EXPECT, because front() on an empty vector is undefined.
  ASSERT_EQ(ready_reads.size(), 1u);
  const std::string plan = testing::query_plan(conn(), ready_reads.front());
  // SQLite's plan text prints > for a >= bound as well, so this agrees with the window including
  // its edge.
  EXPECT_NE(plan.find("USING INDEX idx_kitchen_tickets_done (status=? AND done_at>?)"),
            std::string::npos)
      << plan;
  // SQLite reports a separate sorting step as a temporary B-tree; without one, the rows come out
  // of the index already in order.
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

TEST_F(KdsTest, PickUpStampsOnlyFinishedTicketsAndRecallReopensThemUnready) {
  const std::int64_t takeaway = order("TAKEAWAY", 1);
  const std::int64_t open = ticket(takeaway, {"Latte"});
  const std::int64_t finished = ticket(takeaway, {"Latte", "Mocha"});
  // Finished through the action and not with done_ticket(), so that the lines carry a ready_at for
  // the recall to clear.
  for (const std::int64_t line : line_ids(finished)) run("kitchen_item_ready", {{"id", line}});
  ASSERT_EQ(ticket_status(finished), "DONE");

  // Picking up an open or unknown ticket is no error: the reply is null, as for a finished one,
  // and nothing is stamped.
  EXPECT_EQ(run("pick_ready", {{"ticket_id", open}}), nullptr);
  EXPECT_EQ(ticket_time("picked_at", open), std::nullopt);
  EXPECT_EQ(run("pick_ready", {{"ticket_id", 999999}}), nullptr);
  db::set_clock_unix_seconds(kNow + 10);
  run("pick_ready", {{"ticket_id", finished}});
  EXPECT_EQ(ticket_time("picked_at", finished), kNow + 10);
  db::set_clock_unix_seconds(kNow + 20);
  // A repeated pick-up is accepted and overwrites the earlier time, here kNow + 10 with kNow + 20.
  run("pick_ready", {{"ticket_id", finished}});
  EXPECT_EQ(ticket_time("picked_at", finished), kNow + 20);

  // Counted just before the recall, because finishing the ticket above has already written an
  // audit row; the recall must add none.
  const std::int64_t audits = count("SELECT COUNT(*) FROM audit_logs");
  EXPECT_EQ(run("kitchen_recall", {{"ticket_id", finished}}), nullptr);
  EXPECT_EQ(ticket_status(finished), "OPEN");
  EXPECT_EQ(ticket_time("done_at", finished), std::nullopt);
  EXPECT_EQ(ticket_time("picked_at", finished), std::nullopt);
  // Each line is unready again, so the kitchen has to mark them afresh before the ticket can close
  // a second time.
  for (const std::int64_t line : line_ids(finished)) EXPECT_EQ(ready_at(line), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits);
}

TEST_F(KdsTest, BoardListsOpenTicketsOldestFirstWithAllTheirLines) {
  const std::int64_t dine_in = order("DINE_IN", std::nullopt, waiter_);
  const std::int64_t takeaway = order("TAKEAWAY", 12);
  // Written before the older ticket, so its id is lower although it was created 80 seconds later;
  // only sorting by created_at puts it second.
  const std::int64_t late_bar = ticket(dine_in, {"Latte"}, db::PrinterTarget::Bar, kNow - 10);
  const std::int64_t early =
      ticket(takeaway, {"Brownie", "Cookie"}, db::PrinterTarget::Kitchen, kNow - 90);
  const std::int64_t finished = ticket(takeaway, {"Kurabiye"});
  // Set to DONE directly, to show that a finished ticket stays off the board.
  conn().execute("UPDATE kitchen_tickets SET status = 'DONE', done_at = ?1 WHERE id = ?2", kNow,
                 finished);
  const Ids lines = line_ids(early);
  run("kitchen_item_ready", {{"id", lines[0]}});
  // Voided after the other line was marked, so the ticket is still open with nothing left to
  // prepare. The board must list the voided line too, with its status, and not hide it.
  conn().execute("UPDATE kitchen_ticket_items SET status = 'VOID' WHERE id = ?1", lines[1]);
  const std::string waiter_name =
      conn().query_text("SELECT name FROM staff WHERE id = ?1", waiter_);

  const json all = run("kitchen_board", {{"target", ""}});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], (json{{"call_no", 12},
                          {"course", 0},
                          {"created_at", kNow - 90},
                          {"id", early},
                          {"order_id", takeaway},
                          {"order_type", "TAKEAWAY"},
                          {"place_label", "Gel-Al"},
                          {"printer_target", "KITCHEN"},
                          {"staff_name", ""},
                          {"items",
                           {{{"id", lines[0]},
                             {"is_ready", true},
                             {"modifiers_text", ""},
                             {"note", nullptr},
                             {"product_name", "Brownie"},
                             {"quantity", 1},
                             {"status", "OPEN"}},
                            {{"id", lines[1]},
                             {"is_ready", false},
                             {"modifiers_text", ""},
                             {"note", nullptr},
                             {"product_name", "Cookie"},
                             {"quantity", 1},
                             {"status", "VOID"}}}}}));
  EXPECT_EQ(all[1].at("id"), late_bar);
  EXPECT_EQ(all[1].at("staff_name"), waiter_name);
  EXPECT_EQ(all[1].at("call_no"), nullptr);
  // Leaving the target out gives the same board, with the tickets of both stations.
  EXPECT_EQ(run("kitchen_board", json::object()), all);

  // Spaces round the station name are trimmed before it is compared, whereas its letter case has
  // to match, as the refused "bar" above shows.
  const json bar = run("kitchen_board", {{"target", " BAR "}});
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_EQ(bar[0].at("id"), late_bar);
}

// Adds the public board to the fixture. It is called directly with a key and no staff id, unlike
// the actions, which run as a member of staff.
class QueueBoardTest : public KdsTest {
 protected:
  static constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
  json board(std::string_view key) { return kds::queue_board(*database_, key); }
};

TEST_F(QueueBoardTest, OpensOnlyWithItsKey) {
  // With no key stored, even the right one is refused, and with the same error as a wrong key
  // later, so the reply does not tell the two situations apart.
  const char* never_set[] = {"", kKey};
  for (const char* key : never_set)
    EXPECT_DB_ERROR(board(key), ErrorKind::NotFound, "ekran bulunamadı");
  settings::set_value(conn(), settings::kQueueKey, kKey);
  // Keeps the first 31 characters and changes only the last, so a comparison that stopped early
  // would let it through. The string is a named variable because the array below holds a pointer
  // into it.
  const std::string wrong_last_digit = std::string(kKey, 31) + "0";
  // The upper-case spelling and the first half of the key are refused as well: the match is exact
  // in case and length.
  const char* refused[] = {"", "0123456789ABCDEF0123456789ABCDEF", wrong_last_digit.c_str(),
                           "0123456789abcdef"};
  for (const char* key : refused) {
    SCOPED_TRACE(key);
    EXPECT_DB_ERROR(board(key), ErrorKind::NotFound, "ekran bulunamadı");
  }
  // An accepted key with nothing to show still gives both lists as empty arrays, and a null name
  // until one is set.
  EXPECT_EQ(
      board(kKey),
      (json{{"business_name", nullptr}, {"preparing", json::array()}, {"ready", json::array()}}));
  settings::set_value(conn(), settings::kBusinessName, "Köşe Kafe");
  EXPECT_EQ(board(kKey).at("business_name"), "Köşe Kafe");
}

TEST_F(QueueBoardTest, ShowsTakeawayCallNumbersWithinTheirWindows) {
  settings::set_value(conn(), settings::kQueueKey, kKey);
  // Finished tickets are shown for 1200 seconds, edge included, so orders 1 and 2 are listed and
  // order 3, at 1201, is not.
  done_ticket(order("TAKEAWAY", 1), 1199);
  done_ticket(order("TAKEAWAY", 2), 1200);
  done_ticket(order("TAKEAWAY", 3), 1201);
  done_ticket(order("TAKEAWAY", 4), 100, /*picked=*/true);
  // One ticket is still open and the other finished, so the order counts as preparing and must not
  // appear under ready too.
  const std::int64_t half_done = order("TAKEAWAY", 5);
  ticket(half_done, {"Latte"});
  done_ticket(half_done, 50);
  // For open tickets the limit is 21600 seconds from the order's creation, edge included: 6 is one
  // second too old and 7 is just inside. Both tickets are only 300 seconds old, so the ticket's
  // own age is not what decides.
  ticket(order("TAKEAWAY", 6, std::nullopt, kNow - 21601), {"Latte"});
  ticket(order("TAKEAWAY", 7, std::nullopt, kNow - 21600), {"Latte"});
  // DINE_IN orders stay off the board even when they have a call number.
  ticket(order("DINE_IN", 8), {"Latte"});
  done_ticket(order("DINE_IN", 9), 10);
  // Without a ticket the order is neither preparing nor ready.
  order("TAKEAWAY", 10);
  // Three finished tickets, one outside the window, must give the number 11 once, and the old
  // ticket must not keep the order off the board.
  const std::int64_t twice_done = order("TAKEAWAY", 11);
  done_ticket(twice_done, 5000);
  done_ticket(twice_done, 100);
  done_ticket(twice_done, 200);
  ticket(order("TAKEAWAY", std::nullopt), {"Latte"});

  // Order 1 comes before 2 although 2 finished a second earlier, so the list does not follow the
  // finishing time.
  EXPECT_EQ(board(kKey),
            (json{{"business_name", nullptr}, {"preparing", {5, 7}}, {"ready", {1, 2, 11}}}));

  // Two seconds on, orders 1 and 2 finished 1201 and 1202 seconds ago and order 7 is 21602 seconds
  // old, so all three leave. Order 5 was created only 602 seconds ago and stays.
  db::set_clock_unix_seconds(kNow + 2);
  // Braces round a single number make a one-element array here, not a plain number.
  EXPECT_EQ(board(kKey).at("ready"), (json{11}));
  EXPECT_EQ(board(kKey).at("preparing"), (json{5}));

  // Picking up one finished ticket is enough to leave the board.
  db::set_clock_unix_seconds(kNow);
  // The clock is back at kNow, so orders 1 and 2 are inside their window again and the pick-up is
  // the only thing that changes the list.
  const std::int64_t only = done_ticket(order("TAKEAWAY", 20), 10);
  EXPECT_EQ(board(kKey).at("ready"), (json{1, 2, 11, 20}));
  run("pick_ready", {{"ticket_id", only}});
  EXPECT_EQ(board(kKey).at("ready"), (json{1, 2, 11}));
}

}  // namespace
}  // namespace zelvorin
