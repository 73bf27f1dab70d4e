#pragma once
// The core schema of the database file and the seeds a new file starts with. The core script only
// creates what is missing, so it runs harmlessly at every opening; the migration chain
// (migrations.hpp) then adds what came later. Every seed runs inside the caller's transaction.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connection.hpp"

namespace zelvorin::db {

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
  std::string admin_pin;
  std::string cashier_pin;
  std::string waiter_pin;
};
// Throws DbError when a configured PIN is not four ASCII digits or two of them are equal.
const SeedConfig& seed_config();

}  // namespace zelvorin::db
