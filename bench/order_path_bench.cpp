// The counter's hot path on a database with a year of history: opening a table's order, adding
// lines with modifiers, changing a quantity and loading the order, each beside the floor that the
// disk sets for one durable write ("BEGIN IMMEDIATE", one small insert, "COMMIT").
//
// Every operation reports its median and 99th percentile in microseconds (counters p50_us and
// p99_us). ZELVORIN_BENCH_ORDERS sets the size of the history (default 50000); running it again
// with 200000 shows whether a cost grows with the history. The program's background checkpoint
// runs beside them, as it does beside the till; the writes report the largest log they saw
// (wal_max_mb) and the processor time of their own thread per call (cpu_us).
//
// After the run it prints its figures for `make bench`, named after the history's size: the
// floor's and adding a line's median, 99th percentile and processor time, adding a line's 99th
// percentile over the floor's (at most 2), and the largest log (under 16 MB).
//
// ZELVORIN_BENCH_SQLITE_CHECKPOINT=1 runs the same with SQLite's own automatic checkpoint on the
// writing connection instead of the background one, to compare; its figures' names say so.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "core/clock.hpp"
#include "core/wal_checkpoint.hpp"
#include "figure.hpp"
#include "orders/order_add.hpp"
#include "orders/order_edit.hpp"
#include "orders/order_open.hpp"
#include "orders/orders.hpp"

namespace zelvorin::bench {
namespace {

struct Env : TillBase {
  std::int64_t orders = 0;
  bool sqlite_checkpoint = false;
  std::jthread checkpoint;
};

// What a measured write keeps for the figures printed after the run.
struct Measured {
  double p50_us = 0;
  double p99_us = 0;
  double cpu_us = 0;  // the calling thread's processor time per call
  double wal_max_kb = 0;
  bool ran = false;
};
Measured floor_measured;
Measured add_line_measured;

Env& env() {
  static Env* instance = [] {
    auto* e = new Env;
    e->orders = history_orders();
    open_till(*e, e->orders, db::now_unix_seconds());
    db::Connection& c = *e->connection;
    c.execute_script("CREATE TABLE IF NOT EXISTS bench_floor (v INTEGER)");
    // The seeded history goes into the file before anything is measured. The log file keeps its
    // size, which the first commit cuts to the program's limit, as after a busy day: from then on
    // commits write over it in place, and the background checkpoint keeps it from growing. It
    // stops before the folder is removed.
    c.execute_script("PRAGMA wal_checkpoint(PASSIVE)");
    const char* compare = std::getenv("ZELVORIN_BENCH_SQLITE_CHECKPOINT");
    e->sqlite_checkpoint = compare != nullptr && std::string(compare) == "1";
    if (e->sqlite_checkpoint) {
      // SQLite's default, which also takes the place of the program's commit hook.
      c.execute_script("PRAGMA wal_autocheckpoint = 1000");
    } else {
      e->checkpoint = db::spawn_checkpoint_thread(e->dir / "zelvorin.db");
    }
    static Env* stopping = e;
    std::atexit([] { stopping->checkpoint = std::jthread(); });
    return e;
  }();
  return *instance;
}

void report(benchmark::State& state, std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  state.counters["p50_us"] = at_percent(samples, 50);
  state.counters["p99_us"] = at_percent(samples, 99);
}

// A write's samples, processor time and largest log, as counters and for the figures.
void report_write(benchmark::State& state, std::vector<double>& samples, double cpu_us_total,
                  double largest_log_kb, Measured& measured) {
  report(state, samples);
  measured.p50_us = state.counters["p50_us"];
  measured.p99_us = state.counters["p99_us"];
  measured.cpu_us = cpu_us_total / static_cast<double>(samples.size());
  measured.wal_max_kb = largest_log_kb;
  measured.ran = true;
  state.counters["cpu_us"] = measured.cpu_us;
  state.counters["wal_max_mb"] = largest_log_kb / 1024.0;
}

// The log's size in kilobytes after a write, the largest kept.
void note_log(Env& e, double& largest_kb) {
  const double kb = static_cast<double>(db::wal_file_state(e.dir / "zelvorin.db").bytes) / 1024.0;
  largest_kb = std::max(largest_kb, kb);
}

void BM_DiskFloor(benchmark::State& state) {
  Env& e = env();
  std::vector<double> samples;
  double cpu_us = 0;
  double largest_log = 0;
  for (auto _ : state) {
    const double cpu_before = thread_cpu_us();
    const double us = time_us([&] {
      db::WriteScope scope(*e.connection);
      e.connection->execute("INSERT INTO bench_floor (v) VALUES (?1)", 1);
      scope.commit();
    });
    cpu_us += thread_cpu_us() - cpu_before;
    state.SetIterationTime(us / 1e6);
    samples.push_back(us);
    note_log(e, largest_log);
  }
  report_write(state, samples, cpu_us, largest_log, floor_measured);
}

void BM_OpenTableOrder(benchmark::State& state) {
  Env& e = env();
  std::vector<double> samples;
  for (auto _ : state) {
    state.PauseTiming();
    if (auto open = ops::find_open_order_of_table(*e.connection, e.table_id)) {
      ops::cancel_empty_order(*e.connection, *open, std::nullopt);
    }
    state.ResumeTiming();
    const double us =
        time_us([&] { ops::open_or_get_order(*e.connection, e.table_id, std::nullopt); });
    state.SetIterationTime(us / 1e6);
    samples.push_back(us);
  }
  report(state, samples);
}

void BM_AddLineWithModifiers(benchmark::State& state) {
  Env& e = env();
  std::vector<double> samples;
  std::int64_t order_id = fresh_order(*e.connection, e.table_id);
  std::int64_t added = 0;
  double cpu_us = 0;
  double largest_log = 0;
  for (auto _ : state) {
    // Three lines to an order, as a table orders them; then a new order.
    if (added % 3 == 0) {
      state.PauseTiming();
      order_id = fresh_order(*e.connection, e.table_id);
      state.ResumeTiming();
    }
    const std::optional<std::string> note = "not " + std::to_string(added % 3);
    const double cpu_before = thread_cpu_us();
    const double us = time_us([&] {
      ops::add_order_item(*e.connection, order_id, e.latte_id, 1, note, e.latte_modifiers);
    });
    cpu_us += thread_cpu_us() - cpu_before;
    ++added;
    state.SetIterationTime(us / 1e6);
    samples.push_back(us);
    note_log(e, largest_log);
  }
  report_write(state, samples, cpu_us, largest_log, add_line_measured);
}

void BM_ChangeQuantity(benchmark::State& state) {
  Env& e = env();
  const std::int64_t order_id = fresh_order(*e.connection, e.table_id);
  const auto details =
      ops::add_order_item(*e.connection, order_id, e.latte_id, 1, std::nullopt, e.latte_modifiers);
  const std::int64_t item_id = details.items.back().id;
  std::vector<double> samples;
  std::int64_t quantity = 1;
  for (auto _ : state) {
    quantity = quantity == 1 ? 2 : 1;
    const double us = time_us([&] { ops::set_pending_quantity(*e.connection, item_id, quantity); });
    state.SetIterationTime(us / 1e6);
    samples.push_back(us);
  }
  report(state, samples);
}

void BM_LoadOrder(benchmark::State& state) {
  Env& e = env();
  const std::int64_t order_id = fresh_order(*e.connection, e.table_id);
  for (int i = 0; i < 3; ++i) {
    ops::add_order_item(*e.connection, order_id, e.latte_id, 1,
                        std::optional<std::string>("n" + std::to_string(i)), e.latte_modifiers);
  }
  std::vector<double> samples;
  for (auto _ : state) {
    const double us =
        time_us([&] { benchmark::DoNotOptimize(ops::get_order(*e.connection, order_id)); });
    state.SetIterationTime(us / 1e6);
    samples.push_back(us);
  }
  report(state, samples);
}

BENCHMARK(BM_DiskFloor)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenTableOrder)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddLineWithModifiers)
    ->UseManualTime()
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangeQuantity)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadOrder)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

// "50k" for 50000 orders; the figures of two history sizes differ only in it.
std::string history_label(std::int64_t orders) {
  if (orders % 1000 == 0) return std::to_string(orders / 1000) + "k";
  return std::to_string(orders);
}

void print_figures() {
  if (!floor_measured.ran && !add_line_measured.ran) return;
  const std::string size = ", " + history_label(env().orders) + " orders" +
                           (env().sqlite_checkpoint ? ", sqlite checkpoint" : "");
  if (floor_measured.ran) {
    print_figure("order_path floor p50" + size, floor_measured.p50_us, "us");
    print_figure("order_path floor p99" + size, floor_measured.p99_us, "us");
    print_figure("order_path floor cpu" + size, floor_measured.cpu_us, "us");
  }
  if (add_line_measured.ran) {
    print_figure("order_path add_line p50" + size, add_line_measured.p50_us, "us");
    print_figure("order_path add_line p99" + size, add_line_measured.p99_us, "us");
    print_figure("order_path add_line cpu" + size, add_line_measured.cpu_us, "us");
    print_figure("order_path wal max" + size,
                 std::max(floor_measured.wal_max_kb, add_line_measured.wal_max_kb), "KB",
                 "< 16384");
  }
  if (floor_measured.ran && add_line_measured.ran && floor_measured.p99_us > 0) {
    print_figure("order_path add_line p99 / floor" + size,
                 add_line_measured.p99_us / floor_measured.p99_us, "x", "<= 2");
  }
}

}  // namespace
}  // namespace zelvorin::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  zelvorin::bench::print_figures();
  benchmark::Shutdown();
  return 0;
}
