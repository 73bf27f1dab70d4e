#pragma once
// Seeds the back room of a busy café for the benchmarks: 250 ingredients and 250 tracked
// products, each with a move every day (sales, with waste and voids among them), the stock moves
// of 300 orders a day (one product move and two recipe moves per line of three lines), twenty
// suppliers and forty purchases a week of eight lines each, one in twenty of them cancelled. It
// writes rows straight, as the operations would have left them over the days, so that a
// benchmark can tell whether an operation's cost follows its window or the whole history.

#include <cstdint>
#include <string>

#include "core/connection.hpp"
#include "core/transaction.hpp"

namespace zelvorin::bench {

struct StockHistorySize {
  std::int64_t days = 365;
  std::int64_t orders_per_day = 300;
  std::int64_t ingredients = 250;
  std::int64_t products = 250;
  std::int64_t suppliers = 20;
  std::int64_t purchases_per_week = 40;
  std::int64_t lines_per_purchase = 8;
};

inline void seed_stock_history(db::Connection& connection, const StockHistorySize& size,
                               std::int64_t now) {
  db::WriteScope scope(connection);
  const std::int64_t category = connection.query_int64("SELECT MIN(id) FROM categories");
  for (std::int64_t i = 0; i < size.ingredients; ++i) {
    connection.execute(
        "INSERT INTO ingredients (name, unit, stock_qty, min_qty, avg_cost_milli) "
        "VALUES (?1, 'g', ?2, ?3, ?4)",
        "Hammadde " + std::to_string(i), 200 + (i * 37) % 5000, (i * 13) % 400, 1000 + i * 10);
  }
  const std::int64_t first_ingredient = connection.query_int64("SELECT MIN(id) FROM ingredients");
  for (std::int64_t i = 0; i < size.products; ++i) {
    connection.execute(
        "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active, track_stock, "
        "stock_qty, min_qty, avg_cost_milli) VALUES (?1, ?2, 5000, 10, 1, 1, ?3, ?4, ?5)",
        category, "Stok ürünü " + std::to_string(i), (i * 11) % 300, (i * 7) % 40, 20000 + i);
  }
  const std::int64_t first_product =
      connection.query_int64("SELECT MIN(id) FROM products WHERE name LIKE 'Stok ürünü %'");
  for (std::int64_t i = 0; i < size.suppliers; ++i) {
    connection.execute("INSERT INTO suppliers (name, phone) VALUES (?1, '0212')",
                       "Tedarikçi " + std::to_string(i));
  }
  const std::int64_t first_supplier = connection.query_int64("SELECT MIN(id) FROM suppliers");

  const auto ingredient_move = [&connection](std::int64_t id, std::int64_t delta,
                                             const char* reason, std::int64_t at) {
    connection.execute(
        "INSERT INTO ingredient_moves (ingredient_id, delta, reason, created_at) "
        "VALUES (?1, ?2, ?3, ?4)",
        id, delta, reason, at);
  };
  const auto product_move = [&connection](std::int64_t id, std::int64_t delta, const char* reason,
                                          std::int64_t at) {
    connection.execute(
        "INSERT INTO stock_moves (product_id, delta, reason, created_at) VALUES (?1, ?2, ?3, ?4)",
        id, delta, reason, at);
  };

  std::int64_t purchase_no = 0;
  for (std::int64_t day = 0; day < size.days; ++day) {
    const std::int64_t start = now - (size.days - day) * 86400;
    // Every item moves once a day: mostly a sale, on some days waste or a void.
    const char* reason = day % 7 == 3 ? "FIRE" : day % 10 == 5 ? "IPTAL" : "SATIS";
    const std::int64_t sign = day % 10 == 5 ? 1 : -1;
    for (std::int64_t i = 0; i < size.ingredients; ++i) {
      ingredient_move(first_ingredient + i, sign * (1 + (i + day) % 9), reason, start + 3600 + i);
    }
    for (std::int64_t i = 0; i < size.products; ++i) {
      product_move(first_product + i, sign * (1 + (i + day) % 4), reason, start + 7200 + i);
    }
    // The day's orders: three lines each, every line a product sale with two recipe moves.
    for (std::int64_t order = 0; order < size.orders_per_day; ++order) {
      const std::int64_t at = start + 28800 + order * 150;
      for (std::int64_t line = 0; line < 3; ++line) {
        const std::int64_t n = day * 7 + order * 3 + line;
        product_move(first_product + n % size.products, -1, "SATIS", at);
        ingredient_move(first_ingredient + n % size.ingredients, -2, "SATIS", at);
        ingredient_move(first_ingredient + (n * 5 + 1) % size.ingredients, -1, "SATIS", at);
      }
    }
    // The week's purchases spread over its days.
    const std::int64_t today =
        (day + 1) * size.purchases_per_week / 7 - day * size.purchases_per_week / 7;
    for (std::int64_t p = 0; p < today; ++p, ++purchase_no) {
      const std::int64_t at = start + 36000 + p * 600;
      connection.execute(
          "INSERT INTO purchases (supplier_id, doc_no, total_kurus, created_at, is_cancelled) "
          "VALUES (?1, ?2, 0, ?3, ?4)",
          first_supplier + purchase_no % size.suppliers, "F-" + std::to_string(purchase_no), at,
          purchase_no % 20 == 19 ? 1 : 0);
      const std::int64_t purchase_id = connection.last_insert_rowid();
      std::int64_t total = 0;
      for (std::int64_t l = 0; l < size.lines_per_purchase; ++l) {
        const std::int64_t n = purchase_no * 11 + l * 31;
        const bool product = l % 4 == 3;
        const std::int64_t item_id =
            product ? first_product + n % size.products : first_ingredient + n % size.ingredients;
        const std::int64_t qty = 10 + n % 90;
        const std::int64_t cost = qty * (100 + n % 400);
        connection.execute(
            "INSERT INTO purchase_lines (purchase_id, item_kind, item_id, name, qty, cost_kurus) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            purchase_id, product ? "PRODUCT" : "INGREDIENT", item_id,
            "Kalem " + std::to_string(item_id), qty, cost);
        total += cost;
      }
      connection.execute("UPDATE purchases SET total_kurus = ?1 WHERE id = ?2", total, purchase_id);
    }
  }
  scope.commit();
}

}  // namespace zelvorin::bench
