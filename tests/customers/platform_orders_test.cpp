// The platform order import on the program's handle: the key, the checks in their order, the
// duplicate answer that writes nothing, the product and modifier matching, the platform total in
// the note, a database left as it was by every refusal, and the import's lookups on their own.

#include "customers/platform_orders.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/settings.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {
namespace {

// Posts platform orders straight into delivery::import_platform_order and checks the answer and
// the rows it leaves. PlatformOrderTest stores the key and a small menu first, because without a
// stored key no post gets past the first check; its tests then build a payload with body(), send
// it with import() and compare counts() around refusals and repeats. PlatformLookupTest skips the
// import and calls the product, modifier and order number lookups directly on the seeded menu.
constexpr const char* kKey = "00112233445566778899aabbccddeeff";
// 2025-06-15 12:00 UTC, the created_at expected on imported deliveries.
constexpr std::int64_t kNow = 1'749'988'800;

// Seeds two categories, each with one product and a modifier group of its own, so that matching by
// code, by name and by category can be told apart.
class PlatformOrderTest : public HandleTest {
 protected:
  void SetUp() override {
    HandleTest::SetUp();
    // A fixed clock lets the tests compare created_at exactly.
    db::set_clock_unix_seconds(kNow);
    settings::set_value(conn(), settings::kPlatformKey, kKey);
    coffees_ = cafe().category("Paket Kahveler");
    cakes_ = cafe().category("Paket Tatlılar");
    latte_ = cafe().product(coffees_, "Paket Latte", 4500);
    coded_ = cafe().product(cakes_, "Kodlu Kek", 3000);
    // Only the cake gets an external code; the latte can be found by its name alone.
    conn().execute("UPDATE products SET external_code = 'P-7' WHERE id = ?1", coded_);
    // The milk group belongs to the coffees only. A latte with Yulaf costs 4500 + 500 = 5000,
    // while the same modifier on the cake has no match.
    const std::int64_t milk = cafe().modifier_group("Paket Süt", {coffees_});
    oat_ = cafe().modifier(milk, "Yulaf", 500);
    // Gives the cakes a group too, so Yulaf on a cake is refused for being in another category's
    // group and not for want of any group.
    const std::int64_t sauces = cafe().modifier_group("Paket Sos", {cakes_});
    cafe().modifier(sauces, "Karamel", 200);
  }

  // Sends the right key unless a test passes another.
  nlohmann::json import(const nlohmann::json& body, const std::string& key = kKey) {
    return delivery::import_platform_order(database(), key, body);
  }
  // Builds a payload that passes the checks when its number and items do. Entries of extra are
  // laid over it last, so they can add a field or replace the channel, the name or even the items.
  static nlohmann::json body(std::string external_no, nlohmann::json items,
                             nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json made = {{"channel", "YEMEKSEPETI"},
                           {"external_no", std::move(external_no)},
                           {"name", "Ayşe"},
                           {"items", std::move(items)}};
    // A null in extra is stored as null; it does not remove the key.
    for (auto& [key, value] : extra.items()) made[key] = value;
    return made;
  }
  // Row counts in a fixed order, so two calls can be compared directly to show that nothing was
  // added or removed between them.
  std::vector<std::int64_t> counts() {
    std::vector<std::int64_t> all;
    for (const char* sql :
         {"SELECT COUNT(*) FROM orders", "SELECT COUNT(*) FROM deliveries",
          "SELECT COUNT(*) FROM order_items", "SELECT COUNT(*) FROM order_item_modifiers",
          "SELECT COUNT(*) FROM audit_logs"}) {
      all.push_back(conn().query_int64(sql));
    }
    return all;
  }

  std::int64_t coffees_ = 0, cakes_ = 0, latte_ = 0, coded_ = 0, oat_ = 0;
};

TEST_F(PlatformOrderTest, ImportsAnOpenTakeawayWithPendingLinesAndANewDelivery) {
  // The lines come to 2 x (4500 + 500) + 3000 = 13000, the same as the platform's total, so the
  // delivery note stays "zile bas" with nothing appended. The second item names the latte but
  // carries the cake's code.
  const nlohmann::json answer = import(body(
      "Y-1",
      {{{"name", "Paket Latte"}, {"quantity", 2}, {"modifiers", {"Yulaf"}}, {"note", " sıcak "}},
       {{"code", "P-7"}, {"name", "Paket Latte"}, {"quantity", 1}}},
      {{"phone", "0532 111 22 33"},
       {"address", " Moda Cad. 5 "},
       {"note", "zile bas"},
       {"prepaid", true},
       {"total_kurus", 13000}}));
  const std::int64_t order_id = answer.at("order_id").get<std::int64_t>();
  EXPECT_EQ(answer,
            nlohmann::json(
                {{"duplicate", false}, {"order_id", order_id}, {"total_kurus", 2 * 5000 + 3000}}));
  // COALESCE is needed because a single NULL would turn the whole joined text into NULL. An import
  // has neither a staff member nor a customer.
  EXPECT_EQ(conn().query_text("SELECT status || '/' || order_type || '/' || customer_label || '/' "
                              "|| COALESCE(staff_id, 'none') || '/' || COALESCE(customer_id, "
                              "'none') FROM orders WHERE id = ?1",
                              order_id),
            "OPEN/TAKEAWAY/Paket · Ayşe/none/none");
  // The phone loses its leading zero and spaces, and the address the blanks around it.
  EXPECT_EQ(conn().query_text("SELECT channel || '/' || external_no || '/' || phone || '/' || "
                              "address || '/' || note || '/' || status || '/' || is_prepaid || "
                              "'/' || created_at FROM deliveries WHERE order_id = ?1",
                              order_id),
            "YEMEKSEPETI/Y-1/5321112233/Moda Cad. 5/zile bas/NEW/1/" + std::to_string(kNow));
  // The code wins over the name, and nothing went to the kitchen.
  EXPECT_EQ(conn().query_text("SELECT group_concat(product_id || ':' || quantity || ':' || "
                              "COALESCE(note, '-') || ':' || status, ' ') FROM (SELECT * FROM "
                              "order_items WHERE order_id = ?1 ORDER BY id)",
                              order_id),
            std::to_string(latte_) + ":2:sıcak:PENDING " + std::to_string(coded_) + ":1:-:PENDING");
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM kitchen_tickets"), 0);
}

TEST_F(PlatformOrderTest, ARepeatedPostAnswersTheFirstOrderAndWritesNothing) {
  const nlohmann::json items = {{{"name", "Paket Latte"}, {"quantity", 1}}};
  const std::int64_t first = import(body("Y-2", items)).at("order_id").get<std::int64_t>();
  // Taken after the first import, so the counts already include its rows.
  const std::vector<std::int64_t> before = counts();
  // Whatever else the repeat holds: no items, no name, an unknown product.
  for (const nlohmann::json& again :
       {body("Y-2", items), body("Y-2", nlohmann::json::array(), {{"name", ""}}),
        body("Y-2", {{{"name", "Yok"}, {"quantity", 1}}}, {{"total_kurus", 1}})}) {
    // The repeats would fail the checks on items, name or product, so the number must be looked up
    // before those. The answer is compared whole: a duplicate carries no total_kurus.
    EXPECT_EQ(import(again), nlohmann::json({{"duplicate", true}, {"order_id", first}}));
    EXPECT_EQ(counts(), before);
  }
  // The same number on another channel is another order.
  const nlohmann::json other = import(body("Y-2", items, {{"channel", "GETIR"}}));
  EXPECT_EQ(other.at("duplicate"), false);
  EXPECT_NE(other.at("order_id"), first);
}

TEST_F(PlatformOrderTest, RefusalsComeInTheirOrderAndStoreNothing) {
  const nlohmann::json latte = {{"name", "Paket Latte"}, {"quantity", 1}};
  const nlohmann::json one = nlohmann::json::array({latte});
  // One item over the limit of 100. Going through a vector makes sure that json builds an array.
  const nlohmann::json many = nlohmann::json(std::vector<nlohmann::json>(101, latte));
  struct Case {
    nlohmann::json body;
    std::string key;
    ErrorKind kind;
    std::string error;
  };
  // The cases follow the order of the checks, and several carry a later fault as well: a bad
  // channel with an empty key is answered about the key, and an empty name with no items about the
  // items. Names match by exact case, so "paket latte" is unknown; with no code its message keeps
  // two spaces. Where a good latte comes before a bad line, that good line must not be stored
  // either. R-4, R-5 and R-6 can be used again because a refused post does not claim its number.
  const std::vector<Case> cases = {
      {body("R-1", one, {{"channel", "bad"}}), "", ErrorKind::Denied, "platform anahtarı geçersiz"},
      {body("R-1", one), std::string(kKey) + " ", ErrorKind::Denied, "platform anahtarı geçersiz"},
      {body("R-1", one), std::string(kKey).substr(0, 31), ErrorKind::Denied,
       "platform anahtarı geçersiz"},
      {body("", nlohmann::json::array(), {{"channel", "Getir"}}), kKey, ErrorKind::InvalidInput,
       "channel geçersiz"},
      {body(" ", nlohmann::json::array()), kKey, ErrorKind::InvalidInput, "external_no boş olamaz"},
      {body(std::string(61, 'x'), one), kKey, ErrorKind::InvalidInput,
       "metin en fazla 60 karakter olabilir"},
      {body("R-2", nlohmann::json::array(), {{"name", ""}}), kKey, ErrorKind::InvalidInput,
       "siparişte 1 ile 100 arası kalem olmalı"},
      {body("R-2", many), kKey, ErrorKind::InvalidInput, "siparişte 1 ile 100 arası kalem olmalı"},
      {body("R-2", nlohmann::json::object()), kKey, ErrorKind::InvalidInput,
       "siparişte 1 ile 100 arası kalem olmalı"},
      {body("R-3", one, {{"name", nullptr}}), kKey, ErrorKind::InvalidInput, "name boş olamaz"},
      {body("R-3", one, {{"phone", std::string(31, '5')}}), kKey, ErrorKind::InvalidInput,
       "metin en fazla 30 karakter olabilir"},
      {body("R-3", one, {{"address", std::string(301, 'a')}}), kKey, ErrorKind::InvalidInput,
       "metin en fazla 300 karakter olabilir"},
      {body("R-4", {latte, {{"name", "paket latte"}, {"quantity", 1}}}), kKey, ErrorKind::NotFound,
       "menüde karşılığı yok:  paket latte"},
      {body("R-4", {latte, {{"code", "P-8"}, {"name", "Kek"}, {"quantity", 1}}}), kKey,
       ErrorKind::NotFound, "menüde karşılığı yok: P-8 Kek"},
      {body("R-4", {{{"code", std::string(61, 'c')}, {"quantity", 1}}}), kKey,
       ErrorKind::InvalidInput, "metin en fazla 60 karakter olabilir"},
      {body("R-5", {latte, {{"code", "P-7"}, {"modifiers", {"Yulaf"}}, {"quantity", 1}}}), kKey,
       ErrorKind::NotFound, "seçeneğin karşılığı yok: Yulaf"},
      {body("R-5", {{{"name", "Paket Latte"}, {"modifiers", {"Yulaf", 3}}, {"quantity", 1}}}), kKey,
       ErrorKind::NotFound, "seçeneğin karşılığı yok: "},
      {body("R-6", {latte, {{"name", "Paket Latte"}, {"quantity", 1.5}}}), kKey,
       ErrorKind::InvalidInput, "quantity gerekli"},
      {body("R-6", {{{"name", "Paket Latte"}}}), kKey, ErrorKind::InvalidInput, "quantity gerekli"},
      {body("R-6", {{{"name", "Paket Latte"}, {"quantity", 0}}}), kKey, ErrorKind::InvalidInput,
       "adet en az 1 olmalı"},
      {body("R-7", {{{"name", "Paket Latte"}, {"note", std::string(121, 'n')}, {"quantity", 1}}}),
       kKey, ErrorKind::InvalidInput, "metin en fazla 120 karakter olabilir"},
      {nlohmann::json::array({1, 2}), kKey, ErrorKind::InvalidInput, "channel geçersiz"},
  };
  const std::vector<std::int64_t> before = counts();
  for (const Case& c : cases) {
    // Cuts the trace to 120 bytes, as the body with 101 items would flood a failure message.
    SCOPED_TRACE(c.body.dump().substr(0, 120));
    EXPECT_DB_ERROR(import(c.body, c.key), c.kind, c.error);
    EXPECT_EQ(counts(), before);
  }
}

TEST_F(PlatformOrderTest, AnUnsetKeyRefusesEveryPost) {
  // With no key set, an empty key in the post equals the setting and must still be refused, as
  // must the key that worked before.
  settings::set_value(conn(), settings::kPlatformKey, "");
  for (const std::string key : {"", kKey}) {
    EXPECT_DB_ERROR(import(body("U-1", {{{"name", "Paket Latte"}, {"quantity", 1}}}), key),
                    ErrorKind::Denied, "platform anahtarı geçersiz");
  }
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM deliveries"), 0);
}

TEST_F(PlatformOrderTest, ADifferingPlatformTotalIsAppendedToTheNote) {
  struct Case {
    nlohmann::json extra;
    std::string note;
  };
  // The menu price is 5000 throughout, so only a differing integer total is noted: 5500 gives
  // 55,00 and -5 gives -0,05. A total sent as text or as a floating-point number is ignored.
  const std::vector<Case> cases = {
      {{{"total_kurus", 5000}}, ""},
      {{{"total_kurus", 5500}}, "· Platform tutarı 55,00"},
      {{{"total_kurus", 5500}, {"note", "kapıda öde"}}, "kapıda öde · Platform tutarı 55,00"},
      {{{"total_kurus", -5}}, "· Platform tutarı -0,05"},
      {{{"total_kurus", "5500"}}, ""},
      {{{"total_kurus", 5500.0}}, ""},
  };
  // Gives each case its own number, T-1 to T-6; with a shared one the second import would be
  // answered as a duplicate, without a total.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    const nlohmann::json answer = import(
        body("T-" + std::to_string(++n),
             {{{"name", "Paket Latte"}, {"quantity", 1}, {"modifiers", {"Yulaf"}}}}, c.extra));
    // The platform's total only reaches the note; the order keeps the menu's price.
    EXPECT_EQ(answer.at("total_kurus"), 5000);
    EXPECT_EQ(conn().query_text("SELECT note FROM deliveries WHERE order_id = ?1",
                                answer.at("order_id").get<std::int64_t>()),
              c.note);
  }
}

TEST_F(PlatformOrderTest, LinesArePricedAtTheChannelsPrice) {
  // Sets a price for GETIR alone, so MIGROS has to fall back to the product's own 4500.
  conn().execute(
      "INSERT INTO channel_prices (product_id, channel, price_kurus) VALUES (?1, 'GETIR', 4000)",
      latte_);
  const nlohmann::json items = {{{"name", "Paket Latte"}, {"quantity", 1}}};
  // Both posts use C-1 without being duplicates, since numbers are kept per channel.
  EXPECT_EQ(import(body("C-1", items, {{"channel", "GETIR"}})).at("total_kurus"), 4000);
  EXPECT_EQ(import(body("C-1", items, {{"channel", "MIGROS"}})).at("total_kurus"), 4500);
}

// The import's lookups on their own, on the demonstration menu.
class PlatformLookupTest : public DbTest {
 protected:
  // Inserts straight into category 1 of the seeded menu and answers the new id. An empty code
  // stands for a product without one; active 0 makes a product that is off the menu.
  std::int64_t add_product(const char* name, const char* code, int active = 1) {
    conn().execute(
        "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active, external_code) "
        "VALUES (1, ?1, 100, 10, ?2, ?3)",
        name, active, code);
    // Must directly follow the insert, as another insert on this connection would replace the
    // value.
    return conn().last_insert_rowid();
  }
};

TEST_F(PlatformLookupTest, MatchProductPrefersTheCodeThenTheUncodedNewerNamesake) {
  const auto older_named = add_product("Tost", "");
  const auto coded = add_product("Karışık", "A1");
  // The code and the name point to different products here, and the code decides.
  EXPECT_EQ(delivery::match_product(conn(), "A1", "Tost"), coded);
  EXPECT_EQ(delivery::match_product(conn(), "", "Tost"), older_named);

  const auto coded_x = add_product("Sandviç", "X");
  const auto uncoded = add_product("Sandviç", "");
  EXPECT_GT(uncoded, coded_x);
  // Both are called Sandviç; the lookup by name takes the one without a code.
  EXPECT_EQ(delivery::match_product(conn(), "", "Sandviç"), uncoded);

  add_product("Pasif", "P9", 0);
  // An inactive product is found neither by its code nor by its name.
  EXPECT_EQ(delivery::match_product(conn(), "P9", "Pasif"), std::nullopt);
}

TEST_F(PlatformLookupTest, DeliveryOrderNumbersAreKeptPerChannel) {
  // The delivery refers to order 1, which relies on the order inserted just before being the first
  // in the table.
  conn().execute_script(
      "INSERT INTO orders (status, total_kurus, paid_kurus, created_at, order_type) "
      "VALUES ('OPEN', 0, 0, 0, 'TAKEAWAY');"
      "INSERT INTO deliveries (order_id, channel, external_no, name, status, created_at) "
      "VALUES (1, 'YEMEK', '77', 'Ali', 'NEW', 0);");
  // The answer is the order's id, not the delivery's.
  EXPECT_EQ(delivery::find_order_by_external_no(conn(), "YEMEK", "77"), 1);
  EXPECT_EQ(delivery::find_order_by_external_no(conn(), "GETIR", "77"), std::nullopt);
}

TEST_F(PlatformLookupTest, MatchModifierLooksInTheCategorysGroups) {
  const auto latte = conn().query_int64("SELECT id FROM products WHERE name = 'Latte'");
  const auto oat = conn().query_int64("SELECT id FROM modifiers WHERE name = 'Yulaf Sütü'");
  EXPECT_EQ(delivery::match_modifier(conn(), latte, "Yulaf Sütü"), oat);
  const auto brownie = conn().query_int64("SELECT id FROM products WHERE name = 'Brownie'");
  // The modifier exists, but in no group of the brownie's category, so its name alone is not
  // enough.
  EXPECT_EQ(delivery::match_modifier(conn(), brownie, "Yulaf Sütü"), std::nullopt);
}

}  // namespace
}  // namespace zelvorin::testing
