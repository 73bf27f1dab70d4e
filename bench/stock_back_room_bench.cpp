// The back room's two lists on a database with a year of history: the reorder suggestion (the
// use of the last 14 days of every stock item and each listed item's last purchase) and the
// purchase list of a 400-day range with its lines. Both run as the program runs them, through the
// action table and the module runner on the locked handle, as an admin.
//
// The history is the order benchmark's year of closed orders (300 a day) beside the back room of
// stock_history_seed.hpp: 500 stock items with daily moves, the stock moves of the orders, and 40
// purchases a week. Every operation reports its median and 99th percentile in milliseconds
// (counters p50_ms and p99_ms). ZELVORIN_BENCH_DAYS sets the length of the history (default 365);
// running it again with 730 shows whether a cost grows with the history rather than with the
// rows of its window.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "bench_support.hpp"
#include "commands/module_runner.hpp"
#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/database.hpp"
#include "core/open.hpp"
#include "costing/costing.hpp"
#include "costing/stockplan.hpp"
#include "figure.hpp"
#include "stock_history_seed.hpp"

namespace zelvorin::bench {
namespace {

struct Env {
  std::filesystem::path dir;
  std::unique_ptr<db::Database> database;
  modules::ActionTable table;
  modules::PostCommitHooks hooks;
  std::int64_t admin_id = 0;
  std::string range_start;
  std::string range_end;
};

Env& env() {
  static Env* instance = [] {
    auto* e = new Env;
    e->dir = bench_folder();
    const std::filesystem::path file = e->dir / "zelvorin.db";
    const std::int64_t now = db::now_unix_seconds();
    StockHistorySize size;
    size.days = std::max<std::int64_t>(env_int64("ZELVORIN_BENCH_DAYS", size.days), 1);
    {
      db::Connection c = db::open_connection(file);
      seed_history(c, size.days * size.orders_per_day, now);
      seed_stock_history(c, size, now);
      e->admin_id = c.query_int64("SELECT MIN(id) FROM staff WHERE role = 'ADMIN'");
    }
    e->database = std::make_unique<db::Database>(db::Database::open(file));
    costing::register_actions(e->table);
    stockplan::register_actions(e->table);
    // 400 local days ending today: the longest range the list accepts.
    e->range_start = admin::local_day_range(std::nullopt, now - 399 * 86400).date;
    e->range_end = admin::local_day_range(std::nullopt, now).date;
    return e;
  }();
  return *instance;
}

// The median of each action's runs, printed as its figure at the end.
std::map<std::string, double>& medians() {
  static std::map<std::string, double> values;
  return values;
}

void report(benchmark::State& state, std::vector<double>& samples, std::size_t rows,
            std::string_view action) {
  std::sort(samples.begin(), samples.end());
  state.counters["p50_ms"] = at_percent(samples, 50);
  state.counters["p99_ms"] = at_percent(samples, 99);
  state.counters["rows"] = static_cast<double>(rows);
  medians()[std::string(action)] = at_percent(samples, 50);
}

void run_action(benchmark::State& state, std::string_view action, const nlohmann::json& payload) {
  Env& e = env();
  std::vector<double> samples;
  std::size_t rows = 0;
  for (auto _ : state) {
    nlohmann::json result;
    const double ms = time_ms([&] {
      modules::ActionContext ctx;
      ctx.staff_id = e.admin_id;
      ctx.payload = payload;
      result = modules::dispatch_action(e.table, e.hooks, *e.database, action, std::move(ctx));
    });
    rows = result.size();
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(ms / 1e3);
    samples.push_back(ms);
  }
  report(state, samples, rows, action);
}

void BM_Reorder(benchmark::State& state) { run_action(state, "reorder", {{"cover_days", 7}}); }

void BM_Purchases400Days(benchmark::State& state) {
  Env& e = env();
  run_action(state, "purchases", {{"start", e.range_start}, {"end", e.range_end}});
}

BENCHMARK(BM_Reorder)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Purchases400Days)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelvorin::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  using zelvorin::bench::medians;
  using zelvorin::bench::print_figure;
  if (medians().count("reorder") != 0) {
    print_figure("reorder", medians().at("reorder"), "ms", "< 100");
  }
  if (medians().count("purchases") != 0) {
    print_figure("purchases 400 days", medians().at("purchases"), "ms", "< 100");
  }
  return 0;
}
