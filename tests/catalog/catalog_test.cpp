// The floor plan and catalogue operations of the management screens, on a fresh database with the
// demonstration floor (Salon 8 tables, Bahçe 5, Teras 3) and menu.

#include "catalog/catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using db::PrinterTarget;

// Pairs direct SQL on conn() with the cafe() helpers, so a test can check both what an operation
// answers and what the row really holds.
class CatalogTest : public testing::DbTest {
 protected:
  // Binds the name as ?1 instead of assuming an id, so the tests depend only on the zone names of
  // the demonstration floor.
  std::int64_t zone_id(const char* name) {
    return conn().query_int64("SELECT id FROM zones WHERE name = ?1", name);
  }
  // Runs any statement that yields one integer. Some tests also read a single price or flag
  // through it. It binds nothing, so the SQL must already contain its values.
  std::int64_t count(const char* sql) { return conn().query_int64(sql); }
  // Leaves the table with an order of the given status ("OPEN", "BILL_REQUESTED" for an open one
  // whose bill was asked for, "CLOSED", "CANCELLED"), as the order operations make it.
  void add_order(std::int64_t table_id, std::string_view status) {
    // Every status starts from a freshly opened order. "OPEN" matches none of the branches below
    // and leaves the order at that, as would a misspelt status.
    const testing::OrderId order = cafe().table_order(table_id);
    if (status == "BILL_REQUESTED") cafe().request_bill(order);
    if (status == "CANCELLED") cafe().cancel(order);
    // A closed order is reached by payment, not by writing the status: one product goes on the
    // order, the drawer is opened, and then the whole amount is paid.
    if (status == "CLOSED") {
      cafe().add(order, cafe().plain_seeded_product());
      cafe().open_drawer();
      cafe().pay_in_full(order);
    }
  }
  // Every refusal inside a transaction must leave the connection outside it.
  void expect_no_open_transaction() { EXPECT_FALSE(conn().in_transaction()); }
};

// Repeats whole pieces, not bytes, so repeat("ş", 40) is 40 characters but 80 bytes in UTF-8. The
// length tests rely on that difference. Zero or negative times give an empty string.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(CatalogTest, CleanNameTrimsUnicodeSpaceAndCountsCharactersNotBytes) {
  struct Case {
    std::string input;
    std::size_t maximum;
    std::string expected;  // the cleaned name, or the refusal
  };
  // The 40 "ş" are 80 bytes, so a limit counted in bytes would refuse them. The padded "a" case is
  // 42 characters before cleaning and 40 after, which proves that trimming comes before the length
  // check. A name made only of white space is refused as empty, just like "".
  const std::vector<Case> cases = {
      {"  Çay  ", 40, "Çay"},
      // No-break, em and ideographic spaces are white space too; the inner blank stays.
      {"\u00A0\u2003Sıcak Su\u3000\t\n", 40, "Sıcak Su"},
      {repeat("ş", 40), 40, repeat("ş", 40)},
      {repeat("ş", 41), 40, "kategori adı çok uzun"},
      {" " + repeat("a", 40) + " ", 40, repeat("a", 40)},
      {"   \u00A0 ", 40, "kategori adı boş olamaz"},
      {"", 40, "kategori adı boş olamaz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    try {
      // One expected column serves both outcomes. If a name is refused that should have passed,
      // the message differs from the name; if a bad name is accepted, the cleaned name differs
      // from the message. Either way the comparison fails.
      EXPECT_EQ(admin::clean_name(c.input, c.maximum, "kategori adı"), c.expected);
    } catch (const db::DbError& e) {
      EXPECT_EQ(std::string(e.what()), c.expected);
    }
  }
}

// Categories and tables stop at 40 characters, products at 80, and each refusal begins with the
// label of its own kind. Apart from the name the arguments are acceptable ones, so the name is the
// only ground for refusal.
TEST_F(CatalogTest, EachOperationNamesItsOwnLabelAndLimit) {
  const std::int64_t salon = zone_id("Salon");
  EXPECT_DB_ERROR(
      admin::upsert_category(conn(), std::nullopt, " ", "#FFFFFF", PrinterTarget::Bar, 1),
      ErrorKind::InvalidInput, "kategori adı boş olamaz");
  EXPECT_DB_ERROR(admin::upsert_category(conn(), std::nullopt, repeat("ğ", 41), "#FFFFFF",
                                         PrinterTarget::Bar, 1),
                  ErrorKind::InvalidInput, "kategori adı çok uzun");
  // A lone tab is white space, so it cleans to nothing and counts as an empty name.
  EXPECT_DB_ERROR(admin::upsert_product(conn(), std::nullopt, 1, "\t", 100, 10, true),
                  ErrorKind::InvalidInput, "ürün adı boş olamaz");
  EXPECT_DB_ERROR(admin::upsert_product(conn(), std::nullopt, 1, repeat("ü", 81), 100, 10, true),
                  ErrorKind::InvalidInput, "ürün adı çok uzun");
  // The longest name accepted: 80 characters in 160 bytes, answered uncut. Together with the 81
  // above it fixes the limit exactly.
  EXPECT_EQ(admin::upsert_product(conn(), std::nullopt, 1, repeat("ü", 80), 100, 10, true).name,
            repeat("ü", 80));
  EXPECT_DB_ERROR(admin::add_table(conn(), salon, "", 4), ErrorKind::InvalidInput,
                  "masa adı boş olamaz");
  EXPECT_DB_ERROR(admin::add_table(conn(), salon, repeat("ı", 41), 4), ErrorKind::InvalidInput,
                  "masa adı çok uzun");
}

TEST_F(CatalogTest, CategoryColourFormsAreCheckedAndStoredUpperCase) {
  struct Case {
    const char* input;
    const char* stored;  // nullptr when refused
  };
  // After trimming, the form is one "#" and exactly six hexadecimal digits. "#C4 784" and
  // "##C4784" have the right length of seven, so only the check of each character can refuse them;
  // "#C4784" is one digit short and "#C4784AA" one too long.
  const std::vector<Case> cases = {
      {"#c4784a", "#C4784A"}, {"  #AbCdEf\u00A0", "#ABCDEF"},
      {"#0123a9", "#0123A9"}, {"C4784A", nullptr},
      {"#C4784", nullptr},    {"#C4784G", nullptr},
      {"#C4784AA", nullptr},  {"##C4784", nullptr},
      {"#C4 784", nullptr},   {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // Refused forms end their turn here, because the lines after the branch need a saved category
    // and a text to compare it with.
    if (c.stored == nullptr) {
      EXPECT_DB_ERROR(
          admin::upsert_category(conn(), std::nullopt, "Renkli", c.input, PrinterTarget::Bar, 1),
          ErrorKind::InvalidInput, "renk #RRGGBB olmalı");
      continue;
    }
    const db::Category saved =
        admin::upsert_category(conn(), std::nullopt, "Renkli", c.input, PrinterTarget::Bar, 1);
    // The answer and the row are checked separately: upper case must be applied before saving, not
    // only to the value handed back.
    EXPECT_EQ(saved.color_hex, c.stored);
    EXPECT_EQ(conn().query_text("SELECT color_hex FROM categories WHERE id = ?1", saved.id),
              c.stored);
  }
}

// Each range is tried at its last accepted value and at the first refused one on either side, so a
// bound that shifts by one is noticed.
TEST_F(CatalogTest, NumericBoundsOfCategoriesProductsAndTables) {
  const std::int64_t before_categories = count("SELECT COUNT(*) FROM categories");
  for (std::int64_t sort_order : {0, 9999}) {
    EXPECT_EQ(admin::upsert_category(conn(), std::nullopt, "Sıralı", "#000000", PrinterTarget::Bar,
                                     sort_order)
                  .sort_order,
              sort_order);
  }
  for (std::int64_t sort_order : {-1, 10000}) {
    EXPECT_DB_ERROR(admin::upsert_category(conn(), std::nullopt, "Sıralı", "#000000",
                                           PrinterTarget::Bar, sort_order),
                    ErrorKind::InvalidInput, "sıra 0 ile 9999 arasında olmalı");
  }
  // Exactly the two accepted saves added a row, so the refused orders -1 and 10000 inserted
  // nothing. It also shows that two categories may carry the same name.
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories"), before_categories + 2);

  struct ProductCase {
    // Prices are whole kuruş, 100 to the lira, so one billion lira is 100000000000.
    std::int64_t price_kurus;
    std::int64_t vat_rate;
    std::optional<ErrorKind> kind;
    const char* refusal;  // nullptr when accepted
  };
  // A price can fail in two ways with different messages: below zero, or above the largest amount.
  // INT64_MAX shows that the upper check holds at the very end of the integer range. A VAT rate
  // may be 0 or 100 itself; -1 and 101 are the first ones outside.
  const std::vector<ProductCase> products = {
      {0, 10, std::nullopt, nullptr},
      {-1, 10, ErrorKind::InvalidInput, "fiyat negatif olamaz"},
      // One billion lira is the dearest price; one kuruş more is no amount the system takes.
      {100000000000, 10, std::nullopt, nullptr},
      {100000000001, 10, ErrorKind::InvalidInput, "tutar geçersiz"},
      {INT64_MAX, 10, ErrorKind::InvalidInput, "tutar geçersiz"},
      {100, 0, std::nullopt, nullptr},
      {100, 100, std::nullopt, nullptr},
      {100, 101, ErrorKind::InvalidInput, "kdv oranı 0 ile 100 arasında olmalı"},
      {100, -1, ErrorKind::InvalidInput, "kdv oranı 0 ile 100 arasında olmalı"},
  };
  for (const ProductCase& c : products) {
    SCOPED_TRACE(std::to_string(c.price_kurus) + " / " + std::to_string(c.vat_rate));
    // kind is dereferenced only in this branch, so a row with a refusal text must also give a
    // kind. The table above sets both or neither.
    if (c.refusal != nullptr) {
      EXPECT_DB_ERROR(
          admin::upsert_product(conn(), std::nullopt, 1, "Ürün", c.price_kurus, c.vat_rate, true),
          *c.kind, c.refusal);
      continue;
    }
    const db::Product saved =
        admin::upsert_product(conn(), std::nullopt, 1, "Ürün", c.price_kurus, c.vat_rate, true);
    EXPECT_EQ(saved.price_kurus, c.price_kurus);
    EXPECT_EQ(saved.vat_rate, c.vat_rate);
  }

  const std::int64_t salon = zone_id("Salon");
  // Both tables go into the same zone under the same name and both are accepted, so a table name
  // need not be unique there.
  for (std::int64_t capacity : {1, 99}) {
    const std::int64_t id = admin::add_table(conn(), salon, "Köşe", capacity);
    EXPECT_EQ(conn().query_int64("SELECT capacity FROM tables WHERE id = ?1", id), capacity);
  }
  for (std::int64_t capacity : {0, 100}) {
    EXPECT_DB_ERROR(admin::add_table(conn(), salon, "Köşe", capacity), ErrorKind::InvalidInput,
                    "kapasite 1 ile 99 arasında olmalı");
  }
  // Placed after the last refusal, so a transaction left open by any of the refused saves above
  // would still show here.
  expect_no_open_transaction();
}

TEST_F(CatalogTest, CategoryIsInsertedAndUpdatedWithItsPrinterTarget) {
  // Blanks around the name and a lower-case colour are given on purpose, so the checks below see
  // the cleaned values and not merely an echo of the input.
  const db::Category added = admin::upsert_category(conn(), std::nullopt, "  Çorbalar ", "#a1b2c3",
                                                    PrinterTarget::None, 7);
  EXPECT_EQ(added.name, "Çorbalar");
  EXPECT_EQ(added.printer_target, PrinterTarget::None);
  EXPECT_EQ(added.sort_order, 7);
  EXPECT_TRUE(added.products.empty());
  // The enum is stored as its upper-case text, so the column is read directly instead of trusting
  // the conversion back.
  EXPECT_EQ(conn().query_text("SELECT printer_target FROM categories WHERE id = ?1", added.id),
            "NONE");

  const std::vector<db::Category> listed = admin::get_catalog(conn());
  const auto found = std::find_if(listed.begin(), listed.end(),
                                  [&](const db::Category& c) { return c.id == added.id; });
  // Must stop the test when the category is not listed, since found would then be the end iterator
  // and the next line dereferences it.
  ASSERT_NE(found, listed.end());
  EXPECT_EQ(found->printer_target, PrinterTarget::None);
  EXPECT_EQ(found->color_hex, "#A1B2C3");
  // Compares the whole text, so the order of the keys, the printer target as a word and the empty
  // product list as [] are all part of what is checked.
  EXPECT_EQ(db::to_typed_json(*found).dump(),
            R"({"id":)" + std::to_string(added.id) +
                R"(,"name":"Çorbalar","color_hex":"#A1B2C3","printer_target":"NONE",)"
                R"("sort_order":7,"products":[]})");

  // The seeded first category has products; the saved answer still carries none.
  const db::Category updated =
      admin::upsert_category(conn(), 1, "Kahveler", "#ffffff", PrinterTarget::Kitchen, 3);
  // Giving an id selects the update: the same id comes back and no second category is made.
  EXPECT_EQ(updated.id, 1);
  EXPECT_TRUE(updated.products.empty());
  // Shows that the empty list in the answer is only how a save answers: the products of category 1
  // are still in the database.
  EXPECT_GT(count("SELECT COUNT(*) FROM products WHERE category_id = 1"), 0);
  auto row = conn().prepare(
      "SELECT name, color_hex, printer_target, sort_order FROM categories WHERE id = 1");
  // Columns can be read only after a step that found a row, so a missing row ends the test here.
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.text(0), "Kahveler");
  EXPECT_EQ(row.text(1), "#FFFFFF");
  EXPECT_EQ(row.text(2), "KITCHEN");
  EXPECT_EQ(row.int64(3), 3);

  // An id that does not exist is refused. The save does not fall back to inserting a category
  // under that id.
  EXPECT_DB_ERROR(admin::upsert_category(conn(), 9999, "Yok", "#FFFFFF", PrinterTarget::Bar, 1),
                  ErrorKind::NotFound, "kategori bulunamadı");
  expect_no_open_transaction();
}

TEST_F(CatalogTest, ProductInsertAnswersNoStockAndUpdateKeepsAndAnswersTheStoredStock) {
  // A product starts without stock tracking and with a quantity of 0, since the operation takes no
  // stock arguments. It is saved inactive here so that the edit below has a flag to turn on.
  const db::Product added =
      admin::upsert_product(conn(), std::nullopt, 2, " Boza ", 4500, 20, false);
  EXPECT_EQ(added.category_id, 2);
  EXPECT_EQ(added.name, "Boza");
  EXPECT_FALSE(added.is_active);
  EXPECT_FALSE(added.track_stock);
  EXPECT_EQ(added.stock_qty, 0);
  EXPECT_EQ(conn().query_int64("SELECT is_active FROM products WHERE id = ?1", added.id), 0);

  // Stock is the stock operations' business: an edit must neither reset it nor answer zeros.
  conn().execute("UPDATE products SET track_stock = 1, stock_qty = 7 WHERE id = ?1", added.id);
  // The edit changes every value it can: category 2 to 3, name, price 4500 to 5000, VAT 20 to 10,
  // inactive to active. A column left out of the update would keep its old value and show in the
  // row read below.
  const db::Product updated =
      admin::upsert_product(conn(), added.id, 3, "Boza Büyük", 5000, 10, true);
  EXPECT_EQ(updated.id, added.id);
  EXPECT_EQ(updated.category_id, 3);
  EXPECT_TRUE(updated.is_active);
  EXPECT_TRUE(updated.track_stock);
  EXPECT_EQ(updated.stock_qty, 7);
  auto row = conn().prepare(
      "SELECT category_id, name, price_kurus, vat_rate, is_active, track_stock, stock_qty\n"
      "FROM products WHERE id = ?1");
  // The id has to be bound before the first step, which runs the query.
  row.bind(1, added.id);
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.int64(0), 3);
  EXPECT_EQ(row.text(1), "Boza Büyük");
  EXPECT_EQ(row.int64(2), 5000);
  EXPECT_EQ(row.int64(3), 10);
  EXPECT_EQ(row.int64(4), 1);
  EXPECT_EQ(row.int64(5), 1);
  EXPECT_EQ(row.int64(6), 7);
  // The separate stock reader must agree with the product's own answer and with the row: tracked,
  // with 7 in stock.
  const admin::ProductStockState stock = admin::product_stock_state(conn(), added.id);
  EXPECT_TRUE(stock.track_stock);
  EXPECT_EQ(stock.stock_qty, 7);
}

TEST_F(CatalogTest, ProductRefusalsLeaveTheDatabaseUnchanged) {
  // Taken before the first refusal, so that the comparison further down covers all of them
  // together.
  const std::int64_t products = count("SELECT COUNT(*) FROM products");
  // Category 1 exists, so only the product id can be the reason. In the next call it is the other
  // way round: a new product with a missing category.
  EXPECT_DB_ERROR(admin::upsert_product(conn(), 99999, 1, "Hayalet", 100, 10, true),
                  ErrorKind::NotFound, "ürün bulunamadı");
  EXPECT_DB_ERROR(admin::upsert_product(conn(), std::nullopt, 99999, "Yetim", 100, 10, true),
                  ErrorKind::NotFound, "kategori bulunamadı");
  // An existing product moved to a missing category keeps its row as it was.
  EXPECT_DB_ERROR(admin::upsert_product(conn(), 1, 99999, "Değişmedi", 1, 10, false),
                  ErrorKind::NotFound, "kategori bulunamadı");
  // So does one given a price beyond one billion lira.
  const std::int64_t price = count("SELECT price_kurus FROM products WHERE id = 1");
  // The refused edits carry a new name and an inactive flag besides the bad value. If any part of
  // them were written, one of the checks below would find it.
  EXPECT_DB_ERROR(admin::upsert_product(conn(), 1, 1, "Değişmedi", 100000000001, 10, false),
                  ErrorKind::InvalidInput, "tutar geçersiz");
  EXPECT_EQ(count("SELECT price_kurus FROM products WHERE id = 1"), price);
  expect_no_open_transaction();
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), products);
  // Looks for the names themselves, which catches a renamed product as well as an inserted one;
  // the row count alone would miss the rename.
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE name IN ('Hayalet', 'Yetim', "
                  "'Değişmedi')"),
            0);
  // Both refused edits of product 1 asked for it to be inactive, so the flag still being 1 means
  // neither reached the row.
  EXPECT_EQ(count("SELECT is_active FROM products WHERE id = 1"), 1);
}

TEST_F(CatalogTest, CatalogueOrdersCategoriesAndProductsAndKeepsInactiveAndEmptyOnes) {
  // A category sharing sort order 1 with the first seeded one comes after it by id; sort order 0
  // comes first.
  const db::Category first =
      admin::upsert_category(conn(), std::nullopt, "Önce", "#111111", PrinterTarget::Bar, 0);
  const db::Category tied =
      admin::upsert_category(conn(), std::nullopt, "Eş", "#222222", PrinterTarget::Bar, 1);
  const std::int64_t c = first.id;
  // The products are created in an order unlike the expected one, so ids alone cannot produce the
  // right list. Two share the name "Ayran", the older one inactive, to test the tie.
  const std::int64_t zeta =
      admin::upsert_product(conn(), std::nullopt, c, "Zerdeçal", 1, 10, true).id;
  const std::int64_t cay = admin::upsert_product(conn(), std::nullopt, c, "Çay", 1, 10, true).id;
  const std::int64_t ayran =
      admin::upsert_product(conn(), std::nullopt, c, "Ayran", 1, 10, false).id;
  const std::int64_t ayran2 =
      admin::upsert_product(conn(), std::nullopt, c, "Ayran", 2, 10, true).id;
  // A product whose category is missing is left out of the list.
  conn().execute_script("PRAGMA foreign_keys = OFF");
  // Possible only while SQLite's foreign key enforcement is off, as category 424242 does not
  // exist. Enforcement is switched back on right after, so the rest of the test runs under the
  // usual rules.
  conn().execute(
      "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active)\n"
      "VALUES (424242, 'Kayıp', 1, 10, 1)");
  conn().execute_script("PRAGMA foreign_keys = ON");

  const std::vector<db::Category> catalog = admin::get_catalog(conn());
  expect_no_open_transaction();
  // The checks below index the first three categories, so a shorter list has to stop the test
  // here.
  ASSERT_GE(catalog.size(), 3u);
  EXPECT_EQ(catalog[0].id, first.id);
  EXPECT_EQ(catalog[1].id, 1);
  EXPECT_EQ(catalog[2].id, tied.id);
  // A category without products stays in this list, unlike in the guest menu.
  EXPECT_TRUE(catalog[2].products.empty());

  // Byte order of UTF-8: "Ç" sorts after the ASCII letters; equal names by id.
  std::vector<std::int64_t> ids;
  for (const db::Product& p : catalog[0].products) ids.push_back(p.id);
  // "Z" is byte 0x5A and "Ç" begins with 0xC3, which puts Zerdeçal before Çay although the Turkish
  // alphabet has it the other way round. The two "Ayran" come first, the lower id leading.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{ayran, ayran2, zeta, cay}));
  EXPECT_FALSE(catalog[0].products[0].is_active);

  std::int64_t listed = 0;
  for (const db::Category& category : catalog) {
    for (const db::Product& p : category.products) {
      EXPECT_EQ(p.category_id, category.id);
      EXPECT_NE(p.name, "Kayıp");
      ++listed;
    }
  }
  // Every product is listed once except the one whose category is missing, hence the total minus
  // one. Inactive products count on both sides.
  EXPECT_EQ(listed, count("SELECT COUNT(*) FROM products") - 1);
}

TEST_F(CatalogTest, NewTablesFillAFourColumnGridByTheZonesTableCount) {
  // Emptying the terrace lets the grid start again from its first place.
  const std::int64_t teras = zone_id("Teras");
  // The ids are collected first and the tables deleted afterwards, so no row is removed while the
  // query is still reading the same table.
  std::vector<std::int64_t> seeded;
  conn().for_each_row(
      "SELECT id FROM tables WHERE zone_id = ?1",
      [&](const db::Statement& row) { seeded.push_back(row.int64(0)); }, teras);
  // Works only because the tables of a fresh database are empty and have never had an order;
  // otherwise the deletion would be refused.
  for (std::int64_t id : seeded) admin::delete_table(conn(), id);

  struct Place {
    std::int64_t x;
    std::int64_t y;
  };
  // With n tables already in the zone, the place is column n % 4 and row n / 4, at x = 72 + 180 *
  // column and y = 80 + 168 * row. For n = 5 that is column 1, row 1: x 252, y 248.
  const std::vector<Place> expected = {{72, 80},  {252, 80}, {432, 80},
                                       {612, 80}, {72, 248}, {252, 248}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // The terrace was emptied, so i is also the number of tables in the zone before this call. The
    // blanks around the name must be gone from the stored row.
    const std::int64_t id = admin::add_table(conn(), teras, " Masa " + std::to_string(i) + " ", 2);
    auto row = conn().prepare(
        "SELECT zone_id, name, capacity, status, pos_x, pos_y FROM tables WHERE id = ?1");
    row.bind(1, id);
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.int64(0), teras);
    EXPECT_EQ(row.text(1), "Masa " + std::to_string(i));
    EXPECT_EQ(row.int64(2), 2);
    EXPECT_EQ(row.text(3), "EMPTY");
    EXPECT_EQ(row.int64(4), expected[i].x);
    EXPECT_EQ(row.int64(5), expected[i].y);
  }

  // The salon already holds eight tables, so its next one opens the third row.
  const std::int64_t salon_table = admin::add_table(conn(), zone_id("Salon"), "Bar önü", 2);
  // Eight tables give column 8 % 4 = 0 and row 8 / 4 = 2, so x is 72 and y is 80 + 2 * 168 = 416.
  // The six on the terrace do not count, as each zone has its own grid.
  EXPECT_EQ(conn().query_int64("SELECT pos_x FROM tables WHERE id = ?1", salon_table), 72);
  EXPECT_EQ(conn().query_int64("SELECT pos_y FROM tables WHERE id = ?1", salon_table), 416);

  const std::int64_t tables = count("SELECT COUNT(*) FROM tables");
  // Name and capacity are acceptable, so the refusal comes from the missing zone, and the table
  // count below shows that nothing was inserted.
  EXPECT_DB_ERROR(admin::add_table(conn(), 999, "Hayal", 2), ErrorKind::NotFound,
                  "salon bulunamadı");
  expect_no_open_transaction();
  EXPECT_EQ(count("SELECT COUNT(*) FROM tables"), tables);
}

TEST_F(CatalogTest, OnlyAnEmptyTableThatNeverServedIsDeleted) {
  const std::int64_t salon = zone_id("Salon");
  struct Case {
    const char* name;
    const char* status;
    const char* order_status;  // the order the table has or once had, or nullptr
    std::optional<ErrorKind> kind;
    const char* refusal;  // nullptr when the deletion succeeds
  };
  // Two rules are told apart. The first two tables are not empty at the moment; the next two are
  // empty again, but a closed or cancelled order still refers to them. Only the table that never
  // had an order can go.
  const std::vector<Case> cases = {
      {"dolu", "OCCUPIED", "OPEN", ErrorKind::RuleRefused, "yalnızca boş masa silinebilir"},
      {"hesap", "BILL_REQUESTED", "BILL_REQUESTED", ErrorKind::RuleRefused,
       "yalnızca boş masa silinebilir"},
      {"kapandı", "EMPTY", "CLOSED", ErrorKind::RuleRefused, "bu masanın adisyon geçmişi var"},
      {"iptal", "EMPTY", "CANCELLED", ErrorKind::RuleRefused, "bu masanın adisyon geçmişi var"},
      {"yeni", "EMPTY", nullptr, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t id = admin::add_table(conn(), salon, c.name, 2);
    if (c.order_status != nullptr) add_order(id, c.order_status);
    // Checks the preparation, not the deletion: if the order operations left the table in another
    // state, the refusal below could come from the wrong rule.
    ASSERT_EQ(cafe().table_status(id), c.status);
    if (c.refusal != nullptr) {
      EXPECT_DB_ERROR(admin::delete_table(conn(), id), *c.kind, c.refusal);
      expect_no_open_transaction();
      // The refused table must still be there.
      EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM tables WHERE id = ?1", id), 1);
    } else {
      admin::delete_table(conn(), id);
      EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM tables WHERE id = ?1", id), 0);
      // Deleting the same table twice is an error, not a silent success.
      EXPECT_DB_ERROR(admin::delete_table(conn(), id), ErrorKind::NotFound, "masa bulunamadı");
    }
  }
}

TEST_F(CatalogTest, TheOperationsWriteNoAuditRecordAndSurviveARestart) {
  // The count is compared with itself after the operations, so records that exist beforehand do
  // not matter.
  const std::int64_t audits = count("SELECT COUNT(*) FROM audit_logs");
  // Category and product are each saved twice, once as an insert and once as an update, so both
  // ways through the save are covered by the audit check.
  const db::Category category =
      admin::upsert_category(conn(), std::nullopt, "Kalıcı", "#abcdef", PrinterTarget::None, 5);
  admin::upsert_category(conn(), category.id, "Kalıcı", "#abcdef", PrinterTarget::Bar, 5);
  const db::Product product =
      admin::upsert_product(conn(), std::nullopt, category.id, "Salep", 9000, 10, true);
  admin::upsert_product(conn(), product.id, category.id, "Salep", 9500, 10, true);
  const std::int64_t table = admin::add_table(conn(), zone_id("Bahçe"), "Çardak", 6);
  const std::int64_t gone = admin::add_table(conn(), zone_id("Bahçe"), "Geçici", 2);
  admin::delete_table(conn(), gone);
  admin::get_catalog(conn());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits);

  // The ids used below live in the test's own variables, so they outlast the restart, while each
  // value is read again from the reopened database.
  reopen();
  // BAR comes from the second save; the first wrote NONE. So it is the update that lasted, not
  // just the insert.
  EXPECT_EQ(conn().query_text("SELECT printer_target FROM categories WHERE id = ?1", category.id),
            "BAR");
  EXPECT_EQ(conn().query_int64("SELECT price_kurus FROM products WHERE id = ?1", product.id), 9500);
  EXPECT_EQ(conn().query_text("SELECT name FROM tables WHERE id = ?1", table), "Çardak");
  // A deletion has to last as well: the table must not come back after the restart.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM tables WHERE id = ?1", gone), 0);
}

}  // namespace
}  // namespace zelvorin
