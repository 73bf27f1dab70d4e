#pragma once
// The desktop command path as the till's benchmarks drive it: a command that must succeed, the
// floor's last table and the first product that adds to an order without a required choice.

#include <cstdint>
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

}  // namespace zelvorin::bench
