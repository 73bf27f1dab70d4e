// A cashier's tablet adding lines while guests' phones flood the QR route with orders that are
// refused (29 good lines and one unknown product): 64 keep-alive connections from 16 loopback
// addresses (127.0.0.2 to 127.0.0.17, standing in for phones) post such orders back to back,
// while the cashier adds a line to a table's order through POST /api/command, logged in with the
// cashier's PIN, one after another. Rounds of one second take turns without and with the flood,
// in the same run, first on a server with the guest limits as shipped (most posts then answer
// 429) and then on one started with ZELVORIN_LOAD_RUN_GUEST_LIMITS=off (every post is checked
// against the catalogue), which shows that a refused order does not hold the writer, not only
// that the limiter answers it.
//
// Prints, for each server, the cashier's add-line p50 and p99 alone and under the flood, the
// guests' posts a second with their answers, then the figures of `make bench`'s table (goal: the
// p99 under the flood at most 4 times the p99 alone, in both). Ends with status 1 when a cashier's
// line was refused, a guest got any answer but the order's refusal or 429, the shipped limits
// answered no 429 or the lifted ones any.
//
//   guest_flood_bench [seconds of each kind per server]   (default 6; also GUEST_FLOOD_SECONDS)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "commands/command_table.hpp"
#include "core/database.hpp"
#include "figure.hpp"
#include "lan/guest_limits.hpp"
#include "lan/server.hpp"
#include "lan_client.hpp"
#include "till_commands.hpp"

using namespace zelvorin;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using zelvorin::bench::call;
using zelvorin::bench::ms_since;

namespace {

constexpr int kGuestConnections = 64;
constexpr int kGuestAddresses = 16;
constexpr int kGoodLines = 29;
constexpr std::int64_t kUnknownProduct = 987654321;
constexpr const char* kCashierPin = "8096";
constexpr const char* kRefusal = "ürün bulunamadı";

struct FloodRun {
  std::vector<double> alone;
  std::vector<double> flooded;
  long cashier_refused = 0;
  long guest_posts = 0;
  long guest_refused = 0;  // 400 with the order's refusal
  long guest_limited = 0;  // 429
  long guest_other = 0;    // anything else: a fault
  double flood_seconds = 0;
};

FloodRun run_server(const std::filesystem::path& database_path,
                    const std::vector<std::string>& tokens, std::int64_t order_id,
                    std::int64_t product_id, double seconds) {
  auto server = lan::LanServer::start(database_path, lan::BindAddress{"127.0.0.1", 0}, std::nullopt,
                                      lan::AssetLookup{});
  const std::uint16_t port = server->status().port;
  FloodRun run;

  bench::LanClient cashier(port);
  const std::string cookie = bench::log_in(cashier, kCashierPin);
  const std::string add_line = bench::command_body(
      "add_order_item", {{"order_id", order_id}, {"product_id", product_id}, {"quantity", 1}});

  json items = json::array();
  for (int i = 0; i < kGoodLines; ++i) {
    items.push_back({{"product_id", product_id}, {"quantity", 1 + i % 3}});
  }
  items.push_back({{"product_id", kUnknownProduct}, {"quantity", 1}});
  const std::string refused_order = json{{"kind", "ORDER"}, {"items", items}}.dump();

  std::atomic<bool> flooding{false};
  std::atomic<bool> stop{false};
  std::atomic<long> posts{0}, refused{0}, limited{0}, other{0};
  std::vector<std::thread> guests;
  for (int i = 0; i < kGuestConnections; ++i) {
    guests.emplace_back([&, i] {
      bench::LanClient phone(port, "127.0.0." + std::to_string(2 + i % kGuestAddresses));
      const std::string target = "/api/qr/" + tokens[i % tokens.size()];
      while (!stop.load()) {
        if (!flooding.load()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          continue;
        }
        const bench::LanAnswer answer = phone.post(target, refused_order);
        posts.fetch_add(1);
        if (answer.status == 400 && answer.body.find(kRefusal) != std::string::npos) {
          refused.fetch_add(1);
        } else if (answer.status == 429) {
          limited.fetch_add(1);
        } else {
          other.fetch_add(1);
        }
      }
    });
  }

  // Rounds of one second take turns, so that the order's growth weighs on both sets alike.
  const int rounds = std::max(1, static_cast<int>(seconds + 0.5));
  for (int round = 0; round < 2 * rounds; ++round) {
    const bool flood = round % 2 == 1;
    flooding = flood;
    // The flood gets going before the cashier's lines of the round are counted.
    if (flood) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start_round = Clock::now();
    const auto end = start_round + std::chrono::seconds(1);
    std::vector<double>& into = flood ? run.flooded : run.alone;
    while (Clock::now() < end) {
      const auto start = Clock::now();
      const bench::LanAnswer answer = cashier.post("/api/command", add_line, cookie);
      into.push_back(ms_since(start));
      if (answer.status != 200) {
        ++run.cashier_refused;
        std::fprintf(stderr, "cashier's line refused: %d %s\n", answer.status, answer.body.c_str());
      }
    }
    if (flood) run.flood_seconds += ms_since(start_round) / 1000.0 + 0.1;
    flooding = false;
    // The posts under way end before the quiet round begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stop = true;
  for (std::thread& guest : guests) guest.join();
  run.guest_posts = posts;
  run.guest_refused = refused;
  run.guest_limited = limited;
  run.guest_other = other;
  return run;
}

// Prints one server's figures; false when its answers show a fault.
bool report(const char* label, const char* figure_label, const FloodRun& run, bool lifted) {
  const bench::Spread alone = bench::spread(run.alone);
  const bench::Spread flooded = bench::spread(run.flooded);
  const double ratio = alone.p99 > 0 ? flooded.p99 / alone.p99 : 0;
  std::printf(
      "%s: cashier add_line alone %zu lines p50 %.2f ms p99 %.2f ms; under the flood %zu lines "
      "p50 %.2f ms p99 %.2f ms (p99 %.2fx); guests %ld posts (%.0f/s): %ld refused, %ld 429, "
      "%ld other\n",
      label, run.alone.size(), alone.p50, alone.p99, run.flooded.size(), flooded.p50, flooded.p99,
      ratio, run.guest_posts, run.guest_posts / std::max(run.flood_seconds, 0.001),
      run.guest_refused, run.guest_limited, run.guest_other);
  bench::print_figure(
      std::string("guest_flood cashier add_line p99 flooded / alone, ") + figure_label, ratio, "x",
      "<= 4");
  bench::print_figure(std::string("guest_flood cashier add_line p99 alone, ") + figure_label,
                      alone.p99, "ms");
  bench::print_figure(std::string("guest_flood refused guest posts, ") + figure_label,
                      run.guest_posts / std::max(run.flood_seconds, 0.001), "req/s");
  bool sound = run.cashier_refused == 0 && run.guest_other == 0 && run.guest_posts > 0;
  if (lifted && run.guest_limited != 0) {
    std::fprintf(stderr, "%s: %ld posts answered 429 with the limits lifted\n", label,
                 run.guest_limited);
    sound = false;
  }
  if (!lifted && run.guest_limited == 0) {
    std::fprintf(stderr, "%s: no post answered 429 with the limits as shipped\n", label);
    sound = false;
  }
  if (run.guest_other != 0) {
    std::fprintf(stderr, "%s: %ld guest answers were neither the refusal nor 429\n", label,
                 run.guest_other);
  }
  return sound;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const double seconds = bench::run_seconds(argc, argv, "GUEST_FLOOD_SECONDS", 6);
    if (seconds <= 0) {
      std::fprintf(stderr, "usage: guest_flood_bench [seconds of each kind per server]\n");
      return 2;
    }
    const std::filesystem::path database_path = bench::bench_folder() / "zelvorin.db";
    std::vector<std::string> tokens;
    std::int64_t order_id = 0;
    std::int64_t product_id = 0;
    {
      commands::AppState state;
      state.database.emplace(db::Database::open(database_path));
      const std::int64_t staff_id = call(state, "verify_pin", {{"pin_code", "6071"}})["id"];
      bench::module_call(
          state, staff_id, "save_settings",
          {{"business_name", "Deniz Kafe"}, {"qr_menu", true}, {"qr_ordering", true}});
      for (const json& row : bench::module_call(state, staff_id, "qr_tables", json::object())) {
        if (tokens.size() < static_cast<std::size_t>(kGuestAddresses)) {
          tokens.push_back(row.at("token").get<std::string>());
        }
      }
      // The cashier works on the floor's last table.
      order_id =
          call(state, "open_or_get_order",
               {{"table_id", bench::last_table_id(state)}, {"staff_id", staff_id}})["order"]["id"];
      product_id = bench::add_first_plain_product(state, order_id, bench::menu_product_ids(state));
    }

    const std::string seam(lan::kGuestLimitsVariable);
    ::unsetenv(seam.c_str());
    const FloodRun shipped = run_server(database_path, tokens, order_id, product_id, seconds);
    ::setenv(seam.c_str(), "off", 1);
    const FloodRun lifted = run_server(database_path, tokens, order_id, product_id, seconds);
    ::unsetenv(seam.c_str());

    const bool shipped_sound = report("limits as shipped", "limits as shipped", shipped, false);
    const bool lifted_sound = report("limits lifted", "limits lifted", lifted, true);
    return shipped_sound && lifted_sound ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "guest_flood_bench: %s\n", error.what());
    return 1;
  }
}
