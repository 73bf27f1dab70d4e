// The floor, menu and open-takeaway reads of the order screens.

#include "orders/order_reads.hpp"

#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "catalog/catalog.hpp"
#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/transaction.hpp"
#include "orders/orders.hpp"

namespace zelvorin::ops {
namespace {

// Gathers the data the order screens show, in three reads of one shape: open a read scope, run
// plain queries one after another, join their rows in memory through maps from id to position,
// then commit and return the result by value. The floor read joins zones, tables and open orders,
// the menu read joins categories and products, and the takeaway read collects ids and loads each
// order. An exception from any step leaves before the commit, so a caller gets a complete answer
// or none.
inline constexpr std::string_view kSeveralOpenOrders = "masada birden fazla açık sipariş var";

// The figures of one OPEN order that the floor shows on its table.
struct OpenOrderFigures {
  std::int64_t id = 0;
  std::int64_t total_kurus = 0;
  std::int64_t paid_kurus = 0;
  std::int64_t discount_kurus = 0;
  std::int64_t created_at = 0;
};

// How long the order has been open; an order stamped in the future (a clock set back) counts as
// just opened rather than showing a negative time.
std::int64_t open_duration(std::int64_t now, std::int64_t created_at) {
  std::int64_t elapsed = 0;
  // The subtraction can only overflow upwards when created_at is negative, so the sign tells which
  // end was passed: a far past gives the largest duration, a far future gives 0. Without overflow,
  // now 100 and created_at 40 give 60, while now 40 and created_at 100 give -60, answered as 0.
  if (__builtin_sub_overflow(now, created_at, &elapsed)) {
    return created_at < 0 ? std::numeric_limits<std::int64_t>::max() : 0;
  }
  return elapsed > 0 ? elapsed : 0;
}

void attach_open_order(db::FloorTable& table, const OpenOrderFigures& order, std::int64_t now) {
  table.open_order_id = order.id;
  table.open_total_kurus = order.total_kurus;
  table.open_paid_kurus = order.paid_kurus;
  // Worked out by the same helper that fills the remaining amount of a loaded order, so the floor
  // and the order screen apply one rule.
  table.open_remaining_kurus =
      db::order_balance(order.total_kurus, order.discount_kurus, order.paid_kurus).remaining_kurus;
  table.opened_at = order.created_at;
  table.open_duration_secs = open_duration(now, order.created_at);
}

}  // namespace

std::vector<db::ZoneWithTables> get_zones_with_tables(db::Connection& connection) {
  db::ReadScope scope(connection);
  // Read once, so the durations of all tables are measured against the same moment.
  const std::int64_t now = db::now_unix_seconds();

  std::vector<db::ZoneWithTables> zones;
  // Holds positions rather than pointers, because zones may move its elements as it grows.
  std::unordered_map<std::int64_t, std::size_t> zone_positions;
  connection.for_each_row("SELECT id, name, sort_order FROM zones ORDER BY sort_order, id",
                          [&](const db::Statement& row) {
                            db::ZoneWithTables zone;
                            zone.id = row.int64(0);
                            zone.name = row.text(1);
                            zone.sort_order = row.int64(2);
                            // Must come before the push: the current size is the index the zone is
                            // about to take, 0 for the first one.
                            zone_positions.emplace(zone.id, zones.size());
                            zones.push_back(std::move(zone));
                          });

  std::vector<db::FloorTable> tables;
  connection.for_each_row(
      "SELECT id, zone_id, name, capacity, status, pos_x, pos_y FROM tables ORDER BY id",
      [&](const db::Statement& row) {
        db::FloorTable table;
        table.id = row.int64(0);
        table.zone_id = row.int64(1);
        table.name = row.text(2);
        table.capacity = row.int64(3);
        table.status = db::parse_table_status(row.text(4));
        table.pos_x = row.int64(5);
        table.pos_y = row.int64(6);
        tables.push_back(std::move(table));
      });

  std::unordered_map<std::int64_t, OpenOrderFigures> open_orders;
  connection.for_each_row(
      "SELECT id, table_id, total_kurus, paid_kurus, discount_kurus, created_at FROM orders "
      "WHERE status = 'OPEN' AND table_id IS NOT NULL ORDER BY id",
      [&](const db::Statement& row) {
        OpenOrderFigures order;
        order.id = row.int64(0);
        const std::int64_t table_id = row.int64(1);
        order.total_kurus = row.int64(2);
        order.paid_kurus = row.int64(3);
        order.discount_kurus = row.int64(4);
        order.created_at = row.int64(5);
        // The unique index allows one OPEN order per table; a second one means the file was
        // changed behind our back, and the floor would otherwise show one of them at random.
        if (!open_orders.emplace(table_id, order).second) {
          throw db::refused_error(kSeveralOpenOrders);
        }
      });

  for (db::FloorTable& table : tables) {
    const auto zone = zone_positions.find(table.zone_id);
    if (zone == zone_positions.end()) throw db::database_error(kTableInUnknownZone);
    // The figures follow the orders table, not the table's stored status, so an open order shows
    // even on a table marked EMPTY. A table without one keeps its open-order fields as they were
    // default-built.
    if (const auto order = open_orders.find(table.id); order != open_orders.end()) {
      attach_open_order(table, order->second, now);
    }
    // The move comes last because it empties the local table. Tables arrive in id order, so
    // appending keeps each zone's list in that order.
    zones[zone->second].tables.push_back(std::move(table));
  }

  scope.commit();
  return zones;
}

std::vector<db::Category> get_menu(db::Connection& connection) {
  db::ReadScope scope(connection);

  std::vector<db::Category> categories;
  std::unordered_map<std::int64_t, std::size_t> category_positions;
  connection.for_each_row(
      "SELECT id, name, color_hex, printer_target, sort_order FROM categories "
      "ORDER BY sort_order, id",
      [&](const db::Statement& row) {
        db::Category category = admin::category_from_row(row);
        category_positions.emplace(category.id, categories.size());
        categories.push_back(std::move(category));
      });

  // Products come in ascending id, so appending keeps each category's list in id order.
  connection.for_each_row(
      "SELECT id, category_id, name, price_kurus, vat_rate, is_active, track_stock, stock_qty "
      "FROM products WHERE is_active = 1 ORDER BY id",
      [&](const db::Statement& row) {
        db::Product product = admin::product_from_row(row);
        const auto category = category_positions.find(product.category_id);
        // A product whose category is not found is left out and the menu still loads, whereas the
        // floor read refuses a table without its zone. A category with no active product stays in
        // the menu with an empty list.
        if (category == category_positions.end()) return;
        categories[category->second].products.push_back(std::move(product));
      });

  scope.commit();
  return categories;
}

std::vector<db::OrderDetails> get_open_takeaway_orders(db::Connection& connection) {
  db::ReadScope scope(connection);

  // The ids are collected first, so the queries that load each order run after this one has
  // finished, not inside its row callback.
  std::vector<std::int64_t> ids;
  connection.for_each_row(
      "SELECT id FROM orders WHERE status = 'OPEN' AND order_type = 'TAKEAWAY' ORDER BY id",
      [&](const db::Statement& row) { ids.push_back(row.int64(0)); });

  std::vector<db::OrderDetails> orders;
  orders.reserve(ids.size());
  // Loading inside the same scope keeps every order on the snapshot that listed it as open.
  for (const std::int64_t id : ids) orders.push_back(load_order_details(connection, id));

  scope.commit();
  return orders;
}

}  // namespace zelvorin::ops
