// The kiosk on the program's handle: its key, the menu at takeaway prices, baskets that become
// takeaway orders numbered with the counter's own, the note, the kitchen switch, and refusals that
// leave nothing behind, not even a call number.

#include "guest/kiosk.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/menu.hpp"
#include "core/clock.hpp"
#include "core/connection.hpp"
#include "core/open.hpp"
#include "core/settings.hpp"
#include "core/transaction.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {
namespace {

// The letters are lower case so that a case below can present the same key in upper case and be
// refused.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
// 2025-06-15 12:00 UTC, 15:00 local; the local day began at 2025-06-14 21:00 UTC.
constexpr std::int64_t kNow = 1'749'988'800;
constexpr std::int64_t kDayStart = kNow - 15 * 3600;

// Orders and menus go through guest functions on database(), and the tests then read the rows back
// with SQL on conn(). The key, the switch and the products are set up once here, and tests that
// need other settings overwrite them.
class KioskTest : public HandleTest {
 protected:
  void SetUp() override {
    HandleTest::SetUp();
    cafe().at(kNow);
    // The kiosk needs both the switch and a stored key. kKioskSend is not set here, and the call
    // number test relies on that when it expects sent to be false.
    settings::set_value(conn(), settings::kKiosk, "1");
    settings::set_value(conn(), settings::kKioskKey, kKey);
    settings::set_value(conn(), settings::kBusinessName, "Kuzey Kafe");
    // Tea prints at the bar, while the cake's category below keeps the helper's default target. A
    // basket with both therefore makes two kitchen tickets when it is sent.
    drinks_ = cafe().category("Kiosk İçecek", db::PrinterTarget::Bar);
    tea_ = cafe().product(drinks_, "Kiosk Çay", 3500);
    cake_ = cafe().product(cafe().category("Kiosk Tatlı"), "Kiosk Kek", 5000);
    // Only the tea gets a takeaway price, 4000 against its own 3500, so a test can see which one
    // was used. The cake has none and sells at its own 5000.
    conn().execute(
        "INSERT INTO channel_prices (product_id, channel, price_kurus) VALUES (?1, 'TAKEAWAY', "
        "4000)",
        tea_);
  }

  nlohmann::json order(const nlohmann::json& body, const std::string& key = kKey) {
    return guest::submit_kiosk_order(database(), key, body);
  }
  // The additional braces around the two pairs matter: they make items an array holding one
  // object. Without them nlohmann::json would read the pairs as the object itself, and items would
  // not be a list.
  nlohmann::json basket(std::int64_t product, std::int64_t quantity = 1) {
    return {{"items", {{{"product_id", product}, {"quantity", quantity}}}}};
  }
  // The expression is spliced into the SQL as text, so a test can join several columns into one
  // string to compare. Only the order id is bound.
  std::string order_text(std::int64_t order_id, const char* expression) {
    return conn().query_text(std::string("SELECT ") + expression + " FROM orders WHERE id = ?1",
                             order_id);
  }
  // Every table a basket writes to.
  std::vector<std::int64_t> counts() {
    // Tests compare the whole vector before and after a refusal, so a row left in one of the six
    // tables is enough to fail them. It counts rows only and would not notice a changed one.
    std::vector<std::int64_t> all;
    for (const char* sql :
         {"SELECT COUNT(*) FROM orders", "SELECT COUNT(*) FROM order_items",
          "SELECT COUNT(*) FROM order_item_modifiers", "SELECT COUNT(*) FROM audit_logs",
          "SELECT COUNT(*) FROM stock_moves", "SELECT COUNT(*) FROM kitchen_tickets"}) {
      all.push_back(conn().query_int64(sql));
    }
    return all;
  }

  std::int64_t drinks_ = 0, tea_ = 0, cake_ = 0;
};

TEST_F(KioskTest, OnlyTheStoredKeyWithTheSwitchOnOpensTheKiosk) {
  struct Case {
    const char* kiosk;
    const char* stored;
    std::string presented;
    bool opens;
  };
  // An empty stored key opens for nobody, not even for an empty presented key that equals it.
  // Otherwise the match must be exact: one character more, one fewer or another letter case is
  // refused. The switch is on only for "1", so "true" and an empty value count as off.
  const std::vector<Case> cases = {
      {"1", kKey, kKey, true},
      {"1", "", "", false},
      {"1", "", "anything", false},
      {"1", kKey, "", false},
      {"0", kKey, kKey, false},
      {"true", kKey, kKey, false},
      {"", kKey, kKey, false},
      {"1", kKey, std::string(kKey) + " ", false},
      {"1", kKey, std::string(kKey).substr(1), false},
      {"1", kKey, "0123456789ABCDEF0123456789ABCDEF", false},
  };
  for (const Case& c : cases) {
    settings::set_value(conn(), settings::kKiosk, c.kiosk);
    settings::set_value(conn(), settings::kKioskKey, c.stored);
    SCOPED_TRACE(std::string(c.kiosk) + " / " + c.stored + " / " + c.presented);
    if (c.opens) {
      EXPECT_NO_THROW(guest::check_kiosk_key(conn(), c.presented));
      EXPECT_NO_THROW(guest::kiosk_menu(database(), c.presented, ""));
    } else {
      // Every refusal has the same kind and text, so the answer does not tell whether the switch
      // or the key was the reason.
      EXPECT_DB_ERROR(guest::check_kiosk_key(conn(), c.presented), ErrorKind::Denied,
                      "kiosk kapalı");
      EXPECT_DB_ERROR(guest::kiosk_menu(database(), c.presented, ""), ErrorKind::Denied,
                      "kiosk kapalı");
      const std::vector<std::int64_t> before = counts();
      // The basket itself is valid, so the key or the switch is the only thing that can refuse it.
      EXPECT_DB_ERROR(order(basket(tea_), c.presented), ErrorKind::Denied, "kiosk kapalı");
      EXPECT_EQ(counts(), before);
    }
  }
}

TEST_F(KioskTest, TheMenuShowsTakeawayPricesAndTheBusinessName) {
  const nlohmann::json menu = guest::kiosk_menu(database(), kKey, "");
  EXPECT_EQ(menu.at("business_name"), "Kuzey Kafe");
  EXPECT_TRUE(menu.at("languages").is_array());
  // The kiosk has no table behind it, so these keys must be absent. A key holding null would still
  // be contained and fail here.
  EXPECT_FALSE(menu.contains("table_name"));
  EXPECT_FALSE(menu.contains("ordering"));
  EXPECT_FALSE(menu.contains("feedback"));
  // It stays empty if the tea is not on the menu, so a missing product fails the comparison below
  // instead of passing as some price.
  std::optional<std::int64_t> tea_price;
  for (const nlohmann::json& category : menu.at("categories")) {
    for (const nlohmann::json& product : category.at("products")) {
      if (product.at("id") == tea_) tea_price = product.at("price_kurus").get<std::int64_t>();
    }
  }
  EXPECT_EQ(tea_price, 4000);

  // The line costs what the menu showed.
  const nlohmann::json answer = order(basket(tea_, 2));
  // Two teas at the takeaway price of 4000 make 8000. At the product's own price they would make
  // 7000.
  EXPECT_EQ(answer.at("total_kurus"), 8000);
  EXPECT_EQ(conn().query_int64("SELECT unit_price_kurus FROM order_items WHERE order_id = ?1",
                               answer.at("order_id").get<std::int64_t>()),
            4000);

  // A business name set to empty still appears in the menu, as an empty string.
  settings::set_value(conn(), settings::kBusinessName, "");
  EXPECT_EQ(guest::kiosk_menu(database(), kKey, "").at("business_name"), "");
}

TEST_F(KioskTest, BasketsShareTheDaysCallNumbersWithCounterTakeaways) {
  // This counter order takes number 1 although its label is a plain name without a number, so the
  // kiosk's first basket gets 2.
  cafe().takeaway("Tezgah");
  std::vector<std::int64_t> numbers;
  std::int64_t last_order = 0;
  for (int i = 0; i < 3; ++i) {
    const nlohmann::json answer = order(basket(cake_));
    numbers.push_back(answer.at("call_no").get<std::int64_t>());
    last_order = answer.at("order_id").get<std::int64_t>();
    EXPECT_EQ(answer.at("sent"), false);
    EXPECT_EQ(answer.at("total_kurus"), 5000);
  }
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{2, 3, 4}));
  // staff_id and table_id are NULL on a kiosk order. COALESCE turns them into 'none', because a
  // NULL would make the whole joined text NULL.
  EXPECT_EQ(order_text(last_order,
                       "status || '/' || order_type || '/' || customer_label || '/' || source || "
                       "'/' || COALESCE(staff_id, 'none') || '/' || COALESCE(table_id, 'none')"),
            "OPEN/TAKEAWAY/Kiosk #4/KIOSK/none/none");
  // A counter order after them counts the kiosk's too.
  cafe().takeaway();
  EXPECT_EQ(conn().query_text("SELECT customer_label FROM orders ORDER BY id DESC LIMIT 1"),
            "Gel-Al #5");

  // The count starts again at local midnight, 21:00 UTC.
  cafe().at(kDayStart + 86400 - 1);
  // One second before local midnight the day still holds the five earlier takeaways, one named at
  // the counter, three from the kiosk and one more from the counter, so this is number 6.
  EXPECT_EQ(order(basket(cake_)).at("call_no"), 6);
  cafe().at(kDayStart + 86400);
  const nlohmann::json next_day = order(basket(cake_));
  // At 21:00 UTC exactly the new local day has begun, so the boundary second already belongs to it
  // and the number is 1 again.
  EXPECT_EQ(next_day.at("call_no"), 1);
  EXPECT_EQ(order_text(next_day.at("order_id").get<std::int64_t>(), "customer_label"), "Kiosk #1");
}

TEST_F(KioskTest, ARefusedBasketLeavesNothingNotEvenItsCallNumber) {
  // A tracked product writes a stock move with every line, so a kept line would show there too.
  cafe().track_stock(tea_, 100);
  const nlohmann::json good = {{"product_id", tea_}, {"quantity", 1}};
  const nlohmann::json inactive_product = {
      {"product_id", cafe().product(drinks_, "Eski", 100, 10, false)}, {"quantity", 1}};
  struct Case {
    nlohmann::json body;
    ErrorKind kind;
    std::string error;
  };
  // In most cases with a bad element a good line comes before it, so the refusal must also undo or
  // prevent the good one. Thirty-one good lines are one over the limit. A quantity has to be a
  // JSON integer from 1 to 20, so "2", 1.0 and a missing one get the same answer as 0 and 25.
  const std::vector<Case> cases = {
      {nlohmann::json::object(), ErrorKind::InvalidInput, "sipariş 1 ile 30 kalem arasında olmalı"},
      {{{"items", nlohmann::json::array()}},
       ErrorKind::InvalidInput,
       "sipariş 1 ile 30 kalem arasında olmalı"},
      {{{"items", "çay"}}, ErrorKind::InvalidInput, "sipariş 1 ile 30 kalem arasında olmalı"},
      {{{"items", std::vector<nlohmann::json>(31, good)}},
       ErrorKind::InvalidInput,
       "sipariş 1 ile 30 kalem arasında olmalı"},
      {nlohmann::json::array({good}), ErrorKind::InvalidInput,
       "sipariş 1 ile 30 kalem arasında olmalı"},
      {{{"items", {good, {{"product_id", tea_}, {"quantity", 25}}}}},
       ErrorKind::InvalidInput,
       "adet 1 ile 20 arasında olmalı"},
      {{{"items", {good, {{"product_id", tea_}, {"quantity", 0}}}}},
       ErrorKind::InvalidInput,
       "adet 1 ile 20 arasında olmalı"},
      {{{"items", {good, {{"product_id", tea_}, {"quantity", "2"}}}}},
       ErrorKind::InvalidInput,
       "adet 1 ile 20 arasında olmalı"},
      {{{"items", {good, {{"product_id", tea_}, {"quantity", 1.0}}}}},
       ErrorKind::InvalidInput,
       "adet 1 ile 20 arasında olmalı"},
      {{{"items", {good, {{"product_id", tea_}}}}},
       ErrorKind::InvalidInput,
       "adet 1 ile 20 arasında olmalı"},
      {{{"items", {good, inactive_product}}}, ErrorKind::RuleRefused, "ürün satışta değil"},
      {{{"items", {good, {{"product_id", 999999}, {"quantity", 1}}}}},
       ErrorKind::NotFound,
       "ürün bulunamadı"},
  };
  // The counts are taken once, after the products are set up, and every case is compared with
  // them, so leftovers of an earlier case cannot become the new baseline.
  const std::vector<std::int64_t> before = counts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    EXPECT_DB_ERROR(order(c.body), c.kind, c.error);
    EXPECT_EQ(counts(), before);
  }
  // The first good basket takes the number the refused ones would have had.
  EXPECT_EQ(order({{"items", {good, {{"product_id", tea_}, {"quantity", 20}}}}}).at("call_no"), 1);
}

TEST_F(KioskTest, TheNoteIsTrimmedCutTo120CharactersAndGoesOnTheFirstLineOnly) {
  // 150 characters in 250 bytes: a cut at 120 bytes would keep 35 of the two-byte ones.
  const std::string long_note = std::string(150 / 3, 'a') + [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "ş";
    return s;
  }();
  struct Case {
    std::string sent;
    std::optional<std::string> stored;
  };
  // The expected cut is 50 letters of one byte and 70 of two, which is 120 characters in 190
  // bytes.
  std::string cut = std::string(50, 'a');
  for (int i = 0; i < 70; ++i) cut += "ş";
  // A note of spaces alone is empty once trimmed and is stored as NULL, not as an empty string.
  const std::vector<Case> cases = {
      {"  acısız olsun \t", "acısız olsun"},
      {long_note, cut},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    const nlohmann::json answer = order(
        {{"items",
          {{{"product_id", tea_}, {"quantity", 1}}, {{"product_id", cake_}, {"quantity", 2}}}},
         {"note", c.sent}});
    const std::int64_t id = answer.at("order_id").get<std::int64_t>();
    std::vector<std::optional<std::string>> notes;
    conn().for_each_row(
        "SELECT note FROM order_items WHERE order_id = ?1 ORDER BY id",
        [&](const db::Statement& row) { notes.push_back(row.opt_text(0)); }, id);
    // The lines are read in id order, the order of the basket, so the tea carries the note and the
    // cake has none. Comparing the whole vector also shows that exactly two lines were written.
    EXPECT_EQ(notes, (std::vector<std::optional<std::string>>{c.stored, std::nullopt}));
  }
  // A note that is not a string reads as none.
  const nlohmann::json numbered =
      order({{"items", {{{"product_id", tea_}, {"quantity", 1}}}}, {"note", 12}});
  EXPECT_EQ(conn().query_int64("SELECT note IS NULL FROM order_items WHERE order_id = ?1",
                               numbered.at("order_id").get<std::int64_t>()),
            1);
}

TEST_F(KioskTest, TheKitchenSwitchDecidesWhetherTheLinesAreSent) {
  for (const bool send : {true, false}) {
    // Both values are written explicitly, so the test does not depend on the setting's default.
    settings::set_value(conn(), settings::kKioskSend, send ? "1" : "0");
    // The tickets of the first pass are still there in the second, so each pass compares the
    // growth and not the total.
    const std::int64_t tickets = conn().query_int64("SELECT COUNT(*) FROM kitchen_tickets");
    const nlohmann::json answer = order(
        {{"items",
          {{{"product_id", tea_}, {"quantity", 1}}, {{"product_id", cake_}, {"quantity", 1}}}}});
    EXPECT_EQ(answer.at("sent"), send);
    const std::int64_t id = answer.at("order_id").get<std::int64_t>();
    EXPECT_EQ(conn().query_text(
                  "SELECT group_concat(status, ' ') FROM (SELECT status FROM order_items WHERE "
                  "order_id = ?1 ORDER BY id)",
                  id),
              send ? "SENT_TO_KITCHEN SENT_TO_KITCHEN" : "PENDING PENDING");
    // One ticket for the bar's tea and one for the kitchen's cake.
    EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM kitchen_tickets") - tickets, send ? 2 : 0);
  }
}

TEST_F(KioskTest, AnElementCarriesItsPortionAndOnlyItsIntegerModifiers) {
  // The cake keeps its own price of 5000 beside the two portions, which is what the second line of
  // the basket below falls back to.
  menu::save_product_extras(conn(), {cafe().admin.id,
                                     std::nullopt,
                                     {{"product_id", cake_},
                                      {"portions",
                                       {{{"name", "Dilim"}, {"price_kurus", 2000}},
                                        {{"name", "Bütün"}, {"price_kurus", 9000}}}}}});
  const std::int64_t slice = conn().query_int64("SELECT id FROM portions WHERE name = 'Dilim'");
  // The modifier group is tied to a category, and SetUp did not keep the cake's, so its id is read
  // back from the product.
  const std::int64_t cream = cafe().modifier(
      cafe().modifier_group("Kiosk Sos", {conn().query_int64("SELECT category_id FROM products "
                                                             "WHERE id = ?1",
                                                             cake_)}),
      "Krema", 300);

  // Modifier ids that are not integers are skipped without refusing the basket: of the four
  // elements only the first counts, although the second is the same id written as text.
  const nlohmann::json answer =
      order({{"items",
              {{{"product_id", cake_},
                {"quantity", 2},
                {"portion_id", slice},
                {"modifier_ids", {cream, std::to_string(cream), 1.5, nullptr}}},
               // A portion that is not an integer means the whole product at its own price.
               {{"product_id", cake_}, {"quantity", 1}, {"portion_id", std::to_string(slice)}}}}});
  // The first line is 2 × 2300 = 4600 and the second 5000, so the total is 9600. The modifier is
  // charged for each piece of the line.
  EXPECT_EQ(answer.at("total_kurus"), 2 * (2000 + 300) + 5000);
  const std::int64_t id = answer.at("order_id").get<std::int64_t>();
  // unit_price_kurus holds the portion's price alone, 2000, and the 300 of the modifier is not
  // folded into it. The line without a portion has an empty portion_name, not NULL: a NULL would
  // make its text NULL, and group_concat would leave it out.
  EXPECT_EQ(conn().query_text("SELECT group_concat(line, ' ') FROM (SELECT quantity || ':' || "
                              "unit_price_kurus || ':' || portion_name || ':' || (SELECT COUNT(*) "
                              "FROM order_item_modifiers AS m WHERE m.order_item_id = i.id) AS "
                              "line FROM order_items AS i WHERE order_id = ?1 ORDER BY id)",
                              id),
            "2:2000:Dilim:1 1:5000::0");
}

TEST_F(KioskTest, AWrongKeyIsAnsweredWhileAnotherWriterHoldsTheDatabase) {
  db::Connection other = db::open_connection(db_path());
  // SQLite lets one connection write at a time, and this scope keeps that place until the test
  // ends. It is declared after its connection so that it is destroyed first, while the connection
  // is still open.
  db::WriteScope held(other);
  // The key is refused before the kiosk asks for the write lock, so the answer is the key's text
  // and not the busy database's.
  EXPECT_DB_ERROR(order(basket(tea_), "yanlış"), ErrorKind::Denied, "kiosk kapalı");
  EXPECT_DB_ERROR(order(basket(tea_), ""), ErrorKind::Denied, "kiosk kapalı");
}

}  // namespace
}  // namespace zelvorin::testing
