#pragma once
// Seeds a database with a year of closed orders (lines, modifiers, payments and their audit
// records), as a busy café would have, so that benchmarks show whether an operation's cost grows
// with the history. The writer of one closed order is shared with the restaurant-scale seed.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/connection.hpp"
#include "core/transaction.hpp"

namespace zelvorin::bench {

// A new folder for a benchmark's database under the system's temporary folder. A year of history
// is a few hundred megabytes, so every folder made here is removed when the run ends.
inline std::filesystem::path bench_folder() {
  static std::mutex mutex;
  static std::vector<std::filesystem::path> made;
  std::string pattern = (std::filesystem::temp_directory_path() / "zelvorin-bench-XXXXXX");
  std::filesystem::path folder = mkdtemp(pattern.data());
  std::lock_guard guard(mutex);
  if (made.empty()) {
    std::atexit([] {
      std::error_code ignored;
      for (const auto& path : made) std::filesystem::remove_all(path, ignored);
    });
  }
  made.push_back(folder);
  return folder;
}

// One line of a seeded closed order, with at most one chosen modifier.
struct SeedLine {
  std::int64_t product_id = 0;
  std::string_view product_name;
  std::int64_t quantity = 1;
  std::int64_t unit_price_kurus = 0;
  std::int64_t vat_rate = 10;
  std::int64_t unit_cost_kurus = 0;
  std::int64_t modifier_id = 0;  // 0: no modifier chosen
  std::string_view modifier_name = "";
  std::int64_t modifier_delta_kurus = 0;
};

// One closed order as the till leaves it: its lines sent to the kitchen a minute after opening,
// paid in full by one payment at closing, with the payment's and the closing's audit records.
struct SeedOrder {
  std::optional<std::int64_t> table_id;
  std::string_view order_type = "DINE_IN";
  std::int64_t opened = 0;
  std::int64_t closed = 0;
  std::optional<std::int64_t> staff_id;
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> call_no;
  std::string_view method = "CASH";
  std::vector<SeedLine> lines;
};

// The ids that the writer gave an order and its lines (in the order of SeedOrder::lines), and
// its total.
struct SeededOrder {
  std::int64_t order_id = 0;
  std::vector<std::int64_t> line_ids;
  std::int64_t total_kurus = 0;
};

// Writes one closed order inside the caller's write transaction.
inline SeededOrder write_closed_order(db::Connection& connection, const SeedOrder& order) {
  SeededOrder seeded;
  for (const SeedLine& line : order.lines) {
    seeded.total_kurus += line.quantity * (line.unit_price_kurus + line.modifier_delta_kurus);
  }
  connection.execute(
      "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at, closed_at, "
      "order_type, staff_id, customer_id, call_no) "
      "VALUES (?1, 'CLOSED', ?2, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      order.table_id, seeded.total_kurus, order.opened, order.closed, order.order_type,
      order.staff_id, order.customer_id, order.call_no);
  seeded.order_id = connection.last_insert_rowid();
  seeded.line_ids.reserve(order.lines.size());
  for (const SeedLine& line : order.lines) {
    connection.execute(
        "INSERT INTO order_items (order_id, product_id, product_name, quantity, "
        "unit_price_kurus, status, created_at, vat_rate, unit_cost_kurus) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 'SENT_TO_KITCHEN', ?6, ?7, ?8)",
        seeded.order_id, line.product_id, line.product_name, line.quantity, line.unit_price_kurus,
        order.opened + 60, line.vat_rate, line.unit_cost_kurus);
    const std::int64_t line_id = connection.last_insert_rowid();
    seeded.line_ids.push_back(line_id);
    if (line.modifier_id != 0) {
      connection.execute(
          "INSERT INTO order_item_modifiers (order_item_id, modifier_id, modifier_name, "
          "price_delta_kurus) VALUES (?1, ?2, ?3, ?4)",
          line_id, line.modifier_id, line.modifier_name, line.modifier_delta_kurus);
    }
  }
  connection.execute(
      "INSERT INTO payments (order_id, amount_kurus, method, created_at, tendered_kurus, "
      "change_kurus, staff_id) VALUES (?1, ?2, ?3, ?4, ?2, 0, ?5)",
      seeded.order_id, seeded.total_kurus, order.method, order.closed, order.staff_id);
  const std::int64_t payment_id = connection.last_insert_rowid();
  connection.execute(
      "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, staff_id) "
      "VALUES ('PAYMENT_ADDED', 'payment', ?1, '{\"paid_item_ids\":[]}', ?2, ?3)",
      payment_id, order.closed, order.staff_id);
  connection.execute(
      "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, staff_id) "
      "VALUES ('ORDER_CLOSED', 'order', ?1, '{}', ?2, ?3)",
      seeded.order_id, order.closed, order.staff_id);
  return seeded;
}

// A year ending at `now` of `order_count` closed orders spread evenly, on the floor's tables in
// turn, three lines each of the products in turn.
inline void seed_history(db::Connection& connection, std::int64_t order_count, std::int64_t now) {
  db::WriteScope scope(connection);
  const std::int64_t tables = connection.query_int64("SELECT COUNT(*) FROM tables");
  const std::int64_t first_table = connection.query_int64("SELECT MIN(id) FROM tables");
  const std::int64_t products = connection.query_int64("SELECT COUNT(*) FROM products");
  const std::int64_t first_product = connection.query_int64("SELECT MIN(id) FROM products");
  const std::int64_t year = 365 * 86400;
  SeedOrder order;
  order.lines.resize(3);
  for (std::int64_t i = 0; i < order_count; ++i) {
    order.opened = now - year + i * (year / order_count);
    order.closed = order.opened + 1800;
    order.table_id = first_table + i % tables;
    order.method = i % 2 == 0 ? "CASH" : "CARD";
    for (std::int64_t line = 0; line < 3; ++line) {
      SeedLine& seed = order.lines[static_cast<std::size_t>(line)];
      seed.product_id = first_product + (i * 7 + line * 3) % products;
      seed.product_name = "Ürün";
      seed.quantity = 1 + (i + line) % 3;
      seed.unit_price_kurus = 10000 + 500 * ((i + line) % 20);
    }
    write_closed_order(connection, order);
  }
  scope.commit();
}

}  // namespace zelvorin::bench
