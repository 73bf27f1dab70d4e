#pragma once
// The desktop command path as the till's benchmarks drive it: a command that must succeed, a
// module action, the floor's last table, the first product that adds to an order without a
// required choice, and the till adding lines for a while.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/command_table.hpp"

namespace zelvorin::bench {

// Runs the command and returns its answer; a refusal is thrown with the command's name.
inline nlohmann::json call(commands::AppState& state, const char* name,
                           const nlohmann::json& args) {
  auto reply = commands::dispatch_command(state, name, args);
  if (!reply || !reply->ok) {
    throw std::runtime_error(std::string(name) + ": " + (reply ? reply->text : "unknown"));
  }
  return nlohmann::json::parse(reply->text);
}

// Runs the module action as `staff_id`, without a manager's PIN; a refusal is thrown.
inline nlohmann::json module_call(commands::AppState& state, std::int64_t staff_id,
                                  const char* action, const nlohmann::json& payload) {
  return call(
      state, "module",
      {{"action", action}, {"payload", payload}, {"staff_id", staff_id}, {"manager_pin", nullptr}});
}

// The id of the floor's last table, away from the first ones that other load reads.
inline std::int64_t last_table_id(commands::AppState& state) {
  std::int64_t table_id = 0;
  for (const auto& zone : call(state, "get_zones_with_tables", nlohmann::json::object())) {
    for (const auto& table : zone["tables"]) table_id = table["id"];
  }
  return table_id;
}

// The ids of every product of the menu, in the menu's order.
inline std::vector<std::int64_t> menu_product_ids(commands::AppState& state) {
  std::vector<std::int64_t> products;
  for (const auto& category : call(state, "get_menu", nlohmann::json::object())) {
    for (const auto& product : category["products"]) products.push_back(product["id"]);
  }
  return products;
}

// Adds one of the first product that adds without a required choice to the order and returns
// its id; throws when none does.
inline std::int64_t add_first_plain_product(commands::AppState& state, std::int64_t order_id,
                                            const std::vector<std::int64_t>& products) {
  for (std::int64_t candidate : products) {
    auto reply = commands::dispatch_command(
        state, "add_order_item",
        {{"order_id", order_id}, {"product_id", candidate}, {"quantity", 1}});
    if (reply && reply->ok) return candidate;
  }
  throw std::runtime_error("no product adds plainly");
}

// Adds one of the product to the order again and again for `duration`, noting each add's latency
// in milliseconds; refusals are counted and printed, so that a run shows them without ending.
inline void add_lines_for(commands::AppState& state, std::int64_t order_id, std::int64_t product_id,
                          std::chrono::duration<double> duration, std::vector<double>& latencies_ms,
                          long& refused) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) {
    const auto start = Clock::now();
    auto reply = commands::dispatch_command(
        state, "add_order_item",
        {{"order_id", order_id}, {"product_id", product_id}, {"quantity", 1}});
    latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!reply || !reply->ok) {
      ++refused;
      std::fprintf(stderr, "till write refused: %s\n", reply ? reply->text.c_str() : "unknown");
    }
  }
}

}  // namespace zelvorin::bench
