// The till's side of the LAN load benchmark: while browsers load the LAN server, the desktop
// handle keeps writing orders to the same file through the desktop command path, one line at a
// time on a table of its own. Prints how many lines it wrote, the latency of each write (median,
// 99th percentile, worst) and every refusal, counting those that report a locked database.
//
//   desktop_writer_bench <database file> <seconds>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "core/database.hpp"

using namespace zelvorin;
using nlohmann::json;

namespace {

json call(commands::AppState& state, const char* name, const json& args) {
  auto reply = commands::dispatch_command(state, name, args);
  if (!reply || !reply->ok) {
    throw std::runtime_error(std::string(name) + ": " + (reply ? reply->text : "unknown"));
  }
  return json::parse(reply->text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: desktop_writer_bench <database file> <seconds>\n");
    return 2;
  }
  try {
    commands::AppState state;
    state.database.emplace(db::Database::open(argv[1]));
    const auto seconds = std::chrono::duration<double>(std::atof(argv[2]));

    const json login =
        call(state, "verify_pin",
             {{"pin_code",
               std::getenv("ZELVORIN_ADMIN_PIN") ? std::getenv("ZELVORIN_ADMIN_PIN") : "6071"}});
    const std::int64_t staff_id = login["id"];
    // The last table of the floor, away from the one the browsers read.
    std::int64_t table_id = 0;
    for (const auto& zone : call(state, "get_zones_with_tables", json::object())) {
      for (const auto& table : zone["tables"]) table_id = table["id"];
    }
    std::vector<std::int64_t> products;
    for (const auto& category : call(state, "get_menu", json::object())) {
      for (const auto& product : category["products"]) products.push_back(product["id"]);
    }
    const std::int64_t order_id =
        call(state, "open_or_get_order",
             {{"table_id", table_id}, {"staff_id", staff_id}})["order"]["id"];

    // The first product that adds without a required choice.
    std::int64_t product_id = 0;
    for (std::int64_t candidate : products) {
      auto reply = commands::dispatch_command(
          state, "add_order_item",
          {{"order_id", order_id}, {"product_id", candidate}, {"quantity", 1}});
      if (reply && reply->ok) {
        product_id = candidate;
        break;
      }
    }
    if (product_id == 0) throw std::runtime_error("no product adds plainly");

    std::vector<double> latencies_ms;
    long refused = 0;
    long locked = 0;
    const auto end = std::chrono::steady_clock::now() + seconds;
    while (std::chrono::steady_clock::now() < end) {
      const auto start = std::chrono::steady_clock::now();
      auto reply = commands::dispatch_command(
          state, "add_order_item",
          {{"order_id", order_id}, {"product_id", product_id}, {"quantity", 1}});
      latencies_ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      if (!reply || !reply->ok) {
        ++refused;
        const std::string text = reply ? reply->text : "";
        if (text.find("locked") != std::string::npos || text.find("busy") != std::string::npos)
          ++locked;
        std::fprintf(stderr, "desktop write refused: %s\n", text.c_str());
      }
    }
    std::sort(latencies_ms.begin(), latencies_ms.end());
    const auto at = [&](double q) {
      return latencies_ms[std::min(
          latencies_ms.size() - 1,
          static_cast<std::size_t>(q * static_cast<double>(latencies_ms.size())))];
    };
    std::printf(
        "desktop writes during the load: %zu lines, p50 %.2f ms, p99 %.2f ms, max %.2f ms, "
        "refused %ld, locked %ld\n",
        latencies_ms.size(), at(0.5), at(0.99), latencies_ms.back(), refused, locked);
    return locked == 0 && refused == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "desktop_writer_bench: %s\n", error.what());
    return 1;
  }
}
