#include "stock/stock_levels.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <numeric>

#include "core/error.hpp"
#include "core/transaction.hpp"
#include "stock/stock.hpp"

namespace zelvorin::alerts {

namespace {

constexpr std::string_view kMinimumNegative = "kritik sınır negatif olamaz";
constexpr std::string_view kKindInvalid = "stok türü geçersiz";
constexpr std::string_view kTrackingOff = "bu üründe stok takibi kapalı";

bool is_low(std::int64_t stock_qty, std::int64_t min_qty) {
  return min_qty > 0 && stock_qty <= min_qty;
}

bool key_before(bool low_a, const std::string& key_a, bool low_b, const std::string& key_b) {
  if (low_a != low_b) return low_a;
  // std::string compares its bytes as unsigned characters, a prefix first: exactly the byte
  // order of UTF-8 that the list promises.
  return key_a < key_b;
}

// Sets the minimum of one item kind; answers the number of rows changed.
int store_minimum(db::Connection& connection, std::string_view kind, std::int64_t id,
                  std::int64_t min_qty) {
  if (kind == kKindProduct) {
    const auto track_stock =
        connection.query_optional_int64("SELECT track_stock FROM products WHERE id = ?1", id);
    // A product that does not exist passes here and is refused as a missing item below.
    if (track_stock && *track_stock == 0) throw db::refused_error(kTrackingOff);
    return connection.execute("UPDATE products SET min_qty = ?2 WHERE id = ?1", id, min_qty);
  }
  if (kind == kKindIngredient) {
    return connection.execute("UPDATE ingredients SET min_qty = ?2 WHERE id = ?1", id, min_qty);
  }
  throw db::invalid_input_error(kKindInvalid);
}

}  // namespace

std::string name_sort_key(std::string_view name) {
  std::string key;
  icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(key);
  return key;
}

bool stock_level_before(const db::StockLevel& a, const db::StockLevel& b) {
  return key_before(a.low, name_sort_key(a.name), b.low, name_sort_key(b.name));
}

void set_min_stock(db::Connection& connection, std::string_view kind, std::int64_t id,
                   std::int64_t min_qty, std::optional<std::int64_t> staff_id) {
  stock::require_management(connection, staff_id);
  if (min_qty < 0) throw db::invalid_input_error(kMinimumNegative);
  // The tracking check and the update share one immediate transaction, so tracking cannot be
  // switched off by the other connection in between.
  db::WriteScope scope(connection);
  if (store_minimum(connection, kind, id, min_qty) == 0)
    throw db::not_found_error(stock::kStockItemNotFound);
  scope.commit();
}

std::vector<db::StockLevel> get_stock_levels(db::Connection& connection,
                                             std::optional<std::int64_t> staff_id) {
  stock::require_management(connection, staff_id);
  std::vector<db::StockLevel> rows;
  connection.for_each_row(
      "SELECT 'PRODUCT', id, name, 'adet', stock_qty, min_qty, 0 AS item_group\n"
      "FROM products WHERE track_stock = 1 AND is_active = 1\n"
      "UNION ALL\n"
      "SELECT 'INGREDIENT', id, name, unit, stock_qty, min_qty, 1 AS item_group\n"
      "FROM ingredients WHERE is_active = 1\n"
      "ORDER BY item_group, id",
      [&](const db::Statement& row) {
        db::StockLevel level;
        level.kind = row.text(0);
        level.id = row.int64(1);
        level.name = row.text(2);
        level.unit = row.text(3);
        level.stock_qty = row.int64(4);
        level.min_qty = row.int64(5);
        level.low = is_low(level.stock_qty, level.min_qty);
        rows.push_back(std::move(level));
      });

  // Each name is lower-cased once rather than at every comparison of the sort.
  std::vector<std::string> keys;
  keys.reserve(rows.size());
  for (const db::StockLevel& row : rows) keys.push_back(name_sort_key(row.name));
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return key_before(rows[a].low, keys[a], rows[b].low, keys[b]);
  });
  std::vector<db::StockLevel> sorted;
  sorted.reserve(rows.size());
  for (std::size_t index : order) sorted.push_back(std::move(rows[index]));
  return sorted;
}

}  // namespace zelvorin::alerts
