// The counter's hot path while the branch publishes into its shared folder: adding a line with
// modifiers alone, and the same while another thread, on a handle of its own, publishes the shared
// menu and the branch summary in a loop (reading the catalogue and the history, writing the files
// and flushing them to the disk).
//
// Every run reports its median and 99th percentile in microseconds (counters p50_us and p99_us)
// and the publishes that ran meanwhile (publishes). ZELVORIN_BENCH_ORDERS sets the size of the
// history (default 50000). After the runs, both phases' figures and their ratios go to `make
// bench`'s table for information (compared there with the saved run); a publish that failed
// meanwhile ends the benchmark with status 1, as its figures then measured less than a publish.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "catalog/menu_share.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/settings.hpp"
#include "figure.hpp"
#include "money/branch.hpp"
#include "orders/order_add.hpp"
#include "orders/order_edit.hpp"
#include "orders/order_open.hpp"
#include "orders/orders.hpp"

namespace zelvorin::bench {
namespace {

// The last run of each phase, for the figures printed after every run.
struct Phase {
  bool ran = false;
  double p50_us = 0;
  double p99_us = 0;
  std::int64_t publish_failures = 0;
};
Phase phases[2];  // alone, while publishing

struct Env : TillBase {
  std::int64_t admin_id = 0;
};

Env& env() {
  static Env* instance = [] {
    auto* e = new Env;
    open_till(*e, history_orders(), db::now_unix_seconds());
    db::Connection& c = *e->connection;
    std::filesystem::create_directories(e->dir / "ortak");
    settings::set_value(c, settings::kBranchFolder, (e->dir / "ortak").string());
    settings::set_value(c, settings::kBranchName, "Merkez");
    e->admin_id = c.query_int64("SELECT MIN(id) FROM staff WHERE role = 'ADMIN' AND is_active = 1");
    return e;
  }();
  return *instance;
}

// Publishes the menu and the summary on a handle of its own until it is destroyed. The handle is
// opened, and one publish made, before the constructor returns: opening writes, and would
// otherwise wait behind the lines being added.
class Publisher {
 public:
  explicit Publisher(const Env& e)
      : thread_([this, path = e.dir / "zelvorin.db", admin = e.admin_id](std::stop_token stop) {
          db::Database database = db::Database::open(path);
          modules::ActionContext ctx;
          ctx.staff_id = admin;
          try {
            menu::publish_menu(database, ctx);
            branch::publish_branch_summary(database);
            ++publishes_;
          } catch (const db::DbError&) {
            ++failures_;
          }
          ready_.set_value();
          while (!stop.stop_requested()) {
            try {
              menu::publish_menu(database, ctx);
              branch::publish_branch_summary(database);
              ++publishes_;
            } catch (const db::DbError&) {
              ++failures_;
            }
          }
        }) {
    ready_.get_future().wait();
  }
  ~Publisher() {
    thread_.request_stop();
    thread_.join();
  }
  std::int64_t publishes() const { return publishes_.load(); }
  std::int64_t failures() const { return failures_.load(); }

 private:
  std::atomic<std::int64_t> publishes_{0};
  std::atomic<std::int64_t> failures_{0};
  std::promise<void> ready_;
  std::jthread thread_;
};

// Adds lines, three to an order; with publishing set, beside the publishing thread.
void add_lines(benchmark::State& state, bool publishing) {
  Env& e = env();
  std::vector<double> samples;
  std::int64_t order_id = 0;
  std::int64_t added = 0;
  std::unique_ptr<Publisher> publisher;
  if (publishing) publisher = std::make_unique<Publisher>(e);
  for (auto _ : state) {
    if (added % 3 == 0) {
      state.PauseTiming();
      order_id = fresh_order(*e.connection, e.table_id);
      state.ResumeTiming();
    }
    const double us = time_us([&] {
      ops::add_order_item(*e.connection, order_id, e.latte_id, 1, std::nullopt, e.latte_modifiers);
    });
    ++added;
    state.SetIterationTime(us / 1e6);
    samples.push_back(us);
  }
  std::sort(samples.begin(), samples.end());
  Phase& phase = phases[publishing ? 1 : 0];
  phase.ran = true;
  phase.p50_us = at_percent(samples, 50);
  phase.p99_us = at_percent(samples, 99);
  state.counters["p50_us"] = phase.p50_us;
  state.counters["p99_us"] = phase.p99_us;
  if (publisher) {
    phase.publish_failures = publisher->failures();
    state.counters["publishes"] = static_cast<double>(publisher->publishes());
    state.counters["publish_failures"] = static_cast<double>(publisher->failures());
  }
}

// The figures of the phases that ran, named with the history's size ("50k orders"); returns
// whether every publish meanwhile succeeded.
bool print_figures() {
  const std::string history = ", " + std::to_string(history_orders() / 1000) + "k orders";
  const auto name = [&](const std::string& what) {
    return "order_path_publishing add_line " + what + history;
  };
  const Phase& alone = phases[0];
  const Phase& publishing = phases[1];
  if (alone.ran) {
    print_figure(name("p50 alone"), alone.p50_us, "us");
    print_figure(name("p99 alone"), alone.p99_us, "us");
  }
  if (publishing.ran) {
    print_figure(name("p50 while publishing"), publishing.p50_us, "us");
    print_figure(name("p99 while publishing"), publishing.p99_us, "us");
  }
  if (alone.ran && publishing.ran) {
    const auto ratio = [](double with, double without) {
      return without > 0 ? with / without : std::numeric_limits<double>::quiet_NaN();
    };
    print_figure(name("p50 while publishing / alone"), ratio(publishing.p50_us, alone.p50_us), "x");
    print_figure(name("p99 while publishing / alone"), ratio(publishing.p99_us, alone.p99_us), "x");
  }
  if (publishing.publish_failures > 0) {
    std::fprintf(stderr, "order_path_publishing_bench: %lld publishes failed meanwhile\n",
                 static_cast<long long>(publishing.publish_failures));
    return false;
  }
  return true;
}

void BM_AddLineAlone(benchmark::State& state) { add_lines(state, false); }
void BM_AddLineWhilePublishing(benchmark::State& state) { add_lines(state, true); }

BENCHMARK(BM_AddLineAlone)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddLineWhilePublishing)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelvorin::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return zelvorin::bench::print_figures() ? 0 : 1;
}
