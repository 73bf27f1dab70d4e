// The till's side of the LAN load benchmark: while browsers load the LAN server, the desktop
// handle keeps writing orders to the same file through the desktop command path, one line at a
// time on a table of its own. Before the load it measures, on the same handle and file, the floor
// that the disk sets for one durable write ("BEGIN IMMEDIATE", one small insert, "COMMIT") and
// prints "writer ready"; then it writes until the seconds have passed or the stop file exists.
// Prints the floor, how many lines it wrote, the latency of each write (median, 99th percentile,
// worst), where the writes' time went (on a processor, waiting for one, on the disk or a lock; for
// all of them and for the slowest 1 %), every refusal, counting those that report a locked
// database, and the figure of the writes' 99th percentile over the floor's.
//
//   desktop_writer_bench <database file> <seconds> [<stop file>]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "commands/command_table.hpp"
#include "core/database.hpp"
#include "core/transaction.hpp"
#include "figure.hpp"
#include "till_commands.hpp"

using namespace zelvorin;
using nlohmann::json;
using zelvorin::bench::call;
using zelvorin::bench::quantile;

namespace {

// The commit floor while nothing else runs: this many commits, or as many as fit in the time;
// enough of them that a few slow flushes of a shared disk do not make the 99th percentile.
constexpr int kFloorCommits = 3000;
constexpr auto kFloorTime = std::chrono::seconds(3);

struct WriteTime {
  double wall_ms;
  double cpu_ms;
  double queued_ms;
};

// The calling thread's time spent runnable but waiting for a processor so far, in ms; 0 where the
// system does not tell.
double queued_ms() {
  std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
  if (file == nullptr) return 0;
  unsigned long long running_ns = 0;
  unsigned long long waiting_ns = 0;
  const bool read = std::fscanf(file, "%llu %llu", &running_ns, &waiting_ns) == 2;
  std::fclose(file);
  return read ? static_cast<double>(waiting_ns) / 1e6 : 0;
}

// The mean split of all writes and of the slowest 1 % (those at or above the 99th percentile of
// `sorted_ms`): whether the tail is the processor's or the disk's.
void print_write_times(const std::vector<WriteTime>& times, const std::vector<double>& sorted_ms) {
  if (times.empty()) return;
  const double p99 = quantile(sorted_ms, 0.99);
  WriteTime all{0, 0, 0};
  WriteTime slow{0, 0, 0};
  std::size_t slow_count = 0;
  for (const WriteTime& time : times) {
    for (WriteTime* sum : {&all, time.wall_ms >= p99 ? &slow : nullptr}) {
      if (sum == nullptr) continue;
      sum->wall_ms += time.wall_ms;
      sum->cpu_ms += time.cpu_ms;
      sum->queued_ms += time.queued_ms;
    }
    if (time.wall_ms >= p99) ++slow_count;
  }
  const auto line = [](const char* what, const WriteTime& sum, std::size_t count) {
    const double n = static_cast<double>(count);
    std::printf(
        "  %s: %.3f ms a write, of which %.3f on a processor, %.3f waiting for one, %.3f "
        "on the disk or a lock\n",
        what, sum.wall_ms / n, sum.cpu_ms / n, sum.queued_ms / n,
        (sum.wall_ms - sum.cpu_ms - sum.queued_ms) / n);
  };
  line("all writes", all, times.size());
  if (slow_count > 0) line("the slowest 1 %", slow, slow_count);
}

std::vector<double> measure_floor(db::Database& database) {
  database.with_lock([](db::Connection& c) {
    c.execute_script("CREATE TABLE IF NOT EXISTS bench_floor (v INTEGER)");
  });
  std::vector<double> samples;
  const auto end = std::chrono::steady_clock::now() + kFloorTime;
  while (samples.size() < kFloorCommits && std::chrono::steady_clock::now() < end) {
    const auto start = std::chrono::steady_clock::now();
    database.with_lock([](db::Connection& c) {
      db::in_write_scope(
          c, [](db::Connection& w) { w.execute("INSERT INTO bench_floor (v) VALUES (?1)", 1); });
    });
    samples.push_back(bench::ms_since(start));
  }
  std::sort(samples.begin(), samples.end());
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    // `make bench` runs every benchmark without arguments; this one runs inside lan_load.sh.
    std::printf("desktop_writer_bench: run by bench/lan_load.sh, beside the LAN load\n");
    return 0;
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: desktop_writer_bench <database file> <seconds> [<stop file>]\n");
    return 2;
  }
  const std::optional<std::filesystem::path> stop_file =
      argc == 4 ? std::optional<std::filesystem::path>(argv[3]) : std::nullopt;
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
    const std::int64_t table_id = bench::last_table_id(state);
    const std::vector<std::int64_t> products = bench::menu_product_ids(state);
    const std::int64_t order_id =
        call(state, "open_or_get_order",
             {{"table_id", table_id}, {"staff_id", staff_id}})["order"]["id"];

    const std::int64_t product_id = bench::add_first_plain_product(state, order_id, products);

    const std::vector<double> floor = measure_floor(*state.database);
    std::printf("desktop commit floor, idle: %zu commits, p50 %.3f ms, p99 %.3f ms\n", floor.size(),
                quantile(floor, 0.5), quantile(floor, 0.99));
    std::vector<double> latencies_ms;
    // Where each write's time went: on a processor, waiting for one, and the rest (the disk's
    // syncs and any lock waited for).
    std::vector<WriteTime> times;
    long refused = 0;
    long locked = 0;
    // Adds lines until the time has passed, the stop file exists or `count` lines are written.
    const auto write_lines = [&](std::chrono::steady_clock::time_point end, std::size_t count) {
      latencies_ms.clear();
      times.clear();
      while (latencies_ms.size() < count && std::chrono::steady_clock::now() < end &&
             !(stop_file && std::filesystem::exists(*stop_file))) {
        const double cpu_before = bench::thread_cpu_us();
        const double queued_before = queued_ms();
        const auto start = std::chrono::steady_clock::now();
        auto reply = commands::dispatch_command(
            state, "add_order_item",
            {{"order_id", order_id}, {"product_id", product_id}, {"quantity", 1}});
        latencies_ms.push_back(bench::ms_since(start));
        times.push_back({latencies_ms.back(), (bench::thread_cpu_us() - cpu_before) / 1000,
                         queued_ms() - queued_before});
        if (!reply || !reply->ok) {
          ++refused;
          const std::string text = reply ? reply->text : "";
          if (text.find("locked") != std::string::npos || text.find("busy") != std::string::npos)
            ++locked;
          std::fprintf(stderr, "desktop write refused: %s\n", text.c_str());
        }
      }
      std::sort(latencies_ms.begin(), latencies_ms.end());
    };
    // The same writes while the server is idle, to tell what the load adds to them.
    write_lines(std::chrono::steady_clock::now() + kFloorTime, kFloorCommits);
    if (latencies_ms.empty()) throw std::runtime_error("no write was made");
    const double idle_p99 = quantile(latencies_ms, 0.99);
    std::printf("desktop writes, idle: %zu lines, p50 %.3f ms, p99 %.3f ms\n", latencies_ms.size(),
                quantile(latencies_ms, 0.5), idle_p99);
    print_write_times(times, latencies_ms);
    std::printf("writer ready\n");
    std::fflush(stdout);

    write_lines(std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(seconds),
                static_cast<std::size_t>(-1));
    if (latencies_ms.empty()) throw std::runtime_error("no write was made");
    std::sort(latencies_ms.begin(), latencies_ms.end());
    const auto at = [&](double q) { return quantile(latencies_ms, q); };
    std::printf(
        "desktop writes during the load: %zu lines, p50 %.2f ms, p99 %.2f ms, max %.2f ms, "
        "refused %ld, locked %ld\n",
        latencies_ms.size(), at(0.5), at(0.99), latencies_ms.back(), refused, locked);
    print_write_times(times, latencies_ms);
    bench::print_figure("lan_load till add_line p99, 64 conns", at(0.99), "ms");
    bench::print_figure("lan_load till add_line p99, idle", idle_p99, "ms");
    bench::print_figure("lan_load till commit floor p50, idle", quantile(floor, 0.5), "ms");
    bench::print_figure("lan_load till commit floor p99, idle", quantile(floor, 0.99), "ms");
    bench::print_figure("lan_load till add_line p99 / idle floor, 64 conns",
                        at(0.99) / quantile(floor, 0.99), "x", "<= 2");
    return locked == 0 && refused == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "desktop_writer_bench: %s\n", error.what());
    return 1;
  }
}
