/*
 * Reads the menu as categories with their products nested inside, and saves categories, products
 * and tables. The saving functions clean and check their inputs first, and only then open a
 * WriteScope, in which they look up the rows they depend on, write and commit. Each refusal is
 * thrown before the commit is reached. The category and product saves answer with a record built
 * from the cleaned values rather than from a fresh read of the whole row, so a caller sees the
 * trimmed name and, for a category, the upper-case colour as stored.
 */
#include "catalog/catalog.hpp"

#include <unordered_map>
#include <utility>

#include "core/error.hpp"
#include "core/payload.hpp"
#include "core/records/floor_records.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"

namespace zelvorin::admin {
namespace {

// The labels open the messages that clean_name builds, so a blank product name answers "ürün adı
// boş olamaz".
constexpr std::string_view kCategoryNameLabel = "kategori adı";
constexpr std::string_view kProductNameLabel = "ürün adı";
constexpr std::string_view kTableNameLabel = "masa adı";
// Name limits are compared with count_characters of the trimmed text, not with its byte size.
constexpr std::size_t kCategoryNameMax = 40;
constexpr std::size_t kProductNameMax = 80;
constexpr std::size_t kTableNameMax = 40;

constexpr std::string_view kCategoryNotFound = "kategori bulunamadı";
constexpr std::string_view kTableNotFound = "masa bulunamadı";

// These bounds are also spelled out as digits in the refusal texts below, so a changed limit needs
// its message changed too.
constexpr std::int64_t kSortOrderMax = 9999;
constexpr std::int64_t kVatRateMax = 100;
constexpr std::int64_t kCapacityMin = 1;
constexpr std::int64_t kCapacityMax = 99;

// The floor map's grid for new tables: four columns, each step in map units.
constexpr std::int64_t kGridColumns = 4;
constexpr std::int64_t kGridLeft = 72;
constexpr std::int64_t kGridTop = 80;
constexpr std::int64_t kGridColumnStep = 180;
constexpr std::int64_t kGridRowStep = 168;

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "#" and six hexadecimal digits after trimming, answered with its letters in upper case.
std::string clean_color(std::string_view color_hex) {
  // The size is tested before front(), so an empty text is refused without being read. As an
  // example, " #a1b2c3 " trims to seven bytes and comes back as "#A1B2C3", while "#abc" fails on
  // its length.
  const std::string_view trimmed = db::trim_unicode_space(color_hex);
  bool valid = trimmed.size() == 7 && trimmed.front() == '#';
  for (std::size_t i = 1; valid && i < trimmed.size(); ++i) valid = is_hex_digit(trimmed[i]);
  if (!valid) throw db::invalid_input_error("renk #RRGGBB olmalı");
  std::string upper(trimmed);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

// Trimming comes before both checks, so a name of blanks alone counts as empty and surrounding
// blanks don't use up the maximum. A name of exactly the maximum length passes.
std::string clean_name(std::string_view text, std::size_t maximum, std::string_view label) {
  const std::string_view trimmed = db::trim_unicode_space(text);
  if (trimmed.empty()) throw db::invalid_input_error(std::string(label) + " boş olamaz");
  if (db::count_characters(trimmed) > maximum) {
    throw db::invalid_input_error(std::string(label) + " çok uzun");
  }
  return std::string(trimmed);
}

// Throws no_row_error when the product does not exist, so upsert_product calls it only after its
// UPDATE has matched the row.
ProductStockState product_stock_state(db::Connection& connection, std::int64_t product_id) {
  auto stmt = connection.prepare("SELECT track_stock, stock_qty FROM products WHERE id = ?1");
  stmt.bind(1, product_id);
  if (!stmt.step()) throw db::Connection::no_row_error();
  return ProductStockState{stmt.flag(0), stmt.int64(1)};
}

// Columns are read by position, so the order here must follow the SELECT in get_catalog. The
// products list stays empty for the caller to fill.
db::Category category_from_row(const db::Statement& row) {
  db::Category category;
  category.id = row.int64(0);
  category.name = row.text(1);
  category.color_hex = row.text(2);
  category.printer_target = db::parse_printer_target(row.text(3));
  category.sort_order = row.int64(4);
  return category;
}

// Tied by position to the eight columns of the product SELECT in get_catalog; a column added there
// belongs at the end or shifts these numbers.
db::Product product_from_row(const db::Statement& row) {
  db::Product product;
  product.id = row.int64(0);
  product.category_id = row.int64(1);
  product.name = row.text(2);
  product.price_kurus = row.int64(3);
  product.vat_rate = row.int64(4);
  product.is_active = row.flag(5);
  product.track_stock = row.flag(6);
  product.stock_qty = row.int64(7);
  return product;
}

// Categories are read first, then each product is appended to its category through the id index.
// Products arrive sorted by name and id, and appending keeps that order within each category.
// Inactive products are included, since the query has no filter on is_active.
std::vector<db::Category> get_catalog(db::Connection& connection) {
  db::ReadScope scope(connection);
  std::vector<db::Category> categories;
  std::unordered_map<std::int64_t, std::size_t> index_by_id;
  connection.for_each_row(
      "SELECT id, name, color_hex, printer_target, sort_order\n"
      "FROM categories ORDER BY sort_order, id",
      [&](const db::Statement& row) {
        db::Category category = category_from_row(row);
        // The size before the push is the position the category is about to take. Positions are
        // stored instead of pointers because the vector may move its elements as it grows.
        index_by_id.emplace(category.id, categories.size());
        categories.push_back(std::move(category));
      });
  connection.for_each_row(
      "SELECT id, category_id, name, price_kurus, vat_rate, is_active, track_stock, stock_qty\n"
      "FROM products ORDER BY name, id",
      [&](const db::Statement& row) {
        db::Product product = product_from_row(row);
        const auto found = index_by_id.find(product.category_id);
        // A product whose category no longer exists has no place in the list.
        if (found != index_by_id.end()) {
          categories[found->second].products.push_back(std::move(product));
        }
      });
  scope.commit();
  return categories;
}

// Without an id a new category is inserted; with one the existing row is overwritten in all four
// columns. The answer's products list is empty even when the updated category has products.
db::Category upsert_category(db::Connection& connection, std::optional<std::int64_t> id,
                             std::string_view name, std::string_view color_hex,
                             db::PrinterTarget printer_target, std::int64_t sort_order) {
  std::string clean = clean_name(name, kCategoryNameMax, kCategoryNameLabel);
  std::string color = clean_color(color_hex);
  if (sort_order < 0 || sort_order > kSortOrderMax) {
    throw db::invalid_input_error("sıra 0 ile 9999 arasında olmalı");
  }
  const std::string_view target = db::spelling(printer_target);

  db::WriteScope scope(connection);
  std::int64_t saved_id = 0;
  if (id) {
    const int changed = connection.execute(
        "UPDATE categories\n"
        "SET name = ?1, color_hex = ?2, printer_target = ?3, sort_order = ?4\n"
        "WHERE id = ?5",
        clean, color, target, sort_order, *id);
    // An id that matches no row is refused rather than inserted under that id.
    if (changed != 1) throw db::not_found_error(kCategoryNotFound);
    saved_id = *id;
  } else {
    connection.execute(
        "INSERT INTO categories (name, color_hex, printer_target, sort_order)\n"
        "VALUES (?1, ?2, ?3, ?4)",
        clean, color, target, sort_order);
    saved_id = connection.last_insert_rowid();
  }
  scope.commit();

  db::Category category;
  category.id = saved_id;
  category.name = std::move(clean);
  category.color_hex = std::move(color);
  category.printer_target = printer_target;
  category.sort_order = sort_order;
  return category;
}

// Stock tracking and quantity are not parameters here: an update leaves both columns alone and
// reports their current values. A price of 0 is accepted, as is one of exactly kMaxAmountKurus.
db::Product upsert_product(db::Connection& connection, std::optional<std::int64_t> id,
                           std::int64_t category_id, std::string_view name,
                           std::int64_t price_kurus, std::int64_t vat_rate, bool is_active) {
  std::string clean = clean_name(name, kProductNameMax, kProductNameLabel);
  if (price_kurus < 0) throw db::invalid_input_error("fiyat negatif olamaz");
  // No dearer price is an amount anywhere in the system; a line of it could not be summed.
  if (price_kurus > modules::kMaxAmountKurus) {
    throw db::invalid_input_error(modules::kAmountInvalid);
  }
  if (vat_rate < 0 || vat_rate > kVatRateMax) {
    throw db::invalid_input_error("kdv oranı 0 ile 100 arasında olmalı");
  }

  db::WriteScope scope(connection);
  // The category is looked up inside the write scope, so the check and the write that relies on it
  // belong to the same unit.
  if (!connection.query_optional_int64("SELECT id FROM categories WHERE id = ?1", category_id)) {
    throw db::not_found_error(kCategoryNotFound);
  }
  db::Product product;
  if (id) {
    const int changed = connection.execute(
        "UPDATE products\n"
        "SET category_id = ?1, name = ?2, price_kurus = ?3, vat_rate = ?4, is_active = ?5\n"
        "WHERE id = ?6",
        category_id, clean, price_kurus, vat_rate, is_active, *id);
    if (changed != 1) throw db::not_found_error(db::kProductNotFound);
    product.id = *id;
    const ProductStockState stock = product_stock_state(connection, *id);
    product.track_stock = stock.track_stock;
    product.stock_qty = stock.stock_qty;
  } else {
    connection.execute(
        "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        category_id, clean, price_kurus, vat_rate, is_active);
    product.id = connection.last_insert_rowid();
    // A new product starts untracked with no stock; the answer says so without reading back.
    product.track_stock = false;
    product.stock_qty = 0;
  }
  scope.commit();

  product.category_id = category_id;
  // The name can be moved out only now, after the statements above have used it.
  product.name = std::move(clean);
  product.price_kurus = price_kurus;
  product.vat_rate = vat_rate;
  product.is_active = is_active;
  return product;
}

// The new table starts as EMPTY, and its map position is worked out here rather than given by the
// caller.
std::int64_t add_table(db::Connection& connection, std::int64_t zone_id, std::string_view name,
                       std::int64_t capacity) {
  const std::string clean = clean_name(name, kTableNameMax, kTableNameLabel);
  if (capacity < kCapacityMin || capacity > kCapacityMax) {
    throw db::invalid_input_error("kapasite 1 ile 99 arasında olmalı");
  }

  db::WriteScope scope(connection);
  if (!connection.query_optional_int64("SELECT id FROM zones WHERE id = ?1", zone_id)) {
    throw db::not_found_error("salon bulunamadı");
  }
  // The place depends only on how many tables the zone has now, as the seeded tables were laid
  // out; a spot freed by a deletion or a hand move is not looked for.
  const std::int64_t n =
      connection.query_int64("SELECT COUNT(*) FROM tables WHERE zone_id = ?1", zone_id);
  // The remainder picks the column and the quotient the row. With five tables already in the zone,
  // n = 5 gives column 1 and row 1, so the new one lands at x = 72 + 180 = 252 and y = 80 + 168 =
  // 248.
  const std::int64_t pos_x = kGridLeft + kGridColumnStep * (n % kGridColumns);
  const std::int64_t pos_y = kGridTop + kGridRowStep * (n / kGridColumns);
  connection.execute(
      "INSERT INTO tables (zone_id, name, capacity, status, pos_x, pos_y)\n"
      "VALUES (?1, ?2, ?3, 'EMPTY', ?4, ?5)",
      zone_id, clean, capacity, pos_x, pos_y);
  const std::int64_t table_id = connection.last_insert_rowid();
  scope.commit();
  return table_id;
}

// Deletes a table only when it is empty and no order refers to it. The status is tested first, so
// an occupied table with orders is refused for its status, not for its history.
void delete_table(db::Connection& connection, std::int64_t table_id) {
  db::WriteScope scope(connection);
  // Stays unset when the query yields no row, which tells a missing table apart from one whose
  // status is not empty.
  std::optional<std::string> status;
  connection.for_each_row(
      "SELECT status FROM tables WHERE id = ?1",
      [&](const db::Statement& row) { status = row.text(0); }, table_id);
  if (!status) throw db::not_found_error(kTableNotFound);
  if (*status != db::spelling(db::TableStatus::Empty)) {
    throw db::refused_error("yalnızca boş masa silinebilir");
  }
  // Closed and cancelled orders still point at the table; deleting it would orphan its history.
  if (connection.query_int64("SELECT COUNT(*) FROM orders WHERE table_id = ?1", table_id) > 0) {
    throw db::refused_error("bu masanın adisyon geçmişi var");
  }
  if (connection.execute("DELETE FROM tables WHERE id = ?1", table_id) != 1) {
    throw db::not_found_error(kTableNotFound);
  }
  scope.commit();
}

}  // namespace zelvorin::admin
