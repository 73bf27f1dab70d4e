// Guest requests from a table's QR page: the checks of a post in their order (each refusal
// storing nothing), the limit of three open requests, repeated calls acknowledged but not stored,
// the trial run of an order that leaves no trace, the request list of the staff strip, and the
// answer that puts an accepted order on the table and sends it when nothing of the waiter's waits.

#include "guest/requests.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "catalog/menu.hpp"
#include "core/settings.hpp"
#include "guest/qr.hpp"
#include "guest/qr_actions.hpp"
#include "qr_fixture.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// Each test starts with ordering switched on, one seeded table with its token, and a small drinks
// menu. Staff answers and listings go through run(), guest posts through post(), and both work on
// the same database.
class GuestRequestTest : public testing::QrMenuTest {
 protected:
  void SetUp() override {
    QrMenuTest::SetUp();
    settings::set_value(conn(), settings::kQrOrdering, "1");
    table_id_ = cafe().seeded_table(2);
    // The tokens are made by the listing, for the other tables too. Later tests rely on that when
    // they look up the token of a second table directly.
    run("qr_tables", json::object(), cashier_);
    token_ = conn().query_text("SELECT token FROM qr_tables WHERE table_id = ?1", table_id_);

    drinks_ = cafe().category("İçecekler", db::PrinterTarget::Bar);
    tea_ = cafe().product(drinks_, "Çay", 2000);
    juice_ = cafe().product(drinks_, "Portakal Suyu", 6000);
    // Created as not on sale, so it exists in the catalogue but must be refused when ordered.
    closed_ = cafe().product(drinks_, "Eski Limonata", 3000, 10, false);
    sugar_ = cafe().modifier_group("Şeker", {drinks_});
    // Free of charge, so choosing it shows up in the line's options without moving its amount.
    lemon_ = cafe().modifier(sugar_, "Limonlu", 0);
    // The prices of the portions, 4000 and 8000, both differ from the product's own 6000, so an
    // amount shows which of the three was used.
    run("save_product_extras",
        {{"product_id", juice_},
         {"portions",
          {{{"name", "Küçük"}, {"price_kurus", 4000}},
           {{"name", "Büyük"}, {"price_kurus", 8000}}}}},
        admin_);
    big_ = conn().query_int64("SELECT id FROM portions WHERE name = 'Büyük'");
  }

  // A refusal leaves as an exception, so a test that ignores the result of a post still fails when
  // the post is refused.
  json post(const json& body) { return qr::submit_guest_request(database(), token_, body); }
  static json order_of(json items) { return {{"kind", "ORDER"}, {"items", std::move(items)}}; }
  // Sends neither a portion nor modifiers, which a tea does not need: its modifier group is
  // optional.
  json tea(std::int64_t quantity = 1) { return {{"product_id", tea_}, {"quantity", quantity}}; }

  // Row counts of everything a request or its trial run could leave behind.
  std::vector<std::int64_t> traces() {
    std::vector<std::int64_t> counts;
    // The count of the requests has to stay first, because the trial test adjusts element 0 by
    // position. MAX over no rows gives NULL, which COALESCE turns into 0. The last query looks for
    // lines under the label of the trial's own order.
    for (const char* sql :
         {"SELECT COUNT(*) FROM qr_requests", "SELECT COUNT(*) FROM orders",
          "SELECT COUNT(*) FROM order_items", "SELECT COUNT(*) FROM audit_logs",
          "SELECT COUNT(*) FROM stock_moves", "SELECT COALESCE(MAX(call_no), 0) FROM orders",
          "SELECT COUNT(*) FROM order_items WHERE order_id IN "
          "(SELECT id FROM orders WHERE customer_label = 'QR deneme')"}) {
      counts.push_back(conn().query_int64(sql));
    }
    return counts;
  }
  // Counts across all tables, not just the one the fixture posts for.
  std::int64_t open_requests() {
    return conn().query_int64("SELECT COUNT(*) FROM qr_requests WHERE status = 'OPEN'");
  }
  // Bypasses the checks of a post, so a test can set up states directly, including an order
  // without items. The kind is stored as given.
  void store_open(std::string_view kind) {
    conn().execute(
        "INSERT INTO qr_requests (table_id, kind, status, created_at) VALUES (?1, ?2, 'OPEN', 1)",
        table_id_, kind);
  }

  testing::TableId table_id_ = 0;
  std::string token_;
  testing::CategoryId drinks_ = 0;
  testing::ProductId tea_ = 0, juice_ = 0, closed_ = 0;
  testing::ModifierGroupId sugar_ = 0;
  testing::ModifierId lemon_ = 0;
  std::int64_t big_ = 0;
};

TEST_F(GuestRequestTest, EachCheckRefusesInItsTurnAndStoresNothing) {
  // One character above the limit of 120 that the refusal names.
  const std::string long_note(121, 'a');
  json thirty_one = json::array();
  for (int i = 0; i < 31; ++i) thirty_one.push_back(tea());
  struct Case {
    std::string name;
    std::string qr_menu;
    std::string ordering;
    // The rows are spread over the three kinds in turn, so three of them show that the limit
    // counts the kinds together.
    int open_before;  // open WAITER/BILL/ORDER requests stored first
    std::string token;
    json body;
    ErrorKind kind;
    std::string error;
  };
  const std::string good = token_;
  // Each case carries the faults of the later checks too, so that it shows which comes first.
  const std::vector<Case> cases = {
      {"menu off before the token",
       "0",
       "1",
       0,
       "yok",
       {{"kind", "x"}},
       ErrorKind::RuleRefused,
       "QR menü kapalı"},
      {"token before the kind",
       "1",
       "1",
       0,
       "yok",
       {{"kind", "x"}},
       ErrorKind::NotFound,
       "QR kod geçersiz"},
      {"lower-case kind",
       "1",
       "1",
       3,
       good,
       {{"kind", "waiter"}},
       ErrorKind::InvalidInput,
       "kind geçersiz"},
      {"missing kind", "1", "1", 0, good, json::object(), ErrorKind::InvalidInput, "kind geçersiz"},
      {"kind of another type",
       "1",
       "1",
       0,
       good,
       {{"kind", 1}},
       ErrorKind::InvalidInput,
       "kind geçersiz"},
      {"body that is no object", "1", "1", 0, good, json::array({"WAITER"}),
       ErrorKind::InvalidInput, "kind geçersiz"},
      {"three open before the ordering switch", "1", "0", 3, good, order_of(thirty_one),
       ErrorKind::RuleRefused, std::string(qr::kTooManyOpenRequests)},
      {"three open stop even the bill",
       "1",
       "1",
       3,
       good,
       {{"kind", "BILL"}},
       ErrorKind::RuleRefused,
       std::string(qr::kTooManyOpenRequests)},
      {"ordering switch before the count", "1", "10", 0, good, order_of(thirty_one),
       ErrorKind::RuleRefused, "QR ile sipariş kapalı"},
      {"31 items", "1", "1", 0, good, order_of(thirty_one), ErrorKind::InvalidInput,
       std::string(qr::kItemCountOutOfRange)},
      {"no items",
       "1",
       "1",
       0,
       good,
       {{"kind", "ORDER"}},
       ErrorKind::InvalidInput,
       std::string(qr::kItemCountOutOfRange)},
      {"items not a list",
       "1",
       "1",
       0,
       good,
       {{"kind", "ORDER"}, {"items", {{"a", 1}}}},
       ErrorKind::InvalidInput,
       std::string(qr::kItemCountOutOfRange)},
      {"quantity 21", "1", "1", 0, good, order_of({tea(), tea(21)}), ErrorKind::InvalidInput,
       std::string(qr::kGuestQuantityOutOfRange)},
      {"quantity 0 before a long note",
       "1",
       "1",
       0,
       good,
       {{"kind", "ORDER"}, {"items", {tea(0)}}, {"note", long_note}},
       ErrorKind::InvalidInput,
       std::string(qr::kGuestQuantityOutOfRange)},
      {"quantity as text", "1", "1", 0, good, order_of({{{"product_id", tea_}, {"quantity", "2"}}}),
       ErrorKind::InvalidInput, std::string(qr::kGuestQuantityOutOfRange)},
      {"inactive product as the second item", "1", "1", 0, good,
       order_of({tea(), {{"product_id", closed_}, {"quantity", 1}}}), ErrorKind::RuleRefused,
       "ürün satışta değil"},
      {"missing product id", "1", "1", 0, good, order_of({{{"quantity", 1}}}), ErrorKind::NotFound,
       "ürün bulunamadı"},
      {"unknown portion", "1", "1", 0, good,
       order_of({{{"product_id", juice_}, {"quantity", 1}, {"portion_id", 999999}}}),
       ErrorKind::NotFound, "porsiyon bulunamadı"},
      {"long note after a good trial",
       "1",
       "1",
       0,
       good,
       {{"kind", "ORDER"}, {"items", {tea()}}, {"note", long_note}},
       ErrorKind::InvalidInput,
       "metin en fazla 120 karakter olabilir"},
      {"long note of a first call",
       "1",
       "1",
       0,
       good,
       {{"kind", "WAITER"}, {"note", long_note}},
       ErrorKind::InvalidInput,
       "metin en fazla 120 karakter olabilir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must start from no open requests, as the ones planted for an earlier case would
    // count towards the limit.
    conn().execute("DELETE FROM qr_requests");
    const char* kinds[] = {"WAITER", "BILL", "ORDER"};
    for (int i = 0; i < c.open_before; ++i) store_open(kinds[i % 3]);
    // Both switches are written for each case, so a value set by one case cannot reach the next.
    settings::set_value(conn(), settings::kQrMenu, c.qr_menu);
    settings::set_value(conn(), settings::kQrOrdering, c.ordering);
    // Taken after the planted requests are in, so they belong to the state that the refusal has to
    // leave untouched.
    const std::vector<std::int64_t> before = traces();
    EXPECT_DB_ERROR(qr::submit_guest_request(database(), c.token, c.body), c.kind, c.error);
    // The item cases matter most here: they are refused at or after the trial run, whose order and
    // lines must be gone again.
    EXPECT_EQ(traces(), before);
  }
}

TEST_F(GuestRequestTest, RepeatedCallsAreAcknowledgedButStoredOnceAndThreeOpenStopTheTable) {
  const json ok = {{"ok", true}};
  EXPECT_EQ(post({{"kind", "WAITER"}}), ok);
  // The repeat is acknowledged before its note is looked at.
  EXPECT_EQ(post({{"kind", "WAITER"}, {"note", std::string(200, 'x')}}), ok);
  // The second call was answered like the first but added no row.
  EXPECT_EQ(open_requests(), 1);
  EXPECT_EQ(post({{"kind", "BILL"}, {"note", "  kartla  "}}), ok);
  EXPECT_EQ(post({{"kind", "BILL"}}), ok);
  EXPECT_EQ(open_requests(), 2);
  // The repeat came without a note and did not overwrite the first one, which is stored without
  // the spaces around it.
  EXPECT_EQ(conn().query_text("SELECT note FROM qr_requests WHERE kind = 'BILL'"), "kartla");
  // A call stores an empty list rather than NULL, so the column holds JSON for calls as well as
  // for orders.
  EXPECT_EQ(conn().query_text("SELECT items FROM qr_requests WHERE kind = 'BILL'"), "[]");

  // With two open a third, of any kind, is stored; then the table is full for every kind.
  EXPECT_EQ(post(order_of({tea(2)})), ok);
  EXPECT_EQ(open_requests(), 3);
  // A waiter call and a bill are already open, yet they are now refused instead of acknowledged as
  // repeats. The limit is therefore checked before the repeat.
  for (const char* kind : {"WAITER", "BILL", "ORDER"}) {
    SCOPED_TRACE(kind);
    // The items stay in the body for the calls too; the limit refuses it whatever else it carries.
    json body = order_of({tea()});
    body["kind"] = kind;
    EXPECT_DB_ERROR(post(body), ErrorKind::RuleRefused, qr::kTooManyOpenRequests);
  }
  EXPECT_EQ(open_requests(), 3);

  // Answering one makes room; another table is never held back by this one.
  const std::int64_t waiter_call =
      conn().query_int64("SELECT id FROM qr_requests WHERE kind = 'WAITER'");
  // Accepting a call gives null, since there is no order to show or print.
  EXPECT_EQ(run("answer_qr", {{"id", waiter_call}, {"accept", true}}, waiter_), nullptr);
  // The earlier waiter call is no longer open, so this one is no repeat and takes the place that
  // was freed.
  EXPECT_EQ(post({{"kind", "WAITER"}}), ok);
  EXPECT_EQ(open_requests(), 3);
  const std::string other =
      conn().query_text("SELECT token FROM qr_tables WHERE table_id = ?1", cafe().seeded_table(0));
  EXPECT_EQ(qr::submit_guest_request(database(), other, {{"kind", "WAITER"}}), ok);
  // Three of the first table and one of the second: the limit is counted for each table by itself.
  EXPECT_EQ(open_requests(), 4);
}

TEST_F(GuestRequestTest, OrderIsTriedWithoutTraceAndStoredWithNamesAndTheIdsAsSent) {
  const std::vector<std::int64_t> before = traces();
  // Malformed parts of an item are dropped, not refused. From the tea's modifiers only the whole
  // number survives; the text, the 2.5 and the null go. On the last line a portion sent as text
  // counts as no portion, and modifiers that are no list count as none.
  const json body = {
      {"kind", "ORDER"},
      {"note", "  az buzlu \t"},
      {"extra", "ignored"},
      {"items",
       {{{"product_id", tea_}, {"quantity", 2}, {"modifier_ids", {lemon_, "x", 2.5, nullptr}}},
        {{"product_id", juice_}, {"quantity", 1}, {"portion_id", big_}},
        {{"product_id", tea_}, {"quantity", 1}, {"portion_id", "büyük"}, {"modifier_ids", 5}}}}};
  EXPECT_EQ(post(body), json({{"ok", true}}));

  // Not const, because the one count that may grow is checked and then set back, after which the
  // remaining counts can be compared in one step.
  std::vector<std::int64_t> after = traces();
  EXPECT_EQ(after[0], before[0] + 1);
  after[0] = before[0];
  EXPECT_EQ(after, before) << "the trial left an order, line, audit record, stock move or number";

  const std::string stored = conn().query_text("SELECT items FROM qr_requests");
  const json items = json::parse(stored);
  ASSERT_EQ(items.size(), 3u);
  // The name does not come from the guest: the post sent ids only, and the product's name was
  // added when the request was stored. A missing portion is written as null, not left out.
  EXPECT_EQ(items[0], json({{"modifier_ids", {lemon_}},
                            {"name", "Çay"},
                            {"portion_id", nullptr},
                            {"product_id", tea_},
                            {"quantity", 2}}));
  EXPECT_EQ(items[1]["portion_id"], big_);
  EXPECT_EQ(items[1]["modifier_ids"], json::array());
  // The chosen portion becomes part of the stored name, so the name alone tells the staff which
  // size was ordered.
  EXPECT_EQ(items[1]["name"], "Portakal Suyu · Büyük");
  EXPECT_EQ(items[2]["portion_id"], nullptr);
  EXPECT_EQ(items[2]["modifier_ids"], json::array());
  // dump() without an indent writes no spaces and sorts the keys, so equal text means that the
  // stored form is exactly that.
  EXPECT_EQ(stored, items.dump()) << "stored as compact text";
  EXPECT_EQ(conn().query_text("SELECT note FROM qr_requests"), "az buzlu");
  // Joining the two columns checks both with one query: ORDER followed by OPEN.
  EXPECT_EQ(conn().query_text("SELECT kind || status FROM qr_requests"), "ORDEROPEN");

  // The day's call numbers go on as if the trial never happened.
  const testing::OrderId takeaway = cafe().takeaway();
  // The first takeaway of the day gets number 1, so the trial order has not used up a number.
  EXPECT_EQ(conn().query_int64("SELECT call_no FROM orders WHERE id = ?1", takeaway), 1);
}

TEST_F(GuestRequestTest, StaffStripListsOpenRequestsOldestFirstWithItemsAsValues) {
  post({{"kind", "WAITER"}, {"note", "su"}});
  post(order_of({tea(3)}));
  const std::string other =
      conn().query_text("SELECT token FROM qr_tables WHERE table_id = ?1", cafe().seeded_table(0));
  qr::submit_guest_request(database(), other, {{"kind", "BILL"}});
  // Two rows that a post would not produce: an open order whose items are not JSON, which has to
  // be listed all the same, and a rejected bill, which must stay out.
  conn().execute(
      "INSERT INTO qr_requests (table_id, kind, items, status, created_at)\n"
      "VALUES (?1, 'ORDER', 'bozuk', 'OPEN', 5), (?1, 'BILL', '[]', 'REJECTED', 6)",
      table_id_);

  const json list = run("qr_requests", json::object(), waiter_);
  // Two posts of the first table, one of the second and the planted open order; the rejected bill
  // is not among them.
  ASSERT_EQ(list.size(), 4u);
  // Starts below the first id, so the same strict comparison works for each row. It is the ids
  // that must rise, not the created_at values.
  std::int64_t last = 0;
  for (const json& row : list) {
    EXPECT_GT(row["id"].get<std::int64_t>(), last);
    last = row["id"].get<std::int64_t>();
    EXPECT_TRUE(row["items"].is_array());
    EXPECT_EQ(row["table_name"], conn().query_text("SELECT name FROM tables WHERE id = ?1",
                                                   row["table_id"].get<std::int64_t>()));
  }
  EXPECT_EQ(list[0]["kind"], "WAITER");
  EXPECT_EQ(list[0]["note"], "su");
  // The items arrive as JSON values that can be indexed, although the table holds them as text.
  EXPECT_EQ(list[1]["items"][0]["quantity"], 3);
  EXPECT_EQ(list[1]["items"][0]["name"], "Çay");
  EXPECT_EQ(list[2]["kind"], "BILL");
  EXPECT_EQ(list[3]["items"], json::array()) << "text that does not parse lists as no items";
  EXPECT_EQ(list[3]["item_details"], json::array());
  EXPECT_EQ(list[3]["total"], 0);
  EXPECT_EQ(list[0]["item_details"], json::array()) << "a call has no items to price";
  EXPECT_EQ(list[0]["total"], 0);
  // Pins the number of fields in a row, so a field that is added or dropped has to be changed here
  // too.
  EXPECT_EQ(list[0].size(), 9u);
  EXPECT_TRUE(list[0].contains("created_at"));
}

TEST_F(GuestRequestTest, StaffStripPricesEachItemAsAcceptingItWouldWriteTheLine) {
  // A second group that allows several choices, so one drink can carry a paid extra next to the
  // free lemon.
  const testing::ModifierGroupId extras = cafe().modifier_group("Ekstra", {drinks_}, true, false);
  const testing::ModifierId syrup = cafe().modifier(extras, "Şurup", 250);
  const testing::ModifierId honey = cafe().modifier(extras, "Bal", 150);
  // A takeaway price of its own, which a table's order does not take.
  run("save_product_extras",
      {{"product_id", tea_}, {"channel_prices", {{"TAKEAWAY", 1500}}}, {"portions", json::array()}},
      admin_);
  post({{"kind", "ORDER"},
        {"note", "acele"},
        {"items",
         {{{"product_id", tea_}, {"quantity", 2}, {"modifier_ids", {syrup, lemon_}}},
          {{"product_id", juice_}, {"quantity", 3}, {"portion_id", big_}},
          {{"product_id", juice_}, {"quantity", 1}, {"modifier_ids", {honey}}}}}});
  // Kept as raw text, to show later that listing the request does not rewrite what is stored.
  const std::string stored = conn().query_text("SELECT items FROM qr_requests");

  // Priced when listed: a price changed since the request counts as it now stands.
  admin::upsert_product(conn(), juice_, drinks_, "Portakal Suyu", 6500, 10, true);
  const json list = run("qr_requests", json::object(), waiter_);
  ASSERT_EQ(list.size(), 1u);
  // The tea line is 2 x (2000 + 250 + 0) = 4500. The large juice is 3 x 8000 = 24000: a portion's
  // price replaces the product's, so the rise to 6500 does not touch it. The plain juice takes the
  // new price and its extra, 6500 + 150 = 6650. Options keep the order in which the guest sent
  // them.
  const json expected_details = {
      {{"line_total", 2 * (2000 + 250 + 0)},
       {"name", "Çay"},
       {"options", {"Şurup", "Limonlu"}},
       {"quantity", 2}},
      {{"line_total", 3 * 8000},
       {"name", "Portakal Suyu · Büyük"},
       {"options", json::array()},
       {"quantity", 3}},
      {{"line_total", 6500 + 150},
       {"name", "Portakal Suyu"},
       {"options", {"Bal"}},
       {"quantity", 1}},
  };
  EXPECT_EQ(list[0]["item_details"], expected_details);
  // The sum of the three lines, 35150.
  EXPECT_EQ(list[0]["total"], 4500 + 24000 + 6650);
  EXPECT_EQ(list[0]["items"], json::parse(stored)) << "items stay as stored";
  EXPECT_EQ(conn().query_text("SELECT items FROM qr_requests"), stored);

  // Accepting it writes exactly these lines at exactly these amounts.
  const json result =
      run("answer_qr", {{"id", conn().query_int64("SELECT id FROM qr_requests")}, {"accept", true}},
          waiter_);
  const json& lines = result["order"]["items"];
  // Must stop the test on a mismatch, because the loop indexes both lists by the same position.
  ASSERT_EQ(lines.size(), expected_details.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    // Line by line, the strip and the written order have to agree on name and amount; a change to
    // how either is priced has to be made in both.
    EXPECT_EQ(lines[i]["product_name"], expected_details[i]["name"]);
    EXPECT_EQ(lines[i]["line_total_kurus"], expected_details[i]["line_total"]);
  }
}

TEST_F(GuestRequestTest, StaffStripShowsWhatTheCatalogueNoLongerHoldsAsFarAsItIsKnown) {
  const testing::ModifierGroupId extras = cafe().modifier_group("Ekstra", {drinks_}, true, false);
  const testing::ModifierId syrup = cafe().modifier(extras, "Şurup", 250);
  // One line for each outcome: a modifier that disappears, a portion that disappears, and a line
  // that loses nothing.
  post(order_of({{{"product_id", tea_}, {"quantity", 2}, {"modifier_ids", {syrup, lemon_}}},
                 {{"product_id", juice_}, {"quantity", 1}, {"portion_id", big_}},
                 {{"product_id", juice_}, {"quantity", 1}}}));
  // The portions are saved anew (so the one chosen is gone) and a modifier is deleted.
  run("save_product_extras",
      {{"product_id", juice_}, {"portions", {{{"name", "Büyük"}, {"price_kurus", 9000}}}}}, admin_);
  conn().execute("DELETE FROM modifiers WHERE id = ?1", syrup);
  // Requests no guest page could post: a product that never was, a quantity the order core
  // refuses, and an amount past what one line may hold.
  const std::int64_t dear = cafe().product(drinks_, "Şampanya", 100000000000);
  // Inserted directly, since the trial run of a post would refuse such lines before they were
  // stored.
  conn().execute(
      "INSERT INTO qr_requests (table_id, kind, items, status, created_at) VALUES (?1, 'ORDER', "
      "?2, "
      "'OPEN', 7)",
      table_id_,
      json::array({{{"name", "Hayalet"}, {"product_id", 99999}, {"quantity", 1}},
                   {{"name", "Çay"}, {"product_id", tea_}, {"quantity", 0}},
                   {{"name", "Şampanya"}, {"product_id", dear}, {"quantity", 2}},
                   {{"name", "Şampanya"}, {"product_id", dear}, {"quantity", 1}}})
          .dump());

  const json list = run("qr_requests", json::object(), waiter_);
  ASSERT_EQ(list.size(), 2u);
  // The deleted syrup drops out of the options and the price, leaving 2 x 2000. The large juice
  // shows 0 although a portion of the same name now costs 9000: the portion is looked up by its
  // stored id, not by name. The stored name is still shown. The plain juice is unaffected.
  EXPECT_EQ(
      list[0]["item_details"],
      json({{{"line_total", 2 * 2000}, {"name", "Çay"}, {"options", {"Limonlu"}}, {"quantity", 2}},
            {{"line_total", 0},
             {"name", "Portakal Suyu · Büyük"},
             {"options", json::array()},
             {"quantity", 1}},
            {{"line_total", 6000},
             {"name", "Portakal Suyu"},
             {"options", json::array()},
             {"quantity", 1}}}));
  // Lines that cannot be priced add nothing, and the rest of the request is still summed: 4000 + 0
  // + 6000.
  EXPECT_EQ(list[0]["total"], 4000 + 6000);
  const json& planted = list[1]["item_details"];
  ASSERT_EQ(planted.size(), 4u);
  // With no product to ask, the name comes from the stored item itself.
  EXPECT_EQ(
      planted[0],
      json({{"line_total", 0}, {"name", "Hayalet"}, {"options", json::array()}, {"quantity", 1}}));
  // The product exists, but a quantity of 0 cannot become a line, so it is listed at 0.
  EXPECT_EQ(planted[1]["line_total"], 0);
  // Twice 100000000000 is past the bound for one line, so the strip shows 0 rather than the
  // product of the two.
  EXPECT_EQ(planted[2]["line_total"], 0);
  EXPECT_EQ(planted[2]["name"], "Şampanya");
  EXPECT_EQ(planted[3]["line_total"], 100000000000);
  // Only the last of the four planted lines has an amount, so it makes up the whole total.
  EXPECT_EQ(list[1]["total"], 100000000000);
}

TEST_F(GuestRequestTest, AnsweringRejectsAnythingButTrueAndAnswersOnlyOnce) {
  struct Case {
    json accept;
    std::string kind;
  };
  // Only the JSON value true accepts. The text true, the number 1, null, false and a missing field
  // all reject. The accepted case is a bill, as the planted order has no items to send.
  const std::vector<Case> cases = {{"true", "WAITER"}, {1, "BILL"},      {nullptr, "ORDER"},
                                   {json(), "WAITER"}, {false, "ORDER"}, {true, "BILL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept.dump() + " " + c.kind);
    conn().execute("DELETE FROM qr_requests");
    store_open(c.kind);
    const std::int64_t id = conn().query_int64("SELECT id FROM qr_requests");
    json payload = {{"id", id}};
    // The null paired with WAITER stands for a payload without the field, while the null paired
    // with ORDER is sent as it is. Both ways of saying nothing are covered like this.
    if (!c.accept.is_null() || c.kind != "WAITER") payload["accept"] = c.accept;
    const std::int64_t orders = conn().query_int64("SELECT COUNT(*) FROM orders");
    EXPECT_EQ(run("answer_qr", payload, waiter_), nullptr);
    // The type is asked first because get<bool>() throws on a value that is no boolean.
    const bool accepted = c.accept.is_boolean() && c.accept.get<bool>();
    EXPECT_EQ(conn().query_text("SELECT status FROM qr_requests"),
              accepted ? "ACCEPTED" : "REJECTED");
    EXPECT_EQ(conn().query_int64("SELECT handled_by FROM qr_requests"), waiter_);
    // Neither a rejection nor an accepted call opens an order.
    EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM orders"), orders);
    // The second answer comes from another member of staff, so the check after it can tell that
    // handled_by still names the first.
    EXPECT_DB_ERROR(run("answer_qr", {{"id", id}, {"accept", true}}, cashier_),
                    ErrorKind::RuleRefused, qr::kRequestAlreadyAnswered);
    EXPECT_EQ(conn().query_int64("SELECT handled_by FROM qr_requests"), waiter_);
  }
  // An id that was never given gets the same refusal as a request that was already answered.
  EXPECT_DB_ERROR(run("answer_qr", {{"id", 999999}, {"accept", false}}, cashier_),
                  ErrorKind::RuleRefused, qr::kRequestAlreadyAnswered);
  // An id sent as text is not converted; it is refused like a missing one.
  EXPECT_DB_ERROR(run("answer_qr", {{"id", "1"}, {"accept", false}}, cashier_),
                  ErrorKind::InvalidInput, "id gerekli");
  EXPECT_DB_ERROR(run("answer_qr", {{"accept", false}}, cashier_), ErrorKind::InvalidInput,
                  "id gerekli");
}

TEST_F(GuestRequestTest, AcceptedOrderAtAnEmptyTableOpensItAddsTheNotedLinesAndSendsThem) {
  post({{"kind", "ORDER"},
        {"note", "acele"},
        {"items",
         {{{"product_id", tea_}, {"quantity", 2}, {"modifier_ids", {lemon_}}},
          {{"product_id", juice_}, {"quantity", 1}, {"portion_id", big_}}}}});
  const std::int64_t id = conn().query_int64("SELECT id FROM qr_requests");
  // The test is about opening a table, so the table must not have an order yet.
  ASSERT_EQ(cafe().table_status(table_id_), "EMPTY");

  const json result = run("answer_qr", {{"id", id}, {"accept", true}}, waiter_);
  // The table had no lines waiting, so the accepted ones go to the kitchen at once.
  EXPECT_EQ(result["is_sent"], true);
  EXPECT_EQ(result["is_closed"], false);
  const std::int64_t order_id = result["print_order"].get<std::int64_t>();
  EXPECT_EQ(result["order"]["order"]["id"], order_id);
  EXPECT_EQ(conn().query_int64("SELECT table_id FROM orders WHERE id = ?1", order_id), table_id_);
  EXPECT_EQ(conn().query_text("SELECT order_type FROM orders WHERE id = ?1", order_id), "DINE_IN");
  // The order belongs to whoever accepted the request, since the guest is no member of staff.
  EXPECT_EQ(conn().query_int64("SELECT staff_id FROM orders WHERE id = ?1", order_id), waiter_);
  EXPECT_EQ(cafe().table_status(table_id_), "OCCUPIED");
  // The request has one note, and it is written on each of its lines. The next query counts
  // without the filters, so the two together show that there are no other lines.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM order_items WHERE order_id = ?1 AND "
                               "status = 'SENT_TO_KITCHEN' AND note = 'acele'",
                               order_id),
            2);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM order_items WHERE order_id = ?1", order_id),
            2);
  EXPECT_EQ(conn().query_int64("SELECT quantity FROM order_items WHERE order_id = ?1 AND "
                               "product_id = ?2",
                               order_id, tea_),
            2);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM order_item_modifiers"), 1);
  // The unit price is the portion's 8000 and not the product's 6000.
  EXPECT_EQ(
      conn().query_int64("SELECT unit_price_kurus FROM order_items WHERE product_id = ?1", juice_),
      8000);
  EXPECT_GE(
      conn().query_int64("SELECT COUNT(*) FROM kitchen_tickets WHERE order_id = ?1", order_id), 1);
  EXPECT_EQ(conn().query_text("SELECT status FROM qr_requests"), "ACCEPTED");
}

TEST_F(GuestRequestTest, AcceptedOrderWaitsWithTheWaitersOwnPendingLines) {
  // The table already has an open order with a line that the waiter has not sent yet.
  const testing::OrderId order_id = cafe().table_order(table_id_, waiter_);
  const testing::LineId own = cafe().add(order_id, juice_);
  post(order_of({tea(1)}));  // no note: the lines carry none
  const std::int64_t id = conn().query_int64("SELECT id FROM qr_requests");

  const json result = run("answer_qr", {{"id", id}, {"accept", true}}, cashier_);
  // Sending works on the whole order in this case: it would take the waiter's unfinished line
  // along, so the guest's line waits with it.
  EXPECT_EQ(result["is_sent"], false);
  // The order's id is returned even when nothing was sent, so is_sent is the field that tells the
  // two cases apart.
  EXPECT_EQ(result["print_order"], order_id);
  EXPECT_EQ(cafe().line_status(own), "PENDING");
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM order_items WHERE order_id = ?1 AND "
                               "product_id = ?2 AND status = 'PENDING' AND note IS NULL",
                               order_id, tea_),
            1);
  EXPECT_EQ(
      conn().query_int64("SELECT COUNT(*) FROM kitchen_tickets WHERE order_id = ?1", order_id), 0);
  // Both lines stand in the same order: accepting joined the open one and did not start a second.
  EXPECT_EQ(result["order"]["items"].size(), 2u);
}

TEST_F(GuestRequestTest, AcceptedOrderThatNoLongerGoesThroughRollsBackAndStaysOpen) {
  // The tea comes first on purpose. It can still be added when the request is accepted, and only
  // the second line fails, so there is something to roll back.
  post(order_of({tea(1), {{"product_id", juice_}, {"quantity", 1}}}));
  const std::int64_t id = conn().query_int64("SELECT id FROM qr_requests");
  // Takes the juice off sale after its trial run has passed, so the refusal can only come from the
  // accept itself.
  admin::upsert_product(conn(), juice_, drinks_, "Portakal Suyu", 6000, 10, false);
  const std::int64_t orders = conn().query_int64("SELECT COUNT(*) FROM orders");

  EXPECT_DB_ERROR(run("answer_qr", {{"id", id}, {"accept", true}}, waiter_), ErrorKind::RuleRefused,
                  "ürün satışta değil");
  EXPECT_EQ(conn().query_text("SELECT status FROM qr_requests"), "OPEN");
  // The answering waiter must not stay on the request either, or it would look handled while still
  // open.
  EXPECT_TRUE(conn().query_optional_int64("SELECT handled_by FROM qr_requests WHERE handled_by "
                                          "IS NOT NULL") == std::nullopt);
  // Opening the order and adding the tea happen before the failure, so an unchanged count shows
  // that the accept is undone as a whole.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM orders"), orders);
  EXPECT_EQ(cafe().table_status(table_id_), "EMPTY");

  // A stored list that holds nothing cannot be sent either.
  conn().execute("UPDATE qr_requests SET items = 'bozuk'");
  // Items that do not parse count as an empty list. Accepting that is refused, so no table is
  // opened for an order without lines.
  EXPECT_DB_ERROR(run("answer_qr", {{"id", id}, {"accept", true}}, waiter_), ErrorKind::RuleRefused,
                  "gönderilecek ürün yok");
  EXPECT_EQ(conn().query_text("SELECT status FROM qr_requests"), "OPEN");
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM orders"), orders);
}

TEST_F(GuestRequestTest, AcceptedOrderIsPrintedAfterTheCommit) {
  std::vector<std::int64_t> printed;
  // Replaces the printing step with a recorder. It captures the local vector by reference, which
  // holds because the vector outlives the run() call below.
  hooks_.print_kitchen_tickets = [&](db::Database& handle, std::int64_t order_id,
                                     modules::TicketSelection selection) {
    EXPECT_EQ(selection, modules::TicketSelection::WithoutPrintedJob);
    // The tickets are committed by the time the printing step runs.
    handle.with_lock([&](db::Connection& c) {
      // An open transaction here would mean that the tickets could still be rolled back after
      // paper had come out.
      EXPECT_FALSE(c.in_transaction());
      EXPECT_GE(c.query_int64("SELECT COUNT(*) FROM kitchen_tickets WHERE order_id = ?1", order_id),
                1);
    });
    printed.push_back(order_id);
  };
  post(order_of({tea(1)}));
  const json result =
      run("answer_qr", {{"id", conn().query_int64("SELECT id FROM qr_requests")}, {"accept", true}},
          waiter_);
  // Compares the whole list, so the step must run exactly once and for the order that the answer
  // names.
  EXPECT_EQ(printed, std::vector<std::int64_t>{result["print_order"].get<std::int64_t>()});
}

// Answered requests stay in the table for good, so the reads of every post and of the staff's
// strip must reach the open ones through their index rather than scan them all.
TEST_F(GuestRequestTest, OpenRequestReadsUseTheirIndexNotAScan) {
  // The planner is given these texts and not the ones that the actions run, so a read that changes
  // there has to be changed here too. The queries are only explained, so table 1 and the kind need
  // not match a row.
  for (const char* query :
       {"SELECT COUNT(*) FROM qr_requests WHERE table_id = 1 AND status = 'OPEN'",
        "SELECT COUNT(*) FROM qr_requests WHERE table_id = 1 AND status = 'OPEN' AND kind = 'CALL'",
        "SELECT r.id FROM qr_requests AS r INNER JOIN tables AS t ON t.id = r.table_id "
        "WHERE r.status = 'OPEN' ORDER BY r.id"}) {
    std::string plan;
    // Column 3 of a plan row holds SQLite's description of the step; the columns before it are
    // only numbers.
    conn().for_each_row(std::string("EXPLAIN QUERY PLAN ") + query,
                        [&plan](const db::Statement& row) { plan += row.text(3) + "\n"; });
    // The wording has to match SQLite's own. A plan that reads from the index alone says USING
    // COVERING INDEX, which this text would not find, so adding columns to the index may call for
    // a change here.
    EXPECT_NE(plan.find("USING INDEX idx_qr_requests_open"), std::string::npos) << query << "\n"
                                                                                << plan;
  }
}

}  // namespace
}  // namespace zelvorin
