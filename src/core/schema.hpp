#pragma once
// The core schema of the database file and the seeds a new file starts with. The core script only
// creates what is missing, so it runs harmlessly at every opening; the migration chain
// (migrations.hpp) then adds what came later. Every seed runs inside the caller's transaction.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/connection.hpp"

namespace zelvorin::db {

// Tables that both the core script and the migration chain create when missing: a file from
// before staff accounts, or before printing and stock, gets them from its migration step.
inline constexpr std::string_view kStaffTableSql = R"sql(
CREATE TABLE IF NOT EXISTS staff (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('ADMIN', 'CASHIER', 'WAITER')),
  pin_code TEXT NOT NULL UNIQUE,
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1))
);
)sql";
inline constexpr std::string_view kPrintingAndStockTablesSql = R"sql(
CREATE TABLE IF NOT EXISTS printers (
  target TEXT PRIMARY KEY CHECK (target IN ('BAR', 'KITCHEN', 'RECEIPT')),
  host TEXT NOT NULL,
  port INTEGER NOT NULL CHECK (port > 0 AND port <= 65535),
  enabled INTEGER NOT NULL CHECK (enabled IN (0, 1))
);
CREATE TABLE IF NOT EXISTS print_jobs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL CHECK (kind IN ('KITCHEN', 'RECEIPT', 'TEST', 'Z')),
  target TEXT NOT NULL CHECK (target IN ('BAR', 'KITCHEN', 'RECEIPT')),
  order_id INTEGER,
  ticket_id INTEGER,
  status TEXT NOT NULL CHECK (status IN ('PRINTED', 'FAILED', 'SKIPPED')),
  preview TEXT NOT NULL,
  error TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS stock_moves (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  product_id INTEGER NOT NULL REFERENCES products(id),
  delta INTEGER NOT NULL,
  reason TEXT NOT NULL,
  order_item_id INTEGER,
  staff_id INTEGER,
  created_at INTEGER NOT NULL
);
)sql";

// Runs the core script (tables and indexes that a file of any age already had in some form).
void run_core_schema(Connection& connection);

// The demonstration floor and menu: three zones with sixteen tables, five categories and their
// thirty-three products.
void seed_demo_data(Connection& connection);

// The four default modifier groups, linked to both coffee categories. Does nothing when any
// modifier group exists, or when either coffee category is missing.
void seed_modifier_groups(Connection& connection);

// One group with its modifiers (name, price delta in kuruş); answers the group's id.
std::int64_t insert_modifier_group(
    Connection& connection, std::string_view name, bool multiple_choice,
    const std::vector<std::pair<std::string, std::int64_t>>& modifiers);

std::int64_t count_zones(Connection& connection);
std::int64_t count_categories(Connection& connection);

// The PINs of the three seeded accounts. They are read once from the environment
// (ZELVORIN_ADMIN_PIN, ZELVORIN_CASHIER_PIN, ZELVORIN_WAITER_PIN), each defaulting to the
// well-known demonstration value; the default-PIN warning compares with these same values.
struct SeedConfig {
  // The demonstration values, known to anyone who has read the README.
  static constexpr std::string_view kDemoAdminPin = "6071";
  static constexpr std::string_view kDemoCashierPin = "8096";
  static constexpr std::string_view kDemoWaiterPin = "9052";

  std::string admin_pin;
  std::string cashier_pin;
  std::string waiter_pin;
};
// Throws DbError when a configured PIN is not four ASCII digits or two of them are equal.
const SeedConfig& seed_config();

}  // namespace zelvorin::db
