// The guest side of the LAN server under load while the till works: on the seeded menu, 50
// keep-alive connections fetch one table's guest menu back to back and 10 counter devices poll the
// customer display and the ready board once a second, while the till adds lines to an order
// through its own handle on the same file. The till's add-line latency is measured in rounds of
// one second that take turns without and with the guests and devices, in the same run. Prints the
// guest-menu requests per second with their median and 99th percentile, the devices' polls, the
// till's median and 99th percentile in both phases and their ratio, and every failed answer, then
// the figures of `make bench`'s table (goal: the till's median with the guests at most 1.5 times
// its median alone); ends with status 1 when any guest or device request failed or a till write
// was refused.
//
//   guest_load_bench [seconds of each kind]   (default 10; also GUEST_LOAD_SECONDS)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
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

constexpr int kGuests = 50;
constexpr int kDevices = 10;

}  // namespace

int main(int argc, char** argv) {
  try {
    const double seconds = bench::run_seconds(argc, argv, "GUEST_LOAD_SECONDS", 10);
    if (seconds <= 0) {
      std::fprintf(stderr, "usage: guest_load_bench [seconds of each kind]\n");
      return 2;
    }
    const std::filesystem::path database_path = bench::bench_folder() / "zelvorin.db";

    commands::AppState state;
    state.database.emplace(db::Database::open(database_path));
    const json login = call(state, "verify_pin", {{"pin_code", "6071"}});
    const std::int64_t staff_id = login["id"];
    const json saved = bench::module_call(state, staff_id, "save_settings",
                                          {{"business_name", "Deniz Kafe"},
                                           {"qr_menu", true},
                                           {"qr_ordering", true},
                                           {"display", true},
                                           {"queue", true}});
    const std::string display_key = saved["display_key"];
    const std::string queue_key = saved["queue_key"];
    const json tokens = bench::module_call(state, staff_id, "qr_tables", json::object());
    const std::string guest_target = "/api/qr/" + tokens.at(0)["token"].get<std::string>();

    // The till works on the floor's last table, away from the guests' table.
    const std::int64_t table_id = bench::last_table_id(state);
    const std::int64_t order_id =
        call(state, "open_or_get_order",
             {{"table_id", table_id}, {"staff_id", staff_id}})["order"]["id"];
    const std::vector<std::int64_t> products = bench::menu_product_ids(state);
    const std::size_t menu_products = products.size();
    const std::int64_t product_id = bench::add_first_plain_product(state, order_id, products);

    // The guests load the server on purpose: their rate limits are lifted.
    ::setenv(std::string(lan::kGuestLimitsVariable).c_str(), "off", 1);
    auto server = lan::LanServer::start(database_path, lan::BindAddress{"127.0.0.1", 0},
                                        std::nullopt, lan::AssetLookup{});
    const std::uint16_t port = server->status().port;
    {
      bench::LanClient probe(port);
      if (probe.get(guest_target) != 200) throw std::runtime_error("the guest menu did not open");
    }

    // Quiet and loaded rounds of one second take turns, so that the file's growth during the run
    // weighs on both sets of figures alike.
    std::atomic<bool> loaded_round{false};
    std::atomic<bool> stop{false};
    std::mutex merge;
    std::vector<double> guest_latencies;
    std::atomic<long> guest_failed{0};
    std::atomic<long> device_polls{0};
    std::atomic<long> device_failed{0};
    const auto idle_until_loaded = [&] {
      while (!stop.load() && !loaded_round.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    };
    std::vector<std::thread> clients;
    for (int i = 0; i < kGuests; ++i) {
      clients.emplace_back([&] {
        bench::LanClient connection(port);
        std::vector<double> mine;
        while (!stop.load()) {
          idle_until_loaded();
          if (stop.load()) break;
          const auto start = Clock::now();
          const int status = connection.get(guest_target);
          mine.push_back(ms_since(start));
          if (status != 200) guest_failed.fetch_add(1);
        }
        std::lock_guard guard(merge);
        guest_latencies.insert(guest_latencies.end(), mine.begin(), mine.end());
      });
    }
    for (int i = 0; i < kDevices; ++i) {
      clients.emplace_back([&] {
        bench::LanClient connection(port);
        auto next = Clock::now();
        while (!stop.load()) {
          idle_until_loaded();
          if (stop.load()) break;
          if (Clock::now() >= next) {
            for (const std::string& target :
                 {"/api/ekran/" + display_key, "/api/sira/" + queue_key}) {
              if (connection.get(target) != 200) device_failed.fetch_add(1);
              device_polls.fetch_add(1);
            }
            next = Clock::now() + std::chrono::seconds(1);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      });
    }

    const auto round = std::chrono::duration<double>(1);
    const int rounds = std::max(1, static_cast<int>(seconds));
    std::vector<double> quiet_latencies;
    std::vector<double> loaded_latencies;
    long refused_quiet = 0;
    long refused_loaded = 0;
    double loaded_ms = 0;
    for (int i = 0; i < rounds; ++i) {
      loaded_round.store(false);
      bench::add_lines_for(state, order_id, product_id, round, quiet_latencies, refused_quiet);
      loaded_round.store(true);
      const auto loaded_start = Clock::now();
      bench::add_lines_for(state, order_id, product_id, round, loaded_latencies, refused_loaded);
      loaded_ms += ms_since(loaded_start);
    }
    stop.store(true);
    for (std::thread& client : clients) client.join();
    const double guest_seconds = loaded_ms / 1000.0;
    const bench::Spread guests = bench::spread(std::move(guest_latencies));
    const bench::Spread quiet = bench::spread(std::move(quiet_latencies));
    const bench::Spread loaded = bench::spread(std::move(loaded_latencies));

    std::printf(
        "guest load: seeded menu of %zu products, %d guest connections, %d devices, "
        "%.0f s of each kind, %u processors\n",
        menu_products, kGuests, kDevices, seconds, std::thread::hardware_concurrency());
    std::printf(
        "guest menu GET /api/qr/{code}: %zu requests, %.0f req/s, p50 %.2f ms, p99 %.2f ms, "
        "max %.2f ms, failed %ld\n",
        guests.count, static_cast<double>(guests.count) / guest_seconds, guests.p50, guests.p99,
        guests.max, guest_failed.load());
    std::printf("devices /api/ekran and /api/sira: %ld polls, failed %ld\n", device_polls.load(),
                device_failed.load());
    const auto till_line = [](const char* name, const bench::Spread& f, long refused) {
      std::printf(
          "till add line %-12s %zu lines, p50 %.2f ms, p99 %.2f ms, max %.2f ms, "
          "refused %ld\n",
          name, f.count, f.p50, f.p99, f.max, refused);
    };
    till_line("alone:", quiet, refused_quiet);
    till_line("with guests:", loaded, refused_loaded);
    std::printf("till with guests / alone: p50 %.2fx (goal: at most 1.50x), p99 %.2fx\n",
                quiet.p50 > 0 ? loaded.p50 / quiet.p50 : 0,
                quiet.p99 > 0 ? loaded.p99 / quiet.p99 : 0);
    // A ratio without a quiet figure to divide by is no measurement: NaN, shown as missing.
    const auto ratio = [](double loaded_ms, double quiet_ms) {
      return quiet_ms > 0 ? loaded_ms / quiet_ms : std::numeric_limits<double>::quiet_NaN();
    };
    bench::print_figure("guest_load till add_line p50 with guests / alone",
                        ratio(loaded.p50, quiet.p50), "x", "<= 1.5");
    bench::print_figure("guest_load till add_line p99 with guests / alone",
                        ratio(loaded.p99, quiet.p99), "x");
    bench::print_figure("guest_load guest menu", static_cast<double>(guests.count) / guest_seconds,
                        "req/s");
    bench::print_figure("guest_load guest menu p99", guests.p99, "ms");
    const bool clean = guest_failed.load() == 0 && device_failed.load() == 0 &&
                       refused_quiet == 0 && refused_loaded == 0;
    return clean ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "guest_load_bench: %s\n", error.what());
    return 1;
  }
}
