#pragma once
// Sales history of every shape the period reads must handle, written straight into a database,
// and the VAT breakdown of a period worked out the plain way (one order at a time, then each
// refund), to hold the period reads against.
//
// The history has orders closed in another order than their ids, open and cancelled orders
// between them, lines added to an order after later orders got theirs (so an order's line ids
// are not next to each other), void, comp and pending lines, modifiers that make a line worth
// nothing or less, discounts up to above the order's gross, several VAT rates and refunds made
// long after their sale. The operations make these shapes only over weeks of use, so the rows
// are written as stored.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/connection.hpp"
#include "core/records/cash_records.hpp"
#include "money/vat.hpp"

namespace zelvorin::testing {

struct MixedSales {
  // The first and last closing times given to an order; refunds fall in the same span.
  std::int64_t first_closed_at = 0;
  std::int64_t last_closed_at = 0;
  std::vector<std::int64_t> product_ids;
};

// Writes `order_count` orders with about three lines each over `days` days from `start`, with
// products of their own. The same seed gives the same history.
inline MixedSales write_mixed_sales(db::Connection& c, std::uint32_t seed, std::int64_t start,
                                    std::int64_t days, int order_count) {
  std::mt19937 rng(seed);
  const auto pick = [&rng](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  MixedSales sales;
  sales.first_closed_at = start;
  sales.last_closed_at = start + days * 86400 - 1;

  const std::int64_t category = c.query_int64("SELECT MIN(id) FROM categories");
  for (int p = 0; p < 7; ++p) {
    c.execute(
        "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active)\n"
        "VALUES (?1, ?2, 1000, 10, 1)",
        category, "Karışık " + std::to_string(seed) + "-" + std::to_string(p));
    sales.product_ids.push_back(c.last_insert_rowid());
  }
  const std::int64_t modifier = c.query_int64("SELECT MIN(id) FROM modifiers");

  std::vector<std::int64_t> orders;
  std::vector<std::int64_t> closed;
  for (int k = 0; k < order_count; ++k) {
    const std::int64_t kind = pick(0, 9);
    const char* status = kind < 8 ? "CLOSED" : kind == 8 ? "OPEN" : "CANCELLED";
    // Closing times run in no relation to the ids; some share a second, some sit on the edges.
    std::int64_t closed_at = pick(sales.first_closed_at, sales.last_closed_at);
    if (kind == 0) closed_at = start + pick(0, days) * 86400;
    const std::int64_t discount = pick(0, 2) == 0 ? pick(0, 3000) : 0;
    c.execute(
        "INSERT INTO orders (status, total_kurus, paid_kurus, created_at, closed_at,\n"
        "discount_kurus) VALUES (?1, 0, 0, ?2, ?3, ?4)",
        status, closed_at - 3600,
        std::string(status) == "OPEN" ? std::nullopt : std::optional<std::int64_t>(closed_at),
        discount);
    orders.push_back(c.last_insert_rowid());
    if (std::string(status) == "CLOSED") closed.push_back(orders.back());
  }
  // Lines go to orders in random turn, so an order's lines get ids far apart.
  const std::int64_t rates[] = {0, 1, 8, 10, 18, 20};
  const char* statuses[] = {"PENDING", "SENT_TO_KITCHEN", "SENT_TO_KITCHEN", "VOID"};
  for (int k = 0; k < order_count * 3; ++k) {
    const std::int64_t order = orders[static_cast<std::size_t>(pick(0, order_count - 1))];
    const std::int64_t product = sales.product_ids[static_cast<std::size_t>(pick(0, 6))];
    c.execute(
        "INSERT INTO order_items (order_id, product_id, product_name, quantity,\n"
        "unit_price_kurus, status, created_at, is_comp, vat_rate, unit_cost_kurus)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7, ?8, ?9)",
        order, product, "Ürün " + std::to_string(pick(0, 3)), pick(1, 4), pick(0, 5000),
        statuses[pick(0, 3)], pick(0, 9) == 0 ? 1 : 0, rates[pick(0, 5)],
        pick(0, 3) == 0 ? 0 : pick(1, 2500));
    const std::int64_t line = c.last_insert_rowid();
    for (std::int64_t m = pick(0, 5) - 3; m > 0; --m) {
      c.execute(
          "INSERT INTO order_item_modifiers (order_item_id, modifier_id, modifier_name,\n"
          "price_delta_kurus) VALUES (?1, ?2, 'Ek', ?3)",
          line, modifier, pick(-2500, 800));
    }
  }
  // The stored total, as the operations keep it: the lines neither void nor comp.
  c.execute(
      "UPDATE orders SET total_kurus = COALESCE((SELECT SUM(quantity * unit_price_kurus)\n"
      "FROM order_items WHERE order_id = orders.id AND status != 'VOID' AND is_comp = 0), 0)");
  // A few discounts above the gross.
  c.execute("UPDATE orders SET discount_kurus = total_kurus + 500 WHERE id % 23 = 0");
  for (int k = 0; k < order_count / 6; ++k) {
    const std::int64_t order =
        closed[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(closed.size()) - 1))];
    const std::int64_t amount = pick(1, 3000);
    c.execute(
        "INSERT INTO payments (order_id, amount_kurus, method, created_at)\n"
        "VALUES (?1, ?2, 'CARD', 0)",
        order, amount);
    c.execute(
        "INSERT INTO refunds (payment_id, order_id, amount_kurus, method, reason, created_at)\n"
        "VALUES (?1, ?2, ?3, 'CARD', 'iade', ?4)",
        c.last_insert_rowid(), order, amount, pick(sales.first_closed_at, sales.last_closed_at));
  }
  return sales;
}

// Writes `order_count` orders with three lines each, closed over `days` days from `start` in
// no relation to their ids, and given their lines in a turn that spreads each order's lines far
// apart; with open and cancelled orders, void, pending and comp lines, four rates, discounts,
// modifiers of either sign and refunds. Made in a few statements, for histories too long to
// write row by row.
inline void write_many_sales(db::Connection& c, std::int64_t start, std::int64_t days,
                             std::int64_t order_count) {
  const std::int64_t span = days * 86400;
  c.execute(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?1)\n"
      "INSERT INTO orders (status, total_kurus, paid_kurus, created_at, closed_at,\n"
      "  discount_kurus)\n"
      "SELECT CASE WHEN x % 17 = 0 THEN 'OPEN' WHEN x % 19 = 0 THEN 'CANCELLED'\n"
      "  ELSE 'CLOSED' END, 0, 0, ?2,\n"
      "  CASE WHEN x % 17 = 0 THEN NULL ELSE ?2 + (x * 7919) % ?3 END,\n"
      "  CASE WHEN x % 5 = 0 THEN (x * 13) % 900 ELSE 0 END\n"
      "FROM n",
      order_count, start, span);
  const std::int64_t first = c.query_int64("SELECT MAX(id) FROM orders") - order_count + 1;
  c.execute(
      "WITH RECURSIVE n(y) AS (SELECT 1 UNION ALL SELECT y + 1 FROM n WHERE y < ?1 * 3)\n"
      "INSERT INTO order_items (order_id, product_id, product_name, quantity,\n"
      "  unit_price_kurus, status, created_at, is_comp, vat_rate, unit_cost_kurus)\n"
      "SELECT ?2 + (y * 104729) % ?1, (SELECT MIN(id) FROM products), 'Ürün', 1 + y % 3,\n"
      "  (y * 31) % 5000,\n"
      "  CASE WHEN y % 11 = 0 THEN 'VOID' WHEN y % 2 = 0 THEN 'PENDING'\n"
      "    ELSE 'SENT_TO_KITCHEN' END,\n"
      "  0, CASE WHEN y % 13 = 0 THEN 1 ELSE 0 END,\n"
      "  CASE y % 4 WHEN 0 THEN 0 WHEN 1 THEN 1 WHEN 2 THEN 10 ELSE 20 END, y % 900\n"
      "FROM n",
      order_count, first);
  c.execute(
      "INSERT INTO order_item_modifiers (order_item_id, modifier_id, modifier_name,\n"
      "  price_delta_kurus)\n"
      "SELECT id, (SELECT MIN(id) FROM modifiers), 'Ek', (id * 17) % 1200 - 300\n"
      "FROM order_items WHERE order_id >= ?1 AND id % 5 = 0",
      first);
  c.execute(
      "INSERT INTO payments (order_id, amount_kurus, method, created_at)\n"
      "SELECT id, 100, 'CARD', -1 FROM orders\n"
      "WHERE id >= ?1 AND id % 97 = 0 AND status = 'CLOSED'",
      first);
  c.execute(
      "INSERT INTO refunds (payment_id, order_id, amount_kurus, method, reason, created_at)\n"
      "SELECT id, order_id, 1 + (id * 37) % 900, 'CARD', 'iade', ?1 + (id * 7907) % ?2\n"
      "FROM payments WHERE created_at = -1",
      start, span);
}

// The breakdown of [start, end) as the rule reads: each order closed in the range broken down on
// its own and added up per rate, then each refund of the range spread over its order's rows.
inline std::vector<db::VatLine> plain_period_breakdown(db::Connection& c, std::int64_t start,
                                                       std::int64_t end) {
  std::map<std::int64_t, db::VatLine> table;
  const auto row_of = [&table](std::int64_t rate) -> db::VatLine& {
    db::VatLine& row = table[rate];
    row.rate = rate;
    return row;
  };
  std::vector<std::int64_t> orders;
  c.for_each_row(
      "SELECT id FROM orders WHERE status = 'CLOSED' AND closed_at >= ?1 AND closed_at < ?2",
      [&](const db::Statement& row) { orders.push_back(row.int64(0)); }, start, end);
  for (const std::int64_t order : orders) {
    for (const db::VatLine& line : vat::vat_breakdown_for_order(c, order)) {
      db::VatLine& row = row_of(line.rate);
      row.gross_kurus += line.gross_kurus;
      row.vat_kurus += line.vat_kurus;
      row.net_kurus += line.net_kurus;
    }
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> refunds;
  c.for_each_row(
      "SELECT order_id, amount_kurus FROM refunds WHERE created_at >= ?1 AND created_at < ?2\n"
      "ORDER BY id",
      [&](const db::Statement& row) {
        refunds.push_back({row.int64(0), row.int64(1)});
      },
      start, end);
  for (const auto& [order, amount] : refunds) {
    const std::vector<db::VatLine> rows = vat::vat_breakdown_for_order(c, order);
    std::int64_t total = 0;
    for (const db::VatLine& row : rows) total += row.gross_kurus;
    std::int64_t left = amount;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      std::int64_t share = 0;
      if (k + 1 == rows.size()) {
        share = left;
      } else if (total != 0) {
        share = (rows[k].gross_kurus * amount + total / 2) / total;
      }
      left -= share;
      const std::int64_t vat_share =
          rows[k].gross_kurus == 0
              ? 0
              : (share * rows[k].vat_kurus + rows[k].gross_kurus / 2) / rows[k].gross_kurus;
      db::VatLine& row = row_of(rows[k].rate);
      row.gross_kurus -= share;
      row.vat_kurus -= vat_share;
      row.net_kurus += vat_share - share;
    }
  }
  std::vector<db::VatLine> out;
  for (const auto& entry : table) out.push_back(entry.second);
  return out;
}

}  // namespace zelvorin::testing
