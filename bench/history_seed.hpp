#pragma once
// Seeds a database with a year of closed orders (lines, modifiers, payments and their audit
// records), as a busy café would have, so that benchmarks show whether an operation's cost grows
// with the history.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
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

inline void seed_history(db::Connection& connection, std::int64_t order_count, std::int64_t now) {
  db::WriteScope scope(connection);
  const std::int64_t tables = connection.query_int64("SELECT COUNT(*) FROM tables");
  const std::int64_t first_table = connection.query_int64("SELECT MIN(id) FROM tables");
  const std::int64_t products = connection.query_int64("SELECT COUNT(*) FROM products");
  const std::int64_t first_product = connection.query_int64("SELECT MIN(id) FROM products");
  const std::int64_t year = 365 * 86400;
  for (std::int64_t i = 0; i < order_count; ++i) {
    const std::int64_t opened = now - year + i * (year / order_count);
    const std::int64_t closed = opened + 1800;
    const std::int64_t table_id = first_table + i % tables;
    std::int64_t total = 0;
    connection.execute(
        "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at, closed_at, "
        "order_type) VALUES (?1, 'CLOSED', 0, 0, ?2, ?3, 'DINE_IN')",
        table_id, opened, closed);
    const std::int64_t order_id = connection.last_insert_rowid();
    for (std::int64_t line = 0; line < 3; ++line) {
      const std::int64_t product_id = first_product + (i * 7 + line * 3) % products;
      const std::int64_t quantity = 1 + (i + line) % 3;
      const std::int64_t price = 10000 + 500 * ((i + line) % 20);
      connection.execute(
          "INSERT INTO order_items (order_id, product_id, product_name, quantity, "
          "unit_price_kurus, status, created_at, vat_rate) "
          "VALUES (?1, ?2, 'Ürün', ?3, ?4, 'SENT_TO_KITCHEN', ?5, 10)",
          order_id, product_id, quantity, price, opened + 60);
      total += quantity * price;
    }
    connection.execute("UPDATE orders SET total_kurus = ?1, paid_kurus = ?1 WHERE id = ?2", total,
                       order_id);
    connection.execute(
        "INSERT INTO payments (order_id, amount_kurus, method, created_at, tendered_kurus, "
        "change_kurus) VALUES (?1, ?2, ?3, ?4, ?2, 0)",
        order_id, total, i % 2 == 0 ? "CASH" : "CARD", closed);
    const std::int64_t payment_id = connection.last_insert_rowid();
    connection.execute(
        "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at) "
        "VALUES ('PAYMENT_ADDED', 'payment', ?1, '{\"paid_item_ids\":[]}', ?2)",
        payment_id, closed);
    connection.execute(
        "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at) "
        "VALUES ('ORDER_CLOSED', 'order', ?1, '{}', ?2)",
        order_id, closed);
  }
  scope.commit();
}

}  // namespace zelvorin::bench
