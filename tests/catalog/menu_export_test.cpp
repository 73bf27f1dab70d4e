// The public menu that the guest pages show, and product photos: the export on its own (with and
// without a language, for the table page and the kiosk), the photo save action through the
// action table and the module runner, and the base64 reader both of them use.

#include "catalog/menu_export.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/menu.hpp"
#include "catalog/menu_images.hpp"
#include "catalog/modifiers.hpp"
#include "support/action_test_support.hpp"
#include "support/cafe_members.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// Encodes with libsodium in the standard alphabet with padding, so the reader under test is
// checked against an encoder that is not its own.
std::string base64(std::string_view bytes) {
  // The length libsodium reports includes the terminating NUL: three bytes need 4 characters and 1
  // more, so 5. The NUL is cut off again below.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A stand-in for JPEG bytes: the photo's bytes are never inspected, only decoded.
const std::string kPhotoBytes = std::string("\xff\xd8\xff\xe0", 4) + "fotoğraf" + '\0' + "\xff\xd9";

// Builds one category in which each product shows a different feature of the menu, and a second
// one with nothing to sell. The tests work on this data through the export and through actions run
// as waiter, cashier or admin.
class MenuExportTest : public testing::WithCafeMembers<testing::ActionTest> {
 protected:
  // The order matters: the base class prepares the database and the staff members first, and the
  // menu actions must be registered before run() can call them below.
  void SetUp() override {
    WithCafeMembers::SetUp();
    menu::register_actions(table_);

    // Sort order 0 puts this category at the front of the menu, which a later test checks.
    breakfast_ = cafe().category("Kahvaltı", db::PrinterTarget::Kitchen, 0, "#112233");
    simit_ = cafe().product(breakfast_, "Simit", 500);
    acma_ = cafe().product(breakfast_, "Açma", 700);
    borek_ = cafe().product(breakfast_, "Börek", 4000);
    cheese_ = cafe().product(breakfast_, "Beyaz Peynir", 60000);
    cafe().product(breakfast_, "Poğaça", 600, 10, false);
    // Written straight into the row, so the export is tested on these three fields without
    // depending on an action that saves them.
    conn().execute(
        "UPDATE products SET description = 'Susamlı', allergens = 'gluten', calories = 280\n"
        "WHERE id = ?1",
        simit_);
    cafe().track_stock(borek_, 0);
    run("save_product_extras",
        {{"product_id", acma_},
         {"portions",
          {{{"name", "Yarım"}, {"price_kurus", 400}}, {{"name", "Tam"}, {"price_kurus", 700}}}}},
        admin_);
    // A weighed product has no portions here, so the export must show the flag beside an empty
    // portion list.
    run("save_product_extras", {{"product_id", cheese_}, {"is_weighed", true}}, admin_);
    // Only the takeaway price may replace 500, and only in the kiosk. The second channel's 900
    // must appear on neither page.
    run("save_product_extras",
        {{"product_id", simit_}, {"channel_prices", {{"TAKEAWAY", 650}, {"GETIR", 900}}}}, admin_);
    // The save's answer is not used, so the ids are found by name. The search covers all portions,
    // so it relies on no other product using these two names.
    half_ = conn().query_int64("SELECT id FROM portions WHERE name = 'Yarım'");
    whole_ = conn().query_int64("SELECT id FROM portions WHERE name = 'Tam'");

    // Its only product is inactive, so the export has to leave the category out, although the
    // modifier group below is offered for it too.
    empty_ = cafe().category("Boş Vitrin", db::PrinterTarget::Bar, 0);
    cafe().product(empty_, "Kapalı Ürün", 100, 10, false);
    // The group allows several choices and requires none, and is attached to both categories.
    // Beside the active modifier it gets an inactive one, which must not be exported.
    sauce_ = modifiers::upsert_modifier_group(conn(), std::nullopt, "Sos", true, false,
                                              {breakfast_, empty_}, admin_)
                 .id;
    hot_ = modifiers::upsert_modifier(conn(), std::nullopt, sauce_, "Acı", 150, true, admin_).id;
    modifiers::upsert_modifier(conn(), std::nullopt, sauce_, "Eski Sos", 0, false, admin_);
  }

  // Exports afresh on each call, so a test sees its latest changes. The defaults are the stored
  // texts and the prices of the table page.
  json menu(std::string_view lang = "", menu::Takeaway takeaway = menu::Takeaway::No) {
    return menu::export_menu(conn(), lang, takeaway);
  }
  // Finds the category by id, whatever its position. If it is not in the menu the result is a JSON
  // null, which the tests compare with nullptr.
  static json category_of(const json& exported, std::int64_t id) {
    for (const json& category : exported["categories"]) {
      if (category["id"] == id) return category;
    }
    return nullptr;
  }
  // Goes through the action as the cashier, so the translations are saved by the same path that
  // the program offers and not by SQL.
  json translate(std::string_view lang, json rows) {
    return run("save_translations", {{"lang", lang}, {"rows", std::move(rows)}}, cashier_);
  }
  // Reads the column itself, because the exported menu tells only whether there is a photo, not
  // what it holds.
  std::string stored_image(std::int64_t product_id) {
    return conn().query_text("SELECT image FROM products WHERE id = ?1", product_id);
  }

  std::int64_t breakfast_ = 0, empty_ = 0;
  std::int64_t simit_ = 0, acma_ = 0, borek_ = 0, cheese_ = 0;
  std::int64_t half_ = 0, whole_ = 0;
  std::int64_t sauce_ = 0, hot_ = 0;
};

TEST_F(MenuExportTest, ActiveProductsByCategoryWithPortionsAndGroups) {
  const json exported = menu();
  // The values of a product with nothing special about it. Each expected product starts from these
  // and overrides only what its setup changed, since update() replaces keys that already exist.
  const json product_base = {{"allergens", ""},          {"calories", nullptr},
                             {"description", ""},        {"is_imaged", false},
                             {"is_sold_out", false},     {"is_weighed", false},
                             {"portions", json::array()}};
  const auto product = [&](std::int64_t id, const char* name, std::int64_t price, json changes) {
    json made = product_base;
    made["id"] = id;
    made["name"] = name;
    made["price_kurus"] = price;
    made.update(changes);
    return made;
  };
  // The category is compared as a whole, so a field too many in the export fails the test just
  // like a wrong or missing one.
  const json expected = {
      {"id", breakfast_},
      {"name", "Kahvaltı"},
      {"color_hex", "#112233"},
      // Products by name, in byte order: "A" < "B" < "S".
      {"products",
       {product(acma_, "Açma", 700,
                {{"portions",
                  {{{"id", half_}, {"name", "Yarım"}, {"price_kurus", 400}},
                   {{"id", whole_}, {"name", "Tam"}, {"price_kurus", 700}}}}}),
        product(cheese_, "Beyaz Peynir", 60000, {{"is_weighed", true}}),
        product(borek_, "Börek", 4000, {{"is_sold_out", true}}),
        product(simit_, "Simit", 500,
                {{"description", "Susamlı"}, {"allergens", "gluten"}, {"calories", 280}})}},
      // Only active modifiers are offered.
      {"groups",
       {{{"id", sauce_},
         {"name", "Sos"},
         {"is_multiple_choice", true},
         {"is_required", false},
         {"modifiers",
          {{{"id", hot_}, {"group_id", sauce_}, {"name", "Acı"}, {"price_delta_kurus", 150}}}}}}}};
  EXPECT_EQ(category_of(exported, breakfast_), expected);
  EXPECT_EQ(exported["languages"], json::array());

  // A category without an active product is left out, whatever groups it offers; the others
  // keep the order of sort_order, then id, and each lists only active products.
  EXPECT_EQ(category_of(exported, empty_), nullptr);
  std::vector<std::int64_t> listed;
  for (const json& category : exported["categories"]) {
    listed.push_back(category["id"].get<std::int64_t>());
    EXPECT_FALSE(category["products"].empty());
  }
  // The expected order is worked out by a query of its own, so the check also covers the seeded
  // categories without listing their ids here.
  std::vector<std::int64_t> expected_order;
  conn().for_each_row(
      "SELECT c.id FROM categories AS c WHERE EXISTS\n"
      "(SELECT 1 FROM products AS p WHERE p.category_id = c.id AND p.is_active = 1)\n"
      "ORDER BY c.sort_order, c.id",
      [&](const db::Statement& row) { expected_order.push_back(row.int64(0)); });
  EXPECT_EQ(listed, expected_order);
  EXPECT_EQ(listed.front(), breakfast_);

  // Stock arrives: no longer sold out.
  cafe().track_stock(borek_, 1);
  // Index 2 is Börek in name order. One piece in stock is enough to clear the flag that a tracked
  // quantity of 0 had set.
  EXPECT_EQ(category_of(menu(), breakfast_)["products"][2]["is_sold_out"], false);
}

TEST_F(MenuExportTest, TheKioskShowsTakeawayPrices) {
  const json table_page = category_of(menu("", menu::Takeaway::No), breakfast_);
  const json kiosk = category_of(menu("", menu::Takeaway::Yes), breakfast_);
  // Index 3 is Simit, the last by name: 500 at the table and 650 to take away.
  EXPECT_EQ(table_page["products"][3]["price_kurus"], 500);
  EXPECT_EQ(kiosk["products"][3]["price_kurus"], 650);
  // Without a takeaway price the kiosk shows the product's own; portions keep theirs.
  EXPECT_EQ(kiosk["products"][0]["price_kurus"], 700);
  EXPECT_EQ(kiosk["products"][0]["portions"], table_page["products"][0]["portions"]);
  // Putting the one differing price back must make both menus equal, which proves that nothing
  // else changes in the kiosk.
  json without_prices = kiosk;
  without_prices["products"][3]["price_kurus"] = 500;
  EXPECT_EQ(without_prices, table_page);
}

TEST_F(MenuExportTest, TranslationsReplaceOnlyWithNonEmptyTexts) {
  // Each kind of object gets a row, and some are left incomplete on purpose: Açma has only a
  // description, and the portion "Tam" and the product Börek have no row, so their stored texts
  // must show through.
  translate("de", {{{"kind", "CATEGORY"}, {"ref_id", breakfast_}, {"name", "Frühstück"}},
                   {{"kind", "PRODUCT"}, {"ref_id", simit_}, {"name", "Sesamring"}},
                   // A description alone keeps the Turkish name.
                   {{"kind", "PRODUCT"}, {"ref_id", acma_}, {"description", "Weiches Gebäck"}},
                   {{"kind", "PORTION"}, {"ref_id", half_}, {"name", "Halb"}},
                   {{"kind", "GROUP"}, {"ref_id", sauce_}, {"name", "Soße"}},
                   {{"kind", "MODIFIER"}, {"ref_id", hot_}, {"name", "Scharf"}},
                   // A category's description is stored but never shown.
                   {{"kind", "CATEGORY"}, {"ref_id", empty_}, {"description", "Leer"}}});
  const json german = category_of(menu("de"), breakfast_);
  EXPECT_EQ(german["name"], "Frühstück");
  EXPECT_FALSE(german.contains("description"));
  const json& products = german["products"];
  // Name and description fall back separately: the name has no translation and stays, while the
  // description beside it is replaced.
  EXPECT_EQ(products[0]["name"], "Açma");
  EXPECT_EQ(products[0]["description"], "Weiches Gebäck");
  EXPECT_EQ(products[0]["portions"][0]["name"], "Halb");
  EXPECT_EQ(products[0]["portions"][1]["name"], "Tam");
  EXPECT_EQ(products[2]["name"], "Börek");
  // The products keep the order of their stored names.
  EXPECT_EQ(products[3]["name"], "Sesamring");
  EXPECT_EQ(products[3]["description"], "Susamlı");
  EXPECT_EQ(german["groups"][0]["name"], "Soße");
  EXPECT_EQ(german["groups"][0]["modifiers"][0]["name"], "Scharf");

  // Any other language code shows the stored texts, and the languages list stays the same.
  const json stored = category_of(menu(), breakfast_);
  // The code must match exactly. "DE" and "de " are neither lowered nor trimmed, so they count as
  // languages without translations, just like "fr".
  for (const char* other : {"fr", "tr", "DE", "de ", ""}) {
    SCOPED_TRACE(other);
    const json shown = menu(other);
    EXPECT_EQ(category_of(shown, breakfast_), stored);
    EXPECT_EQ(shown["languages"], json({"de"}));
  }
}

TEST_F(MenuExportTest, LanguagesFollowTheSavedTranslations) {
  const auto languages = [this] { return menu()["languages"]; };
  EXPECT_EQ(languages(), json::array());
  translate("ar", {{{"kind", "PRODUCT"}, {"ref_id", simit_}, {"name", "سميت"}}});
  translate("en", {{{"kind", "PRODUCT"}, {"ref_id", simit_}, {"name", "Simit"}}});
  // A row of a language whose object does not exist counts too.
  translate("ru", {{{"kind", "MODIFIER"}, {"ref_id", 999999}, {"name", "нет"}}});
  // The order is neither that of saving nor of the alphabet, both of which would put "ar" first.
  EXPECT_EQ(languages(), json({"en", "ru", "ar"}));
  // Saving an empty name takes away the only Arabic text, so the language disappears from the list
  // as well.
  translate("ar", {{{"kind", "PRODUCT"}, {"ref_id", simit_}, {"name", ""}}});
  EXPECT_EQ(languages(), json({"en", "ru"}));
}

TEST_F(MenuExportTest, PhotosAreStoredAsGivenAndShownAsImaged) {
  const std::string photo = std::string(menu::kImagePrefix) + base64(kPhotoBytes);
  // The cashier may save photos too. Blanks and a line break around the text are trimmed before it
  // is stored, and the action answers null.
  EXPECT_EQ(run("save_image", {{"product_id", simit_}, {"image", "  " + photo + "\n"}}, cashier_),
            nullptr);
  EXPECT_EQ(stored_image(simit_), photo);
  EXPECT_EQ(category_of(menu(), breakfast_)["products"][3]["is_imaged"], true);
  // The product's extras report the same flag, and a waiter may read them although saving a photo
  // is refused to that role.
  EXPECT_EQ(run("product_extras", {{"product_id", simit_}}, waiter_)["is_imaged"], true);

  // An empty text removes it.
  run("save_image", {{"product_id", simit_}, {"image", " "}}, admin_);
  EXPECT_EQ(stored_image(simit_), "");
  EXPECT_EQ(category_of(menu(), breakfast_)["products"][3]["is_imaged"], false);

  // The largest text allowed.
  std::string largest(menu::kImagePrefix);
  // The limit counts the whole text, prefix included, so the filling is the limit minus the prefix
  // length. "A" belongs to the base64 alphabet, so the text stays readable and only its length is
  // tested.
  largest.append(menu::kMaxImageBytes - largest.size(), 'A');
  run("save_image", {{"product_id", simit_}, {"image", largest}}, admin_);
  EXPECT_EQ(stored_image(simit_).size(), menu::kMaxImageBytes);
}

TEST_F(MenuExportTest, PhotoRefusalsKeepTheStoredPhoto) {
  const std::string photo = std::string(menu::kImagePrefix) + base64(kPhotoBytes);
  // A photo is stored before any refusal, so each case below has something it could wrongly
  // replace or erase.
  run("save_image", {{"product_id", simit_}, {"image", photo}}, admin_);
  std::string too_long(menu::kImagePrefix);
  // One character more than the largest text accepted, and still readable base64, so only the
  // length can be the reason.
  too_long.append(menu::kMaxImageBytes + 1 - too_long.size(), 'A');
  const std::string kInvalid = "fotoğraf JPEG olmalı ve 300 KB'ı geçmemeli";

  struct Case {
    const char* what;
    json payload;
    ErrorKind kind;
    std::string error;
    std::optional<std::int64_t> staff;
  };
  // The cases also fix the order of the checks. Two of them have a bad image and no product id,
  // and the image is what gets reported. A wrong prefix or length gives one message, base64 that
  // cannot be read another.
  const std::vector<Case> cases = {
      {"a waiter",
       {{"product_id", simit_}, {"image", ""}},
       ErrorKind::Denied,
       "bu işlem için yetkin yok",
       waiter_},
      {"a PNG",
       {{"product_id", simit_}, {"image", "data:image/png;base64,iVBORw0KGgo="}},
       ErrorKind::InvalidInput,
       kInvalid,
       admin_},
      {"400,001 characters",
       {{"product_id", simit_}, {"image", too_long}},
       ErrorKind::InvalidInput,
       kInvalid,
       admin_},
      {"shorter than the prefix",
       {{"product_id", simit_}, {"image", "data:image/jpeg"}},
       ErrorKind::InvalidInput,
       kInvalid,
       admin_},
      {"an upper-case prefix",
       {{"product_id", simit_}, {"image", "DATA:image/jpeg;base64,AAAA"}},
       ErrorKind::InvalidInput,
       kInvalid,
       admin_},
      {"a blank inside the base64",
       {{"product_id", simit_}, {"image", std::string(menu::kImagePrefix) + "AAAA AAAA"}},
       ErrorKind::InvalidInput,
       "fotoğraf okunamadı",
       admin_},
      {"URL-safe base64",
       {{"product_id", simit_}, {"image", std::string(menu::kImagePrefix) + "AA-_"}},
       ErrorKind::InvalidInput,
       "fotoğraf okunamadı",
       admin_},
      {"a bad image before a missing product",
       {{"image", "data:image/gif;base64,"}},
       ErrorKind::InvalidInput,
       kInvalid,
       admin_},
      {"an unreadable image before a missing product",
       {{"image", std::string(menu::kImagePrefix) + "!"}},
       ErrorKind::InvalidInput,
       "fotoğraf okunamadı",
       admin_},
      {"no product", {{"image", photo}}, ErrorKind::InvalidInput, "product_id gerekli", admin_},
      {"a product id as text",
       {{"product_id", "1"}, {"image", ""}},
       ErrorKind::InvalidInput,
       "product_id gerekli",
       admin_},
      {"an unknown product",
       {{"product_id", 987654}, {"image", ""}},
       ErrorKind::NotFound,
       "ürün bulunamadı",
       admin_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DB_ERROR(run("save_image", c.payload, c.staff), c.kind, c.error);
    // Checked after every case. Several of them send an empty image, which would delete the photo
    // if the refusal came too late.
    EXPECT_EQ(stored_image(simit_), photo);
  }
}

TEST(DecodeBase64, ReadsWhatThePhotosHold) {
  // Padding is skipped wherever it stands, and may be missing. In "TWF" three characters carry 18
  // bits, which make two bytes, "Ma", and leave 2 bits that are dropped; "TR" has 12 bits, one
  // byte "M" and 4 dropped. Other characters outside the standard alphabet refuse the whole text,
  // blanks and line breaks included.
  const struct {
    const char* text;
    // No value means the text was refused. That differs from an empty string, which is the proper
    // result for an empty text.
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TWE", "Ma"},
      {"T=W=E", "Ma"},
      {"==TWE", "Ma"},
      {"TQ==", "M"},
      {"TQ", "M"},
      // Bits left over after the last whole byte are ignored.
      {"TWF", "Ma"},
      {"TR", "M"},
      // A lone last character gives no byte.
      {"TWFuT", "Man"},
      {"TWFu=T", "Man"},
      {"+/+/", "\xfb\xff\xbf"},
      {"TWF u", std::nullopt},
      {"TWFu\n", std::nullopt},
      {"TW-u", std::nullopt},
      {"TW_u", std::nullopt},
      {"TWFu!", std::nullopt},
      {"TWF\xc3\xa7", std::nullopt},
      // Bytes above 127 refuse the text wherever they stand, in a whole group too.
      {"TW\x9bu", std::nullopt},
      {"TWFu\xff\xff\xff\xff", std::nullopt},
      {"\xc3\xa7TW", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(menu::decode_base64(c.text), c.bytes);
  }
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte.push_back(static_cast<char>(i));
  // The lengths cover every remainder of a division by three, and so every kind of padding: 255
  // leaves 0, 256 leaves 1 and 254 leaves 2. With 256, each byte value occurs once, zero included,
  // which the C strings above cannot hold.
  for (std::size_t length : {0u, 1u, 2u, 3u, 254u, 255u, 256u}) {
    SCOPED_TRACE(length);
    const std::string bytes = every_byte.substr(0, length);
    // Encoding and decoding must give back the same bytes, also for length 0, where the result is
    // an empty string and not a refusal.
    EXPECT_EQ(menu::decode_base64(base64(bytes)), bytes);
  }
}

}  // namespace
}  // namespace zelvorin
