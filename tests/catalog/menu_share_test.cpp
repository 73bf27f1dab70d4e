// The shared menu file between two branches: two databases whose settings name one shared
// folder, one publishing and the other reading the source and importing it. Also the file's
// dangers from outside: links planted in the shared folder, damaged, huge and deeply nested
// files, and every refusal leaving the importing branch's catalogue as it was.

#include "catalog/menu_share.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/menu.hpp"
#include "core/clock.hpp"
#include "core/open.hpp"
#include "core/settings.hpp"
#include "support/action_test_support.hpp"
#include "support/files.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using testing::read_file;
using testing::write_file;

namespace fs = std::filesystem;
using nlohmann::json;

// SetUp pins the clock to this value, so published_at can be compared exactly. Tests that publish
// a second time move the clock on from here to tell the two files apart.
constexpr std::int64_t kPublishedAt = 1767225600;  // 2026-01-01 00:00 UTC

// Everything of a catalogue that an import may change, and the audit records.
json catalogue_of(db::Connection& connection) {
  // Builds one object with a list of rows per table, so that two snapshots can be compared with a
  // single equality check and a mismatch prints the differing rows.
  json out = json::object();
  const auto dump = [&](const char* name, const char* sql) {
    json rows = json::array();
    connection.for_each_row(sql, [&](const db::Statement& row) {
      json values = json::array();
      for (int i = 0; i < row.column_count(); ++i) {
        // NULL is told apart from an empty text and integers from their text form, so a change of
        // a column's type or nullness also shows as a difference.
        if (row.is_null(i)) {
          values.push_back(nullptr);
        } else if (row.column_type(i) == db::ColumnType::Integer) {
          values.push_back(row.int64(i));
        } else {
          values.push_back(row.text(i));
        }
      }
      rows.push_back(std::move(values));
    });
    out[name] = std::move(rows);
  };
  dump("categories", "SELECT id, name, color_hex, printer_target, sort_order FROM categories");
  dump("products",
       "SELECT id, category_id, name, price_kurus, vat_rate, is_active, description, allergens,\n"
       "calories, barcode, scale_code, is_weighed FROM products ORDER BY id");
  dump("portions", "SELECT id, product_id, name, price_kurus, stock_pct, sort_order FROM portions");
  dump("channel_prices",
       "SELECT product_id, channel, price_kurus FROM channel_prices ORDER BY product_id, channel");
  // The audit records belong to the snapshot because a refused import must not leave a record of
  // itself either.
  dump("audit", "SELECT id, action, details FROM audit_logs ORDER BY id");
  return out;
}

// Fixture with two branches. The base fixture's database is the publishing branch, and the other_
// members hold a second database with its own scenario. Both use the same action table, and what
// joins them is the shared folder named in their settings. A typical test changes the first
// catalogue, calls publish(), then calls source() or import() and inspects the second database
// through other().
class MenuShareTest : public testing::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    menu::register_actions(table_);
    db::set_clock_unix_seconds(kPublishedAt);
    shared_ = dir() / "ortak";
    // The folder has to exist before anything is published, since publishing into a missing folder
    // is refused.
    fs::create_directories(shared_);
    settings::set_value(conn(), settings::kBranchFolder, shared_.string());
    settings::set_value(conn(), settings::kBranchName, "Merkez");

    // The second branch lives in a directory of its own below the test directory, apart from the
    // shared folder, so the two databases never share a file.
    other_path_ = dir() / "sube-b" / "zelvorin.db";
    // Two handles on one database: the connection serves the tests' direct SQL and the scenario,
    // while the Database is what actions are run on.
    other_conn_.emplace(db::open_connection(other_path_));
    other_db_.emplace(db::Database::open(other_path_));
    other_cafe_.emplace(*other_conn_);
    settings::set_value(*other_conn_, settings::kBranchFolder, shared_.string());
    settings::set_value(*other_conn_, settings::kBranchName, "Kadıköy");
  }
  void TearDown() override {
    // Released in the reverse order of their creation, and before the base tears down. Left to the
    // destructor, these handles would stay open until after the base's TearDown.
    other_cafe_.reset();
    other_db_.reset();
    other_conn_.reset();
    ActionTest::TearDown();
  }

  // Takes the member explicitly so that refusals can be tested; std::nullopt stands for nobody
  // logged in. The overload without arguments publishes as the admin.
  json publish(std::optional<std::int64_t> staff) { return run("publish_menu", {}, staff); }
  json publish() { return publish(cafe().admin.id); }
  // Runs an action on the other branch's handle.
  json on_other(std::string_view action, json payload, std::optional<std::int64_t> staff) {
    // The table and the hooks are those of the first branch; the database passed in decides which
    // branch the action works on. The staff id must therefore come from other_cafe_.
    return testing::run_action(table_, hooks_, *other_db_, action, std::move(payload), staff);
  }
  json import(bool hide_missing = false) {
    return on_other("import_menu", {{"hide_missing", hide_missing}}, other_cafe_->admin.id);
  }
  // Runs as a waiter on purpose, because reading the source needs a login but no special role.
  json source() { return on_other("menu_source", json::object(), other_cafe_->waiter.id); }
  db::Connection& other() { return *other_conn_; }
  testing::Scenario& other_cafe() { return *other_cafe_; }
  fs::path menu_file() const { return shared_ / "zelvorin-menu.json"; }
  // Publishing writes under this name before the finished file takes its place, so the tests plant
  // obstacles here and check that nothing stays behind.
  fs::path temp_file() const { return shared_ / "zelvorin-menu.json.tmp"; }

  fs::path shared_;
  fs::path other_path_;
  std::optional<db::Connection> other_conn_;
  std::optional<db::Database> other_db_;
  std::optional<testing::Scenario> other_cafe_;
};

TEST_F(MenuShareTest, PublishWritesTheWholeCatalogueCompactly) {
  // Sort order 7 is chosen to place this category last, because the test later takes the last
  // entry of the published list as this one.
  const std::int64_t sweets =
      cafe().category("Kapalı Vitrin", db::PrinterTarget::None, 7, "#ABCDEF");
  // An inactive product with no extras. It must still be published, and it shows what empty fields
  // look like in the file.
  const std::int64_t closed = cafe().product(sweets, "Eski Tatlı", 1500, 8, false);
  const std::int64_t soup = cafe().product(sweets, "Çorba", 9000, 10);
  // The action takes channel prices as an object keyed by channel, whereas the file holds them as
  // a list of objects with a channel and a price.
  run("save_product_extras",
      {{"product_id", soup},
       {"barcode", "869001"},
       {"scale_code", "42"},
       {"is_weighed", true},
       {"portions",
        {{{"name", "Küçük"}, {"price_kurus", 6000}, {"stock_pct", 60}},
         {{"name", "Büyük"}, {"price_kurus", 12000}, {"stock_pct", 150}}}},
       {"channel_prices", {{"TAKEAWAY", 9500}, {"GETIR", 11000}}}},
      cafe().admin.id);
  // The image is a data URL containing the word base64, which gives the later search of the file's
  // text something to find if a photo were ever exported.
  conn().execute(
      "UPDATE products SET description = 'Sıcak', allergens = 'kereviz', calories = 120,\n"
      "image = 'data:image/jpeg;base64,AAAA' WHERE id = ?1",
      soup);

  const json answer = publish();
  EXPECT_EQ(answer, json({{"branch", "Merkez"}, {"path", menu_file().string()}}));
  // The temporary file must be gone once publishing has succeeded.
  EXPECT_FALSE(fs::exists(temp_file()));
  const std::string text = read_file(menu_file());
  const json document = json::parse(text);
  // json keeps object keys sorted and dump() without an indent adds no whitespace, so the texts
  // match only if the file was written the same way.
  EXPECT_EQ(text, document.dump());  // compact, keys in byte order
  EXPECT_EQ(document["branch"], "Merkez");
  EXPECT_EQ(document["published_at"], kPublishedAt);

  // Every category, also one without an active product, by sort order then id.
  std::vector<std::int64_t> ids;
  for (const json& category : document["categories"]) ids.push_back(category["id"]);
  std::vector<std::int64_t> expected_ids;
  // The expected order is read from the database rather than listed here, so the seeded categories
  // may change without breaking the test.
  conn().for_each_row("SELECT id FROM categories ORDER BY sort_order, id",
                      [&](const db::Statement& row) { expected_ids.push_back(row.int64(0)); });
  EXPECT_EQ(ids, expected_ids);

  const json& published = document["categories"].back();
  // Unset values have fixed forms: texts are "", calories is null, and portions and channel prices
  // are empty lists. The inactive product appears with is_active false instead of being left out.
  EXPECT_EQ(published, json({{"id", sweets},
                             {"name", "Kapalı Vitrin"},
                             {"color_hex", "#ABCDEF"},
                             {"printer_target", "NONE"},
                             {"sort_order", 7},
                             {"products",
                              {{{"id", closed},
                                {"name", "Eski Tatlı"},
                                {"price_kurus", 1500},
                                {"vat_rate", 8},
                                {"is_active", false},
                                {"description", ""},
                                {"allergens", ""},
                                {"calories", nullptr},
                                {"barcode", ""},
                                {"scale_code", ""},
                                {"is_weighed", false},
                                {"portions", json::array()},
                                {"channel_prices", json::array()}},
                               {{"id", soup},
                                {"name", "Çorba"},
                                {"price_kurus", 9000},
                                {"vat_rate", 10},
                                {"is_active", true},
                                {"description", "Sıcak"},
                                {"allergens", "kereviz"},
                                {"calories", 120},
                                {"barcode", "869001"},
                                {"scale_code", "42"},
                                {"is_weighed", true},
                                {"portions",
                                 {{{"name", "Küçük"}, {"price_kurus", 6000}, {"stock_pct", 60}},
                                  {{"name", "Büyük"}, {"price_kurus", 12000}, {"stock_pct", 150}}}},
                                {"channel_prices",
                                 {{{"channel", "GETIR"}, {"price_kurus", 11000}},
                                  {{"channel", "TAKEAWAY"}, {"price_kurus", 9500}}}}}}}}));
  // Photos stay home.
  EXPECT_EQ(text.find("base64"), std::string::npos);

  // Without a branch name the branch is empty; publishing again replaces the file.
  conn().execute("DELETE FROM app_settings WHERE key LIKE '%branch_name'");
  // Moving the clock by a minute makes the second file differ from the first, which proves that
  // the old one was replaced.
  db::set_clock_unix_seconds(kPublishedAt + 60);
  EXPECT_EQ(publish()["branch"], "");
  EXPECT_EQ(json::parse(read_file(menu_file()))["published_at"], kPublishedAt + 60);
}

TEST_F(MenuShareTest, TheOtherBranchSeesTheSourceAndImportsByName) {
  // Before anything is published, the source is null and not an error.
  EXPECT_EQ(source(), nullptr);
  const std::int64_t soups = cafe().category("Çorbalar", db::PrinterTarget::Kitchen, 6, "#C0FFEE");
  const std::int64_t lentil = cafe().product(soups, "Mercimek", 8000, 10);
  cafe().product(soups, "Ezogelin", 8500, 10, false);
  run("save_product_extras",
      {{"product_id", lentil},
       {"barcode", "111"},
       {"scale_code", "7"},
       {"portions", {{{"name", "Yarım"}, {"price_kurus", 5000}, {"stock_pct", 50}}}},
       {"channel_prices", {{"DELIVERY", 9000}}}},
      cafe().admin.id);
  // A seeded product with a new price on the publishing branch.
  const std::int64_t water = cafe().seeded_product("Su");
  // The product exists on both branches under the same name, so the import has to find it by name
  // and update its price instead of adding a second one.
  conn().execute("UPDATE products SET price_kurus = 3500 WHERE id = ?1", water);
  publish();

  EXPECT_EQ(source(), json({{"branch", "Merkez"}, {"published_at", kPublishedAt}}));

  // On the other branch a product already holds the barcode, and one product is its own.
  const std::int64_t own = other_cafe().product(other_cafe().category("Yerel"), "Yerel Ürün", 100);
  // Sets up the collision before the import: Mercimek arrives with barcode 111, which this local
  // product already holds.
  other().execute("UPDATE products SET barcode = '111' WHERE id = ?1", own);
  const std::int64_t seeded_here = other().query_int64("SELECT COUNT(*) FROM products");

  const json counts = import();
  const std::int64_t published = conn().query_int64("SELECT COUNT(*) FROM products");
  // Mercimek and Ezogelin are unknown here and are added, the inactive Ezogelin included. The
  // remaining published products match a seeded one by name and count as updated.
  EXPECT_EQ(counts["added"], 2);
  EXPECT_EQ(counts["updated"], published - 2);
  EXPECT_EQ(counts["hidden"], 0);
  EXPECT_EQ(other().query_int64("SELECT COUNT(*) FROM products"), seeded_here + 2);

  const std::int64_t category =
      other().query_int64("SELECT id FROM categories WHERE name = 'Çorbalar'");
  // Joins colour, printer and sort order into one text, so a single comparison covers the three
  // values: "#C0FFEE", "KITCHEN" and 6.
  EXPECT_EQ(other().query_text("SELECT color_hex || printer_target || sort_order FROM categories\n"
                               "WHERE id = ?1",
                               category),
            "#C0FFEEKITCHEN6");
  // The product is looked up by name and category because the import assigns ids of this branch;
  // the ids in the file belong to the publishing one.
  const std::int64_t imported = other().query_int64(
      "SELECT id FROM products WHERE name = 'Mercimek' AND category_id = ?1", category);
  // Read in order: price 8000, VAT 10, active 1, no barcode, scale code 7, not weighed. The empty
  // place between the two slashes is the barcode that was dropped. The collision costs the product
  // its barcode, not its import.
  EXPECT_EQ(other().query_text(
                "SELECT price_kurus || '/' || vat_rate || '/' || is_active || '/' || barcode ||\n"
                "'/' || scale_code || '/' || is_weighed FROM products WHERE id = ?1",
                imported),
            "8000/10/1//7/0");  // the barcode stays with the product that had it
  EXPECT_EQ(
      other().query_text("SELECT name || ':' || price_kurus || ':' || stock_pct FROM portions\n"
                         "WHERE product_id = ?1",
                         imported),
      "Yarım:5000:50");
  EXPECT_EQ(other().query_text("SELECT channel || ':' || price_kurus FROM channel_prices\n"
                               "WHERE product_id = ?1",
                               imported),
            "DELIVERY:9000");
  EXPECT_EQ(other().query_int64("SELECT is_active FROM products WHERE name = 'Ezogelin'"), 0);
  EXPECT_EQ(other().query_int64("SELECT price_kurus FROM products WHERE name = 'Su'"), 3500);
  // Without hide_missing, a product that is absent from the file stays active.
  EXPECT_EQ(other().query_int64("SELECT is_active FROM products WHERE id = ?1", own), 1);

  // The audit record, written directly, names the publishing branch and the member.
  EXPECT_EQ(other_cafe().audit_count("MENU_IMPORTED"), 1);
  EXPECT_EQ(
      other().query_text("SELECT details FROM audit_logs WHERE action = 'MENU_IMPORTED'"),
      json({{"added", 2}, {"from", "Merkez"}, {"hidden", 0}, {"updated", published - 2}}).dump());
  EXPECT_EQ(other().query_int64("SELECT staff_id FROM audit_logs WHERE action = 'MENU_IMPORTED'"),
            other_cafe().admin.id);
  // Counts records that break the expected form, so 0 means that the record points at the menu as
  // a whole with entity id 0 and names no approver.
  EXPECT_EQ(other().query_int64(
                "SELECT COUNT(*) FROM audit_logs WHERE action = 'MENU_IMPORTED' AND\n"
                "(entity_type != 'menu' OR entity_id != 0 OR approved_by_staff_id IS NOT NULL)"),
            0);

  // The same file again adds nothing; hiding the missing ones hides the branch's own product.
  const json again = import(true);
  // The two products added by the first import now match by name, so the whole published list
  // counts as updated. The local product is the one active product missing from the file.
  EXPECT_EQ(again, json({{"added", 0}, {"hidden", 1}, {"updated", published}}));
  EXPECT_EQ(other().query_int64("SELECT is_active FROM products WHERE id = ?1", own), 0);
}

TEST_F(MenuShareTest, ImportReadsEachValueByItsRule) {
  // Holds scale code 55 before the import, so the imported product "Bir" with the same code has to
  // go without it.
  const std::int64_t holder = other_cafe().product(other_cafe().category("Tutucu"), "Tutucu", 1);
  other().execute("UPDATE products SET scale_code = '55' WHERE id = ?1", holder);
  // Categories with a blank or numeric name are skipped together with their products. Inside
  // "Elden", a negative price, a VAT rate outside 0 to 100 or an empty name drops just that
  // product. That leaves Bir, İki and Üç, hence the 3 added.
  const json file = {{"branch", "Elle"},
                     {"categories",
                      {{{"name", "  "}, {"products", {{{"name", "Gizli"}, {"price_kurus", 1}}}}},
                       {{"name", 5}, {"products", {{{"name", "Sayı Adlı"}, {"price_kurus", 1}}}}},
                       {{"name", " Elden "},
                        {"printer_target", "kitchen"},
                        {"products",
                         {{{"name", " Bir "},
                           {"price_kurus", 100},
                           {"vat_rate", 1},
                           {"is_active", 2},
                           {"is_weighed", 2},
                           {"barcode", " 12 "},
                           {"scale_code", "55"},
                           {"calories", "çok"},
                           {"description", " boşluklu "},
                           {"portions",
                            {{{"name", " P1 "}, {"price_kurus", -5}},
                             {{"name", "P2"}, {"price_kurus", 10}, {"stock_pct", 0}},
                             {{"name", "P3"}, {"price_kurus", 10}, {"stock_pct", 5000}},
                             {{"price_kurus", "10"}, {"stock_pct", 100}}}},
                           {"channel_prices",
                            {{{"channel", "takeaway"}, {"price_kurus", 1}},
                             {{"channel", "GETIR"}, {"price_kurus", -1}},
                             {{"channel", "MIGROS"}}}}},
                          {{"name", "İki"},
                           {"price_kurus", 200},
                           {"vat_rate", 10},
                           {"is_weighed", 1},
                           {"is_active", "1"},
                           {"calories", 50}},
                          {{"name", "Üç"},
                           {"price_kurus", 300},
                           {"vat_rate", 10},
                           {"is_weighed", true},
                           {"is_active", 1}},
                          {{"name", "Negatif"}, {"price_kurus", -1}},
                          {{"name", "Yüksek KDV"}, {"price_kurus", 1}, {"vat_rate", 101}},
                          {{"name", "Eksi KDV"}, {"price_kurus", 1}, {"vat_rate", -1}},
                          {{"name", ""}, {"price_kurus", 1}}}}}}}};
  write_file(menu_file(), file.dump());
  EXPECT_EQ(import(), json({{"added", 3}, {"hidden", 0}, {"updated", 0}}));

  // The category name is trimmed, so " Elden " is found as 'Elden'. The printer target is matched
  // exactly, so "kitchen" in lower case falls back to NONE; the missing sort order becomes 0 and
  // the missing colour an empty text.
  EXPECT_EQ(other().query_text(
                "SELECT printer_target || sort_order || '[' || color_hex || ']' FROM categories\n"
                "WHERE name = 'Elden'"),
            "NONE0[]");
  EXPECT_EQ(other().query_int64("SELECT COUNT(*) FROM products WHERE name IN ('Gizli', 'Sayı Adlı',"
                                " 'Negatif', 'Yüksek KDV', 'Eksi KDV')"),
            0);
  // The brackets make surrounding blanks visible. The coalesce is needed because joining a NULL in
  // SQLite turns the whole text into NULL.
  const auto product = [this](const char* name) {
    return other().query_text(
        "SELECT is_active || '/' || is_weighed || '/' || coalesce(calories, 'null') || '/[' ||\n"
        "barcode || ']/[' || scale_code || ']/[' || description || ']' FROM products\n"
        "WHERE name = ?1",
        name);
  };
  // Only 1 and true count as set; any other integer stores 0, a text keeps the default.
  EXPECT_EQ(product("Bir"), "0/0/null/[ 12 ]/[]/[ boşluklu ]");
  // is_active arrives as the text "1", which is ignored in favour of the default, active.
  // is_weighed is the integer 1 and counts as set.
  EXPECT_EQ(product("İki"), "1/1/50/[]/[]/[]");
  EXPECT_EQ(product("Üç"), "1/1/null/[]/[]/[]");
  const std::int64_t one = other().query_int64("SELECT id FROM products WHERE name = 'Bir'");
  json portions = json::array();
  other().for_each_row(
      "SELECT name, price_kurus, stock_pct, sort_order FROM portions WHERE product_id = ?1\n"
      "ORDER BY sort_order",
      [&](const db::Statement& row) {
        // The row is stored as a list of name, price, stock percentage and sort order, in the
        // shape of the expected value below.
        portions.push_back({row.text(0), row.int64(1), row.int64(2), row.int64(3)});
      },
      one);
  // Portions are repaired instead of dropped. A negative price or one given as text becomes 0, and
  // the stock percentage is held between 1 and 1000, so 0 gives 1 and 5000 gives 1000; a missing
  // one also becomes 1. The sort order is the position in the file, and names keep their blanks.
  EXPECT_EQ(portions,
            json({{" P1 ", 0, 1, 0}, {"P2", 10, 1, 1}, {"P3", 10, 1000, 2}, {"", 0, 100, 3}}));
  // A channel in lower case is not recognised and is left out. A negative or missing price is
  // stored as 0 rather than dropping the channel. The inner query sorts the rows before they are
  // joined.
  EXPECT_EQ(
      other().query_text("SELECT group_concat(channel || ':' || price_kurus) FROM\n"
                         "(SELECT * FROM channel_prices WHERE product_id = ?1 ORDER BY channel)",
                         one),
      "GETIR:0,MIGROS:0");
  EXPECT_EQ(other().query_text("SELECT details FROM audit_logs WHERE action = 'MENU_IMPORTED'"),
            R"({"added":3,"from":"Elle","hidden":0,"updated":0})");
}

TEST_F(MenuShareTest, FilesWithNothingToImportStillLeaveTheirRecord) {
  // Counts the active products up front, because the imports below ask for missing products to be
  // hidden and could empty the whole menu.
  const std::int64_t before =
      other().query_int64("SELECT COUNT(*) FROM products WHERE is_active = 1");
  // Each text is valid JSON with an unexpected shape: categories as an object, a list or a plain
  // text at the top, and a category without a name. Such files count as empty, not as damaged.
  for (const char* text : {R"({"categories":{}})", R"([1,2])", R"("metin")",
                           R"({"categories":[{"products":[{"name":"Adsız kategoride"}]}]})"}) {
    SCOPED_TRACE(text);
    write_file(menu_file(), text);
    // Hiding needs at least one imported product.
    EXPECT_EQ(import(true), json({{"added", 0}, {"hidden", 0}, {"updated", 0}}));
  }
  EXPECT_EQ(other().query_int64("SELECT COUNT(*) FROM products WHERE is_active = 1"), before);
  // One record for each of the four imports, although none of them changed a product.
  EXPECT_EQ(other_cafe().audit_count("MENU_IMPORTED"), 4);
  EXPECT_EQ(other().query_text("SELECT details FROM audit_logs ORDER BY id DESC LIMIT 1"),
            R"({"added":0,"from":null,"hidden":0,"updated":0})");
  // The last file exists but has neither field, so the answer is an object holding nulls. A plain
  // null is the answer when there is no file.
  EXPECT_EQ(source(), json({{"branch", nullptr}, {"published_at", nullptr}}));
}

TEST_F(MenuShareTest, RefusalsChangeNothing) {
  publish();
  // Taken after publishing and before the first refusal; each case is compared with this same
  // snapshot, so a change left by one case would also show in the later ones.
  const json before = catalogue_of(other());
  const std::string good = read_file(menu_file());
  const std::string deep = std::string(1000, '[') + std::string(1000, ']');

  // One refusal: arrange spoils the valid starting state in a single way, and the import is then
  // run as the given member.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::optional<std::int64_t> staff;
    ErrorKind kind;
    std::string error;
  };
  const std::int64_t admin = other_cafe().admin.id;
  // Changes the folder setting of the importing branch only; the publishing branch keeps its own.
  const auto folder = [this](const std::string& value) {
    settings::set_value(other(), settings::kBranchFolder, value);
  };
  const auto file = [this](const std::string& text) { write_file(menu_file(), text); };
  // The order of the checks shows in the cases that break two rules: a cashier without a folder is
  // refused for the role, not for the folder. The oversized file is well-formed JSON, four bytes
  // of brackets and quotes above the limit, so its size is the sole reason for the refusal.
  const std::vector<Case> cases = {
      {"a cashier", [] {}, other_cafe().cashier.id, ErrorKind::Denied,
       "bu ayarı yalnız yönetici değiştirir"},
      {"a waiter", [] {}, other_cafe().waiter.id, ErrorKind::Denied,
       "bu ayarı yalnız yönetici değiştirir"},
      {"no member", [] {}, std::nullopt, ErrorKind::Pin, "önce PIN ile giriş yap"},
      {"an unknown member", [] {}, 987654, ErrorKind::NotFound, "personel bulunamadı"},
      {"a cashier without a folder", [&] { folder(""); }, other_cafe().cashier.id,
       ErrorKind::Denied, "bu ayarı yalnız yönetici değiştirir"},
      {"no folder", [&] { folder(""); }, admin, ErrorKind::File, "ortak menü okunamadı"},
      {"a folder that is gone", [&] { folder((dir() / "yok").string()); }, admin, ErrorKind::File,
       "ortak menü okunamadı"},
      {"no file", [&] { fs::remove(menu_file()); }, admin, ErrorKind::File, "ortak menü okunamadı"},
      {"a folder under the file's name",
       [&] {
         fs::remove(menu_file());
         fs::create_directory(menu_file());
       },
       admin, ErrorKind::File, "ortak menü okunamadı"},
      {"not JSON", [&] { file(good.substr(0, good.size() / 2)); }, admin, ErrorKind::File,
       "ortak menü bozuk"},
      {"not UTF-8", [&] { file("{\"branch\":\"\xff\"}"); }, admin, ErrorKind::File,
       "ortak menü bozuk"},
      {"nested 1,000 levels deep", [&] { file(deep); }, admin, ErrorKind::File, "ortak menü bozuk"},
      {"nested 129 levels deep", [&] { file(std::string(129, '[') + std::string(129, ']')); },
       admin, ErrorKind::File, "ortak menü bozuk"},
      {"over the size limit",
       [&] { file("[\"" + std::string(menu::kMaxMenuFileBytes, 'a') + "\"]"); }, admin,
       ErrorKind::File, "ortak menü bozuk"},
      {"a channel listed twice",
       [&] {
         // The category and the product are new and valid, and the second price for the same
         // channel breaks the unique constraint. Whatever was inserted before that point has to be
         // rolled back, which the comparison of the snapshots checks.
         file(json({{"categories",
                     {{{"name", "Yeni Kategori"},
                       {"products",
                        {{{"name", "Yeni"},
                          {"price_kurus", 1},
                          {"channel_prices",
                           {{{"channel", "GETIR"}, {"price_kurus", 1}},
                            {{"channel", "GETIR"}, {"price_kurus", 2}}}}}}}}}}})
                  .dump());
       },
       admin, ErrorKind::Database,
       "veritabanı hatası: UNIQUE constraint failed: channel_prices.product_id, "
       "channel_prices.channel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts from a usable folder and an intact file, because the previous case may
    // have changed either. arrange has to run last, or this reset would undo it.
    folder(shared_.string());
    // remove_all rather than remove, since one case leaves a directory under the file's name, and
    // a file cannot be written over that.
    fs::remove_all(menu_file());
    file(good);
    c.arrange();
    // Asks for missing products to be hidden, so an import that went ahead by mistake would have
    // more to change in the catalogue.
    EXPECT_DB_ERROR(on_other("import_menu", {{"hide_missing", true}}, c.staff), c.kind, c.error);
    json after = catalogue_of(other());
    EXPECT_EQ(after, before);
  }

  // Exactly 128 levels are read (and import nothing).
  folder(shared_.string());
  // The deepest nesting still accepted, one level below the refused 129. The content is a list
  // without categories, so the import succeeds with nothing added.
  file(std::string(128, '[') + std::string(128, ']'));
  EXPECT_EQ(import()["added"], 0);
}

TEST_F(MenuShareTest, SourceAndPublishRefusals) {
  // The source needs a logged-in member, nothing more.
  EXPECT_DB_ERROR(on_other("menu_source", json::object(), std::nullopt), ErrorKind::Pin,
                  "önce PIN ile giriş yap");
  EXPECT_EQ(source(), nullptr);  // no file yet

  for (const std::int64_t staff : {cafe().cashier.id, cafe().waiter.id}) {
    EXPECT_DB_ERROR(publish(staff), ErrorKind::Denied, "bu ayarı yalnız yönetici değiştirir");
  }
  EXPECT_DB_ERROR(publish(std::nullopt), ErrorKind::Pin, "önce PIN ile giriş yap");
  // A refusal for the role or the missing login must come before anything is written to the shared
  // folder.
  EXPECT_FALSE(fs::exists(menu_file()));

  // Sets both branches at once, because the loop below checks publishing on one and the source on
  // the other.
  const auto folder = [this](const std::string& value) {
    settings::set_value(conn(), settings::kBranchFolder, value);
    settings::set_value(other(), settings::kBranchFolder, value);
  };
  // Three kinds of unusable folder: no setting, a path that does not exist, and a path that names
  // a database file instead of a folder.
  for (const std::string& unusable :
       {std::string(), (dir() / "yok").string(), (dir() / "zelvorin.db").string()}) {
    SCOPED_TRACE(unusable);
    folder(unusable);
    EXPECT_DB_ERROR(publish(), ErrorKind::RuleRefused, "önce Ayarlar'dan ortak şube klasörünü seç");
    // With an unusable folder the cashier still gets the refusal for the role, so the role is
    // checked before the folder.
    EXPECT_DB_ERROR(publish(cafe().cashier.id), ErrorKind::Denied,
                    "bu ayarı yalnız yönetici değiştirir");
    // The same folder that makes publishing fail counts for the source as having no menu yet.
    EXPECT_EQ(source(), nullptr);
  }

  folder(shared_.string());
  publish();
  // A file that exists but cannot be parsed is an error, unlike a missing one. The second text
  // repeats the opening brace 1000 times and must end in the ordinary refusal.
  for (const auto& [text, error] : std::vector<std::pair<std::string, std::string>>{
           {"{", "ortak menü bozuk"}, {std::string(1000, '{'), "ortak menü bozuk"}}) {
    write_file(menu_file(), text);
    EXPECT_DB_ERROR(source(), ErrorKind::File, error);
  }
  // A folder under the file's name is no file.
  fs::remove(menu_file());
  fs::create_directory(menu_file());
  EXPECT_EQ(source(), nullptr);
}

TEST_F(MenuShareTest, PlantedLinksAreReplacedNeverFollowed) {
  const fs::path outside = dir() / "baska-yer";
  fs::create_directories(outside);
  const fs::path precious = outside / "degerli.txt";
  const fs::path other_precious = outside / "diger.txt";
  // The contents of both targets are known, so a write through either link would show as a changed
  // text.
  write_file(precious, "dokunulmamalı");
  write_file(other_precious, "bu da");
  // Links stand under both names that publishing uses: the temporary file it writes first and the
  // final file it replaces.
  fs::create_symlink(precious, temp_file());
  fs::create_symlink(other_precious, menu_file());

  publish();
  EXPECT_EQ(read_file(precious), "dokunulmamalı");
  EXPECT_EQ(read_file(other_precious), "bu da");
  // symlink_status looks at the link itself. fs::exists on the plain path would follow a link, and
  // a leftover one that points nowhere would seem to be gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp_file())));
  // The final name must now hold a real file; a link that still led to one would fail this check.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(menu_file())));
  EXPECT_EQ(json::parse(read_file(menu_file()))["branch"], "Merkez");

  // A link that points nowhere is removed just the same.
  fs::create_symlink(outside / "yok", temp_file());
  publish();
  EXPECT_FALSE(fs::exists(outside / "yok"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp_file())));
}

TEST_F(MenuShareTest, ATemporaryFileThatCannotBeWrittenKeepsTheOldMenu) {
  publish();
  const std::string published = read_file(menu_file());
  // Something that cannot be removed stands under the temporary name.
  fs::create_directories(temp_file() / "dolu");
  // Without the new time a second publish would produce the same text, and the comparison below
  // could not tell an untouched file from a rewritten one.
  db::set_clock_unix_seconds(kPublishedAt + 1);
  EXPECT_DB_ERROR(publish(), ErrorKind::File, "menü dosyası yazılamadı");
  EXPECT_EQ(read_file(menu_file()), published);
  // The obstacle itself must survive: publishing may not clear a whole directory tree just to free
  // the temporary name.
  EXPECT_TRUE(fs::is_directory(temp_file() / "dolu"));
}

}  // namespace
}  // namespace zelvorin
