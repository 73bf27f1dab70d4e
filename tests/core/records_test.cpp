// The JSON forms of the records: every key in declared order in the reply text, sorted by bytes in
// the module form, nulls for absent values, enumeration spellings, empty lists and nested objects;
// and the little logic that lives beside the records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/records/cash_records.hpp"
#include "core/records/floor_records.hpp"
#include "core/records/order_records.hpp"
#include "core/records/print_stock_records.hpp"
#include "core/records/record.hpp"

namespace zelvorin {
namespace {

// The two ends of the signed 64-bit range. The tests use them to see that the writers print all 19
// digits, that order_balance stops at the ends instead of wrapping, and that the payment reader
// accepts exactly these bounds.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Both writers of each form must give the same text, so every record is checked through the
// one-pass writers and through the dumps of the ordered and the sorted value.
template <class T>
void expect_forms(const T& value, const std::string& typed, const std::string& module) {
  // The texts are compared as strings, not as parsed JSON, because parsing would hide the key
  // order, the spacing and the escapes being tested. EXPECT is used rather than ASSERT, so one
  // wrong writer does not stop the other three checks from reporting.
  EXPECT_EQ(db::to_json_text(value), typed);
  EXPECT_EQ(db::json_text(db::to_typed_json(value)), typed);
  // The module text has the same content with its keys in byte order. When line one of this pair
  // passes and the other fails, the fault lies in a single writer; when both fail, look at the
  // record's key list or the expected text.
  EXPECT_EQ(db::json_text(db::to_module_json(value)), module);
  EXPECT_EQ(db::to_module_json_text(value), module);
}

// A record with every kind of field the writer knows, including the awkward values.
struct Sample {
  std::string text;
  // These two take the ends of the 64-bit range, which a writer passing through a double could not
  // print exactly.
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::uint16_t port = 0;
  bool flag = false;
  // nlohmann::json keeps object keys sorted, so the order they were parsed in is gone before any
  // writer runs. Even the reply text therefore shows this field's keys in byte order, unlike the
  // keys of the record itself.
  nlohmann::json extra;
  // Absent and empty are different answers here: std::nullopt is written as null, a present list
  // without elements as [].
  std::optional<std::vector<std::int64_t>> maybe;
  // The optional sits inside the list, so a missing element must hold its place as null and not
  // shorten the list.
  std::vector<std::optional<std::string>> texts;
  db::PaymentMethod method = db::PaymentMethod::Cash;
};

// Keys declared out of byte order, one of them twice, an ordered free JSON field and nested
// records in a list: what the sorted one-pass writer must reorder exactly as the module form does.
struct Inner {
  // Declared before "A" although 'b' (0x62) sorts after 'A' (0x41), so the module form has to swap
  // the two in each nested record.
  std::string b_key;
  std::int64_t A_key = 0;
};

struct Outer {
  std::int64_t zeta = 0;
  std::vector<Inner> inner;
  // Unlike nlohmann::json, ordered_json keeps the order its keys were parsed in. The sorted writer
  // must therefore reorder inside this value too, at every depth, and cannot copy it through as it
  // stands.
  nlohmann::ordered_json settings;
  std::optional<Inner> single;
  // Both alpha members are written under the one key "alpha", so that the sorted writer meets a
  // repeated key.
  std::int64_t first_alpha = 0;
  std::int64_t second_alpha = 0;
  // Written under the key "_", byte 0x5F, which falls between the upper-case and the lower-case
  // letters.
  std::string _under;
};

}  // namespace
}  // namespace zelvorin

// Each pair ties a JSON key to a member, and the key need not match the member's name. The macro
// is used at global scope, so the namespaces are closed and reopened around it; the qualified
// names still reach types in the unnamed namespace. The records must be declared before the tests
// below that write them.
ZELVORIN_RECORD(zelvorin::Inner, ("b", b_key), ("A", A_key))
ZELVORIN_RECORD(zelvorin::Outer, ("zeta", zeta), ("inner", inner), ("alpha", first_alpha),
                ("settings", settings), ("single", single), ("alpha", second_alpha), ("_", _under))

ZELVORIN_RECORD(zelvorin::Sample, ("text", text), ("low", low), ("high", high), ("port", port),
                ("flag", flag), ("extra", extra), ("maybe", maybe), ("texts", texts),
                ("method", method))

namespace zelvorin {
namespace {

// One record full of awkward values goes through all four writers against literal texts. The
// expected strings are raw literals, so a \t or \n in them is a backslash and a letter as JSON
// spells it, while in the sample it is a single control byte.
TEST(RecordWriter, ReplyTextMatchesTheOrderedDumpOnEscapesLimitsAndBadUtf8) {
  Sample sample;
  sample.text = "tırnak \" ters \\ sekme \t satır\n \x01 kırık \xC3( son \xFF";
  sample.low = kMin;
  sample.high = kMax;
  // The largest 16-bit value, which must come out as the number 65535.
  sample.port = 65535;
  sample.flag = true;
  // Parsed with "z" first, yet both expected texts have "a" first, since the sorting happens in
  // the json value itself.
  sample.extra = nlohmann::json::parse(R"({"z":1,"a":[true,null,"x"]})");
  sample.texts = {"a", std::nullopt};
  sample.method = db::PaymentMethod::MealCard;
  expect_forms(
      sample,
      R"({"text":"tırnak \" ters \\ sekme \t satır\n \u0001 kırık �( son �","low":-9223372036854775808,)"
      R"("high":9223372036854775807,"port":65535,"flag":true,"extra":{"a":[true,null,"x"],"z":1},)"
      R"("maybe":null,"texts":["a",null],"method":"MEAL_CARD"})",
      R"({"extra":{"a":[true,null,"x"],"z":1},"flag":true,"high":9223372036854775807,)"
      R"("low":-9223372036854775808,"maybe":null,"method":"MEAL_CARD","port":65535,)"
      R"("text":"tırnak \" ters \\ sekme \t satır\n \u0001 kırık �( son �","texts":["a",null]})");

  // The same record with the list present but empty: "maybe" changes from null to []. The comma in
  // the searched text belongs to the match because "texts" follows "maybe" in the reply form.
  sample.maybe = std::vector<std::int64_t>{};
  EXPECT_NE(db::to_json_text(sample).find(R"("maybe":[],)"), std::string::npos);
  // A list without records is still an array, with no null and no wrapping object.
  EXPECT_EQ(db::to_json_text(std::vector<Sample>{}), "[]");
}

// Compares the one-pass sorted writer with the dump of the sorted value instead of with literal
// texts, so new awkward values can be added to Outer without spelling out the result. The checks
// after the loop pin the repeated key separately, since two writers that agree could still both be
// wrong.
TEST(RecordWriter, SortedTextMatchesTheModuleDumpOnReorderedNestedAndRepeatedKeys) {
  struct Case {
    const char* what;
    Outer value;
  };
  Outer full;
  full.zeta = -1;
  // Two nested records, so the swap of "b" and "A" has to happen per element. The quotes in the
  // second text must be escaped after the reordering just as before it.
  full.inner = {Inner{"ilk", 1}, Inner{"ikinci \"tırnak\"", kMax}};
  // Out of order on three levels: the top object, the object under "b" and the object inside the
  // list. Sorted it reads {"a":[{"c":2,"k":1}],"b":{"a":3,"y":2},"z":1}; list elements keep their
  // order.
  full.settings = nlohmann::ordered_json::parse(R"({"z":1,"b":{"y":2,"a":3},"a":[{"k":1,"c":2}]})");
  full.single = Inner{"tek", kMin};
  // The two values differ so that the text tells which one was kept: 20, from the later pair in
  // the record's key list.
  full.first_alpha = 10;
  full.second_alpha = 20;
  // Here the lone 0xC3 is the last byte, so the sequence is cut off by the end of the text, a
  // different path from the wrong following byte in the sample above.
  full._under = "alt \xC3";
  // Outer{} covers the other extreme: an empty list, a free JSON field that holds null, an absent
  // nested record, and the repeated key with zero in both members.
  const std::vector<Case> cases = {
      {"every field filled", full},
      {"empty lists, nulls and zeros", Outer{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Kept in a variable because this one-pass text is the side under test; the next line builds
    // the reference by sorting a whole JSON value first.
    const std::string sorted = db::to_module_json_text(c.value);
    EXPECT_EQ(sorted, db::json_text(db::to_module_json(c.value)));
    // A record and a list of it, the two shapes an answer has.
    EXPECT_EQ(db::to_module_json_text(std::vector<Outer>{c.value, c.value}),
              db::json_text(db::to_module_json(std::vector<Outer>{c.value, c.value})));
  }
  // The key given twice keeps its last value, at its place in byte order.
  const std::string text = db::to_module_json_text(full);
  // npos means the first value, 10, left no trace, so the writer must look ahead or drop it before
  // the text is finished.
  EXPECT_EQ(text.find(R"("alpha":10)"), std::string::npos);
  // '_' (0x5F) comes before 'a' (0x61), so "_" moves from the last place in the key list to before
  // "alpha".
  EXPECT_LT(text.find(R"("_":)"), text.find(R"("alpha":20)"));
  EXPECT_EQ(db::to_module_json_text(std::vector<Outer>{}), "[]");
}

// Positional initialisation ties these fixtures to the member order of the records. A member
// inserted in the middle shifts the values after it, so the fixtures have to change together with
// the struct.
TEST(FloorRecords, ZonesCatalogueStaffAuditAndLanStatus) {
  // A table with an open order: the amounts agree, 12500 − 2500 = 10000. The negative pos_x shows
  // that positions are signed.
  db::FloorTable busy{10,   1,     "B1",       4, db::TableStatus::Occupied, -3, 7, 99, 12500,
                      2500, 10000, 1700000000, 65};
  // A table without an open order. Its six trailing values are absent, and each must still appear
  // as a key with null, so a client finds the same keys for both kinds of table.
  db::FloorTable empty{11,
                       1,
                       "B2",
                       2,
                       db::TableStatus::Empty,
                       0,
                       0,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt};
  // The zone's own keys are already in byte order, so its outer level looks the same in both
  // forms. The change shows inside the tables, where "capacity" moves ahead of "id" and "zone_id"
  // goes last.
  expect_forms(
      db::ZoneWithTables{1, "Bahçe", 2, {busy, empty}},
      R"({"id":1,"name":"Bahçe","sort_order":2,"tables":[)"
      R"({"id":10,"zone_id":1,"name":"B1","capacity":4,"status":"OCCUPIED","pos_x":-3,"pos_y":7,)"
      R"("open_order_id":99,"open_total_kurus":12500,"open_paid_kurus":2500,)"
      R"("open_remaining_kurus":10000,"opened_at":1700000000,"open_duration_secs":65},)"
      R"({"id":11,"zone_id":1,"name":"B2","capacity":2,"status":"EMPTY","pos_x":0,"pos_y":0,)"
      R"("open_order_id":null,"open_total_kurus":null,"open_paid_kurus":null,)"
      R"("open_remaining_kurus":null,"opened_at":null,"open_duration_secs":null}]})",
      R"({"id":1,"name":"Bahçe","sort_order":2,"tables":[)"
      R"({"capacity":4,"id":10,"name":"B1","open_duration_secs":65,"open_order_id":99,)"
      R"("open_paid_kurus":2500,"open_remaining_kurus":10000,"open_total_kurus":12500,)"
      R"("opened_at":1700000000,"pos_x":-3,"pos_y":7,"status":"OCCUPIED","zone_id":1},)"
      R"({"capacity":2,"id":11,"name":"B2","open_duration_secs":null,"open_order_id":null,)"
      R"("open_paid_kurus":null,"open_remaining_kurus":null,"open_total_kurus":null,)"
      R"("opened_at":null,"pos_x":0,"pos_y":0,"status":"EMPTY","zone_id":1}]})");
  // With no tables the list is [] and not null, and both forms give the same text because no key
  // has to move.
  expect_forms(db::ZoneWithTables{2, "Teras", 0, {}},
               R"({"id":2,"name":"Teras","sort_order":0,"tables":[]})",
               R"({"id":2,"name":"Teras","sort_order":0,"tables":[]})");

  // The first category carries a product and the second none, so a filled and an empty nested list
  // are checked in one answer. The two booleans of the product differ, which shows a swap of
  // "is_active" and "track_stock".
  const std::vector<db::Category> catalog{{3,
                                           "Sıcak İçecekler",
                                           "#AA3300",
                                           db::PrinterTarget::Bar,
                                           1,
                                           {{7, 3, "Çay", 2500, 10, true, false, 0}}},
                                          {4, "Boş", "#000000", db::PrinterTarget::None, 2, {}}};
  // In the module form "printer_target" precedes "products", since they first differ at 'i'
  // against 'o', and the product list moves ahead of "sort_order". A scalar can thus follow a
  // nested list.
  expect_forms(
      catalog,
      R"([{"id":3,"name":"Sıcak İçecekler","color_hex":"#AA3300","printer_target":"BAR",)"
      R"("sort_order":1,"products":[{"id":7,"category_id":3,"name":"Çay","price_kurus":2500,)"
      R"("vat_rate":10,"is_active":true,"track_stock":false,"stock_qty":0}]},)"
      R"({"id":4,"name":"Boş","color_hex":"#000000","printer_target":"NONE","sort_order":2,)"
      R"("products":[]}])",
      R"([{"color_hex":"#AA3300","id":3,"name":"Sıcak İçecekler","printer_target":"BAR",)"
      R"("products":[{"category_id":3,"id":7,"is_active":true,"name":"Çay","price_kurus":2500,)"
      R"("stock_qty":0,"track_stock":false,"vat_rate":10}],"sort_order":1},)"
      R"({"color_hex":"#000000","id":4,"name":"Boş","printer_target":"NONE","products":[],)"
      R"("sort_order":2}])");

  // The groups have opposite booleans, so exchanging "is_multiple_choice" and "is_required" fails
  // in both. The price delta is negative because a modifier may lower the price.
  const std::vector<db::ModifierGroup> groups{{5, "Süt", false, true, {{8, 5, "Yulaf", -150}}},
                                              {6, "Şurup", true, false, {}}};
  expect_forms(
      groups,
      R"([{"id":5,"name":"Süt","is_multiple_choice":false,"is_required":true,"modifiers":[)"
      R"({"id":8,"group_id":5,"name":"Yulaf","price_delta_kurus":-150}]},)"
      R"({"id":6,"name":"Şurup","is_multiple_choice":true,"is_required":false,"modifiers":[]}])",
      R"([{"id":5,"is_multiple_choice":false,"is_required":true,"modifiers":[)"
      R"({"group_id":5,"id":8,"name":"Yulaf","price_delta_kurus":-150}],"name":"Süt"},)"
      R"({"id":6,"is_multiple_choice":true,"is_required":false,"modifiers":[],"name":"Şurup"}])");

  // The PIN is a secret: the staff record has no such key in either form.
  expect_forms(db::Staff{2, "Ayşe", db::StaffRole::Cashier, true},
               R"({"id":2,"name":"Ayşe","role":"CASHIER","is_active":true})",
               R"({"id":2,"is_active":true,"name":"Ayşe","role":"CASHIER"})");
  // Same member types as Staff, but the last flag goes out as "default_pins" instead of
  // "is_active". That key sorts to the front of the module form.
  expect_forms(db::StaffLogin{1, "Yönetici", db::StaffRole::Admin, true},
               R"({"id":1,"name":"Yönetici","role":"ADMIN","default_pins":true})",
               R"({"default_pins":true,"id":1,"name":"Yönetici","role":"ADMIN"})");

  // Only four members are set; the six others stay absent and must be written as null. Setting
  // them by name keeps clear which ones are meant to be missing.
  db::AuditEntry bare;
  bare.id = 40;
  bare.action = "DRAWER_OPENED";
  bare.created_at = 1700000100;
  bare.detail = "Çekmece açıldı";
  expect_forms(bare,
               R"({"id":40,"action":"DRAWER_OPENED","created_at":1700000100,"table_label":null,)"
               R"("product_name":null,"reason":null,"amount_kurus":null,"detail":"Çekmece açıldı",)"
               R"("staff_name":null,"approved_by_name":null})",
               R"({"action":"DRAWER_OPENED","amount_kurus":null,"approved_by_name":null,)"
               R"("created_at":1700000100,"detail":"Çekmece açıldı","id":40,"product_name":null,)"
               R"("reason":null,"staff_name":null,"table_label":null})");
  // The opposite case, with every optional member filled and a negative amount. The reply text
  // alone is enough here, as the sorted key order was already checked on the bare entry.
  const db::AuditEntry full{41,       "ITEM_VOIDED", 1700000200,   "Bahçe · B1", "Çay",
                            "yanlış", -2500,         "Ürün iptal", "Ayşe",       "Yönetici"};
  EXPECT_EQ(db::to_json_text(full),
            R"({"id":41,"action":"ITEM_VOIDED","created_at":1700000200,"table_label":"Bahçe · B1",)"
            R"("product_name":"Çay","reason":"yanlış","amount_kurus":-2500,"detail":"Ürün iptal",)"
            R"("staff_name":"Ayşe","approved_by_name":"Yönetici"})");

  // A stopped server reports port 0 and an empty list of addresses, not null; "message" is the one
  // value here that can be absent, as the next check shows.
  expect_forms(db::LanStatus{false, 0, {}, "LAN kapalı"},
               R"({"running":false,"port":0,"urls":[],"message":"LAN kapalı"})",
               R"({"message":"LAN kapalı","port":0,"running":false,"urls":[]})");
  EXPECT_EQ(db::to_json_text(db::LanStatus{true, 8080, {"http://127.0.0.1:8080"}, std::nullopt}),
            R"({"running":true,"port":8080,"urls":["http://127.0.0.1:8080"],"message":null})");
}

// Payments, orders, items and tickets nest several levels deep here, so this is where a record
// that is right alone but wrong inside another one shows up.
TEST(OrderRecords, PaymentOutcomeAndKitchenTicket) {
  // Distinct values in every field, so that two members written under each other's keys show.
  const db::Payment payment{30,   20,  5400, db::PaymentMethod::Cash, 1700000300, {21, 22}, 2,
                            6000, 600, 150};
  // Set by name, because the members left out matter: table, staff and customer stay absent and
  // become null, and the remaining amount keeps its default of 0.
  db::Order order;
  order.id = 20;
  order.status = db::OrderStatus::Closed;
  order.order_type = db::OrderType::Takeaway;
  order.customer_label = "Paket 3";
  // The amounts follow the rule of order_balance: 5500 less the discount of 300 leaves 5200 due,
  // so a payment of 5400 leaves nothing open and a credit of 200.
  order.total_kurus = 5500;
  order.paid_kurus = 5400;
  order.credit_kurus = 200;
  order.created_at = 1700000000;
  order.closed_at = 1700000300;
  order.discount_kurus = 300;
  order.discount_percent = 5;
  order.campaign_kurus = 200;
  order.points_kurus = 100;
  // The line total includes the modifier on each piece: 2 × (2500 − 150) = 4700. The record only
  // carries the number; this test does not compute it.
  const db::OrderItem sent{21,
                           20,
                           7,
                           "Çay",
                           2,
                           2500,
                           4700,
                           "az şekerli",
                           db::ItemStatus::SentToKitchen,
                           1700000010,
                           {{50, 21, 8, "Yulaf", -150}},
                           false,
                           0};
  // The counterpart of the sent item: void, on the house, in course 2, with no note and no
  // modifiers, so null, [] and true each appear where the first item has a value or false.
  const db::OrderItem voided{
      22, 20, 9, "Su", 1, 300, 300, std::nullopt, db::ItemStatus::Void, 1700000020, {}, true, 2};
  // The same payment stands at the top of the outcome and in the payment list of the order, and
  // the change of 600 appears both in the payment and on the outcome, as 6000 − 5400.
  const db::PaymentOutcome outcome{payment, {order, {sent, voided}, {payment}}, true, 600};

  // The payment occurs twice in each expected text, so it is spelled once per form and spliced in.
  // Being a std::string, it also lets the joined raw literals around it be added with +.
  const std::string payment_typed =
      R"({"id":30,"order_id":20,"amount_kurus":5400,"method":"CASH","created_at":1700000300,)"
      R"("paid_item_ids":[21,22],"staff_id":2,"tendered_kurus":6000,"change_kurus":600,)"
      R"("refunded_kurus":150})";
  const std::string payment_module =
      R"({"amount_kurus":5400,"change_kurus":600,"created_at":1700000300,"id":30,"method":"CASH",)"
      R"("order_id":20,"paid_item_ids":[21,22],"refunded_kurus":150,"staff_id":2,)"
      R"("tendered_kurus":6000})";
  // "order" appears twice in a row: the outer one holds the details, the inner one the order
  // itself beside its items and payments. In the module form "order" comes before "order_closed",
  // since a key that is a prefix of another sorts first.
  expect_forms(
      outcome,
      R"({"payment":)" + payment_typed +
          R"(,"order":{"order":{"id":20,"table_id":null,"status":"CLOSED","order_type":"TAKEAWAY",)"
          R"("customer_label":"Paket 3","total_kurus":5500,"paid_kurus":5400,"remaining_kurus":0,)"
          R"("credit_kurus":200,"created_at":1700000000,"closed_at":1700000300,"staff_id":null,)"
          R"("discount_kurus":300,"discount_percent":5,"campaign_kurus":200,"points_kurus":100,)"
          R"("customer_id":null,"customer_name":null},"items":[)"
          R"({"id":21,"order_id":20,"product_id":7,"product_name":"Çay","quantity":2,)"
          R"("unit_price_kurus":2500,"line_total_kurus":4700,"note":"az şekerli",)"
          R"("status":"SENT_TO_KITCHEN","created_at":1700000010,"modifiers":[{"id":50,)"
          R"("order_item_id":21,"modifier_id":8,"modifier_name":"Yulaf","price_delta_kurus":-150}],)"
          R"("is_comp":false,"course":0},)"
          R"({"id":22,"order_id":20,"product_id":9,"product_name":"Su","quantity":1,)"
          R"("unit_price_kurus":300,"line_total_kurus":300,"note":null,"status":"VOID",)"
          R"("created_at":1700000020,"modifiers":[],"is_comp":true,"course":2}],"payments":[)" +
          payment_typed + R"(]},"order_closed":true,"change_kurus":600})",
      R"({"change_kurus":600,"order":{"items":[)"
      R"({"course":0,"created_at":1700000010,"id":21,"is_comp":false,"line_total_kurus":4700,)"
      R"("modifiers":[{"id":50,"modifier_id":8,"modifier_name":"Yulaf","order_item_id":21,)"
      R"("price_delta_kurus":-150}],"note":"az şekerli","order_id":20,"product_id":7,)"
      R"("product_name":"Çay","quantity":2,"status":"SENT_TO_KITCHEN","unit_price_kurus":2500},)"
      R"({"course":2,"created_at":1700000020,"id":22,"is_comp":true,"line_total_kurus":300,)"
      R"("modifiers":[],"note":null,"order_id":20,"product_id":9,"product_name":"Su",)"
      R"("quantity":1,"status":"VOID","unit_price_kurus":300}],)"
      R"("order":{"campaign_kurus":200,"closed_at":1700000300,"created_at":1700000000,)"
      R"("credit_kurus":200,"customer_id":null,"customer_label":"Paket 3","customer_name":null,)"
      R"("discount_kurus":300,"discount_percent":5,"id":20,"order_type":"TAKEAWAY",)"
      R"("paid_kurus":5400,"points_kurus":100,"remaining_kurus":0,"staff_id":null,)"
      R"("status":"CLOSED","table_id":null,"total_kurus":5500},"payments":[)" +
          payment_module + R"(]},"order_closed":true,"payment":)" + payment_module + "}");

  // Pins the defaults of Order: open, dine-in, zero amounts and null for what is absent. Changing
  // a default in the struct changes this text and so what clients receive.
  expect_forms(db::OrderDetails{db::Order{}, {}, {}},
               R"({"order":{"id":0,"table_id":null,"status":"OPEN","order_type":"DINE_IN",)"
               R"("customer_label":null,"total_kurus":0,"paid_kurus":0,"remaining_kurus":0,)"
               R"("credit_kurus":0,"created_at":0,"closed_at":null,"staff_id":null,)"
               R"("discount_kurus":0,"discount_percent":0,"campaign_kurus":0,"points_kurus":0,)"
               R"("customer_id":null,"customer_name":null},"items":[],"payments":[]})",
               R"({"items":[],"order":{"campaign_kurus":0,"closed_at":null,"created_at":0,)"
               R"("credit_kurus":0,"customer_id":null,"customer_label":null,"customer_name":null,)"
               R"("discount_kurus":0,"discount_percent":0,"id":0,"order_type":"DINE_IN",)"
               R"("paid_kurus":0,"points_kurus":0,"remaining_kurus":0,"staff_id":null,)"
               R"("status":"OPEN","table_id":null,"total_kurus":0},"payments":[]})");

  // The ticket is open while its only line is void, so the two status values come from different
  // enumerations and must not be mixed up. The missing note and finish time give a null on each
  // level.
  const db::KitchenTicket ticket{
      60,
      20,
      db::PrinterTarget::Kitchen,
      db::TicketStatus::Open,
      "Paket 3",
      1700000050,
      std::nullopt,
      {{61, 60, 21, "Çay", 2, std::nullopt, "Yulaf", db::TicketLineStatus::Void}}};
  expect_forms(
      ticket,
      R"({"id":60,"order_id":20,"printer_target":"KITCHEN","status":"OPEN",)"
      R"("place_label":"Paket 3","created_at":1700000050,"done_at":null,"items":[{"id":61,)"
      R"("ticket_id":60,"order_item_id":21,"product_name":"Çay","quantity":2,"note":null,)"
      R"("modifiers_text":"Yulaf","status":"VOID"}]})",
      R"({"created_at":1700000050,"done_at":null,"id":60,"items":[{"id":61,)"
      R"("modifiers_text":"Yulaf","note":null,"order_item_id":21,"product_name":"Çay",)"
      R"("quantity":2,"status":"VOID","ticket_id":60}],"order_id":20,"place_label":"Paket 3",)"
      R"("printer_target":"KITCHEN","status":"OPEN"})");
  // Works on a copy so that the first ticket stays as it was. Finishing it fills "done_at", and
  // clearing the lines checks that an empty list stays [].
  db::KitchenTicket done = ticket;
  done.status = db::TicketStatus::Done;
  done.done_at = 1700000900;
  done.items.clear();
  EXPECT_EQ(db::to_json_text(done),
            R"({"id":60,"order_id":20,"printer_target":"KITCHEN","status":"DONE",)"
            R"("place_label":"Paket 3","created_at":1700000050,"done_at":1700000900,"items":[]})");
}

// The table runs through the whole rule: the discount is the smaller of the stored discount and
// the total, the due amount is the total less that discount, and the payment is set against it. In
// no row are both the remaining amount and the credit above zero.
TEST(OrderRecords, BalanceCapsTheDiscountAndSaturates) {
  struct Case {
    // The inputs, in the order order_balance takes them; the next line holds what it must return.
    // All are plain 64-bit numbers, so a swapped pair compiles without complaint.
    std::int64_t total, stored_discount, paid;
    std::int64_t discount, remaining, credit;
  };
  // For the fourth row, a stored discount of 15000 on a total of 10000 is cut to 10000; nothing is
  // due, and the 3000 paid becomes credit. The cap also holds below zero: a stored 0 on a total of
  // −5 gives a discount of −5.
  const Case cases[] = {
      {10000, 1000, 4000, 1000, 5000, 0},    // part paid
      {10000, 0, 10000, 0, 0, 0},            // exactly settled
      {10000, 0, 12000, 0, 0, 2000},         // overpaid: the excess is credit
      {10000, 15000, 3000, 10000, 0, 3000},  // discount beyond the total: all paid is credit
      {0, 0, 0, 0, 0, 0},
      {kMax, kMin, 0, kMin, kMax, 0},  // due = max − min saturates at the top
      {0, 0, kMin, 0, kMax, 0},        // 0 − min saturates at the top
      {kMin, 0, kMax, kMin, 0, kMax},  // due = min − min = 0
      {-5, 0, kMax, -5, 0, kMax},      // max − (−5) saturates at the top
  };
  for (const Case& c : cases) {
    const db::OrderBalance balance = db::order_balance(c.total, c.stored_discount, c.paid);
    // The rows carry no label, so the inputs are printed with a failure to tell which row it was.
    SCOPED_TRACE(::testing::Message() << c.total << " " << c.stored_discount << " " << c.paid);
    EXPECT_EQ(balance.discount_kurus, c.discount);
    EXPECT_EQ(balance.remaining_kurus, c.remaining);
    EXPECT_EQ(balance.credit_kurus, c.credit);
  }
}

TEST(CashRecords, CashStatusMovesDailySummaryAndPeriodReport) {
  // With no open drawer session, both the session and the expected cash are null, while the flag
  // is a plain false.
  expect_forms(db::CashStatus{},
               R"({"session":null,"expected_cash_kurus":null,"new_device_login_closed":false})",
               R"({"expected_cash_kurus":null,"new_device_login_closed":false,"session":null})");
  // An open session leaves its closing time, count, difference and closing staff absent. The key
  // "expected_cash_kurus" exists on two levels: null inside the session, 61500 on the status
  // around it.
  db::CashSession open;
  open.id = 3;
  open.opened_at = 1700000000;
  open.opening_float_kurus = 50000;
  open.opened_by_staff_id = 2;
  expect_forms(
      db::CashStatus{open, 61500, true},
      R"({"session":{"id":3,"status":"OPEN","opened_at":1700000000,"closed_at":null,)"
      R"("opening_float_kurus":50000,"counted_cash_kurus":null,"expected_cash_kurus":null,)"
      R"("difference_kurus":null,"opened_by_staff_id":2,"closed_by_staff_id":null},)"
      R"("expected_cash_kurus":61500,"new_device_login_closed":true})",
      R"({"expected_cash_kurus":61500,"new_device_login_closed":true,)"
      R"("session":{"closed_at":null,"closed_by_staff_id":null,)"
      R"("counted_cash_kurus":null,"difference_kurus":null,"expected_cash_kurus":null,"id":3,)"
      R"("opened_at":1700000000,"opened_by_staff_id":2,"opening_float_kurus":50000,)"
      R"("status":"OPEN"}})");
  // Closing fills the count and the difference, 61200 − 61500 = −300, so a shortage is negative.
  // The closing staff member may still be absent on a closed session.
  const db::CashSession closed{3,          db::CashSessionStatus::Closed,
                               1700000000, 1700030000,
                               50000,      61200,
                               61500,      -300,
                               2,          std::nullopt};
  EXPECT_EQ(db::to_json_text(closed),
            R"({"id":3,"status":"CLOSED","opened_at":1700000000,"closed_at":1700030000,)"
            R"("opening_float_kurus":50000,"counted_cash_kurus":61200,"expected_cash_kurus":61500,)"
            R"("difference_kurus":-300,"opened_by_staff_id":2,"closed_by_staff_id":null})");

  // The direction is in "kind" and the amount beside it is positive. The staff member is absent
  // and must still have a key.
  expect_forms(std::vector<db::CashMove>{{9, 3, "OUT", 2000, "Tüp", std::nullopt, 1700000200}},
               R"([{"id":9,"session_id":3,"kind":"OUT","amount_kurus":2000,"reason":"Tüp",)"
               R"("staff_id":null,"created_at":1700000200}])",
               R"([{"amount_kurus":2000,"created_at":1700000200,"id":9,"kind":"OUT",)"
               R"("reason":"Tüp","session_id":3,"staff_id":null}])");

  // A day without sales can still have an open balance and a cash difference. Everything else
  // keeps its default, and the two lists must be [] instead of null.
  db::DailySummary quiet;
  quiet.date = "2024-03-01";
  quiet.open_remaining_kurus = 4500;
  quiet.cash_difference_kurus = -300;
  expect_forms(
      quiet,
      R"({"date":"2024-03-01","total_kurus":0,"cash_kurus":0,"card_kurus":0,"meal_card_kurus":0,)"
      R"("account_kurus":0,"gift_card_kurus":0,"online_kurus":0,"closed_order_count":0,)"
      R"("average_ticket_kurus":0,"open_remaining_kurus":4500,"top_products":[],)"
      R"("discount_kurus":0,"comp_kurus":0,"cash_difference_kurus":-300,"vat_lines":[],)"
      R"("refund_kurus":0})",
      R"({"account_kurus":0,"average_ticket_kurus":0,"card_kurus":0,"cash_difference_kurus":-300,)"
      R"("cash_kurus":0,"closed_order_count":0,"comp_kurus":0,"date":"2024-03-01",)"
      R"("discount_kurus":0,"gift_card_kurus":0,"meal_card_kurus":0,"online_kurus":0,)"
      R"("open_remaining_kurus":4500,"refund_kurus":0,"top_products":[],"total_kurus":0,)"
      R"("vat_lines":[]})");
  // The payment methods carry different amounts, so two exchanged keys show. The average is 11800
  // / 2 = 5900, and the VAT line adds up: 1073 + 10727 = 11800.
  const db::DailySummary busy{"2024-03-02",
                              11800,
                              9000,
                              2000,
                              100,
                              200,
                              300,
                              400,
                              2,
                              5900,
                              4500,
                              {{7, "Çay", 3, 7500}},
                              500,
                              300,
                              -20,
                              {{10, 11800, 1073, 10727}},
                              250};
  EXPECT_EQ(db::to_json_text(busy),
            R"({"date":"2024-03-02","total_kurus":11800,"cash_kurus":9000,"card_kurus":2000,)"
            R"("meal_card_kurus":100,"account_kurus":200,"gift_card_kurus":300,"online_kurus":400,)"
            R"("closed_order_count":2,"average_ticket_kurus":5900,"open_remaining_kurus":4500,)"
            R"("top_products":[{"product_id":7,"product_name":"Çay","quantity":3,)"
            R"("total_kurus":7500}],"discount_kurus":500,"comp_kurus":300,)"
            R"("cash_difference_kurus":-20,"vat_lines":[{"rate":10,"gross_kurus":11800,)"
            R"("vat_kurus":1073,"net_kurus":10727}],"refund_kurus":250})");

  // The values 1 to 4 mark four neighbouring payment methods that would otherwise look alike. The
  // lists are assigned afterwards by name, which keeps this row to plain values.
  db::PeriodReport report{"2024-03-01", "2024-03-01", 11800, 10000, 2000, 1, 2, 3, 4,
                          200,          500,          300,   2,     5900};
  // In a day row the order count comes right after the date, while the report has its own count
  // near the end of the plain values. Start and end are the same date, so the one day repeats the
  // report's totals.
  report.days = {{"2024-03-01", 2, 11800, 10000, 2000, 1, 2, 3, 4, 200}};
  report.hours = {{14, 2, 11800}};
  report.products = {{7, "Çay", 3, 7500}};
  report.vat_lines = {{10, 11800, 1073, 10727}};
  // In the module form lists and plain values interleave: "days" falls between "comp_kurus" and
  // "discount_kurus", and "hours" after "gift_card_kurus". A writer cannot emit all plain values
  // first.
  expect_forms(
      report,
      R"({"start_date":"2024-03-01","end_date":"2024-03-01","total_kurus":11800,)"
      R"("cash_kurus":10000,"card_kurus":2000,"meal_card_kurus":1,"account_kurus":2,)"
      R"("gift_card_kurus":3,"online_kurus":4,"refund_kurus":200,"discount_kurus":500,)"
      R"("comp_kurus":300,"closed_order_count":2,"average_ticket_kurus":5900,"days":[)"
      R"({"date":"2024-03-01","order_count":2,"total_kurus":11800,"cash_kurus":10000,)"
      R"("card_kurus":2000,"meal_card_kurus":1,"account_kurus":2,"gift_card_kurus":3,)"
      R"("online_kurus":4,"refund_kurus":200}],"hours":[{"hour":14,"order_count":2,)"
      R"("total_kurus":11800}],"products":[{"product_id":7,"product_name":"Çay","quantity":3,)"
      R"("total_kurus":7500}],"vat_lines":[{"rate":10,"gross_kurus":11800,"vat_kurus":1073,)"
      R"("net_kurus":10727}]})",
      R"({"account_kurus":2,"average_ticket_kurus":5900,"card_kurus":2000,"cash_kurus":10000,)"
      R"("closed_order_count":2,"comp_kurus":300,"days":[{"account_kurus":2,"card_kurus":2000,)"
      R"("cash_kurus":10000,"date":"2024-03-01","gift_card_kurus":3,"meal_card_kurus":1,)"
      R"("online_kurus":4,"order_count":2,"refund_kurus":200,"total_kurus":11800}],)"
      R"("discount_kurus":500,"end_date":"2024-03-01","gift_card_kurus":3,"hours":[{"hour":14,)"
      R"("order_count":2,"total_kurus":11800}],"meal_card_kurus":1,"online_kurus":4,)"
      R"("products":[{"product_id":7,"product_name":"Çay","quantity":3,"total_kurus":7500}],)"
      R"("refund_kurus":200,"start_date":"2024-03-01","total_kurus":11800,"vat_lines":[)"
      R"({"gross_kurus":11800,"net_kurus":10727,"rate":10,"vat_kurus":1073}]})");
}

// Each sort key is tested against a row that would win on the next one: Tost has the highest total
// but the lowest quantity and ends last, and Simit leads on quantity with the lowest total.
TEST(CashRecords, ProductSalesOrderByQuantityThenTotalThenNameBytes) {
  // Five rows tie on 5 pieces and 1500, so only the name can order them. "Ayr" against "Ayran"
  // checks that a shorter name goes before a longer one that starts with it.
  std::vector<db::ProductSales> rows{
      {1, "Su", 5, 1500},   {2, "Çorba", 5, 1500}, {3, "Ayran", 5, 1500}, {4, "Tost", 2, 9000},
      {5, "Simit", 7, 700}, {6, "Ayr", 5, 1500},   {7, "Çay", 5, 2500},   {8, "Zeytin", 5, 1500}};
  std::stable_sort(rows.begin(), rows.end(), db::product_sales_before);
  std::vector<std::string> names;
  for (const db::ProductSales& row : rows) names.push_back(row.product_name);
  // "Ç" starts with byte 0xC3, so it sorts after every ASCII letter.
  EXPECT_EQ(names, (std::vector<std::string>{"Simit", "Çay", "Ayr", "Ayran", "Su", "Zeytin",
                                             "Çorba", "Tost"}));
  // The sort algorithms need a strict order, in which a row never comes before itself. A
  // comparison ending in <= would break that and make the sort undefined.
  EXPECT_FALSE(db::product_sales_before(rows[0], rows[0]));
}

// A count of zero gives 0 instead of a division by zero, even when the total is not zero. 301 over
// 3 drops the fraction to 100, and −7 over 2 gives −3, where rounding down would give −4.
TEST(CashRecords, AverageTicketTruncatesTowardZero) {
  EXPECT_EQ(db::average_ticket_kurus(0, 0), 0);
  EXPECT_EQ(db::average_ticket_kurus(5000, 0), 0);
  EXPECT_EQ(db::average_ticket_kurus(301, 3), 100);
  EXPECT_EQ(db::average_ticket_kurus(-7, 2), -3);
  EXPECT_EQ(db::average_ticket_kurus(kMin, 1), kMin);
}

TEST(PrintStockRecords, PrintersJobsStockModifiersHistoryAndBackups) {
  // A LAN client sees `enabled` first; the desktop reply keeps `target` first.
  expect_forms(db::Printer{"KITCHEN", "192.168.1.50", 9100, true},
               R"({"target":"KITCHEN","host":"192.168.1.50","port":9100,"enabled":true})",
               R"({"enabled":true,"host":"192.168.1.50","port":9100,"target":"KITCHEN"})");
  // A test job belongs to no order or ticket, so both ids are null. The line break in the preview
  // must go out as the two characters \n.
  expect_forms(
      db::PrintJob{4, "TEST", "BAR", std::nullopt, std::nullopt, "FAILED", "Test\nsatırı",
                   "bağlantı reddedildi", 1700000400},
      R"({"id":4,"kind":"TEST","target":"BAR","order_id":null,"ticket_id":null,"status":"FAILED",)"
      R"("preview":"Test\nsatırı","error":"bağlantı reddedildi","created_at":1700000400})",
      R"({"created_at":1700000400,"error":"bağlantı reddedildi","id":4,"kind":"TEST",)"
      R"("order_id":null,"preview":"Test\nsatırı","status":"FAILED","target":"BAR",)"
      R"("ticket_id":null})");
  // An empty preview stays "" and does not become null, while the missing error does: an empty
  // text and an absent one are told apart.
  EXPECT_EQ(db::to_json_text(db::PrintJob{5, "KITCHEN", "KITCHEN", 20, 60, "PRINTED", "",
                                          std::nullopt, 1700000401}),
            R"({"id":5,"kind":"KITCHEN","target":"KITCHEN","order_id":20,"ticket_id":60,)"
            R"("status":"PRINTED","preview":"","error":null,"created_at":1700000401})");

  // One row per kind, with opposite "low" flags. The flag is a member of its own that the fixture
  // fills in; the writer does not derive it from the two quantities.
  expect_forms(std::vector<db::StockLevel>{{"INGREDIENT", 2, "Süt", "ml", 500, 1000, true},
                                           {"PRODUCT", 7, "Çay", "adet", 0, 0, false}},
               R"([{"kind":"INGREDIENT","id":2,"name":"Süt","unit":"ml","stock_qty":500,)"
               R"("min_qty":1000,"low":true},{"kind":"PRODUCT","id":7,"name":"Çay","unit":"adet",)"
               R"("stock_qty":0,"min_qty":0,"low":false}])",
               R"([{"id":2,"kind":"INGREDIENT","low":true,"min_qty":1000,"name":"Süt",)"
               R"("stock_qty":500,"unit":"ml"},{"id":7,"kind":"PRODUCT","low":false,"min_qty":0,)"
               R"("name":"Çay","stock_qty":0,"unit":"adet"}])");
  // "reversed" and "reverses_id" look alike but are separate: this move has been reversed and
  // itself reverses nothing. In byte order "reversed" comes first, 'd' before 's'.
  expect_forms(
      db::StockMove{12, 7, "Çay", 50, "MAL_KABUL", 2, std::nullopt, 1700000500, true},
      R"({"id":12,"product_id":7,"name":"Çay","delta":50,"reason":"MAL_KABUL","staff_id":2,)"
      R"("reverses_id":null,"created_at":1700000500,"reversed":true})",
      R"({"created_at":1700000500,"delta":50,"id":12,"name":"Çay","product_id":7,)"
      R"("reason":"MAL_KABUL","reversed":true,"reverses_id":null,"staff_id":2})");
  // The mirror case: it reverses move 12, has a negative delta and has not been reversed. Unlike
  // the stock move it also carries a unit, which goes last when sorted.
  expect_forms(
      db::IngredientMove{13, 2, "Süt", "ml", -200, "TERS", std::nullopt, 12, 1700000600, false},
      R"({"id":13,"ingredient_id":2,"name":"Süt","unit":"ml","delta":-200,"reason":"TERS",)"
      R"("staff_id":null,"reverses_id":12,"created_at":1700000600,"reversed":false})",
      R"({"created_at":1700000600,"delta":-200,"id":13,"ingredient_id":2,"name":"Süt",)"
      R"("reason":"TERS","reversed":false,"reverses_id":12,"staff_id":null,"unit":"ml"})");
  expect_forms(db::Ingredient{2, "Süt", "ml", 500, false},
               R"({"id":2,"name":"Süt","unit":"ml","stock_qty":500,"is_active":false})",
               R"({"id":2,"is_active":false,"name":"Süt","stock_qty":500,"unit":"ml"})");
  expect_forms(db::RecipeLine{2, "Süt", "ml", 150},
               R"({"ingredient_id":2,"name":"Süt","unit":"ml","qty":150})",
               R"({"ingredient_id":2,"name":"Süt","qty":150,"unit":"ml"})");
  // The three amounts differ, so paid, discount and refund cannot trade places unnoticed.
  expect_forms(db::ClosedOrder{20, "Adisyon 20", 1700000300, 5000, 250, 100},
               R"({"id":20,"label":"Adisyon 20","closed_at":1700000300,"paid_kurus":5000,)"
               R"("discount_kurus":250,"refunded_kurus":100})",
               R"({"closed_at":1700000300,"discount_kurus":250,"id":20,"label":"Adisyon 20",)"
               R"("paid_kurus":5000,"refunded_kurus":100})");

  // Unlike the ModifierGroup above, this form also lists the category ids and gives each modifier
  // an "is_active" flag. The second group leaves both lists empty, and each must be [].
  const std::vector<db::ModifierGroupAdmin> groups{
      {5, "Süt", true, false, {3, 4}, {{8, 5, "Yulaf", -150, false}}},
      {6, "Boş", false, true, {}, {}}};
  expect_forms(
      groups,
      R"([{"id":5,"name":"Süt","is_multiple_choice":true,"is_required":false,"category_ids":[3,4],)"
      R"("modifiers":[{"id":8,"group_id":5,"name":"Yulaf","price_delta_kurus":-150,)"
      R"("is_active":false}]},{"id":6,"name":"Boş","is_multiple_choice":false,"is_required":true,)"
      R"("category_ids":[],"modifiers":[]}])",
      R"([{"category_ids":[3,4],"id":5,"is_multiple_choice":true,"is_required":false,)"
      R"("modifiers":[{"group_id":5,"id":8,"is_active":false,"name":"Yulaf",)"
      R"("price_delta_kurus":-150}],"name":"Süt"},{"category_ids":[],"id":6,)"
      R"("is_multiple_choice":false,"is_required":true,"modifiers":[],"name":"Boş"}])");

  // Before any backup all four values are absent, and the reply still has to name them.
  expect_forms(db::BackupStatus{},
               R"({"last_path":null,"last_at":null,"copy_dir":null,"copy_error":null})",
               R"({"copy_dir":null,"copy_error":null,"last_at":null,"last_path":null})");
  EXPECT_EQ(db::to_json_text(db::BackupStatus{"/veri/backups/zelvorin-2024-03-01-10-00-00.db",
                                              1709276400, "/usb", "dosya hatası: yok"}),
            R"({"last_path":"/veri/backups/zelvorin-2024-03-01-10-00-00.db","last_at":1709276400,)"
            R"("copy_dir":"/usb","copy_error":"dosya hatası: yok"})");
  // The source is plain text here, and the size and time are numbers. Sorting moves "source" from
  // second place to last.
  expect_forms(db::BackupEntry{"zelvorin-auto-2024-03-01-10-00-00.db", "COPY", 1709276400, 4096},
               R"({"name":"zelvorin-auto-2024-03-01-10-00-00.db","source":"COPY",)"
               R"("created_at":1709276400,"size_bytes":4096})",
               R"({"created_at":1709276400,"name":"zelvorin-auto-2024-03-01-10-00-00.db",)"
               R"("size_bytes":4096,"source":"COPY"})");
}

// The reader must tell "no lines" from "not readable". An accepted text without ids gives an empty
// list, while a refused one gives nothing at all, so callers can act differently on the two.
TEST(StoredPaymentDetails, ReadsThePaidLinesOrRefuses) {
  struct Case {
    const char* text;
    std::optional<std::vector<std::int64_t>> ids;  // nothing: refused
  };
  using Ids = std::vector<std::int64_t>;
  // Two shapes are read: an object, where only a top-level "paid_item_ids" counts, and an array
  // whose first element is the list. A missing key means no ids, but null, a wrong type, a
  // repeated key or a number one above kMax refuses the whole text. So does anything other than
  // white space after the value, and a cut-off end.
  const Case cases[] = {
      {R"({"method":"CARD","paid_item_ids":[3,4],"amount_kurus":500})", Ids{3, 4}},
      // Other keys are skipped whatever their shape, the same name inside them included.
      {R"({"nested":{"paid_item_ids":"x"},"list":[[1],{"a":null}],"paid_item_ids":[9]})", Ids{9}},
      {R"({"amount_kurus":500,"nested":{"paid_item_ids":[1,2]}})", Ids{}},
      {"{}", Ids{}},
      {R"({"paid_item_ids":[]})", Ids{}},
      {" [[7,8]] \n\t", Ids{7, 8}},
      {"[]", Ids{}},
      {"[[]]", Ids{}},
      {R"({"paid_item_ids":[-9223372036854775808,9223372036854775807]})", Ids{kMin, kMax}},
      {R"({"paid_item_ids":[1],"paid_item_ids":[1]})", std::nullopt},
      {R"({"paid_item_ids":null})", std::nullopt},
      {R"({"paid_item_ids":{}})", std::nullopt},
      {R"({"paid_item_ids":[1.5]})", std::nullopt},
      {R"({"paid_item_ids":["1"]})", std::nullopt},
      {R"({"paid_item_ids":[null]})", std::nullopt},
      {R"({"paid_item_ids":[[1]]})", std::nullopt},
      {R"({"paid_item_ids":[9223372036854775808]})", std::nullopt},
      {"[[1],[2]]", std::nullopt},
      {"[[1],5]", std::nullopt},
      {"[5]", std::nullopt},
      {"[null]", std::nullopt},
      {"5", std::nullopt},
      {R"("paid_item_ids")", std::nullopt},
      {"null", std::nullopt},
      {"", std::nullopt},
      {R"({"paid_item_ids":[1]} x)", std::nullopt},
      {R"({"paid_item_ids":[1]}{})", std::nullopt},
      {R"({"paid_item_ids":[1])", std::nullopt},
  };
  for (const Case& c : cases) {
    // Puts the input text into the failure message, since the cases have no names.
    SCOPED_TRACE(c.text);
    const std::optional<db::StoredPaymentDetails> read = db::read_stored_payment_details(c.text);
    // ASSERT ends the test at the first disagreement. Past it both sides hold a value or neither
    // does, which is what makes reading *c.ids below valid.
    ASSERT_EQ(read.has_value(), c.ids.has_value());
    if (read) {
      EXPECT_EQ(read->paid_item_ids, *c.ids);
    }
  }
}

// Ties the writer to the reader: renaming the key on one side only would fail here, either at the
// literal text or when reading it back.
TEST(StoredPaymentDetails, WrittenFormReadsBack) {
  // The outer braces build the record, the inner ones its list of ids.
  const db::StoredPaymentDetails details{{21, 22}};
  const std::string text = db::json_text(db::to_module_json(details));
  EXPECT_EQ(text, R"({"paid_item_ids":[21,22]})");
  const auto read = db::read_stored_payment_details(text);
  // Must be an ASSERT, because the next line reads through the optional.
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->paid_item_ids, details.paid_item_ids);
}

}  // namespace
}  // namespace zelvorin
