// The counter's hot path on a database with a year of history: opening a table's order, adding
// lines with modifiers, changing a quantity and loading the order, each beside the floor that the
// disk sets for one durable write ("BEGIN IMMEDIATE", one small insert, "COMMIT").
//
// Every operation reports its median and 99th percentile in microseconds (counters p50_us and
// p99_us). ZELVORIN_BENCH_ORDERS sets the size of the history (default 50000); running it again
// with 200000 shows whether a cost grows with the history. The program's background checkpoint
// runs beside them, as it does beside the till; the writes report the largest log they saw
// (wal_max_mb).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/open.hpp"
#include "core/wal_checkpoint.hpp"
#include "history_seed.hpp"
#include "orders/order_add.hpp"
#include "orders/order_edit.hpp"
#include "orders/order_open.hpp"
#include "orders/orders.hpp"

namespace zelvorin::bench {
namespace {

struct Env {
  std::filesystem::path dir;
  std::unique_ptr<db::Connection> connection;
  std::int64_t table_id = 0;
  std::int64_t latte_id = 0;
  std::vector<std::int64_t> latte_modifiers;
  std::jthread checkpoint;
};

Env& env() {
  static Env* instance = [] {
    auto* e = new Env;
    e->dir = bench_folder();
    e->connection = std::make_unique<db::Connection>(db::open_connection(e->dir / "zelvorin.db"));
    db::Connection& c = *e->connection;
    const char* size = std::getenv("ZELVORIN_BENCH_ORDERS");
    const std::int64_t orders = size ? std::atoll(size) : 50000;
    seed_history(c, orders, db::now_unix_seconds());
    c.execute_script("CREATE TABLE IF NOT EXISTS bench_floor (v INTEGER)");
    e->table_id = c.query_int64("SELECT MIN(id) FROM tables");
    e->latte_id = c.query_int64("SELECT id FROM products WHERE name = 'Latte'");
    // One option of a single-choice group and one of a multiple-choice group.
    e->latte_modifiers = {c.query_int64("SELECT id FROM modifiers WHERE name = 'Yulaf Sütü'"),
                          c.query_int64("SELECT id FROM modifiers WHERE name = 'Ekstra Shot'")};
    // The seeded history goes into the file before anything is measured; from then on the
    // background checkpoint keeps the log small. It stops before the folder is removed.
    c.execute_script("PRAGMA wal_checkpoint(TRUNCATE)");
    e->checkpoint = db::spawn_checkpoint_thread(e->dir / "zelvorin.db");
    static Env* stopping = e;
    std::atexit([] { stopping->checkpoint = std::jthread(); });
    return e;
  }();
  return *instance;
}

// Times one call and returns microseconds.
template <class F>
double time_us(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(stop - start).count();
}

void report(benchmark::State& state, std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  state.counters["p50_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[samples.size() * 99 / 100];
}

// The log's size in megabytes after a write, the largest kept.
void note_log(Env& e, double& largest) {
  const double mb =
      static_cast<double>(db::wal_file_state(e.dir / "zelvorin.db").bytes) / (1024.0 * 1024.0);
  largest = std::max(largest, mb);
}

std::int64_t fresh_order(Env& e) {
  const auto open = ops::find_open_order_of_table(*e.connection, e.table_id);
  if (open) {
    e.connection->execute("UPDATE order_items SET status = 'VOID' WHERE order_id = ?1", *open);
    ops::cancel_empty_order(*e.connection, *open, std::nullopt);
  }
  return ops::open_or_get_order(*e.connection, e.table_id, std::nullopt).order.id;
}

void BM_DiskFloor(benchmark::State& state) {
  Env& e = env();
  std::vector<double> samples;
  double largest_log = 0;
  for (auto _ : state) {
    const double us = time_us([&] {
      db::WriteScope scope(*e.connection);
      e.connection->execute("INSERT INTO bench_floor (v) VALUES (?1)", 1);
      scope.commit();
    });
    state.SetIterationTime(us / 1e6);
    samples.push_back(us);
    note_log(e, largest_log);
  }
  report(state, samples);
  state.counters["wal_max_mb"] = largest_log;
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
  std::int64_t order_id = fresh_order(e);
  std::int64_t added = 0;
  double largest_log = 0;
  for (auto _ : state) {
    // Three lines to an order, as a table orders them; then a new order.
    if (added % 3 == 0) {
      state.PauseTiming();
      order_id = fresh_order(e);
      state.ResumeTiming();
    }
    const std::optional<std::string> note = "not " + std::to_string(added % 3);
    const double us = time_us([&] {
      ops::add_order_item(*e.connection, order_id, e.latte_id, 1, note, e.latte_modifiers);
    });
    ++added;
    state.SetIterationTime(us / 1e6);
    samples.push_back(us);
    note_log(e, largest_log);
  }
  report(state, samples);
  state.counters["wal_max_mb"] = largest_log;
}

void BM_ChangeQuantity(benchmark::State& state) {
  Env& e = env();
  const std::int64_t order_id = fresh_order(e);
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
  const std::int64_t order_id = fresh_order(e);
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

}  // namespace
}  // namespace zelvorin::bench

BENCHMARK_MAIN();
