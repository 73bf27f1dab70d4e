// Product extras, portions and channel prices: the save action's cleaning, bounds and texts run
// through the action table and the module runner (so a refusal shows that the old extras stay),
// the portion offer list, and the price rule that picks a channel price for an order.

#include "catalog/menu.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/actions.hpp"
#include "core/records/order_records.hpp"
#include "support/action_test_support.hpp"
#include "support/cafe_members.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// Drives the registered actions with JSON payloads, as a caller would: save() writes as the admin
// and extras() reads back as the waiter, so each comparison also shows who may do what. Products
// are made straight through cafe(), and their extras start out with nothing a test has not saved
// itself. The channel price is the exception: it is called as a plain function with an order
// record and a product price.
class MenuTest : public testing::WithCafeMembers<testing::ActionTest> {
 protected:
  // The base set-up goes first because the category query needs its connection. The actions must
  // be in table_ before a test calls run(). The category with the lowest id is enough, since no
  // test here depends on which one holds the product.
  void SetUp() override {
    WithCafeMembers::SetUp();
    menu::register_actions(table_);
    category_ = conn().query_int64("SELECT id FROM categories ORDER BY id LIMIT 1");
  }

  // Merges the changes over the product id, so a key in both would take its value from changes. A
  // part left out is not sent at all, and the save treats that as emptying it, not as keeping the
  // old value. Tests must therefore name everything they want to survive a save.
  json save(std::int64_t product_id, json changes) {
    json payload = {{"product_id", product_id}};
    payload.update(changes);
    return run("save_product_extras", std::move(payload), admin_);
  }
  // Reads as the waiter on purpose: looking at extras is open to a role that the save refuses.
  json extras(std::int64_t product_id) {
    return run("product_extras", {{"product_id", product_id}}, waiter_);
  }
  // The default price of 1000 is also the product price handed to channel_price below, so a result
  // of 1000 there means that no channel price applied.
  std::int64_t product(const std::string& name, std::int64_t price = 1000, bool active = true) {
    return cafe().product(category_, name, price, 10, active);
  }

  std::int64_t category_ = 0;
};

TEST_F(MenuTest, SaveCleansCodesAndAnswersTheWholeExtras) {
  const std::int64_t id = product("Simit");
  const json saved = save(id, {{"barcode", " 86 90-12 34x56 "},
                               {"scale_code", "00120"},
                               {"is_weighed", true},
                               {"portions",
                                {{{"name", " Küçük "}, {"price_kurus", 500}},
                                 {{"name", "Büyük"}, {"price_kurus", 1500}, {"stock_pct", 150}}}},
                               {"channel_prices", {{"GETIR", 1200}, {"TAKEAWAY", 900}}}});
  // The database assigns the ids, so they are looked up by name. Searching for the trimmed "Küçük"
  // also depends on the surrounding spaces having been removed before storing.
  const std::int64_t small = conn().query_int64("SELECT id FROM portions WHERE name = 'Küçük'");
  const std::int64_t large = conn().query_int64("SELECT id FROM portions WHERE name = 'Büyük'");
  // The barcode keeps its digits only: " 86 90-12 34x56 " becomes 8690123456. The scale code
  // "00120" loses its leading zeros and becomes 120. The first portion gave no stock_pct and gets
  // 100, and both image keys are answered though the save never mentioned them. Object keys may
  // come in any order, but the portions must keep the order in which they were sent.
  const json expected = {
      {"product_id", id},
      {"barcode", "8690123456"},
      {"scale_code", "120"},
      {"is_weighed", true},
      {"is_imaged", false},
      {"image", ""},
      {"portions",
       {{{"id", small}, {"name", "Küçük"}, {"price_kurus", 500}, {"stock_pct", 100}},
        {{"id", large}, {"name", "Büyük"}, {"price_kurus", 1500}, {"stock_pct", 150}}}},
      {"channel_prices", {{"GETIR", 1200}, {"TAKEAWAY", 900}}}};
  // The save's answer and a separate read must agree in full, so a missing or additional key in
  // either one fails.
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(extras(id), expected);

  // Saving again replaces every part: zeros-only scale code is none, a list of channel prices
  // is no object and removes them, the number 1 is not the weighed flag.
  const json again = save(id, {{"barcode", "8690123456"},
                               {"scale_code", "000"},
                               {"is_weighed", 1},
                               {"channel_prices", json::array({{"GETIR", 5}})}});
  EXPECT_EQ(again["barcode"], "8690123456");
  EXPECT_EQ(again["scale_code"], "");
  EXPECT_EQ(again["is_weighed"], false);
  // This save has no portions key, and the two portions from the first save are gone: absent means
  // an empty list.
  EXPECT_EQ(again["portions"], json::array());
  EXPECT_EQ(again["channel_prices"], json::object());
  // Reads the column too, so the empty code is known to be what was stored and not just how the
  // answer shows it.
  EXPECT_EQ(conn().query_text("SELECT scale_code FROM products WHERE id = ?1", id), "");
}

TEST_F(MenuTest, SaveBoundsThatPass) {
  const std::int64_t id = product("Çorba");
  // Six is the highest accepted number of portions. Each entry has only a name, so price and ratio
  // may both be left out.
  json six = json::array();
  for (int i = 0; i < 6; ++i) six.push_back({{"name", "P" + std::to_string(i)}});
  EXPECT_EQ(save(id, {{"portions", six}})["portions"].size(), 6u);

  // "ğ" takes two bytes in UTF-8, so this name is 60 bytes but 30 characters. It passes only if
  // the limit counts characters.
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "ğ";
  // Both ends of each range at once: 40 barcode characters, portion prices 0 and 100000000, ratios
  // 1 and 1000. Channel values that are no whole number are skipped rather than refused: the text
  // under NOT and the 1.5 under TRENDYOL vanish. NOT is no known channel either, yet it causes no
  // refusal, because its value has already ruled it out.
  const json edges =
      save(id, {{"barcode", std::string(40, '1')},
                {"portions",
                 {{{"name", thirty}, {"price_kurus", 100000000}, {"stock_pct", 1000}},
                  {{"name", "Bedava"}, {"price_kurus", 0}, {"stock_pct", 1}}}},
                {"channel_prices",
                 {{"DELIVERY", 100000000}, {"MIGROS", 0}, {"NOT", "metin"}, {"TRENDYOL", 1.5}}}});
  EXPECT_EQ(edges["portions"][0]["name"], thirty);
  EXPECT_EQ(edges["channel_prices"], json({{"DELIVERY", 100000000}, {"MIGROS", 0}}));
}

TEST_F(MenuTest, SaveRefusalsKeepTheOldExtras) {
  // One product owns barcode 111 and scale code 22 for the clashes. The other is given a barcode,
  // a portion and a channel price, so that a refused save which had already replaced one of these
  // parts would show up against before.
  const std::int64_t id = product("Tost");
  const std::int64_t other = product("Sandviç");
  save(other, {{"barcode", "111"}, {"scale_code", "22"}});
  save(id, {{"barcode", "999"},
            {"portions", {{{"name", "Yarım"}, {"price_kurus", 700}, {"stock_pct", 50}}}},
            {"channel_prices", {{"TAKEAWAY", 800}}}});
  const json before = extras(id);

  json seven = json::array();
  for (int i = 0; i < 7; ++i) seven.push_back({{"name", "P"}});
  std::string thirty_one;
  for (int i = 0; i < 31; ++i) thirty_one += "ş";
  // Puts a valid portion ahead of the faulty one, so the refusal has to come from checking the
  // later entry as well, and the good first entry must not be stored on its own.
  const auto portion = [](json entry) { return json::array({{{"name", "İyi"}}, entry}); };

  // The payload is complete, product id included, because some cases leave the id out or spoil it.
  // Without staff the case runs as the admin.
  struct Case {
    const char* what;
    json payload;
    ErrorKind kind;
    std::string error;
    std::optional<std::int64_t> staff = std::nullopt;
  };
  // Several cases fix the order of the checks. Length is measured before cleaning: 13 digits plus
  // 28 dashes is 41 characters and refused, though only 13 would remain, and "001234" is refused
  // though it would shrink to 1234. Clashes are looked for after cleaning: "1-1-1" becomes 111 and
  // "022" becomes 22. A clash is reported before a missing product, and a bad name before a bad
  // price. In the last case GETIR is valid, so the later entry alone must refuse the save.
  const std::vector<Case> cases = {
      {"a waiter", {{"product_id", id}}, ErrorKind::Denied, "bu işlem için yetkin yok", waiter_},
      {"no product id", json::object(), ErrorKind::InvalidInput, "product_id gerekli"},
      {"a fractional product id",
       {{"product_id", 1.5}},
       ErrorKind::InvalidInput,
       "product_id gerekli"},
      {"41 characters, 13 digits",
       {{"product_id", id}, {"barcode", "8690123456789" + std::string(28, '-')}},
       ErrorKind::InvalidInput,
       "metin en fazla 40 karakter olabilir"},
      {"a six-character scale code",
       {{"product_id", id}, {"scale_code", "001234"}},
       ErrorKind::InvalidInput,
       "metin en fazla 5 karakter olabilir"},
      {"another product's barcode",
       {{"product_id", id}, {"barcode", "1-1-1"}},
       ErrorKind::RuleRefused,
       "111 başka üründe kayıtlı"},
      {"another product's scale code",
       {{"product_id", id}, {"scale_code", "022"}},
       ErrorKind::RuleRefused,
       "22 başka üründe kayıtlı"},
      {"a clash before a missing product",
       {{"product_id", 987654}, {"barcode", "111"}},
       ErrorKind::RuleRefused,
       "111 başka üründe kayıtlı"},
      {"a missing product",
       {{"product_id", 987654}, {"barcode", "333"}},
       ErrorKind::NotFound,
       "ürün bulunamadı"},
      {"seven portions",
       {{"product_id", id}, {"portions", seven}},
       ErrorKind::InvalidInput,
       "en fazla 6 porsiyon girilebilir"},
      {"an empty portion name",
       {{"product_id", id}, {"portions", portion({{"name", "  "}})}},
       ErrorKind::InvalidInput,
       "porsiyon adı 1-30 karakter olmalı"},
      {"a name that is no text",
       {{"product_id", id}, {"portions", portion({{"name", 5}})}},
       ErrorKind::InvalidInput,
       "porsiyon adı 1-30 karakter olmalı"},
      {"31 characters",
       {{"product_id", id}, {"portions", portion({{"name", thirty_one}})}},
       ErrorKind::InvalidInput,
       "porsiyon adı 1-30 karakter olmalı"},
      {"name before price",
       {{"product_id", id}, {"portions", portion({{"name", ""}, {"price_kurus", -1}})}},
       ErrorKind::InvalidInput,
       "porsiyon adı 1-30 karakter olmalı"},
      {"ratio 0",
       {{"product_id", id}, {"portions", portion({{"name", "A"}, {"stock_pct", 0}})}},
       ErrorKind::InvalidInput,
       "porsiyon fiyatı veya oranı geçersiz"},
      {"ratio 1001",
       {{"product_id", id}, {"portions", portion({{"name", "A"}, {"stock_pct", 1001}})}},
       ErrorKind::InvalidInput,
       "porsiyon fiyatı veya oranı geçersiz"},
      {"price -1",
       {{"product_id", id}, {"portions", portion({{"name", "A"}, {"price_kurus", -1}})}},
       ErrorKind::InvalidInput,
       "porsiyon fiyatı veya oranı geçersiz"},
      {"price 100000001",
       {{"product_id", id}, {"portions", portion({{"name", "A"}, {"price_kurus", 100000001}})}},
       ErrorKind::InvalidInput,
       "porsiyon fiyatı veya oranı geçersiz"},
      {"a lower-case channel",
       {{"product_id", id}, {"channel_prices", {{"getir", 100}}}},
       ErrorKind::InvalidInput,
       "kanal fiyatı geçersiz"},
      {"an unknown channel",
       {{"product_id", id}, {"channel_prices", {{"PHONE", 100}}}},
       ErrorKind::InvalidInput,
       "kanal fiyatı geçersiz"},
      {"a negative price",
       {{"product_id", id}, {"channel_prices", {{"GETIR", -1}}}},
       ErrorKind::InvalidInput,
       "kanal fiyatı geçersiz"},
      {"a price too high",
       {{"product_id", id}, {"channel_prices", {{"GETIR", 5}, {"TAKEAWAY", 100000001}}}},
       ErrorKind::InvalidInput,
       "kanal fiyatı geçersiz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DB_ERROR(run("save_product_extras", c.payload, c.staff.value_or(admin_)), c.kind,
                    c.error);
    // Compared after each case, so the case that did the damage is the one named by the trace.
    EXPECT_EQ(extras(id), before);
  }
  // Reading a missing product is an error too, not an empty set of extras.
  EXPECT_DB_ERROR(extras(987654), ErrorKind::NotFound, "ürün bulunamadı");

  // The uniqueness check leaves the product itself out.
  EXPECT_EQ(save(other, {{"barcode", "111"}})["barcode"], "111");
}

TEST_F(MenuTest, PortionOfferListsActiveProductsPortionsThenWeighedProducts) {
  const std::int64_t soup = product("Çorba");
  const std::int64_t cheese = product("Peynir", 48000);
  const std::int64_t gone = product("Eski", 1000, false);
  // Cheese is saved before soup, so its portion gets the lower id. Soup was created first and
  // still has to lead the list, which shows that the portion id alone does not set the order.
  save(cheese, {{"is_weighed", true}, {"portions", {{{"name", "Dilim"}, {"price_kurus", 900}}}}});
  save(soup,
       {{"portions",
         {{{"name", "Küçük"}, {"price_kurus", 600}}, {{"name", "Büyük"}, {"price_kurus", 800}}}}});
  // Inactive, but with both a portion and the weighed flag, so it would appear in either half of
  // the list if the active check were missing there.
  save(gone, {{"is_weighed", true}, {"portions", {{{"name", "Yok"}}}}});

  const auto id_of = [this](const char* name) {
    return conn().query_int64("SELECT id FROM portions WHERE name = ?1", name);
  };
  // Cheese appears twice: once for its portion at 900 and once as a weighed product. The weighed
  // row has no portion behind it, so its id is null, its name is empty and its price is the
  // product's own 48000. Only that row carries is_weighed.
  const json expected = json::array({
      {{"id", id_of("Küçük")}, {"product_id", soup}, {"name", "Küçük"}, {"price_kurus", 600}},
      {{"id", id_of("Büyük")}, {"product_id", soup}, {"name", "Büyük"}, {"price_kurus", 800}},
      {{"id", id_of("Dilim")}, {"product_id", cheese}, {"name", "Dilim"}, {"price_kurus", 900}},
      {{"id", nullptr},
       {"product_id", cheese},
       {"name", ""},
       {"price_kurus", 48000},
       {"is_weighed", true}},
  });
  EXPECT_EQ(run("portions", json(), waiter_), expected);
}

TEST_F(MenuTest, ChannelPriceFollowsTheOrderTypeAndItsDelivery) {
  // Four products with different sets of channel prices, each price distinct, so the result tells
  // which entry was picked.
  const std::int64_t all_prices = product("Hepsi");
  save(all_prices, {{"channel_prices", {{"TAKEAWAY", 900}, {"DELIVERY", 1100}, {"GETIR", 1300}}}});
  const std::int64_t takeaway_only = product("Paket");
  save(takeaway_only, {{"channel_prices", {{"TAKEAWAY", 950}}}});
  const std::int64_t delivery_only = product("Teslimat");
  save(delivery_only, {{"channel_prices", {{"DELIVERY", 1050}}}});
  const std::int64_t no_prices = product("Düz");

  // delivery is the channel of the order's delivery row; without a value the order has no such
  // row.
  struct Case {
    const char* what;
    db::OrderType type;
    std::optional<std::string> delivery;
    std::int64_t product_id;
    std::int64_t price;
  };
  // Dine-in keeps 1000 whatever else exists. A takeaway without a delivery row uses TAKEAWAY or
  // else 1000. With a row, the row's channel is tried first, then DELIVERY, then 1000: GETIR gives
  // 1300 where it is set and 1050 where only DELIVERY is. TAKEAWAY counts there only if the row
  // itself names it, so PHONE gets 1000 from a product with just that price. Channel names match
  // by exact case, so "getir" misses 1300 and lands on 1100.
  const std::vector<Case> cases = {
      {"dine-in ignores channel prices", db::OrderType::DineIn, std::nullopt, all_prices, 1000},
      {"dine-in with a delivery row still", db::OrderType::DineIn, "GETIR", all_prices, 1000},
      {"takeaway", db::OrderType::Takeaway, std::nullopt, all_prices, 900},
      {"takeaway without its price", db::OrderType::Takeaway, std::nullopt, delivery_only, 1000},
      {"takeaway without any price", db::OrderType::Takeaway, std::nullopt, no_prices, 1000},
      {"GETIR", db::OrderType::Takeaway, "GETIR", all_prices, 1300},
      {"GETIR falls back to DELIVERY", db::OrderType::Takeaway, "GETIR", delivery_only, 1050},
      {"YEMEKSEPETI", db::OrderType::Takeaway, "YEMEKSEPETI", all_prices, 1100},
      {"PHONE takes DELIVERY", db::OrderType::Takeaway, "PHONE", all_prices, 1100},
      {"PHONE never takes TAKEAWAY", db::OrderType::Takeaway, "PHONE", takeaway_only, 1000},
      {"OTHER", db::OrderType::Takeaway, "OTHER", delivery_only, 1050},
      {"a TAKEAWAY delivery", db::OrderType::Takeaway, "TAKEAWAY", takeaway_only, 950},
      {"a TAKEAWAY delivery falls back", db::OrderType::Takeaway, "TAKEAWAY", delivery_only, 1050},
      {"an unknown channel", db::OrderType::Takeaway, "getir", all_prices, 1100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own order, so no delivery row carries over. The table name includes the
    // case text to keep the dine-in tables apart.
    const testing::OrderId id =
        c.type == db::OrderType::DineIn
            ? cafe().table_order(cafe().add_table(cafe().hall, "Masa " + std::string(c.what)))
            : cafe().takeaway();
    // The record is read before the delivery row is inserted, so channel_price has to find the
    // channel through the connection and cannot take it from the order passed in.
    const db::Order order = cafe().details(id).order;
    ASSERT_EQ(order.order_type, c.type);
    // Delivery rows come in from the platforms; no operation of the till writes one.
    if (c.delivery) {
      conn().execute(
          "INSERT INTO deliveries (order_id, channel, name, status, created_at) "
          "VALUES (?1, ?2, 'Ada', 'NEW', 0)",
          order.id, *c.delivery);
    }
    // The 1000 is the price to fall back on, and it comes back unchanged when no channel price
    // applies.
    EXPECT_EQ(menu::channel_price(conn(), order, c.product_id, 1000), c.price);
  }
}

}  // namespace
}  // namespace zelvorin
