// Supplier orders, their receipt as a purchase, the reorder list and the stock-plan rights, run
// through the action table and the module runner with the clock set to the second, so the 14-day
// use window is tested at its edge.

#include "costing/stockplan.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "costing/costing_test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;
// Serves as the largest quantity or cover a caller can send, to reach the clamp and the overflow
// checks.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// Length of a day in seconds, the unit of the created_at values that the move helpers write.
constexpr std::int64_t kDay = 86400;

// Each test starts with one supplier and no active product, and adds the items it needs. Requests
// go through run(), so rights, input checks and the transaction are tested together, while past
// moves, minimums and odd states are written straight into the tables.
class StockPlanTest : public testing::CostingTest {
 protected:
  // The base set-up has to come first, since the statements after it already use the connection
  // and add a supplier.
  void SetUp() override {
    CostingTest::SetUp();
    // The demonstration products stay out of the reorder list.
    conn().execute("UPDATE products SET is_active = 0");
    // Kept in the fixture because place_order() puts this supplier on every order it saves.
    supplier_ = supplier("Toptancı");
  }
  // The quantity is taken as JSON and not as a number, so a test can also send a wrong type such
  // as the string "2".
  static json order_line(std::string_view kind, std::int64_t id, json qty) {
    return {{"item_kind", kind}, {"item_id", id}, {"qty", std::move(qty)}};
  }
  // Saves the order through the real action and returns the id from its answer. No member is
  // named, so the order is booked on the cashier, as the staff_id check in the saving test shows.
  // A refusal is not caught here and ends the calling test.
  std::int64_t place_order(json lines, std::string_view note = "") {
    return run("save_supplier_order",
               {{"supplier_id", supplier_}, {"note", note}, {"lines", std::move(lines)}})
        .at("id")
        .get<std::int64_t>();
  }
  // Reads the column itself and not the order list, because the list is cut at 100 rows and could
  // leave the order out.
  std::string status_of(std::int64_t order_id) {
    return conn().query_text("SELECT status FROM supplier_orders WHERE id = ?1", order_id);
  }
  // A move of the past, as sales, voids and waste of earlier days left it.
  void ingredient_move(std::int64_t id, std::int64_t delta, std::string_view reason,
                       std::int64_t at) {
    // Only the move is written and the item's stock quantity stays as it was. A test therefore
    // sets the stock and the use apart from each other. A negative delta takes from the shelf, a
    // positive one gives back.
    conn().execute(
        "INSERT INTO ingredient_moves (ingredient_id, delta, reason, created_at) "
        "VALUES (?1, ?2, ?3, ?4)",
        id, delta, reason, at);
  }
  // The same for products, whose moves stand in a table of their own.
  void product_move(std::int64_t id, std::int64_t delta, std::string_view reason, std::int64_t at) {
    conn().execute(
        "INSERT INTO stock_moves (product_id, delta, reason, created_at) VALUES (?1, ?2, ?3, ?4)",
        id, delta, reason, at);
  }
  // Any table name other than "products" updates the ingredients, so a misspelt name would set the
  // minimum of an ingredient without a warning.
  void set_min(std::string_view table, std::int64_t id, std::int64_t min_qty) {
    if (table == "products") {
      conn().execute("UPDATE products SET min_qty = ?1 WHERE id = ?2", min_qty, id);
    } else {
      conn().execute("UPDATE ingredients SET min_qty = ?1 WHERE id = ?2", min_qty, id);
    }
  }
  // The empty default payload carries no cover_days, so the action falls back to a cover of 7
  // days.
  json reorder(json payload = json::object()) { return run("reorder", std::move(payload)); }
  // The reorder row of the item, or null when it is not listed.
  json row_of(const json& list, std::int64_t id) {
    // Only item_id is compared and the first match is returned, so the caller has to look for an
    // id that stands once in the list.
    for (const json& row : list) {
      if (row.at("item_id") == id) return row;
    }
    return nullptr;
  }

  std::int64_t supplier_ = 0;
};

// The same calls run three times: as a waiter without the grant, as a waiter with it, and as a
// cashier with it. Receiving is tested apart, because it asks for another right and refuses with
// another text.
TEST_F(StockPlanTest, StockGrantOpensTheStockPlanForCashierAndWaiter) {
  const std::int64_t flour = ingredient("Un", 1);
  // The cancel call below needs an order that is still open, so one is placed before the table is
  // built.
  const std::int64_t open_order = place_order(json::array({order_line("INGREDIENT", flour, 1)}));
  struct Call {
    std::string action;
    json payload;
  };
  // The table is shared by all three rounds. Its cancel entry holds the id of the first order,
  // which can be cancelled only once.
  const std::vector<Call> calls = {
      {"save_supplier_order",
       {{"supplier_id", supplier_}, {"lines", json::array({order_line("INGREDIENT", flour, 2)})}}},
      {"supplier_orders", nullptr},
      {"reorder", nullptr},
      {"cancel_supplier_order", {{"id", open_order}}},
  };
  // Without the grant a waiter is refused every stock-plan action.
  for (const Call& call : calls) {
    {
      // The loop runs one check for several actions, so the trace names the action that failed.
      SCOPED_TRACE(call.action);
      EXPECT_DB_ERROR(run(call.action, call.payload, waiter_), ErrorKind::Denied,
                      "stok işlemi için yetkin yok");
    }
  }
  // The grants must come after the refused round, or that round would prove nothing.
  cafe().grant("WAITER", "stock");
  cafe().grant("CASHIER", "stock");
  for (const Call& call : calls) {
    EXPECT_NO_THROW(run(call.action, call.payload, waiter_)) << call.action;
  }
  // The refused round must have left this order open, as the waiter's cancel would otherwise have
  // been refused. The status now shows that the granted call really took effect.
  EXPECT_EQ(status_of(open_order), "CANCELLED");
  // The waiter has used up the first order, so the cashier needs a fresh one to cancel.
  const std::int64_t second = place_order(json::array({order_line("INGREDIENT", flour, 1)}));
  for (const Call& call : calls) {
    // The table is const and its id is stale by now, so the payload is copied before the id is
    // replaced.
    json payload = call.payload;
    if (call.action == "cancel_supplier_order") payload["id"] = second;
    EXPECT_NO_THROW(run(call.action, payload, cashier_)) << call.action;
  }
  // Receiving books a purchase: the grant does not open it.
  const std::int64_t third = place_order(json::array({order_line("INGREDIENT", flour, 1)}));
  // The payload is complete, and the waiter holds the stock grant at this point. Only the missing
  // purchase right is left as the reason for the refusal.
  EXPECT_DB_ERROR(run("receive_supplier_order",
                      {{"id", third},
                       {"paid", "NONE"},
                       {"lines", json::array({line("INGREDIENT", flour, 1, 10)})}},
                      waiter_),
                  ErrorKind::Denied, "bu işlem için yetkin yok");
  // The refusal has to come before any change to the order.
  EXPECT_EQ(status_of(third), "OPEN");
  // A member who does not exist holds no grant, and a call without a member is refused with the
  // stock plan's own text.
  EXPECT_DB_ERROR(stockplan::require_stock(conn(), 4242), ErrorKind::Denied,
                  "stok işlemi için yetkin yok");
  EXPECT_DB_ERROR(stockplan::require_stock(conn(), std::nullopt), ErrorKind::Denied,
                  "stok işlemi için yetkin yok");
  // The entry is taken from the table and called directly, so that it can be given a context that
  // names no member.
  const auto* receive = table_.find("receive_supplier_order");
  ASSERT_NE(receive, nullptr);
  EXPECT_DB_ERROR(receive->in_transaction(conn(), modules::ActionContext{}), ErrorKind::Denied,
                  "bu işlem için yetkin yok");
}

// Several payloads carry two faults, and the expected error tells which check comes first: the
// supplier id, then the supplier's existence, then the number of lines, then the length of the
// note. Moving a check in the action changes the message and fails a case here.
TEST_F(StockPlanTest, SavingAnOrderChecksInOrder) {
  const std::int64_t flour = ingredient("Un", 1, 0, "kg");
  const std::int64_t simit = product("Simit", false, 0);
  struct Case {
    json payload;
    ErrorKind kind;
    std::string error;
  };
  // One line over the limit of 100. All of them name the same ingredient, which is allowed: the
  // shortened list is accepted further down.
  json hundred_and_one = json::array();
  for (int i = 0; i < 101; ++i) hundred_and_one.push_back(order_line("INGREDIENT", flour, 1));
  // Puts the line under test in third place behind two good ones. A check that looked only at the
  // first line would miss it, and rows written too early would show up in the counts after the
  // loop.
  const auto lines_with = [&](json bad) {
    return json::array(
        {order_line("INGREDIENT", flour, 1), order_line("PRODUCT", simit, 2), std::move(bad)});
  };
  // The pairs that fix the order are supplier 999 with 101 lines, where the supplier is reported,
  // and 101 lines with a note of 300 characters, where the lines are reported. Quantities 0, -3,
  // 1000000001 and the string "2" all share one message.
  const std::vector<Case> cases = {
      {{{"lines", lines_with(order_line("INGREDIENT", flour, 1))}},
       ErrorKind::InvalidInput,
       "supplier_id gerekli"},
      {{{"supplier_id", 999}, {"lines", hundred_and_one}},
       ErrorKind::NotFound,
       "tedarikçi bulunamadı"},
      {{{"supplier_id", supplier_}},
       ErrorKind::InvalidInput,
       "siparişte 1 ile 100 arası kalem olmalı"},
      {{{"supplier_id", supplier_}, {"lines", hundred_and_one}, {"note", std::string(300, 'n')}},
       ErrorKind::InvalidInput,
       "siparişte 1 ile 100 arası kalem olmalı"},
      {{{"supplier_id", supplier_},
        {"lines", lines_with(order_line("INGREDIENT", flour, 1))},
        {"note", std::string(201, 'n')}},
       ErrorKind::InvalidInput,
       "metin en fazla 200 karakter olabilir"},
      {{{"supplier_id", supplier_}, {"lines", lines_with(order_line("Ürün", flour, 1))}},
       ErrorKind::InvalidInput,
       "item_kind geçersiz"},
      {{{"supplier_id", supplier_}, {"lines", lines_with(order_line("INGREDIENT", flour, 0))}},
       ErrorKind::InvalidInput,
       "sipariş miktarı en az 1 olmalı"},
      {{{"supplier_id", supplier_}, {"lines", lines_with(order_line("INGREDIENT", flour, -3))}},
       ErrorKind::InvalidInput,
       "sipariş miktarı en az 1 olmalı"},
      {{{"supplier_id", supplier_},
        {"lines", lines_with(order_line("INGREDIENT", flour, 1000000001))}},
       ErrorKind::InvalidInput,
       "sipariş miktarı en az 1 olmalı"},
      {{{"supplier_id", supplier_}, {"lines", lines_with(order_line("INGREDIENT", flour, "2"))}},
       ErrorKind::InvalidInput,
       "sipariş miktarı en az 1 olmalı"},
      {{{"supplier_id", supplier_}, {"lines", lines_with(order_line("PRODUCT", flour + 9999, 1))}},
       ErrorKind::NotFound,
       "stok kalemi bulunamadı"},
  };
  for (const Case& c : cases) {
    {
      SCOPED_TRACE(c.payload.dump());
      EXPECT_DB_ERROR(run("save_supplier_order", c.payload), c.kind, c.error);
    }
  }
  // Each refusal must leave both tables empty, also when two good lines stood before the bad one.
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM supplier_orders"), 0);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM supplier_order_lines"), 0);

  // Dropping one entry leaves exactly 100 lines, the most an order may hold.
  hundred_and_one.erase(hundred_and_one.begin());
  // One billion is the largest quantity taken; one more is refused in the table above.
  hundred_and_one.back() = order_line("PRODUCT", simit, 1000000000);
  // The blanks around the note are there to be trimmed, as the next query shows.
  const std::int64_t id = place_order(hundred_and_one, "  sabah getir ");
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM supplier_order_lines"), 100);
  // One joined string checks the whole row at once. COALESCE is needed because joining with a NULL
  // purchase_id would make the entire result NULL.
  EXPECT_EQ(conn().query_text("SELECT note || '|' || status || '|' || created_at || '|' || "
                              "staff_id || '|' || COALESCE(purchase_id, 'null') "
                              "FROM supplier_orders WHERE id = ?1",
                              id),
            "sabah getir|OPEN|" + std::to_string(kNow) + "|" + std::to_string(cashier_) + "|null");
  // An untracked product can be ordered; its unit is "adet".
  EXPECT_EQ(conn().query_text("SELECT name || ' ' || unit || ' ' || qty FROM supplier_order_lines "
                              "WHERE item_kind = 'PRODUCT'"),
            "Simit adet 1000000000");
}

// All orders are saved at the same clock second, so created_at cannot tell them apart and newest
// first has to follow the id.
TEST_F(StockPlanTest, OrderListOpenFirstNewestFirstAtMostHundred) {
  const std::int64_t flour = ingredient("Un", 1, 0, "kg");
  const std::int64_t sugar = ingredient("Şeker", 1, 0, "kg");
  std::vector<std::int64_t> ids;
  // Of these 102 orders two are cancelled below and one more is added, which leaves 101 open ones,
  // just over the limit of 100.
  for (int i = 0; i < 102; ++i) {
    ids.push_back(place_order(json::array({order_line("INGREDIENT", flour, i + 1)})));
  }
  run("cancel_supplier_order", {{"id", ids[101]}});
  run("cancel_supplier_order", {{"id", ids[100]}});
  // Sugar is sent before flour although it was created later, so the expected answer also shows
  // that lines keep the order in which they were sent.
  const std::int64_t two_lines = place_order(
      json::array({order_line("INGREDIENT", sugar, 7), order_line("INGREDIENT", flour, 3)}), "not");
  // Renamed after the order was saved. The list must still answer "Şeker", since a line keeps the
  // name it was ordered under, while the supplier's phone set next is read as it stands now.
  conn().execute("UPDATE ingredients SET name = 'Toz Şeker' WHERE id = ?1", sugar);
  conn().execute("UPDATE suppliers SET phone = '0555' WHERE id = ?1", supplier_);

  const json list = run("supplier_orders", nullptr);
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list[0], json({{"id", two_lines},
                           {"supplier_id", supplier_},
                           {"supplier_name", "Toptancı"},
                           {"supplier_phone", "0555"},
                           {"note", "not"},
                           {"status", "OPEN"},
                           {"created_at", kNow},
                           {"purchase_id", nullptr},
                           {"lines", json::array({{{"item_kind", "INGREDIENT"},
                                                   {"item_id", sugar},
                                                   {"name", "Şeker"},
                                                   {"unit", "kg"},
                                                   {"qty", 7}},
                                                  {{"item_kind", "INGREDIENT"},
                                                   {"item_id", flour},
                                                   {"name", "Un"},
                                                   {"unit", "kg"},
                                                   {"qty", 3}}})}}));
  // The 101 open orders fill the list, newest first; the cancelled ones are left out.
  EXPECT_EQ(list[1].at("id"), ids[99]);
  // Row k holds ids[100 - k], so the last row is ids[1], and ids[0], the oldest open order, falls
  // off the end.
  EXPECT_EQ(list[99].at("id"), ids[1]);
  for (const json& row : list) EXPECT_EQ(row.at("status"), "OPEN");
  // With most of them cancelled, the open ones still come first.
  conn().execute("UPDATE supplier_orders SET status = 'CANCELLED' WHERE id < ?1", ids[98]);
  // Three orders are open now: two_lines, ids[99] and ids[98].
  const json again = run("supplier_orders", nullptr);
  std::vector<std::string> heads;
  // Five rows reach across the border between the groups. ids[101] and ids[100] are newer than
  // ids[99] but follow it, which shows that the status is sorted before the id.
  for (int i = 0; i < 5; ++i) {
    heads.push_back(again[i].at("status").get<std::string>() + ":" +
                    std::to_string(again[i].at("id").get<std::int64_t>()));
  }
  EXPECT_EQ(heads, (std::vector<std::string>{
                       "OPEN:" + std::to_string(two_lines), "OPEN:" + std::to_string(ids[99]),
                       "OPEN:" + std::to_string(ids[98]), "CANCELLED:" + std::to_string(ids[101]),
                       "CANCELLED:" + std::to_string(ids[100])}));
}

// Cancelling changes the status and nothing else: the lines stay stored and the stock is not
// touched.
TEST_F(StockPlanTest, CancelOnlyAnOpenOrder) {
  const std::int64_t flour = ingredient("Un", 1);
  const std::int64_t id = place_order(json::array({order_line("INGREDIENT", flour, 1)}));
  EXPECT_EQ(run("cancel_supplier_order", {{"id", id}}), json(nullptr));
  EXPECT_EQ(status_of(id), "CANCELLED");
  EXPECT_DB_ERROR(run("cancel_supplier_order", {{"id", id}}), ErrorKind::RuleRefused,
                  "sipariş açık değil");
  // An unknown id gets the same refusal as an order that is no longer open. Receiving differs and
  // answers that the order was not found.
  EXPECT_DB_ERROR(run("cancel_supplier_order", {{"id", 5555}}), ErrorKind::RuleRefused,
                  "sipariş açık değil");
  EXPECT_DB_ERROR(run("cancel_supplier_order", json::object()), ErrorKind::InvalidInput,
                  "id gerekli");
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM supplier_order_lines"), 1);
  EXPECT_EQ(stock_of("INGREDIENT", flour), 1);
}

// Receiving saves a purchase and closes the order in one step. The refused calls come first, on
// the same order, so the success after them also proves that they left nothing behind.
TEST_F(StockPlanTest, ReceivingBooksThePurchaseOfTheLinesSent) {
  const std::int64_t flour = ingredient("Un", 10, 1000);
  const std::int64_t id = place_order(json::array({order_line("INGREDIENT", flour, 5)}));
  // A failing purchase leaves the order open and books nothing.
  EXPECT_DB_ERROR(run("receive_supplier_order",
                      {{"id", id}, {"lines", json::array({line("INGREDIENT", flour, 0, 10)})}}),
                  ErrorKind::InvalidInput, "alış miktarı en az 1 olmalı");
  // Neither lines nor paid are sent, and the lines are reported, so they are checked before paid.
  EXPECT_DB_ERROR(run("receive_supplier_order", {{"id", id}}), ErrorKind::InvalidInput,
                  "alışta 1 ile 200 arası kalem olmalı");
  EXPECT_DB_ERROR(run("receive_supplier_order",
                      {{"id", id}, {"lines", json::array({line("INGREDIENT", flour, 4, 10)})}}),
                  ErrorKind::InvalidInput, "paid geçersiz");
  // Eleven characters are one too many. The lines are missing as well, so the length of the text
  // is checked before them.
  EXPECT_DB_ERROR(run("receive_supplier_order", {{"id", id}, {"paid", "NONE-NONE-X"}}),
                  ErrorKind::InvalidInput, "metin en fazla 10 karakter olabilir");
  EXPECT_DB_ERROR(run("receive_supplier_order", {{"id", id}, {"doc_no", std::string(41, 'd')}}),
                  ErrorKind::InvalidInput, "metin en fazla 40 karakter olabilir");
  // Still open after all five refusals.
  EXPECT_EQ(status_of(id), "OPEN");
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM purchases"), 0);

  // The lines received, with their own quantities and costs, go to the purchase as sent.
  const json result =
      run("receive_supplier_order", {{"id", id},
                                     {"doc_no", "  İ-7  "},
                                     {"paid", " NONE "},
                                     {"lines", json::array({line("INGREDIENT", flour, 4, 10)})}});
  const std::int64_t purchase_id = conn().query_int64("SELECT MAX(id) FROM purchases");
  EXPECT_EQ(result, json({{"id", purchase_id}}));
  EXPECT_EQ(status_of(id), "RECEIVED");
  // The order keeps the id of its purchase, which links the two from now on.
  EXPECT_EQ(conn().query_int64("SELECT purchase_id FROM supplier_orders WHERE id = ?1", id),
            purchase_id);
  // The total is 10 and not 40: the last figure of a purchase line is the cost of the whole line,
  // not of one unit. The document number arrives trimmed.
  EXPECT_EQ(conn().query_text("SELECT doc_no || '|' || total_kurus || '|' || staff_id FROM "
                              "purchases"),
            "İ-7|10|" + std::to_string(cashier_));
  // 10 on the shelf and 4 received make 14; the 5 that were ordered play no part.
  EXPECT_EQ(stock_of("INGREDIENT", flour), 14);
  // One entry only, so the refused calls wrote none.
  EXPECT_EQ(cafe().audit_count("PURCHASE_SAVED"), 1);

  // A second receipt would book the goods twice, so it is refused once the order is no longer
  // open.
  EXPECT_DB_ERROR(
      run("receive_supplier_order", {{"id", id},
                                     {"paid", "NONE"},
                                     {"lines", json::array({line("INGREDIENT", flour, 4, 10)})}}),
      ErrorKind::RuleRefused, "sipariş açık değil");
  EXPECT_DB_ERROR(run("cancel_supplier_order", {{"id", id}}), ErrorKind::RuleRefused,
                  "sipariş açık değil");
  // Lines and paid are missing here too, yet the unknown order is what gets reported.
  EXPECT_DB_ERROR(run("receive_supplier_order", {{"id", 4444}}), ErrorKind::NotFound,
                  "sipariş bulunamadı");
  // An id sent as text is not converted to a number.
  EXPECT_DB_ERROR(run("receive_supplier_order", {{"id", "1"}}), ErrorKind::InvalidInput,
                  "id gerekli");
}

// Daily use is the use of the window divided by 14 and rounded up. The target is the larger of the
// minimum plus the use over the cover days and twice the minimum, and the suggestion is the target
// less the stock. A row is kept when something is to be ordered and the stock is at or below the
// minimum or runs out before the cover ends.
TEST_F(StockPlanTest, ReorderFiguresAtTheWorkedExamples) {
  struct Case {
    std::int64_t stock, min, used, cover;
    // A days_left of -1 means there is no daily use to divide by; 0 means the shelf is already
    // empty.
    std::int64_t daily_use, days_left;
    std::int64_t suggested;
    bool keep;
  };
  // The sixth row shows both conditions at work: max(4 + 7, 8) − 10 suggests 1, but 10 in stock is
  // above the minimum of 4 and lasts longer than 7 days, so it is not kept. The last two differ
  // only in the cover, 1 and 60 days at one a day.
  const std::vector<Case> cases = {
      {10, 4, 28, 7, 2, 5, 8, true},      // target max(4 + 14, 8) = 18; 5 days < 7
      {3, 5, 0, 7, 0, -1, 7, true},       // max(5, 10) − 3; kept since 3 <= 5
      {0, 0, 0, 7, 0, -1, 0, false},      // nothing to order
      {5, 0, 0, 7, 0, -1, -5, false},     // stock and no use
      {10, 4, 15, 7, 2, 5, 8, true},      // 15 / 14 rounds up to 2
      {10, 4, 14, 7, 1, 10, 1, false},    // 10 days last beyond the cover
      {-4, 0, 0, 7, 0, -1, 4, true},      // a negative stock lasts no day
      {20, 4, -7, 7, 0, -1, -12, false},  // more given back than used
      {0, 0, 14, 1, 1, 0, 1, true},      {0, 0, 14, 60, 1, 0, 60, true},
  };
  for (const Case& c : cases) {
    const stockplan::ReorderFigures f = stockplan::reorder_figures(c.stock, c.min, c.used, c.cover);
    EXPECT_EQ(f.daily_use, c.daily_use) << c.stock << "/" << c.min << "/" << c.used;
    EXPECT_EQ(f.days_left, c.days_left) << c.stock << "/" << c.min << "/" << c.used;
    // Written as a plain comparison, so a failure shows the inputs but not the value of the
    // suggestion.
    EXPECT_TRUE(f.suggested == c.suggested) << c.stock << "/" << c.min << "/" << c.used;
    EXPECT_EQ(f.keep, c.keep) << c.stock << "/" << c.min << "/" << c.used;
  }
}

// Flour carries every kind of move and purchase that has to be told apart. The other items each
// test one reason to be listed or left out.
TEST_F(StockPlanTest, ReorderListsWhatRunsLowWithItsLastPurchase) {
  const std::int64_t flour = ingredient("Un", 10, 0, "kg");
  set_min("ingredients", flour, 4);
  // 28 used in the window: sales, waste and a void that gave 2 back; older or other moves do
  // not count.
  ingredient_move(flour, -20, "SATIS", kNow - 14 * kDay);  // exactly at the window's start
  ingredient_move(flour, -6, "FIRE", kNow - kDay);
  ingredient_move(flour, -4, "SATIS", kNow - 3600);
  ingredient_move(flour, 2, "IPTAL", kNow - 60);
  // One second older than the edge, so these 50 stay out while the 20 at the edge count.
  ingredient_move(flour, -50, "SATIS", kNow - 14 * kDay - 1);
  ingredient_move(flour, -9, "SAYIM", kNow - kDay);
  ingredient_move(flour, 40, "ALIS", kNow - kDay);
  ingredient_move(flour, -8, "AKTARIM", kNow - kDay);
  const std::int64_t lemon = product("Limonata", true, 3);
  set_min("products", lemon, 5);
  // No stock, no minimum and no use give a suggestion of 0, so nothing is listed.
  const std::int64_t idle = ingredient("Tuz", 0, 0, "kg");
  // An untracked product. With no stock and a minimum of 5 it would be listed if it were tracked.
  const std::int64_t off = product("Kurabiye", false, 0);
  set_min("products", off, 5);
  const std::int64_t gone = ingredient("Eski", 0, 0, "kg");
  set_min("ingredients", gone, 5);
  // Set inactive only now; with a minimum of 5 and an empty shelf it would otherwise be listed.
  conn().execute("UPDATE ingredients SET is_active = 0 WHERE id = ?1", gone);
  // A product's sales count through its own stock moves.
  const std::int64_t water = product("Su", true, 30);
  product_move(water, -70, "SATIS", kNow - 2 * kDay);

  // The last purchase: the newest standing one; a cancelled later one does not count.
  const std::int64_t other = supplier("Değirmen");
  buy(supplier_, json::array({line("INGREDIENT", flour, 1, 999)}));
  // 1000 for 3 units gives the unit cost of 333 expected below, the fraction being dropped.
  buy(other, json::array({line("INGREDIENT", flour, 3, 1000)}));
  // If cancelled purchases counted, the row would name the first supplier and a unit cost of 5.
  const std::int64_t cancelled = buy(supplier_, json::array({line("INGREDIENT", flour, 1, 5)}));
  run("cancel_purchase", {{"id", cancelled}});
  // The purchases' own ALIS and ALIS_IPTAL moves are no use; the shelf is counted back to 10.
  run("record_count",
      {{"lines",
        json::array({{{"item_kind", "INGREDIENT"}, {"item_id", flour}, {"counted", 10}}})}});

  const json list = reorder();
  std::vector<std::int64_t> listed;
  for (const json& row : list) listed.push_back(row.at("item_id").get<std::int64_t>());
  // The order is compared too: the ingredient stands before the products.
  EXPECT_EQ(listed, (std::vector<std::int64_t>{flour, lemon, water}));
  EXPECT_EQ(row_of(list, idle), json(nullptr));
  EXPECT_EQ(row_of(list, off), json(nullptr));
  EXPECT_EQ(row_of(list, gone), json(nullptr));

  EXPECT_EQ(
      row_of(list, flour),
      json({{"item_kind", "INGREDIENT"},
            {"item_id", flour},
            {"name", "Un"},
            {"unit", "kg"},
            {"stock_qty", 10},
            {"min_qty", 4},
            {"used", 28},
            {"daily_use", 2},
            {"days_left", 5},
            {"suggested", 8},
            {"last",
             {{"supplier_id", other}, {"supplier_name", "Değirmen"}, {"unit_cost_kurus", 333}}}}));
  // Nothing was used, so the minimum alone decides: max(5, 10) − 3 = 7. The product was never
  // bought, so last is null.
  EXPECT_EQ(row_of(list, lemon), json({{"item_kind", "PRODUCT"},
                                       {"item_id", lemon},
                                       {"name", "Limonata"},
                                       {"unit", "adet"},
                                       {"stock_qty", 3},
                                       {"min_qty", 5},
                                       {"used", 0},
                                       {"daily_use", 0},
                                       {"days_left", -1},
                                       {"suggested", 7},
                                       {"last", nullptr}}));
  // 70 in 14 days: 5 a day, 6 days left, max(0 + 35, 0) − 30.
  EXPECT_EQ(row_of(list, water).at("suggested"), 5);
  EXPECT_EQ(row_of(list, water).at("days_left"), 6);
}

// Whole numbers are pulled into the range 1 to 60, while a missing value or one of another type
// falls back to 7.
TEST_F(StockPlanTest, CoverDaysAreClamped) {
  const std::int64_t flour = ingredient("Un", 0, 0, "kg");
  // 14 used within the window make exactly one a day.
  ingredient_move(flour, -14, "SATIS", kNow - kDay);
  struct Case {
    json payload;
    std::int64_t cover;
  };
  // 2.5 and "5" give 7 and not 2 or 5, so they are neither rounded nor converted. A null payload
  // behaves like an empty one.
  const std::vector<Case> cases = {
      {json::object(), 7},        {{{"cover_days", 0}}, 1},     {{{"cover_days", -30}}, 1},
      {{{"cover_days", 90}}, 60}, {{{"cover_days", 2.5}}, 7},   {{{"cover_days", "5"}}, 7},
      {{{"cover_days", 12}}, 12}, {{{"cover_days", kMax}}, 60}, {json(nullptr), 7},
  };
  for (const Case& c : cases) {
    // One a day on an empty shelf with no minimum: the suggestion is the cover itself.
    EXPECT_EQ(row_of(reorder(c.payload), flour).at("suggested"), c.cover) << c.payload.dump();
  }
}

// The suggestion is answered as a 64-bit number, so a kept row whose figure does not fit refuses
// the whole list instead of showing a wrapped value.
TEST_F(StockPlanTest, SuggestionBeyondSixtyFourBitsIsRefused) {
  const std::int64_t flour = ingredient("Un", 0, 0, "kg");
  set_min("ingredients", flour, kMax);
  // max(max + 0, 2 × max) − 0 leaves the 64-bit range.
  EXPECT_DB_ERROR(reorder(), ErrorKind::InvalidInput, "tutar taştı");
  // kMax is odd, so halving drops one and doubling gives kMax - 1, which still fits.
  set_min("ingredients", flour, kMax / 2);
  EXPECT_EQ(row_of(reorder(), flour).at("suggested"), kMax - 1);
  // A deep negative stock overflows the other way of the subtraction.
  conn().execute("UPDATE ingredients SET stock_qty = ?1, min_qty = 0 WHERE id = ?2",
                 std::numeric_limits<std::int64_t>::min(), flour);
  // 0 less the smallest 64-bit number is one more than kMax.
  EXPECT_DB_ERROR(reorder(), ErrorKind::InvalidInput, "tutar taştı");
  // A row that is not kept is never answered, so its figures refuse nothing.
  conn().execute("UPDATE ingredients SET stock_qty = ?1, min_qty = 0 WHERE id = ?2", kMax, flour);
  // With a full shelf and no minimum the suggestion is negative, so the item is left out and the
  // answer is an empty array, not null.
  EXPECT_EQ(reorder(), json::array());
}

}  // namespace
}  // namespace zelvorin
