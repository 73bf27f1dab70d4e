#pragma once
// The floor plan and the catalogue as the management screens keep them: adding and deleting
// tables, saving categories and products, and reading the whole catalogue. Each operation runs on
// the connection of the locked database and opens its own transaction; none writes an audit
// record. The rights check is the commands' own (commands/commands_catalog.cpp), made before the
// operation runs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/enums.hpp"
#include "core/records/floor_records.hpp"

namespace zelvorin::admin {

// The text with Unicode white space removed at both ends. Nothing left fails with the label and
// " boş olamaz"; more Unicode scalar values than `maximum` fails with the label and " çok uzun".
std::string clean_name(std::string_view text, std::size_t maximum, std::string_view label);

struct ProductStockState {
  bool track_stock = false;
  std::int64_t stock_qty = 0;
};
// The stock columns of one product; a missing product fails as a query without a row.
ProductStockState product_stock_state(db::Connection& connection, std::int64_t product_id);

// Every category by sort order, then id, each with all its products (inactive ones too) by name
// in byte order, then id.
// A category or product row read in the column order "id, name, color_hex, printer_target,
// sort_order" or "id, category_id, name, price_kurus, vat_rate, is_active, track_stock,
// stock_qty"; the category's products are left empty.
db::Category category_from_row(const db::Statement& row);
db::Product product_from_row(const db::Statement& row);

std::vector<db::Category> get_catalog(db::Connection& connection);

// Inserts (no id) or updates a category; the answer carries an empty product list.
db::Category upsert_category(db::Connection& connection, std::optional<std::int64_t> id,
                             std::string_view name, std::string_view color_hex,
                             db::PrinterTarget printer_target, std::int64_t sort_order);

// Inserts (no id) or updates a product's catalogue fields; stock is never written here.
db::Product upsert_product(db::Connection& connection, std::optional<std::int64_t> id,
                           std::int64_t category_id, std::string_view name,
                           std::int64_t price_kurus, std::int64_t vat_rate, bool is_active);

// Adds an empty table to a zone at the next place of the zone's four-column grid; answers its id.
std::int64_t add_table(db::Connection& connection, std::int64_t zone_id, std::string_view name,
                       std::int64_t capacity);

// Deletes a table that is empty and has never carried an order.
void delete_table(db::Connection& connection, std::int64_t table_id);

}  // namespace zelvorin::admin
