#pragma once
// Seeds a fresh database file to the scale of a big, busy restaurant, in the program's own
// shapes: 8 zones with 120 tables, 25 categories with 600 products (a third of them with modifier
// groups), waiters, 5,000 customers, two years of closed orders with their lines, modifiers,
// payments, kitchen tickets and audit records, and today's service under way: the orders closed
// since the day began, 40 tables open with 80 kitchen tickets being prepared, and a few finished
// tickets waiting to be carried out, with a few incoming calls.
//
// The two years end where the local day of `now` begins, so that part is the same all day: it is
// written once into a cache file (under ZELVORIN_BENCH_CACHE, else a folder beside the running
// benchmark) named by the seed's version and that day, and copied from there; today's service is
// written on every seeding, relative to `now`. Benchmarks call it from their main thread before
// any other connection opens the file.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/clock.hpp"
#include "core/connection.hpp"
#include "core/open.hpp"
#include "core/pin_hash.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "history_seed.hpp"

namespace zelvorin::bench::restaurant {

// The sizes, the demonstration data of a new file included.
inline constexpr std::int64_t kZones = 8;
inline constexpr std::int64_t kTables = 120;
inline constexpr std::int64_t kCategories = 25;
inline constexpr std::int64_t kProducts = 600;
// Products whose category carries modifier groups: at least this many (whole categories).
inline constexpr std::int64_t kProductsWithModifiers = kProducts / 3;
inline constexpr std::int64_t kWaiters = 6;
inline constexpr std::int64_t kCustomers = 5000;
inline constexpr std::int64_t kHistoryDays = 730;
// Closed orders of the two years before today; today's closed orders come on top.
inline constexpr std::int64_t kClosedOrders = 200000;
inline constexpr std::int64_t kOpenTables = 40;
// Two per open table: one for the bar, one for the kitchen.
inline constexpr std::int64_t kOpenTickets = 80;
// Finished tickets of the open tables, within the ready list's two hours and not picked up.
inline constexpr std::int64_t kReadyTickets = 16;
// Incoming calls of the last minutes, all but the last from customers on file.
inline constexpr std::int64_t kRecentCalls = 3;
// Raised whenever what the cached part holds changes.
inline constexpr int kSeedVersion = 2;

// What a benchmark needs to find its way in the seeded file.
struct ScaleSeed {
  std::int64_t now = 0;
  std::int64_t admin_id = 0;
  std::int64_t cashier_id = 0;
  std::vector<std::int64_t> waiter_ids;
  // The waiters' PINs, in the order of waiter_ids.
  std::vector<std::string> waiter_pins;
  // The tables with an open order, and the others.
  std::vector<std::int64_t> open_table_ids;
  std::vector<std::int64_t> free_table_ids;
};

namespace detail {

inline constexpr std::int64_t kDay = 86400;
// Service runs from 09:00 to 23:00 local time.
inline constexpr std::int64_t kServiceStart = 9 * 3600;
inline constexpr std::int64_t kServiceLength = 14 * 3600;
inline constexpr std::int64_t kClosedOrdersPerDay = kClosedOrders / kHistoryDays;

inline std::int64_t local_day_start(std::int64_t now) {
  const std::int64_t local = now + db::kLocalOffsetSeconds;
  const std::int64_t into_day = ((local % kDay) + kDay) % kDay;
  return now - into_day;
}

struct MenuProduct {
  std::int64_t id = 0;
  std::string name;
  std::int64_t price_kurus = 0;
  std::int64_t vat_rate = 10;
  bool bar = true;
  // The first option of the product's first modifier group, when its category has groups.
  std::int64_t modifier_id = 0;
  std::string modifier_name;
  std::int64_t modifier_delta_kurus = 0;
};

struct FloorTable {
  std::int64_t id = 0;
  std::string place_label;
};

// What the orders are written from, read back from the file.
struct Shapes {
  std::vector<MenuProduct> products;
  std::vector<FloorTable> tables;
  std::vector<std::int64_t> waiter_ids;
  std::int64_t cashier_id = 0;
  std::int64_t admin_id = 0;
  std::int64_t first_customer_id = 0;
};

// The PIN of the waiter added as the `w`-th (the demonstration data's own waiter is the 0th).
inline std::string added_waiter_pin(std::int64_t w) { return std::to_string(4100 + 37 * w); }

inline std::string zone_name(std::int64_t index) {
  static constexpr std::array<std::string_view, 5> kNames = {"Üst Kat", "Balkon", "Bar Önü",
                                                             "Kış Bahçesi", "Loca"};
  return std::string(kNames[static_cast<std::size_t>(index) % kNames.size()]);
}

// The menu, the floor, the waiters and the customers, grown from the demonstration data of a new
// file to the sizes above.
inline void seed_catalogue_and_floor(db::Connection& c) {
  std::int64_t zones = c.query_int64("SELECT COUNT(*) FROM zones");
  for (std::int64_t z = zones; z < kZones; ++z) {
    c.execute("INSERT INTO zones (name, sort_order) VALUES (?1, ?2)", zone_name(z - zones), z + 1);
  }
  std::vector<std::int64_t> zone_ids;
  c.for_each_row("SELECT id FROM zones ORDER BY id",
                 [&](const db::Statement& row) { zone_ids.push_back(row.int64(0)); });
  const std::int64_t tables = c.query_int64("SELECT COUNT(*) FROM tables");
  for (std::int64_t t = tables; t < kTables; ++t) {
    // The added tables fill the added zones in turn.
    const std::size_t zone = 3 + static_cast<std::size_t>(t - tables) % (zone_ids.size() - 3);
    const std::int64_t position = t - tables;
    c.execute(
        "INSERT INTO tables (zone_id, name, capacity, status, pos_x, pos_y) "
        "VALUES (?1, ?2, ?3, 'EMPTY', ?4, ?5)",
        zone_ids[zone], "Masa " + std::to_string(100 + t), 2 + 2 * (t % 3),
        72 + 180 * (position % 5), 80 + 168 * (position / 5 % 6));
  }

  const std::int64_t categories = c.query_int64("SELECT COUNT(*) FROM categories");
  const std::int64_t products = c.query_int64("SELECT COUNT(*) FROM products");
  const std::int64_t added_categories = kCategories - categories;
  const std::int64_t added_products = kProducts - products;
  std::int64_t made = 0;
  for (std::int64_t k = 0; k < added_categories; ++k) {
    c.execute(
        "INSERT INTO categories (name, color_hex, printer_target, sort_order) "
        "VALUES (?1, '#8A9A5B', ?2, ?3)",
        "Kategori " + std::to_string(k + 1), k % 3 == 0 ? "BAR" : "KITCHEN", categories + k + 1);
    const std::int64_t category_id = c.last_insert_rowid();
    const std::int64_t share = added_products * (k + 1) / added_categories - made;
    for (std::int64_t p = 0; p < share; ++p) {
      c.execute(
          "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active) "
          "VALUES (?1, ?2, ?3, ?4, 1)",
          category_id, "Ürün " + std::to_string(k + 1) + "-" + std::to_string(p + 1),
          9000 + 250 * ((k * 7 + p) % 60), p % 9 == 0 ? 20 : 10);
    }
    made += share;
  }

  // The demonstration menu's coffee categories carry the default groups; more categories get
  // groups of their own until a third of the products has them.
  std::int64_t with_groups = c.query_int64(
      "SELECT COUNT(*) FROM products WHERE category_id IN "
      "(SELECT category_id FROM category_modifier_groups)");
  std::vector<std::int64_t> bare;
  c.for_each_row(
      "SELECT id FROM categories WHERE id NOT IN "
      "(SELECT category_id FROM category_modifier_groups) ORDER BY id DESC",
      [&](const db::Statement& row) { bare.push_back(row.int64(0)); });
  for (std::size_t k = 0; k < bare.size() && with_groups < kProductsWithModifiers; ++k) {
    const std::string suffix = " " + std::to_string(k + 1);
    c.execute(
        "INSERT INTO modifier_groups (name, is_multiple_choice, is_required) "
        "VALUES (?1, 0, 0)",
        "Pişirme" + suffix);
    const std::int64_t single = c.last_insert_rowid();
    c.execute("INSERT INTO modifiers (group_id, name, price_delta_kurus) VALUES (?1, ?2, 0)",
              single, "Az Pişmiş" + suffix);
    c.execute("INSERT INTO modifiers (group_id, name, price_delta_kurus) VALUES (?1, ?2, 0)",
              single, "İyi Pişmiş" + suffix);
    c.execute(
        "INSERT INTO modifier_groups (name, is_multiple_choice, is_required) "
        "VALUES (?1, 1, 0)",
        "Ekstra" + suffix);
    const std::int64_t multiple = c.last_insert_rowid();
    c.execute("INSERT INTO modifiers (group_id, name, price_delta_kurus) VALUES (?1, ?2, 1500)",
              multiple, "Ekstra Peynir" + suffix);
    c.execute("INSERT INTO modifiers (group_id, name, price_delta_kurus) VALUES (?1, ?2, 2000)",
              multiple, "Ekstra Sos" + suffix);
    for (std::int64_t group : {single, multiple}) {
      c.execute(
          "INSERT INTO category_modifier_groups (category_id, modifier_group_id) VALUES (?1, ?2)",
          bare[k], group);
    }
    with_groups += c.query_int64("SELECT COUNT(*) FROM products WHERE category_id = ?1", bare[k]);
  }

  for (std::int64_t w = c.query_int64("SELECT COUNT(*) FROM staff WHERE role = 'WAITER'");
       w < kWaiters; ++w) {
    c.execute("INSERT INTO staff (name, role, pin_code, is_active) VALUES (?1, 'WAITER', ?2, 1)",
              "Garson " + std::to_string(w + 1), staff::pin_hash(c, added_waiter_pin(w)));
  }

  for (std::int64_t k = 0; k < kCustomers; ++k) {
    c.execute("INSERT INTO customers (name, phone, note, created_at) VALUES (?1, ?2, '', ?3)",
              "Müşteri " + std::to_string(k + 1), std::to_string(5300000000 + k * 7919),
              1600000000 + k * 3600);
  }
}

inline Shapes read_shapes(db::Connection& c) {
  Shapes shapes;
  c.for_each_row(
      "SELECT p.id, p.name, p.price_kurus, p.vat_rate, c.printer_target = 'BAR',\n"
      "  (SELECT m.id FROM category_modifier_groups AS g INNER JOIN modifiers AS m\n"
      "     ON m.group_id = g.modifier_group_id\n"
      "   WHERE g.category_id = p.category_id ORDER BY g.modifier_group_id, m.id LIMIT 1)\n"
      "FROM products AS p INNER JOIN categories AS c ON c.id = p.category_id ORDER BY p.id",
      [&](const db::Statement& row) {
        MenuProduct product;
        product.id = row.int64(0);
        product.name = row.text(1);
        product.price_kurus = row.int64(2);
        product.vat_rate = row.int64(3);
        product.bar = row.flag(4);
        product.modifier_id = row.opt_int64(5).value_or(0);
        shapes.products.push_back(std::move(product));
      });
  for (MenuProduct& product : shapes.products) {
    if (product.modifier_id == 0) continue;
    c.for_each_row(
        "SELECT name, price_delta_kurus FROM modifiers WHERE id = ?1",
        [&](const db::Statement& row) {
          product.modifier_name = row.text(0);
          product.modifier_delta_kurus = row.int64(1);
        },
        product.modifier_id);
  }
  c.for_each_row(
      "SELECT t.id, z.name, t.name FROM tables AS t INNER JOIN zones AS z ON z.id = t.zone_id "
      "ORDER BY t.id",
      [&](const db::Statement& row) {
        std::string label = row.text(1);
        label += db::kNameJoiner;
        label += row.text(2);
        shapes.tables.push_back({row.int64(0), std::move(label)});
      });
  c.for_each_row("SELECT id FROM staff WHERE role = 'WAITER' ORDER BY id",
                 [&](const db::Statement& row) { shapes.waiter_ids.push_back(row.int64(0)); });
  shapes.cashier_id = c.query_int64("SELECT MIN(id) FROM staff WHERE role = 'CASHIER'");
  shapes.admin_id = c.query_int64("SELECT MIN(id) FROM staff WHERE role = 'ADMIN'");
  shapes.first_customer_id = c.query_int64("SELECT MIN(id) FROM customers");
  return shapes;
}

// A kitchen ticket of one station of an order with its lines. `done_at` unset leaves it OPEN.
inline void write_ticket(db::Connection& c, std::int64_t order_id, bool bar,
                         const std::string& place_label, std::int64_t created_at,
                         std::optional<std::int64_t> done_at, std::optional<std::int64_t> picked_at,
                         std::optional<std::int64_t> staff_id, const std::vector<SeedLine>& lines,
                         const std::vector<std::int64_t>& line_ids,
                         const std::vector<bool>& line_bar) {
  c.execute(
      "INSERT INTO kitchen_tickets (order_id, printer_target, status, place_label, created_at, "
      "done_at, course, picked_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7)",
      order_id, bar ? "BAR" : "KITCHEN", done_at ? "DONE" : "OPEN", place_label, created_at,
      done_at, picked_at);
  const std::int64_t ticket_id = c.last_insert_rowid();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (line_bar[k] != bar) continue;
    c.execute(
        "INSERT INTO kitchen_ticket_items (ticket_id, order_item_id, product_name, quantity, "
        "note, modifiers_text, status, ready_at) VALUES (?1, ?2, ?3, ?4, NULL, ?5, 'OPEN', ?6)",
        ticket_id, line_ids[k], lines[k].product_name, lines[k].quantity, lines[k].modifier_name,
        done_at);
  }
  if (done_at) {
    c.execute(
        "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, staff_id) "
        "VALUES ('TICKET_DONE', 'kitchen_ticket', ?1, '{}', ?2, ?3)",
        ticket_id, *done_at, staff_id);
  }
}

// The lines of order number `i`: two to four products spread over the menu, every other line of
// a product with modifier groups with its group's first option.
inline void order_lines(const Shapes& shapes, std::int64_t i, std::vector<SeedLine>& lines,
                        std::vector<bool>& line_bar) {
  const std::size_t count = 2 + static_cast<std::size_t>(i % 3);
  lines.resize(count);
  line_bar.resize(count);
  const auto products = static_cast<std::int64_t>(shapes.products.size());
  for (std::size_t k = 0; k < count; ++k) {
    const auto line = static_cast<std::int64_t>(k);
    const MenuProduct& product =
        shapes.products[static_cast<std::size_t>((i * 13 + line * 101 + i / 7) % products)];
    SeedLine& seed = lines[k];
    seed.product_id = product.id;
    seed.product_name = product.name;
    seed.quantity = (i + line) % 5 == 0 ? 2 : 1;
    seed.unit_price_kurus = product.price_kurus;
    seed.vat_rate = product.vat_rate;
    seed.unit_cost_kurus = product.price_kurus * 35 / 100;
    const bool chosen = product.modifier_id != 0 && (i + line) % 2 == 0;
    seed.modifier_id = chosen ? product.modifier_id : 0;
    seed.modifier_name = chosen ? std::string_view(product.modifier_name) : std::string_view("");
    seed.modifier_delta_kurus = chosen ? product.modifier_delta_kurus : 0;
    line_bar[k] = product.bar;
  }
}

// Closed order number `i` opened at `opened`, with its kitchen tickets finished and mostly
// carried out.
inline void write_history_order(db::Connection& c, const Shapes& shapes, std::int64_t i,
                                std::int64_t opened, SeedOrder& order,
                                std::vector<bool>& line_bar) {
  const bool takeaway = i % 8 == 3;
  const FloorTable& table = shapes.tables[static_cast<std::size_t>(i * 7) % shapes.tables.size()];
  order.table_id = takeaway ? std::nullopt : std::optional<std::int64_t>(table.id);
  order.order_type = takeaway ? "TAKEAWAY" : "DINE_IN";
  order.opened = opened;
  order.closed = opened + 1800 + (i % 7) * 600;
  order.staff_id = takeaway
                       ? shapes.cashier_id
                       : shapes.waiter_ids[static_cast<std::size_t>(i) % shapes.waiter_ids.size()];
  order.customer_id =
      i % 5 == 0 ? std::optional<std::int64_t>(shapes.first_customer_id + (i * 31) % kCustomers)
                 : std::nullopt;
  order.call_no = takeaway ? std::optional<std::int64_t>(1 + i % 99) : std::nullopt;
  order.method = i % 3 == 0 ? "CASH" : "CARD";
  order_lines(shapes, i, order.lines, line_bar);
  const SeededOrder seeded = write_closed_order(c, order);
  const std::string place = takeaway ? std::string("Gel-Al") : table.place_label;
  for (const bool bar : {true, false}) {
    if (std::find(line_bar.begin(), line_bar.end(), bar) == line_bar.end()) continue;
    const std::int64_t done = opened + 60 + 300 + (i % 11) * 60;
    const std::optional<std::int64_t> picked =
        i % 10 < 7 ? std::optional<std::int64_t>(done + 90) : std::nullopt;
    write_ticket(c, seeded.order_id, bar, place, opened + 60, done, picked, order.staff_id,
                 order.lines, seeded.line_ids, line_bar);
  }
}

// The two years before `history_end`, kClosedOrdersPerDay orders a day in service hours.
inline void seed_history_years(db::Connection& c, std::int64_t history_end) {
  db::WriteScope scope(c);
  seed_catalogue_and_floor(c);
  const Shapes shapes = read_shapes(c);
  const std::int64_t first_day = history_end - kHistoryDays * kDay;
  SeedOrder order;
  std::vector<bool> line_bar;
  for (std::int64_t i = 0; i < kClosedOrders; ++i) {
    const std::int64_t day = i * kHistoryDays / kClosedOrders;
    const std::int64_t first_of_day = (day * kClosedOrders + kHistoryDays - 1) / kHistoryDays;
    const std::int64_t next_day = ((day + 1) * kClosedOrders + kHistoryDays - 1) / kHistoryDays;
    const std::int64_t opened = first_day + day * kDay + kServiceStart +
                                (i - first_of_day) * kServiceLength / (next_day - first_of_day);
    write_history_order(c, shapes, i, opened, order, line_bar);
  }
  scope.commit();
}

// Today's service up to `now`: the orders closed since the day's service began at the daily
// rate, kOpenTables tables open with a bar and a kitchen ticket each being prepared, and
// kReadyTickets earlier tickets of the open tables finished and waiting to be carried out.
inline ScaleSeed seed_today(db::Connection& c, std::int64_t now) {
  db::WriteScope scope(c);
  const Shapes shapes = read_shapes(c);
  const std::int64_t service_start = local_day_start(now) + kServiceStart;
  const std::int64_t elapsed =
      std::clamp<std::int64_t>(now - 7200 - service_start, 0, kServiceLength);
  const std::int64_t closed_today = kClosedOrdersPerDay * elapsed / kServiceLength;
  SeedOrder order;
  std::vector<bool> line_bar;
  for (std::int64_t k = 0; k < closed_today; ++k) {
    write_history_order(c, shapes, kClosedOrders + k, service_start + k * elapsed / closed_today,
                        order, line_bar);
  }

  ScaleSeed seed;
  seed.now = now;
  seed.admin_id = shapes.admin_id;
  seed.cashier_id = shapes.cashier_id;
  seed.waiter_ids = shapes.waiter_ids;
  for (std::size_t w = 0; w < seed.waiter_ids.size(); ++w) {
    seed.waiter_pins.push_back(w == 0 ? db::seed_config().waiter_pin
                                      : added_waiter_pin(static_cast<std::int64_t>(w)));
  }
  // Every third table is open, so that each zone has open and free tables.
  for (std::size_t t = 0; t < shapes.tables.size(); ++t) {
    const bool open = t % 3 == 0 && seed.open_table_ids.size() < kOpenTables;
    (open ? seed.open_table_ids : seed.free_table_ids).push_back(shapes.tables[t].id);
  }
  std::vector<SeedLine> lines;
  for (std::size_t k = 0; k < seed.open_table_ids.size(); ++k) {
    const auto i = static_cast<std::int64_t>(k);
    const FloorTable& table = shapes.tables[k * 3];
    const std::int64_t opened = now - 600 - (i * 137) % 4800;
    const std::int64_t waiter = shapes.waiter_ids[k % shapes.waiter_ids.size()];
    order_lines(shapes, i * 3 + 1, lines, line_bar);
    // Each station gets a line, so that each open table has both tickets.
    for (std::size_t station = 0; station < 2 && station < lines.size(); ++station) {
      const bool bar = station == 0;
      if (line_bar[station] == bar) continue;
      for (const MenuProduct& product : shapes.products) {
        if (product.bar != bar) continue;
        lines[station] =
            SeedLine{product.id,          product.name,     1,
                     product.price_kurus, product.vat_rate, product.price_kurus * 35 / 100};
        line_bar[station] = bar;
        break;
      }
    }
    std::int64_t total = 0;
    for (const SeedLine& line : lines) {
      total += line.quantity * (line.unit_price_kurus + line.modifier_delta_kurus);
    }
    c.execute(
        "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at, order_type, "
        "staff_id) VALUES (?1, 'OPEN', ?2, 0, ?3, 'DINE_IN', ?4)",
        table.id, total, opened, waiter);
    const std::int64_t order_id = c.last_insert_rowid();
    c.execute("UPDATE tables SET status = 'OCCUPIED' WHERE id = ?1", table.id);
    c.execute(
        "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, staff_id) "
        "VALUES ('ORDER_OPENED', 'order', ?1, '{}', ?2, ?3)",
        order_id, opened, waiter);
    std::vector<std::int64_t> line_ids;
    for (const SeedLine& line : lines) {
      c.execute(
          "INSERT INTO order_items (order_id, product_id, product_name, quantity, "
          "unit_price_kurus, status, created_at, vat_rate, unit_cost_kurus) "
          "VALUES (?1, ?2, ?3, ?4, ?5, 'SENT_TO_KITCHEN', ?6, ?7, ?8)",
          order_id, line.product_id, line.product_name, line.quantity, line.unit_price_kurus,
          opened + 60, line.vat_rate, line.unit_cost_kurus);
      line_ids.push_back(c.last_insert_rowid());
      if (line.modifier_id != 0) {
        c.execute(
            "INSERT INTO order_item_modifiers (order_item_id, modifier_id, modifier_name, "
            "price_delta_kurus) VALUES (?1, ?2, ?3, ?4)",
            line_ids.back(), line.modifier_id, line.modifier_name, line.modifier_delta_kurus);
      }
    }
    if (i < kReadyTickets) {
      // An earlier round of the same lines, finished a few minutes ago.
      const std::int64_t done = now - 300 - i * 240;
      write_ticket(c, order_id, i % 2 == 0, table.place_label, done - 600, done, std::nullopt,
                   waiter, lines, line_ids, line_bar);
    }
    for (const bool bar : {true, false}) {
      write_ticket(c, order_id, bar, table.place_label, opened + 60, std::nullopt, std::nullopt,
                   waiter, lines, line_ids, line_bar);
    }
  }
  // Three calls of the last minutes on the incoming-call strip: two from customers on file,
  // whose latest order the strip shows, and one from an unknown number.
  for (std::int64_t k = 0; k < kRecentCalls; ++k) {
    const std::string phone = k < kRecentCalls - 1
                                  ? c.query_text("SELECT phone FROM customers WHERE id = ?1",
                                                 shapes.first_customer_id + 31 * (k + 1))
                                  : std::string("5999999999");
    c.execute("INSERT INTO calls (phone, created_at, is_seen) VALUES (?1, ?2, 0)", phone,
              now - 60 - 120 * k);
  }
  scope.commit();
  return seed;
}

// The folder of the cached two years.
inline std::filesystem::path cache_folder() {
  if (const char* configured = std::getenv("ZELVORIN_BENCH_CACHE"); configured && *configured) {
    return configured;
  }
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (!failed) return self.parent_path() / "seed-cache";
  return std::filesystem::temp_directory_path() / "zelvorin-bench-seed-cache";
}

}  // namespace detail

// Seeds the new file `file` (its folder must exist, the file not) to this scale with `now` as the
// present; the caller sets the process clock to `now` for what it measures. Throws DbError or
// filesystem_error.
inline ScaleSeed seed_restaurant_scale(const std::filesystem::path& file, std::int64_t now) {
  namespace fs = std::filesystem;
  const std::int64_t history_end = detail::local_day_start(now);
  const fs::path folder = detail::cache_folder();
  const std::string stem = "restaurant-scale-v" + std::to_string(kSeedVersion) + "-";
  const fs::path cached = folder / (stem + std::to_string(history_end) + ".db");
  if (!fs::exists(cached)) {
    fs::create_directories(folder);
    // Written under a name of its own and renamed when whole, so that two benchmarks started at
    // once never copy half a file; older days and versions are removed.
    const fs::path partial = folder / (stem + std::to_string(getpid()) + ".partial");
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(partial.string() + suffix);
    {
      db::Connection connection = db::open_connection(partial);
      detail::seed_history_years(connection, history_end);
      connection.execute_script("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("restaurant-scale-") && name.ends_with(".db")) {
        std::error_code ignored;
        fs::remove(entry.path(), ignored);
      }
    }
    fs::rename(partial, cached);
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(partial.string() + suffix);
  }
  fs::copy_file(cached, file);
  db::Connection connection = db::open_connection(file);
  return detail::seed_today(connection, now);
}

}  // namespace zelvorin::bench::restaurant
