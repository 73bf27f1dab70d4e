// Portion, weighed and scanned order lines: the actions `add_line` and `scan` run through the
// action table and the module runner, so a refusal shows what the runner's rollback leaves.

#include "catalog/menu_lines.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands/module_runner.hpp"
#include "core/settings.hpp"
#include "support/action_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// Fixture for the order-line tests. SetUp registers the menu-line actions and prepares two
// products: the soup, sold plainly or as a portion, and the cheese, sold by weight. The helpers
// build payloads and pass them to run() as the admin, and the tests then compare both the action's
// answer and the rows it stored. Most tests write to order_, so a test that needs another kind of
// order replaces that member before adding lines.
class MenuLinesTest : public testing::ActionTest {
 protected:
  // The base SetUp must come first, because the action table, the scenario and the connection used
  // below belong to it. The category must exist before product() is called, since product() files
  // each product under category_.
  void SetUp() override {
    ActionTest::SetUp();
    menu_lines::register_actions(table_);
    admin_ = cafe().admin.id;
    category_ = cafe().category("Şarküteri");
    soup_ = product("Çorba", 9000);
    cheese_ = product("Peynir", 1001);
    // The scale labels in the tests carry the product number padded to five digits, so 00120 on a
    // label has to match the stored '120'.
    conn().execute("UPDATE products SET is_weighed = 1, scale_code = '120' WHERE id = ?1", cheese_);
    conn().execute(
        "INSERT INTO portions (product_id, name, price_kurus, stock_pct, sort_order) "
        "VALUES (?1, 'Büyük', 13500, 150, 0)",
        soup_);
    // The id has to be read straight after the portion is inserted; a later insert on this
    // connection would replace the value.
    large_soup_ = conn().last_insert_rowid();
    order_ = cafe().table_order(cafe().seeded_table(0));
  }

  std::int64_t product(const std::string& name, std::int64_t price) {
    return cafe().product(category_, name, price);
  }
  // An order that is open no longer: a takeaway cancelled at once, which leaves no line behind.
  std::int64_t closed_order() {
    // Goes through the scenario's own operations, so the order reaches its closed state the way
    // the till would bring it there, and order_ stays open.
    const std::int64_t id = cafe().takeaway();
    cafe().cancel(id);
    return id;
  }
  // This overload hides the base's run() inside the fixture, which is why the base version is
  // called by its qualified name. It fixes the admin as the acting member, so the refusals seen
  // here come from the order-line rules and not from a missing login.
  json run(std::string_view action, json payload) {
    return ActionTest::run(action, std::move(payload), admin_);
  }
  // Overwrites any order_id in the payload with order_. A case that needs a missing or different
  // order must therefore call run() itself.
  json add_line(json payload) {
    payload["order_id"] = order_;
    return run("add_line", std::move(payload));
  }
  // Without an order the key is left out entirely, which selects the lookup that only reports the
  // product; with one, the scan adds a line to that order.
  json scan(const std::string& code, std::optional<std::int64_t> order_id = std::nullopt) {
    json payload = {{"code", code}};
    if (order_id) payload["order_id"] = *order_id;
    return run("scan", std::move(payload));
  }
  // Reads one integer from the query, so it also serves for a single stored value such as
  // weight_grams.
  std::int64_t count(std::string_view sql) { return conn().query_int64(sql); }

  std::int64_t admin_ = 0;
  std::int64_t category_ = 0;
  std::int64_t soup_ = 0;
  std::int64_t cheese_ = 0;
  std::int64_t large_soup_ = 0;
  std::int64_t order_ = 0;
};

TEST(WeightTextTest, WholeKilogramsCommaAndThreeDigitsOfGrams) {
  // The grams are padded to three digits: 75 becomes "0,075 kg", not "0,75 kg". 100000 is the
  // heaviest weight add_line accepts, and its kilograms get no thousands separator.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {{750, "0,750 kg"},
                                                                   {75, "0,075 kg"},
                                                                   {1, "0,001 kg"},
                                                                   {12500, "12,500 kg"},
                                                                   {100000, "100,000 kg"}};
  for (const auto& [grams, text] : cases) EXPECT_EQ(menu::weight_text(grams), text);
}

TEST_F(MenuLinesTest, PortionLineTakesThePortionPriceOnEveryChannelAndNeverMerges) {
  // The channel price of 1 kuruş differs from both the soup's 9000 and the portion's 13500, so the
  // price on a line shows which source it came from.
  conn().execute(
      "INSERT INTO channel_prices (product_id, channel, price_kurus) VALUES (?1, 'TAKEAWAY', 1)",
      soup_);
  order_ = cafe().takeaway();
  add_line({{"product_id", soup_}, {"portion_id", large_soup_}});
  const json result = add_line({{"product_id", soup_}, {"portion_id", large_soup_}});
  EXPECT_EQ(result["print_order"], order_);
  EXPECT_EQ(result["is_closed"], false);
  const json& items = result["order"]["items"];
  // Must stop the test on a mismatch: indexing a const json array past its end is undefined
  // behaviour.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]["product_name"], "Çorba · Büyük");
  EXPECT_EQ(items[1]["unit_price_kurus"], 13500);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE portion_name = 'Büyük' AND "
                  "portion_pct = 150 AND weight_grams IS NULL"),
            2);

  // A plain line of the same product, added twice, is one line at the channel price.
  add_line({{"product_id", soup_}});
  const json plain = add_line({{"product_id", soup_}, {"quantity", 2}});
  // The two portion lines hold indexes 0 and 1, so the plain line is the third. Its quantity is 1
  // + 2 = 3.
  ASSERT_EQ(plain["order"]["items"].size(), 3u);
  EXPECT_EQ(plain["order"]["items"][2]["quantity"], 3);
  EXPECT_EQ(plain["order"]["items"][2]["unit_price_kurus"], 1);
}

TEST_F(MenuLinesTest, WeighedLineIsPricedFromThePricePerKilogramRoundedHalfUp) {
  // Rounding happens per unit, before the quantity is applied: 500.5 becomes 501, and 2 × 501
  // gives the total of 1002. Rounding the whole line at the end would give 1001.
  const json result = add_line({{"product_id", cheese_}, {"grams", 500}, {"quantity", 2}});
  const json& line = result["order"]["items"].at(0);
  EXPECT_EQ(line["product_name"], "Peynir · 0,500 kg");
  // 500 g at 1001 kuruş per kilogram is 500.5 kuruş.
  EXPECT_EQ(line["unit_price_kurus"], 501);
  EXPECT_EQ(line["quantity"], 2);
  EXPECT_EQ(result["order"]["order"]["total_kurus"], 1002);
  EXPECT_EQ(count("SELECT weight_grams FROM order_items"), 500);

  // Two weighings of one weight stay two lines.
  add_line({{"product_id", cheese_}, {"grams", 500}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 2);
}

TEST_F(MenuLinesTest, WeighedLineOfAPlatformOrderUsesThePlatformThenTheDeliveryPrice) {
  const std::int64_t takeaway = cafe().takeaway();
  // Delivery rows come in from the platforms; no operation of the till writes one.
  conn().execute(
      "INSERT INTO deliveries (order_id, channel, name, status, created_at) "
      "VALUES (?1, 'GETIR', 'Ali', 'NEW', 0)",
      takeaway);
  order_ = takeaway;
  // With only a DELIVERY price present, 250 g at 2000 per kilogram is 500. The product's own price
  // of 1001 would have given 250.
  conn().execute(
      "INSERT INTO channel_prices (product_id, channel, price_kurus) VALUES (?1, 'DELIVERY', 2000)",
      cheese_);
  EXPECT_EQ(
      add_line({{"product_id", cheese_}, {"grams", 250}})["order"]["items"][0]["unit_price_kurus"],
      500);
  // The platform's own price now exists beside the DELIVERY price and wins: 250 g at 4000 per
  // kilogram is 1000. The result is read from index 1 because the first weighing keeps its line.
  conn().execute(
      "INSERT INTO channel_prices (product_id, channel, price_kurus) VALUES (?1, 'GETIR', 4000)",
      cheese_);
  EXPECT_EQ(
      add_line({{"product_id", cheese_}, {"grams", 250}})["order"]["items"][1]["unit_price_kurus"],
      1000);
}

TEST_F(MenuLinesTest, AddLineRefusals) {
  const std::int64_t other = product("Salata", 5000);
  const std::int64_t closed = closed_order();
  // Taken after the product and the cancelled order are set up, so whatever they recorded is part
  // of the baseline and only the refused actions could change it.
  const std::int64_t audits = count("SELECT COUNT(*) FROM audit_logs");
  struct Case {
    const char* name;
    json payload;
    ErrorKind kind;
    std::string message;
  };
  // Several payloads break more than one rule, and the expected message fixes which check answers
  // first. "portion and grams" names an unknown portion and a product that is not weighed, yet the
  // combination itself is refused. A product_id given as text counts as missing.
  const std::vector<Case> cases = {
      {"no order", {{"product_id", soup_}}, ErrorKind::InvalidInput, "order_id gerekli"},
      {"closed order",
       {{"order_id", closed}, {"product_id", soup_}},
       ErrorKind::RuleRefused,
       "sipariş açık değil"},
      {"note too long",
       {{"product_id", soup_}, {"note", std::string(121, 'a')}},
       ErrorKind::InvalidInput,
       "metin en fazla 120 karakter olabilir"},
      {"no product", {{"product_id", "1"}}, ErrorKind::InvalidInput, "product_id gerekli"},
      {"unknown product", {{"product_id", 987654}}, ErrorKind::NotFound, "ürün bulunamadı"},
      {"portion and grams",
       {{"product_id", other}, {"portion_id", 987654}, {"grams", 10}},
       ErrorKind::InvalidInput,
       "porsiyon ve gram birlikte seçilemez"},
      {"portion of another product",
       {{"product_id", other}, {"portion_id", large_soup_}},
       ErrorKind::NotFound,
       "porsiyon bulunamadı"},
      {"weighed without grams",
       {{"product_id", cheese_}},
       ErrorKind::InvalidInput,
       "tartılı ürün için ağırlık gir"},
      {"grams of a product not weighed",
       {{"product_id", soup_}, {"grams", 100}},
       ErrorKind::RuleRefused,
       "bu ürün tartıyla satılmıyor"},
      {"no grams",
       {{"product_id", cheese_}, {"grams", 0}},
       ErrorKind::InvalidInput,
       "ağırlık 1 g ile 100 kg arasında olmalı"},
      {"over 100 kg",
       {{"product_id", cheese_}, {"grams", 100001}},
       ErrorKind::InvalidInput,
       "ağırlık 1 g ile 100 kg arasında olmalı"},
      {"quantity zero",
       {{"product_id", soup_}, {"quantity", 0}},
       ErrorKind::InvalidInput,
       "adet en az 1 olmalı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json payload = c.payload;
    // Supplies the open order unless the payload brings its own or the case is about its absence;
    // otherwise those cases would stop at the order check and never reach their own rule.
    if (!payload.contains("order_id") && std::string(c.name) != "no order") {
      payload["order_id"] = order_;
    }
    EXPECT_DB_ERROR(run("add_line", payload), c.kind, c.message);
  }
  // No refusal may leave a line or an audit record behind, whichever check stopped the action.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits);

  // A portion of a weighed product reaches the order-line operation, which wants a weight.
  conn().execute(
      "INSERT INTO portions (product_id, name, price_kurus, stock_pct) VALUES (?1, 'Dilim', 10, "
      "10)",
      cheese_);
  EXPECT_DB_ERROR(add_line({{"product_id", cheese_}, {"portion_id", conn().last_insert_rowid()}}),
                  ErrorKind::InvalidInput, "tartılı ürün için ağırlık gir");

  // The weight bounds themselves are accepted; a note and modifiers that are no integers pass.
  add_line({{"product_id", cheese_}, {"grams", 1}});
  // 100000 g is the upper bound, one gram below the refused 100001. The blanks around the note are
  // trimmed before it is stored.
  add_line({{"product_id", cheese_}, {"grams", 100000}, {"note", "  dilimle  "}});
  const json last = add_line({{"product_id", soup_}, {"modifier_ids", {"x", 1.5}}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 3);
  EXPECT_EQ(conn().query_text("SELECT note FROM order_items WHERE weight_grams = 100000"),
            "dilimle");
  // The values "x" and 1.5 are skipped rather than refused, so the line is added with an empty
  // modifier list.
  EXPECT_EQ(last["order"]["items"][2]["modifiers"], json::array());
}

TEST_F(MenuLinesTest, ScanFindsBarcodesAndScaleLabels) {
  conn().execute("UPDATE products SET barcode = '8690000000017' WHERE id = ?1", soup_);

  // Without an order the scan only names what it found.
  EXPECT_EQ(scan("8690-0000-00017"), json({{"grams", nullptr}, {"product_id", soup_}}));
  // The label splits into prefix 27, product number 00120, weight 00750 and one last digit, which
  // yields the cheese and 750 g.
  EXPECT_EQ(scan("2700120007506"), json({{"grams", 750}, {"product_id", cheese_}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 0);

  const json barcode = scan(" 8690000000017 ", order_);
  EXPECT_EQ(barcode["order"]["items"][0]["product_name"], "Çorba");
  EXPECT_EQ(barcode["order"]["items"][0]["quantity"], 1);
  // 28 is accepted as a label prefix as well as 27 while no prefix is stored in the settings.
  const json label = scan("2800120007509", order_);
  const json& line = label["order"]["items"][1];
  EXPECT_EQ(line["product_name"], "Peynir · 0,750 kg");
  // 750 g at 1001 kuruş per kilogram is 750.75 kuruş.
  EXPECT_EQ(line["unit_price_kurus"], 751);
  EXPECT_EQ(
      count("SELECT weight_grams FROM order_items WHERE product_id = " + std::to_string(cheese_)),
      750);
}

TEST_F(MenuLinesTest, ScanRefusals) {
  // The soup gets a scale code but stays a product that is not weighed. A label can therefore find
  // it, and the refusal comes when the line is added.
  conn().execute("UPDATE products SET scale_code = '121' WHERE id = ?1", soup_);
  // A 12-digit code that begins with a prefix is a barcode.
  const std::int64_t short_code = product("Kısa", 100);
  conn().execute("UPDATE products SET barcode = '270012000750' WHERE id = ?1", short_code);
  EXPECT_EQ(scan("270012000750"), json({{"grams", nullptr}, {"product_id", short_code}}));

  struct Case {
    std::string code;
    bool with_order;
    ErrorKind kind;
    std::string message;
  };
  // Characters other than digits are dropped before the lookup: "x12y34" is searched as 1234, and
  // "abc - " leaves nothing to search. A label is exactly 13 digits long, so the 14-digit code is
  // tried as a barcode although it begins with 27.
  const std::vector<Case> cases = {
      {"abc - ", false, ErrorKind::InvalidInput, "barkod boş"},
      {"   ", false, ErrorKind::InvalidInput, "barkod boş"},
      {"2700120000009", false, ErrorKind::InvalidInput, "terazi etiketinde ağırlık yok"},
      // The product number names nothing, so the whole code is tried as a barcode.
      {"2709999007506", false, ErrorKind::NotFound, "2709999007506 barkodlu ürün yok"},
      {"2700000007506", false, ErrorKind::NotFound, "2700000007506 barkodlu ürün yok"},
      {"27001200075060", false, ErrorKind::NotFound, "27001200075060 barkodlu ürün yok"},
      {"x12y34", false, ErrorKind::NotFound, "1234 barkodlu ürün yok"},
      {std::string(41, '1'), false, ErrorKind::InvalidInput, "metin en fazla 40 karakter olabilir"},
      {"2700121007506", true, ErrorKind::RuleRefused, "bu ürün tartıyla satılmıyor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_DB_ERROR(c.with_order ? scan(c.code, order_) : scan(c.code), c.kind, c.message);
  }

  // A barcode of a weighed product needs a weight.
  conn().execute("UPDATE products SET barcode = '555' WHERE id = ?1", cheese_);
  EXPECT_DB_ERROR(scan("555", order_), ErrorKind::InvalidInput, "tartılı ürün için ağırlık gir");
  // The same scan would also fail for the missing weight, so these two messages show that the
  // order is checked before the weight.
  EXPECT_DB_ERROR(scan("555", 987654), ErrorKind::NotFound, "sipariş bulunamadı");
  EXPECT_DB_ERROR(scan("555", closed_order()), ErrorKind::RuleRefused, "sipariş açık değil");
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 0);
}

TEST_F(MenuLinesTest, AStoredScalePrefixIsTheOnlyPrefix) {
  // A stored prefix replaces the built-in ones instead of joining them. The label with 21 is now
  // split into product and weight, while the one with 27 is looked up as an ordinary barcode and
  // not found.
  settings::set_value(conn(), settings::kScalePrefix, "21");
  EXPECT_EQ(scan("2100120007506"), json({{"grams", 750}, {"product_id", cheese_}}));
  EXPECT_DB_ERROR(scan("2700120007506"), ErrorKind::NotFound, "2700120007506 barkodlu ürün yok");
}

}  // namespace
}  // namespace zelvorin
