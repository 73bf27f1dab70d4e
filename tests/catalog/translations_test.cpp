// Translations of the catalogue: saving and listing them per language through the action table
// and the module runner, the deletion of a row with both texts empty, and every refusal, each of
// which leaves the stored translations exactly as they were.

#include "catalog/translations.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "catalog/menu.hpp"
#include "support/action_test_support.hpp"
#include "support/cafe_members.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// Appends the bytes of piece, so a two-byte UTF-8 letter counts once: "ş" taken 80 times gives 80
// characters in 160 bytes. A count of zero gives an empty string.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Fixture giving each test one category, two products and one portion of the first product. Its
// helpers send their requests through the action table, so rights and payload checks are exercised
// along with the storage.
class TranslationsTest : public testing::WithCafeMembers<testing::ActionTest> {
 protected:
  void SetUp() override {
    // Goes first because the lines below already use the café, the connection and the staff ids of
    // the base fixture.
    WithCafeMembers::SetUp();
    // Must come before the first run(), which looks its action up in table_.
    menu::register_actions(table_);
    category_ = cafe().category("Kahvaltı", db::PrinterTarget::Kitchen, 0);
    eggs_ = cafe().product(category_, "Menemen", 15000);
    toast_ = cafe().product(category_, "Bazlama", 9000);
    // Gives eggs_ a Turkish description, which the listing later has to return as
    // source_description.
    conn().execute("UPDATE products SET description = 'Domatesli yumurta' WHERE id = ?1", eggs_);
    run("save_product_extras",
        {{"product_id", eggs_}, {"portions", {{{"name", "Tek"}, {"price_kurus", 15000}}}}}, admin_);
    // Reads back the id of the single portion just saved. It holds only until the extras of eggs_
    // are saved again, since that replaces the portion.
    portion_ = conn().query_int64("SELECT id FROM portions WHERE product_id = ?1", eggs_);
  }

  // A default argument cannot name a non-static member, so nullopt stands for waiter_. The waiter
  // may list translations although saving them is refused to him.
  json list(std::string_view lang, std::optional<std::int64_t> staff = std::nullopt) {
    return run("translations", {{"lang", lang}}, staff.value_or(waiter_));
  }
  // Runs as the cashier, who has the right to save. A refusal leaves run() as an exception, so
  // tests that ignore the result still fail if the save is refused.
  json save(std::string_view lang, json rows) {
    return run("save_translations", {{"lang", lang}, {"rows", std::move(rows)}}, cashier_);
  }
  // The listed row of that kind and id, or null.
  static json row_of(const json& listing, std::string_view kind, std::int64_t ref_id) {
    for (const json& row : listing) {
      if (row["kind"] == kind && row["ref_id"] == ref_id) return row;
    }
    // Becomes a JSON null. Subscripting that temporary with ["name"] gives null again, which
    // equals no string, so a missing row fails the expectation and is not mistaken for one with an
    // empty name.
    return nullptr;
  }
  // Every stored translation, for comparing before and after a refusal.
  json stored() {
    // Starts as an array so that an empty table gives [] and not null.
    json rows = json::array();
    // The fixed order makes two snapshots comparable with ==, whatever order the rows were written
    // in.
    conn().for_each_row(
        "SELECT kind, ref_id, lang, name, description FROM translations\n"
        "ORDER BY kind, ref_id, lang",
        [&rows](const db::Statement& row) {
          rows.push_back({row.text(0), row.int64(1), row.text(2), row.text(3), row.text(4)});
        });
    return rows;
  }

  std::int64_t category_ = 0;
  std::int64_t eggs_ = 0;
  std::int64_t toast_ = 0;
  std::int64_t portion_ = 0;
};

TEST_F(TranslationsTest, SavedRowsListWithTheirTurkishSources) {
  // One call mixes several kinds. The category name is sent with a space at each end and must come
  // back trimmed, and a row sent without a description must list an empty one.
  EXPECT_EQ(save("de", {{{"kind", "CATEGORY"}, {"ref_id", category_}, {"name", " Frühstück "}},
                        {{"kind", "PRODUCT"},
                         {"ref_id", eggs_},
                         {"name", "Rührei"},
                         {"description", "Mit Tomaten"}},
                        {{"kind", "PRODUCT"}, {"ref_id", toast_}, {"name", "Fladenbrot"}},
                        {{"kind", "PORTION"}, {"ref_id", portion_}, {"name", "Einzeln"}}}),
            json({{"ok", true}}));

  const json listing = list("de");
  // Compares the whole object, so an extra or missing key in a listed row fails as well as a wrong
  // text.
  EXPECT_EQ(row_of(listing, "CATEGORY", category_), json({{"kind", "CATEGORY"},
                                                          {"ref_id", category_},
                                                          {"name", "Frühstück"},
                                                          {"description", ""},
                                                          {"source", "Kahvaltı"},
                                                          {"source_description", ""}}));
  EXPECT_EQ(row_of(listing, "PRODUCT", eggs_), json({{"kind", "PRODUCT"},
                                                     {"ref_id", eggs_},
                                                     {"name", "Rührei"},
                                                     {"description", "Mit Tomaten"},
                                                     {"source", "Menemen"},
                                                     {"source_description", "Domatesli yumurta"}}));
  EXPECT_EQ(row_of(listing, "PRODUCT", toast_)["name"], "Fladenbrot");
  // A portion's name means little by itself, so its source is the product name and the portion
  // name joined: "Menemen" and "Tek" give "Menemen · Tek".
  EXPECT_EQ(row_of(listing, "PORTION", portion_), json({{"kind", "PORTION"},
                                                        {"ref_id", portion_},
                                                        {"name", "Einzeln"},
                                                        {"description", ""},
                                                        {"source", "Menemen · Tek"},
                                                        {"source_description", ""}}));

  // Another language has none of them; the rows are there with empty names.
  const json english = list("en");
  EXPECT_EQ(row_of(english, "PRODUCT", eggs_)["name"], "");
  EXPECT_EQ(row_of(english, "CATEGORY", category_)["name"], "");

  // Both texts empty removes the row; saving again replaces both texts.
  save("de", {{{"kind", "PRODUCT"}, {"ref_id", toast_}, {"name", " "}, {"description", ""}},
              {{"kind", "PRODUCT"}, {"ref_id", eggs_}, {"name", "Menemen"}}});
  // The name sent for toast_ was a single space, which must be trimmed before the test for
  // emptiness or the row would stay. The row for eggs_ left its description out, and that has to
  // clear the earlier "Mit Tomaten", not keep it.
  const json after = list("de");
  EXPECT_EQ(row_of(after, "PRODUCT", toast_)["name"], "");
  EXPECT_EQ(row_of(after, "PRODUCT", eggs_)["name"], "Menemen");
  EXPECT_EQ(row_of(after, "PRODUCT", eggs_)["description"], "");
  // The listing shows an empty name both for a deleted row and for one stored with empty texts, so
  // only a count on the table proves the deletion.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM translations WHERE ref_id = ?1", toast_), 0);
  // Deleting a row that does not exist is no failure.
  EXPECT_EQ(save("de", {{{"kind", "GROUP"}, {"ref_id", 987654}}}), json({{"ok", true}}));
}

TEST_F(TranslationsTest, ListingCoversEveryKindInItsOrder) {
  const std::int64_t group =
      conn().query_int64("SELECT id FROM modifier_groups ORDER BY id LIMIT 1");
  // Chosen from within the group above; the lowest id keeps the choice repeatable.
  const std::int64_t modifier =
      conn().query_int64("SELECT id FROM modifiers WHERE group_id = ?1 ORDER BY id LIMIT 1", group);
  // Descriptions are stored for every kind, but only categories and products list theirs.
  save("ru", {{{"kind", "GROUP"}, {"ref_id", group}, {"name", "Размер"}, {"description", "г"}},
              {{"kind", "MODIFIER"}, {"ref_id", modifier}, {"name", "Б"}, {"description", "м"}},
              {{"kind", "PORTION"}, {"ref_id", portion_}, {"description", "п"}},
              {{"kind", "CATEGORY"}, {"ref_id", category_}, {"description", "к"}}});
  // Sorted by kind the rows are CATEGORY, GROUP, MODIFIER, PORTION, so their descriptions к, г, м,
  // п join to "кгмп". The category and the portion were sent without a name, which shows that a
  // description alone is enough to keep a row.
  EXPECT_EQ(conn().query_text(
                "SELECT group_concat(description, '') FROM (SELECT description FROM translations\n"
                "WHERE lang = 'ru' ORDER BY kind)"),
            "кгмп");
  const json listing = list("ru");
  EXPECT_EQ(row_of(listing, "GROUP", group)["name"], "Размер");
  EXPECT_EQ(row_of(listing, "GROUP", group)["description"], "");
  EXPECT_EQ(row_of(listing, "MODIFIER", modifier)["description"], "");
  EXPECT_EQ(row_of(listing, "PORTION", portion_)["description"], "");
  // The stored row has a description and no name, and the listing hides a portion's description,
  // so this portion looks untranslated there.
  EXPECT_EQ(row_of(listing, "PORTION", portion_)["name"], "");
  EXPECT_EQ(row_of(listing, "CATEGORY", category_)["description"], "к");

  // The kinds follow each other in one fixed order, each complete: every category and group,
  // the active products and modifiers, every portion.
  const std::vector<std::string> order = {"CATEGORY", "PRODUCT", "GROUP", "MODIFIER", "PORTION"};
  const std::vector<std::string> counts = {
      "SELECT COUNT(*) FROM categories", "SELECT COUNT(*) FROM products WHERE is_active = 1",
      "SELECT COUNT(*) FROM modifier_groups", "SELECT COUNT(*) FROM modifiers WHERE is_active = 1",
      "SELECT COUNT(*) FROM portions"};
  // Position in the listing, carried on from one kind to the next. With three categories,
  // positions 0 to 2 must be CATEGORY and the products start at 3.
  std::size_t at = 0;
  for (std::size_t kind = 0; kind < order.size(); ++kind) {
    const std::int64_t expected = conn().query_int64(counts[kind]);
    // A kind without rows would pass the loop below without checking anything.
    ASSERT_GT(expected, 0) << order[kind];
    for (std::int64_t i = 0; i < expected; ++i, ++at) {
      // Stops the test before the subscript below reads past the end of the array.
      ASSERT_LT(at, listing.size());
      EXPECT_EQ(listing[at]["kind"], order[kind]) << at;
    }
  }
  // Catches rows left over after the last expected portion, which the loop itself would not see.
  EXPECT_EQ(at, listing.size());
}

TEST_F(TranslationsTest, HiddenAndReplacedObjectsDropOutOfTheListing) {
  save("ar", {{{"kind", "PRODUCT"}, {"ref_id", toast_}, {"name", "خبز"}},
              {{"kind", "PORTION"}, {"ref_id", portion_}, {"name", "واحد"}},
              {{"kind", "MODIFIER"}, {"ref_id", 424242}, {"name", "لا أحد"}}});
  // The last argument, false, takes the product out of the listing; the call with true below
  // brings it back.
  admin::upsert_product(conn(), toast_, category_, "Bazlama", 9000, 10, false);
  EXPECT_EQ(row_of(list("ar"), "PRODUCT", toast_), nullptr);
  admin::upsert_product(conn(), toast_, category_, "Bazlama", 9000, 10, true);
  // The name returns without being saved again, so hiding the product left its stored translation
  // alone.
  EXPECT_EQ(row_of(list("ar"), "PRODUCT", toast_)["name"], "خبز");

  // Saving the extras again gives the portion a new id; the old translation no longer matches.
  run("save_product_extras",
      {{"product_id", eggs_}, {"portions", {{{"name", "Tek"}, {"price_kurus", 15000}}}}}, admin_);
  const std::int64_t renewed =
      conn().query_int64("SELECT id FROM portions WHERE product_id = ?1", eggs_);
  // If the id were reused, the old translation would match the new portion and the checks below
  // would lose their meaning.
  ASSERT_NE(renewed, portion_);
  const json listing = list("ar");
  EXPECT_EQ(row_of(listing, "PORTION", portion_), nullptr);
  EXPECT_EQ(row_of(listing, "PORTION", renewed)["name"], "");
  // A translation of an object that does not exist is kept, and never listed.
  EXPECT_EQ(row_of(listing, "MODIFIER", 424242), nullptr);
  // The three are the product, the replaced portion's old id and the unknown modifier: dropping
  // out of the listing deletes nothing.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM translations WHERE lang = 'ar'"), 3);
}

TEST_F(TranslationsTest, LengthLimitsCountCharacters) {
  // Exactly at both limits, 80 and 300, with letters of two bytes each. A limit counted in bytes
  // would see 160 and 600 and refuse them. The refusal cases with 81 and 301 test the other side
  // of the same limits.
  const std::string name80 = repeated("ş", 80);
  const std::string description300 = repeated("ğ", 300);
  save("en", {{{"kind", "PRODUCT"},
               {"ref_id", eggs_},
               {"name", name80},
               {"description", description300}}});
  const json row = row_of(list("en"), "PRODUCT", eggs_);
  EXPECT_EQ(row["name"], name80);
  EXPECT_EQ(row["description"], description300);
}

TEST_F(TranslationsTest, RefusalsStoreNothing) {
  save("de", {{{"kind", "PRODUCT"}, {"ref_id", eggs_}, {"name", "Rührei"}}});
  // Taken with one row already stored, so a refused call that deleted or overwrote something would
  // show as well as one that added a row.
  const json before = stored();
  // A valid row that is not stored yet. Several cases place it ahead of a bad row, so a save that
  // kept the rows before the faulty one would be caught by the snapshot.
  const json good = {{"kind", "CATEGORY"}, {"ref_id", category_}, {"name", "Frühstück"}};

  struct Case {
    const char* what;
    json payload;
    ErrorKind kind;
    std::string error;
    // Empty means that no member is signed in, which is answered with the PIN error and not with a
    // denied right.
    std::optional<std::int64_t> staff;
  };
  // Some payloads are wrong in two ways to pin the order of the checks: the language is judged
  // before the rows, and a row's kind before its length.
  const std::vector<Case> cases = {
      {"a waiter",
       {{"lang", "de"}, {"rows", {good}}},
       ErrorKind::Denied,
       "bu işlem için yetkin yok",
       waiter_},
      {"no member",
       {{"lang", "de"}, {"rows", {good}}},
       ErrorKind::Pin,
       "önce PIN ile giriş yap",
       std::nullopt},
      {"upper case",
       {{"lang", "DE"}, {"rows", {good}}},
       ErrorKind::InvalidInput,
       "lang geçersiz",
       cashier_},
      {"Turkish",
       {{"lang", "tr"}, {"rows", {good}}},
       ErrorKind::InvalidInput,
       "lang geçersiz",
       cashier_},
      {"three letters",
       {{"lang", "deu"}, {"rows", {good}}},
       ErrorKind::InvalidInput,
       "lang geçersiz",
       cashier_},
      {"padded",
       {{"lang", " de"}, {"rows", {good}}},
       ErrorKind::InvalidInput,
       "lang geçersiz",
       cashier_},
      {"no language", {{"rows", {good}}}, ErrorKind::InvalidInput, "lang geçersiz", cashier_},
      {"a number",
       {{"lang", 1}, {"rows", {good}}},
       ErrorKind::InvalidInput,
       "lang geçersiz",
       cashier_},
      {"the language before a bad row",
       {{"lang", "fr"}, {"rows", {{{"kind", "x"}}}}},
       ErrorKind::InvalidInput,
       "lang geçersiz",
       cashier_},
      {"lower-case kind",
       {{"lang", "de"}, {"rows", {good, {{"kind", "product"}, {"ref_id", eggs_}, {"name", "A"}}}}},
       ErrorKind::InvalidInput,
       "çeviri türü geçersiz",
       cashier_},
      {"no kind",
       {{"lang", "de"}, {"rows", {good, {{"name", "A"}}}}},
       ErrorKind::InvalidInput,
       "çeviri türü geçersiz",
       cashier_},
      {"a kind of another type",
       {{"lang", "de"}, {"rows", {good, {{"kind", 1}, {"name", "A"}}}}},
       ErrorKind::InvalidInput,
       "çeviri türü geçersiz",
       cashier_},
      {"the kind before the length",
       {{"lang", "de"}, {"rows", {{{"kind", "TABLE"}, {"name", repeated("a", 81)}}}}},
       ErrorKind::InvalidInput,
       "çeviri türü geçersiz",
       cashier_},
      {"a name of 81",
       {{"lang", "de"}, {"rows", {good, {{"kind", "PRODUCT"}, {"name", repeated("ş", 81)}}}}},
       ErrorKind::InvalidInput,
       "çeviri çok uzun",
       cashier_},
      {"a description of 301",
       {{"lang", "de"},
        {"rows", {good, {{"kind", "PRODUCT"}, {"description", repeated("a", 301)}}}}},
       ErrorKind::InvalidInput,
       "çeviri çok uzun",
       cashier_},
  };
  // The cases share one database with no reset in between, so each is compared with the same first
  // snapshot. The trace names the case, since many expect the same text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DB_ERROR(run("save_translations", c.payload, c.staff), c.kind, c.error);
    EXPECT_EQ(stored(), before);
  }
  // The listing reads the language the same way.
  EXPECT_DB_ERROR(list("EN"), ErrorKind::InvalidInput, "lang geçersiz");
  EXPECT_DB_ERROR(run("translations", json::object(), waiter_), ErrorKind::InvalidInput,
                  "lang geçersiz");
  // Rows that are no list save nothing and still succeed.
  EXPECT_EQ(run("save_translations", {{"lang", "de"}, {"rows", good}}, cashier_),
            json({{"ok", true}}));
  // Here rows was the object good itself, not a list holding it. Had it been taken as a row,
  // "Frühstück" would now be stored for the category.
  EXPECT_EQ(stored(), before);
}

}  // namespace
}  // namespace zelvorin
