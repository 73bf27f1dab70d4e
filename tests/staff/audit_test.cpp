// The audit log: the writer's row, the activity texts of the list, and the list itself with its
// limit, its fifteen codes and the names and labels it resolves.

#include "staff/audit.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "core/transaction.hpp"
#include "money/refund.hpp"
#include "staff/admin_audit.hpp"
#include "staff/staff.hpp"
#include "support/cafe_members.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;
using std::nullopt;

// Calls describe_activity directly with hand-made lookups and no database, so each row shows how a
// code, an entity id and raw JSON text become the five fields of an Activity.
TEST(ActivityTextTest, EachCodeReadsItsOwnDetails) {
  // The three maps are table id to label, order id to table id, and order id to takeaway label.
  // Order 10 therefore resolves in two steps, 10 → table 1 → "Salon · Masa 1". Order 12 is in
  // neither order map, so a record of it has a label only when its details carry one.
  const audit::TableLookups lookups{
      {{1, "Salon · Masa 1"}, {2, "Bahçe · Masa 3"}},
      {{10, 1}, {11, 77}},  // order 11 sits on a table without a label
      {{13, "Paket 9"}},    // order 13 is a takeaway order
  };
  // Each case fills every field. An expected nullopt means the value must be absent, which is not
  // the same as an empty string or a zero.
  struct Case {
    const char* action;
    // The entity id is a source for the label too. The discount rows have no order_id in their
    // details, yet ids 10 and 13 find the table and the takeaway label, because the entity of a
    // discount is the order itself. ORDER_CLOSED does not fall back this way: its row with
    // mistyped ids has entity 10 and still expects no label.
    std::int64_t entity_id;
    // Kept as text because parsing belongs to the tested function, which must also cope with text
    // that is not JSON.
    const char* details;
    const char* detail;
    std::optional<std::string> table_label;
    std::optional<std::string> product_name;
    // For PAYMENT_ADDED this holds the method code, such as "CARD"; for the other codes it is the
    // reason given in the details.
    std::optional<std::string> reason;
    std::optional<std::int64_t> amount;
  };
  // When sources disagree, the order's current table wins over table_id: order_id 10 with table_id
  // 2 gives "Salon · Masa 1", not "Bahçe · Masa 3". An unknown method is shown as its code
  // (BITCOIN), and a table without a label as the plain word "masa". TIP_ADDED gets the text and
  // the total_kurus of a closed order, 7 and not its amount_kurus of 100. 9223372036854775808 is
  // one more than an int64 holds, so it is dropped instead of wrapping to a negative amount, while
  // INT64_MAX itself is kept.
  const Case cases[] = {
      {"PAYMENT_CORRECTED", 5,
       R"({"amount_kurus":500,"from_method":"CASH","order_id":10,"reason":"yanlış","to_method":"CARD"})",
       "Ödeme düzeltildi: Nakit → Kart", "Salon · Masa 1", nullopt, "yanlış", 500},
      {"PAYMENT_REFUNDED", 5, R"({"amount_kurus":300,"from_method":"CARD","order_id":12})",
       "İade: Kart", nullopt, nullopt, nullopt, 300},
      {"PAYMENT_ADDED", 6,
       R"({"amount_kurus":1000,"customer_label":"Ali","method":"CARD","order_id":12,"product_name":"x"})",
       "Tahsilat", "Ali", nullopt, "CARD", 1000},
      {"PAYMENT_ADDED", 6, R"({"amount_kurus":1000,"method":"CASH","order_id":10,"table_id":2})",
       "Tahsilat", "Salon · Masa 1", nullopt, "CASH", 1000},
      {"DISCOUNT_APPLIED", 10, R"({"discount_kurus":200,"percent":10,"reason":"müdavim"})",
       "İndirim uygulandı", "Salon · Masa 1", nullopt, "müdavim", 200},
      // A takeaway order's records take its label from the order; one in the details comes first.
      {"DISCOUNT_APPLIED", 13, R"({"discount_kurus":200})", "İndirim uygulandı", "Paket 9", nullopt,
       nullopt, 200},
      {"PAYMENT_ADDED", 6, R"({"amount_kurus":700,"method":"CASH","order_id":13})", "Tahsilat",
       "Paket 9", nullopt, "CASH", 700},
      {"PAYMENT_REFUNDED", 5, R"({"amount_kurus":300,"from_method":"CASH","order_id":13})",
       "İade: Nakit", "Paket 9", nullopt, nullopt, 300},
      {"ORDER_CANCELLED", 13, R"({"customer_label":"Paket 3","order_id":13})",
       "Boş adisyon kapatıldı", "Paket 3", nullopt, nullopt, nullopt},
      {"ITEM_VOIDED", 40,
       R"({"line_total_kurus":50,"order_id":10,"product_name":"Çay","reason":"soğudu","table_id":2})",
       "Ürün iptal", "Salon · Masa 1", "Çay", "soğudu", 50},
      {"ITEM_COMPED", 41,
       R"({"from_method":"GIFT_CARD","line_total_kurus":70,"order_id":10,"table_id":77,"to_method":"BITCOIN"})",
       "İkram: Hediye kartı → BITCOIN", "Salon · Masa 1", nullopt, nullopt, 70},
      {"TABLE_TRANSFERRED", 10, R"({"from_table_id":5,"order_id":10,"to_table_id":2})",
       "Masa taşındı", "masa → Bahçe · Masa 3", nullopt, nullopt, nullopt},
      {"TABLE_MERGE", 10,
       R"({"moved_total_kurus":900,"source_table_id":1,"target_order_id":11,"target_table_id":2})",
       "Masalar birleştirildi", "Salon · Masa 1 → Bahçe · Masa 3", nullopt, nullopt, 900},
      {"ORDER_CLOSED", 10, R"({"paid_kurus":4500,"table_id":1,"total_kurus":4500})",
       "Adisyon kapandı", "Salon · Masa 1", nullopt, nullopt, 4500},
      {"TIP_ADDED", 10, R"({"amount_kurus":100,"total_kurus":7})", "Adisyon kapandı", nullopt,
       nullopt, nullopt, 7},
      {"ORDER_CANCELLED", 12,
       R"({"customer_label":"Paket 3","order_type":"TAKEAWAY","table_id":null})",
       "Boş adisyon kapatıldı", "Paket 3", nullopt, nullopt, nullopt},
      {"CASH_OPENED", 1, R"({"opening_float_kurus":10000,"staff_id":1})", "Kasa açıldı", nullopt,
       nullopt, nullopt, 10000},
      {"CASH_CLOSED", 1, R"({"difference_kurus":-300})", "Kasa kapandı, fark", nullopt, nullopt,
       nullopt, -300},
      {"CASH_IN", 1, R"({"amount_kurus":2500,"reason":"bozuk para"})", "Kasaya giriş", nullopt,
       nullopt, "bozuk para", 2500},
      {"CASH_OUT", 1, R"({"amount_kurus":2500,"move_id":3,"reason":"tedarikçi"})", "Kasadan çıkış",
       nullopt, nullopt, "tedarikçi", 2500},
      {"BACKUP_RESTORED", 0, R"({"reason":"zelvorin-2024-01-02-1030.db"})", "Yedek geri yüklendi",
       nullopt, nullopt, "zelvorin-2024-01-02-1030.db", nullopt},
      // Values of the wrong kind count as missing.
      {"CASH_IN", 1, R"({"amount_kurus":12.5,"reason":7})", "Kasaya giriş", nullopt, nullopt,
       nullopt, nullopt},
      {"CASH_IN", 1, R"({"amount_kurus":"500"})", "Kasaya giriş", nullopt, nullopt, nullopt,
       nullopt},
      {"CASH_IN", 1, R"({"amount_kurus":9223372036854775808})", "Kasaya giriş", nullopt, nullopt,
       nullopt, nullopt},
      {"CASH_IN", 1, R"({"amount_kurus":9223372036854775807})", "Kasaya giriş", nullopt, nullopt,
       nullopt, INT64_MAX},
      {"ORDER_CLOSED", 10, R"({"table_id":"1","order_id":10.0,"customer_label":5})",
       "Adisyon kapandı", nullopt, nullopt, nullopt, nullopt},
      // Details that are not an object read as an empty one.
      {"ITEM_COMPED", 41, "not json", "İkram", nullopt, nullopt, nullopt, nullopt},
      {"PAYMENT_REFUNDED", 5, "[1,2]", "İade", nullopt, nullopt, nullopt, nullopt},
  };
  for (const Case& c : cases) {
    // Several rows share a code, so the trace needs the details as well to tell which one failed.
    SCOPED_TRACE(std::string(c.action) + " " + c.details);
    const audit::Activity a = audit::describe_activity(c.action, c.entity_id, c.details, lookups);
    EXPECT_EQ(a.detail, c.detail);
    EXPECT_EQ(a.table_label, c.table_label);
    EXPECT_EQ(a.product_name, c.product_name);
    EXPECT_EQ(a.reason, c.reason);
    // The sign is kept: a drawer that closes 300 short is expected as -300.
    EXPECT_EQ(a.amount_kurus, c.amount);
  }
}

// Adds to the test database and the ready-made members a short way to write one audit row.
class AuditTest : public testing::WithCafeMembers<testing::DbTest> {
 protected:
  // The entity type is "order" whatever the code. Staff member and approver default to nullopt,
  // which is stored as NULL.
  void log(std::string_view action, std::int64_t entity_id, json details,
           std::optional<std::int64_t> staff_id = nullopt,
           std::optional<std::int64_t> approver = nullopt) {
    // The write runs inside a write scope. Details are captured by reference and moved out in the
    // body, so the body can do its work only once per call.
    db::in_write_scope(conn(), [&](db::Connection& c) {
      audit::log_action(c, action, "order", entity_id, std::move(details), staff_id, approver);
    });
  }
};

TEST_F(AuditTest, WriterStoresCompactSortedDetailsWithTheClock) {
  // Freezes the clock so that created_at can be compared with an exact value below.
  db::set_clock_unix_seconds(1700000000);
  // The keys are given out of alphabetical order on purpose: an nlohmann::json object keeps its
  // keys sorted, so the stored text starts with amount_kurus and not with method.
  log("PAYMENT_ADDED", 7, json{{"method", "CASH"}, {"amount_kurus", 500}, {"order_id", 3}},
      cashier_, admin_);
  log("DRAWER_OPENED", 0, json::object());
  // The byte 0xFF never occurs in valid UTF-8, and dump() throws on it by default. The row must
  // still be written, so the writer has to replace such bytes while serialising.
  log("ITEM_ADDED", 8, json{{"note", std::string("a\xff")}});

  // Reading by id returns the rows in the order they were logged, one step() for each of the three
  // calls above.
  auto stmt = conn().prepare(
      "SELECT action, entity_type, entity_id, details, created_at, staff_id, approved_by_staff_id "
      "FROM audit_logs ORDER BY id");
  // ASSERT ends the test here if the row is missing, since the columns read next would mean
  // nothing.
  ASSERT_TRUE(stmt.step());
  EXPECT_EQ(stmt.text(0), "PAYMENT_ADDED");
  EXPECT_EQ(stmt.text(1), "order");
  EXPECT_EQ(stmt.int64(2), 7);
  EXPECT_EQ(stmt.text(3), R"({"amount_kurus":500,"method":"CASH","order_id":3})");
  EXPECT_EQ(stmt.int64(4), 1700000000);
  EXPECT_EQ(stmt.opt_int64(5), cashier_);
  EXPECT_EQ(stmt.opt_int64(6), admin_);
  ASSERT_TRUE(stmt.step());
  // An empty object is stored as "{}", not as NULL or empty text.
  EXPECT_EQ(stmt.text(3), "{}");
  EXPECT_EQ(stmt.opt_int64(5), nullopt);
  EXPECT_EQ(stmt.opt_int64(6), nullopt);
  ASSERT_TRUE(stmt.step());
  EXPECT_EQ(stmt.text(3), "{\"note\":\"a\xEF\xBF\xBD\"}");  // invalid UTF-8 becomes U+FFFD
}

TEST_F(AuditTest, ListLimitIsAtLeastOneAndAtMostTwoHundred) {
  // Zero is an error and does not mean "no limit"; negative limits get the same message.
  EXPECT_DB_ERROR(admin::get_audit_logs(conn(), 0), ErrorKind::InvalidInput,
                  "kayıt limiti en az 1 olmalı");
  EXPECT_DB_ERROR(admin::get_audit_logs(conn(), -5), ErrorKind::InvalidInput,
                  "kayıt limiti en az 1 olmalı");
  // Writes five rows more than the cap of 200. The amount numbers the rows, so an entry's amount
  // tells which row it is.
  db::in_write_scope(conn(), [](db::Connection& c) {
    for (int i = 1; i <= 205; ++i) {
      audit::log_action(c, "CASH_IN", "cash_session", 1, json{{"amount_kurus", i}}, nullopt,
                        nullopt);
    }
  });
  // A limit above the cap is lowered to 200 without an error, unlike one that is too small.
  EXPECT_EQ(admin::get_audit_logs(conn(), 1000).size(), 200u);
  // With a limit of 1 the answer must be row 205. Cutting the list before sorting it would return
  // some older row.
  const auto newest = admin::get_audit_logs(conn(), 1);
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0].amount_kurus, 205);
}

TEST_F(AuditTest, ListShowsOnlyItsCodesNewestFirstWithNamesAndLabels) {
  conn().execute("INSERT INTO zones (name, sort_order) VALUES ('Teras', 99)");
  // Must be read before the next insert on this connection, which would change the value.
  const std::int64_t zone = conn().last_insert_rowid();
  const std::int64_t table = cafe().add_table(zone, "T1", 2);
  // Opening it writes ORDER_OPENED, which the list does not show.
  const std::int64_t order = cafe().table_order(table);
  // This member is active while the discount is logged and is switched off further down.
  const std::int64_t leaver =
      staff::upsert_staff(conn(), nullopt, "Ayrılan", db::StaffRole::Cashier, "5353", true).id;

  // The details name neither an order nor a table, so the label must come from the entity id
  // through the order to its table.
  log("DISCOUNT_APPLIED", order, json{{"discount_kurus", 150}, {"reason", "dost"}}, leaver, admin_);
  // This code and KITCHEN_SENT are not among those listed. Logged between two listed records, they
  // show that the filter skips rows without disturbing the rest.
  log("ITEM_ADDED", 1, json{{"order_id", order}});
  log("KITCHEN_SENT", order, json{{"count", 1}});
  log("ORDER_CLOSED", order, json{{"table_id", table}, {"total_kurus", 4500}});
  // Passing the id updates the existing member. Deactivating him must not remove his name from the
  // records he made, which is checked at the end.
  staff::upsert_staff(conn(), leaver, "Ayrılan", db::StaffRole::Cashier, "", false);

  const auto entries = admin::get_audit_logs(conn(), 50);
  // The entries are indexed next, so a wrong count has to stop the test.
  ASSERT_EQ(entries.size(), 2u);
  const db::AuditEntry& closed = entries[0];
  EXPECT_EQ(closed.action, "ORDER_CLOSED");
  EXPECT_EQ(closed.detail, "Adisyon kapandı");
  EXPECT_EQ(closed.amount_kurus, 4500);
  EXPECT_EQ(closed.table_label, "Teras · T1");
  // No staff id was logged, so the name is absent rather than an empty string.
  EXPECT_EQ(closed.staff_name, nullopt);
  EXPECT_EQ(closed.approved_by_name, nullopt);

  const db::AuditEntry& discount = entries[1];
  // Ids grow with each insert, so the smaller id in second place confirms the newest-first order.
  EXPECT_LT(discount.id, closed.id);
  EXPECT_EQ(discount.detail, "İndirim uygulandı");
  EXPECT_EQ(discount.table_label, "Teras · T1");
  EXPECT_EQ(discount.reason, "dost");
  EXPECT_EQ(discount.amount_kurus, 150);
  EXPECT_EQ(discount.product_name, nullopt);
  EXPECT_EQ(discount.staff_name, "Ayrılan");
  EXPECT_EQ(discount.approved_by_name, "Yönetici");
  // Reading the list must leave no transaction open on the connection.
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(AuditTest, TakeawayRecordsShowTheOrdersCustomerLabelAsTheirTable) {
  const testing::ProductId tea = cafe().product(cafe().category("Sıcak"), "Çay", 2000);
  const testing::ProductId cake = cafe().product(cafe().category("Tatlı"), "Pasta", 9000);
  cafe().open_drawer();

  // A takeaway order that is comped, discounted, paid by card and partly refunded.
  const testing::PlacedOrder ali = cafe().takeaway("Paket Ali", {{tea, 2}, {cake, 1}});
  // Lines keep the order in which they were given, so lines[1] is the cake.
  cafe().comp(ali.lines[1], "bekletildi");
  cafe().discount(ali.id, 500, "müdavim");
  const db::PaymentOutcome card = cafe().pay_in_full(ali.id, db::PaymentMethod::Card);
  ASSERT_TRUE(card.order_closed);
  // The order is closed by now, so this record shows that the label is still found for a finished
  // order.
  cafe().refund(card.payment.id, 1000, "soğuk geldi");

  // A second takeaway paid in cash, the payment then moved to a card.
  const testing::PlacedOrder ayse = cafe().takeaway("Ayşe", {{tea, 1}});
  const db::PaymentOutcome cash = cafe().pay_in_full(ayse.id, db::PaymentMethod::Cash);
  // The correction writes its own record. The payment's first record keeps CASH as its reason,
  // which is why both appear under "Ayşe" in the expected map.
  refund::correct_payment(conn(), cash.payment.id, db::PaymentMethod::Card, "yanlış tuş", admin_,
                          nullopt);

  // A takeaway opened without a label is named by its call number; a table's order still shows
  // its table.
  const testing::PlacedOrder unnamed = cafe().takeaway(nullopt, {{tea, 1}});
  cafe().pay_in_full(unnamed.id, db::PaymentMethod::Online);
  // The label is generated when the order is made, so the test reads it back instead of assuming a
  // number.
  const std::string call_label =
      conn().query_text("SELECT customer_label FROM orders WHERE id = ?1", unnamed.id);
  // Checks the form of the generated text itself; the comparison below only proves that the list
  // shows whatever is stored.
  EXPECT_TRUE(call_label.starts_with("Gel-Al #")) << call_label;
  cafe().paid_order(cafe().seeded_table(1), {{tea, 1}}, db::PaymentMethod::MealCard);
  // Builds the expected label from the zone and table rows, so it does not depend on the names in
  // the seed data.
  const std::string table_label = conn().query_text(
      "SELECT z.name || ' · ' || t.name FROM tables AS t JOIN zones AS z ON z.id = t.zone_id\n"
      "WHERE t.id = ?1",
      cafe().seeded_table(1));

  // Each listed record by its code and reason (a payment's reason is its method code).
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> labels;
  for (const db::AuditEntry& entry : admin::get_audit_logs(conn(), 200)) {
    // A repeated key would overwrite the earlier entry. The four payments use four different
    // methods, so their keys stay apart.
    labels[{entry.action, entry.reason.value_or("")}] = entry.table_label;
  }
  const std::map<std::pair<std::string, std::string>, std::optional<std::string>> expected = {
      {{"ITEM_COMPED", "bekletildi"}, "Paket Ali"},
      {{"DISCOUNT_APPLIED", "müdavim"}, "Paket Ali"},
      {{"PAYMENT_ADDED", "CARD"}, "Paket Ali"},
      {{"PAYMENT_REFUNDED", "soğuk geldi"}, "Paket Ali"},
      {{"PAYMENT_ADDED", "CASH"}, "Ayşe"},
      {{"PAYMENT_CORRECTED", "yanlış tuş"}, "Ayşe"},
      {{"PAYMENT_ADDED", "ONLINE"}, call_label},
      {{"PAYMENT_ADDED", "MEAL_CARD"}, table_label},
  };
  // Looks up only the expected keys. Other records made along the way, such as those of closed
  // orders, may be in the map and are not compared.
  for (const auto& [key, label] : expected) {
    SCOPED_TRACE(key.first + " " + key.second);
    const auto found = labels.find(key);
    // Must come before the iterator is dereferenced; a missing record would otherwise be read
    // through end().
    ASSERT_NE(found, labels.end());
    EXPECT_EQ(found->second, label);
  }
  EXPECT_FALSE(conn().in_transaction());
}

}  // namespace
}  // namespace zelvorin
