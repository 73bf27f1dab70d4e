// The counter's hot path on a database with a year of history: opening a table's order, adding
// lines with modifiers, changing a quantity and loading the order, each beside the floor that the
// disk sets for one durable write ("BEGIN IMMEDIATE", one small insert, "COMMIT").
//
// Every operation reports its median and 99th percentile in microseconds (counters p50_us and
// p99_us). ZELVORIN_BENCH_ORDERS sets the size of the history (default 50000); running it again
// with 200000 shows whether a cost grows with the history. The program's background checkpoint
// runs beside them, as it does beside the till; the writes report the largest log they saw
// (wal_max_mb) and the processor time of their own thread per call (cpu_us), of which the figures
// also show the part spent outside the kernel (the rest is the writes and syncs of the log).
//
// The disk's speed changes from one second to the next on a shared machine, so adding a line is
// compared with floor commits taken in turn with it: every line added comes with one floor commit
// just before or just after it (they take turns), and both sets of samples see the same disk.
// The floor measured alone, before the writes, is shown beside it for information.
//
// After the run it prints its figures for `make bench`, named after the history's size: the
// floor's and adding a line's median, 99th percentile and processor time, adding a line's 99th
// percentile over the floor's (at most 2) and its processor time over the floor's, and the largest
// log (under 16 MB). Then it shows where adding a line's slow calls come from: how its calls and
// the floor's spread over multiples of the floor's median, and of the calls slower than the
// floor's 99th percentile, how many started the log over (which syncs the log's new header
// before the commit's own sync), and of the others how many ran while a checkpoint pass held the
// writers back, while one copied, or beside none, with their processor time against that of all
// calls.
//
// ZELVORIN_BENCH_SQLITE_CHECKPOINT=1 runs the same with SQLite's own automatic checkpoint on the
// writing connection instead of the background one, to compare; its figures' names say so.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numeric>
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

using Clock = std::chrono::steady_clock;

struct Env : TillBase {
  std::int64_t orders = 0;
  bool sqlite_checkpoint = false;
  PassLog passes;
  std::jthread checkpoint;
};

// One timed write: its wall and processor time and when it ran.
struct WriteSample : TimedCall {
  bool restarted_log = false;  // its commit started the log over from its beginning
};

// The log's checkpoint sequence number, in its header (bytes 12 to 15): every writer that starts
// the log over writes it one higher. 0 when the log cannot be read.
std::uint32_t log_sequence(const std::filesystem::path& database) {
  std::FILE* file = std::fopen((database.string() + "-wal").c_str(), "rb");
  if (file == nullptr) return 0;
  unsigned char header[16] = {};
  const std::size_t got = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  if (got != sizeof header) return 0;
  return (std::uint32_t{header[12]} << 24) | (std::uint32_t{header[13]} << 16) |
         (std::uint32_t{header[14]} << 8) | std::uint32_t{header[15]};
}

template <class F>
WriteSample time_write(const std::filesystem::path& database, F&& work) {
  WriteSample sample;
  const std::uint32_t sequence = log_sequence(database);
  static_cast<TimedCall&>(sample) = timed_call(std::forward<F>(work));
  sample.restarted_log = log_sequence(database) != sequence;
  return sample;
}

// What a measured write keeps for the figures printed after the run.
struct Measured {
  double p50_us = 0;
  double p99_us = 0;
  double cpu_us = 0;   // the calling thread's processor time per call
  double user_us = 0;  // the part of it outside the kernel
  double wal_max_kb = 0;
  bool ran = false;
};
Measured floor_alone_measured;
Measured floor_measured;
Measured add_line_measured;
// The samples of adding a line and of the floor commits taken in turn with it, for the tail.
std::vector<WriteSample> add_line_samples;
std::vector<WriteSample> floor_samples;

Env& env() {
  static Env* instance = [] {
    auto* e = new Env;
    e->orders = history_orders();
    open_till(*e, e->orders, db::now_unix_seconds());
    db::Connection& c = *e->connection;
    make_floor_table(c);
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
      e->checkpoint = db::spawn_checkpoint_thread(
          e->dir / "zelvorin.db",
          [e](const std::optional<db::CheckpointPass>& pass, const std::optional<std::string>&) {
            if (pass) e->passes.note(*pass);
          });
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

// A write's samples, processor time and largest log, kept for the figures.
Measured measure(const std::vector<WriteSample>& samples, double largest_log_kb) {
  const std::vector<double> wall = sorted_wall_us(samples);
  Measured measured;
  measured.p50_us = at_percent(wall, 50);
  measured.p99_us = at_percent(wall, 99);
  measured.cpu_us = mean_of(samples, &WriteSample::cpu_us);
  for (const WriteSample& sample : samples) measured.user_us += sample.user_us;
  measured.user_us /= static_cast<double>(samples.size());
  measured.wal_max_kb = largest_log_kb;
  measured.ran = true;
  return measured;
}

void count_measured(benchmark::State& state, const Measured& measured, std::string_view prefix) {
  const std::string p(prefix);
  state.counters[p + "p50_us"] = measured.p50_us;
  state.counters[p + "p99_us"] = measured.p99_us;
  state.counters[p + "cpu_us"] = measured.cpu_us;
}

// The log's size in kilobytes after a write, the largest kept.
void note_log(Env& e, double& largest_kb) {
  const double kb = static_cast<double>(db::wal_file_state(e.dir / "zelvorin.db").bytes) / 1024.0;
  largest_kb = std::max(largest_kb, kb);
}

// The floor measured alone, before the writes, for information.
void BM_DiskFloor(benchmark::State& state) {
  Env& e = env();
  std::vector<WriteSample> samples;
  double largest_log = 0;
  for (auto _ : state) {
    samples.push_back(time_write(e.dir / "zelvorin.db", [&] { floor_commit(*e.connection); }));
    state.SetIterationTime(samples.back().wall_us / 1e6);
    note_log(e, largest_log);
  }
  floor_alone_measured = measure(samples, largest_log);
  count_measured(state, floor_alone_measured, "");
  state.counters["wal_max_mb"] = largest_log / 1024.0;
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

// Each iteration adds one line and makes one floor commit, in turns first and second; only the
// line's time is the iteration's.
void BM_AddLineWithModifiers(benchmark::State& state) {
  Env& e = env();
  std::vector<WriteSample> lines;
  std::vector<WriteSample> floors;
  std::int64_t order_id = fresh_order(*e.connection, e.table_id);
  std::int64_t added = 0;
  double largest_log = 0;
  for (auto _ : state) {
    // Three lines to an order, as a table orders them; then a new order.
    if (added % 3 == 0) {
      state.PauseTiming();
      order_id = fresh_order(*e.connection, e.table_id);
      state.ResumeTiming();
    }
    const std::optional<std::string> note = "not " + std::to_string(added % 3);
    const auto add_line = [&] {
      lines.push_back(time_write(e.dir / "zelvorin.db", [&] {
        ops::add_order_item(*e.connection, order_id, e.latte_id, 1, note, e.latte_modifiers);
      }));
      note_log(e, largest_log);
    };
    const auto floor = [&] {
      floors.push_back(time_write(e.dir / "zelvorin.db", [&] { floor_commit(*e.connection); }));
      note_log(e, largest_log);
    };
    if (added % 2 == 0) {
      add_line();
      floor();
    } else {
      floor();
      add_line();
    }
    ++added;
    state.SetIterationTime(lines.back().wall_us / 1e6);
  }
  add_line_measured = measure(lines, largest_log);
  floor_measured = measure(floors, largest_log);
  count_measured(state, add_line_measured, "");
  count_measured(state, floor_measured, "floor_");
  state.counters["wal_max_mb"] = largest_log / 1024.0;
  add_line_samples = std::move(lines);
  floor_samples = std::move(floors);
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

void print_figures() {
  if (!floor_alone_measured.ran && !add_line_measured.ran) return;
  const std::string size = ", " + history_label(env().orders) + " orders" +
                           (env().sqlite_checkpoint ? ", sqlite checkpoint" : "");
  if (floor_alone_measured.ran) {
    print_figure("order_path floor alone p50" + size, floor_alone_measured.p50_us, "us");
    print_figure("order_path floor alone p99" + size, floor_alone_measured.p99_us, "us");
  }
  if (!add_line_measured.ran) return;
  print_figure("order_path floor p50" + size, floor_measured.p50_us, "us");
  print_figure("order_path floor p99" + size, floor_measured.p99_us, "us");
  print_figure("order_path floor cpu" + size, floor_measured.cpu_us, "us");
  print_figure("order_path floor user cpu" + size, floor_measured.user_us, "us");
  print_figure("order_path add_line p50" + size, add_line_measured.p50_us, "us");
  print_figure("order_path add_line p99" + size, add_line_measured.p99_us, "us");
  print_figure("order_path add_line cpu" + size, add_line_measured.cpu_us, "us");
  print_figure("order_path add_line user cpu" + size, add_line_measured.user_us, "us");
  print_figure("order_path wal max" + size,
               std::max(floor_alone_measured.wal_max_kb, add_line_measured.wal_max_kb), "KB",
               "< 16384");
  if (floor_measured.p99_us > 0) {
    print_figure("order_path add_line p99 / floor" + size,
                 add_line_measured.p99_us / floor_measured.p99_us, "x", "<= 2");
  }
  if (floor_measured.cpu_us > 0) {
    print_figure("order_path add_line cpu / floor cpu" + size,
                 add_line_measured.cpu_us / floor_measured.cpu_us, "x");
  }
}

// Whether the sample ran, wholly or in part, while the pass did.
bool overlaps(const WriteSample& sample, const PassSpan& pass) {
  return sample.began < pass.ended && pass.began < sample.ended;
}

// Where the slow calls come from, as the header describes.
void print_tail() {
  if (add_line_samples.empty() || floor_samples.empty()) return;
  const std::vector<double> floor_wall = sorted_wall_us(floor_samples);
  const double floor_p50 = at_percent(floor_wall, 50);
  const double floor_p99 = at_percent(floor_wall, 99);
  if (floor_p50 <= 0) return;

  const std::vector<double> bounds = {1, 1.5, 2, 3, 5, 10};
  const auto spread = [&](const std::vector<WriteSample>& samples) {
    std::vector<std::size_t> counts(bounds.size() + 1, 0);
    for (const WriteSample& sample : samples) {
      const double times = sample.wall_us / floor_p50;
      const auto bucket = static_cast<std::size_t>(
          std::upper_bound(bounds.begin(), bounds.end(), times) - bounds.begin());
      ++counts[bucket];
    }
    return counts;
  };
  const std::vector<std::size_t> line_counts = spread(add_line_samples);
  const std::vector<std::size_t> floor_counts = spread(floor_samples);
  std::printf("Calls by multiples of the floor's median (%.0f us): add a line / floor commit\n",
              floor_p50);
  for (std::size_t i = 0; i <= bounds.size(); ++i) {
    char range[32];
    if (i == 0) {
      std::snprintf(range, sizeof range, "under %gx", bounds[0]);
    } else if (i == bounds.size()) {
      std::snprintf(range, sizeof range, "%gx and more", bounds[i - 1]);
    } else {
      std::snprintf(range, sizeof range, "%gx to %gx", bounds[i - 1], bounds[i]);
    }
    std::printf("  %-14s %6zu %6zu\n", range, line_counts[i], floor_counts[i]);
  }

  const std::vector<PassSpan> passes = env().passes.spans();
  std::vector<WriteSample> slow;
  std::size_t restarting = 0;
  std::size_t beside_hold = 0;
  std::size_t beside_copy = 0;
  for (const WriteSample& sample : add_line_samples) {
    if (sample.wall_us <= floor_p99) continue;
    slow.push_back(sample);
    if (sample.restarted_log) {
      ++restarting;
      continue;
    }
    bool held = false;
    bool copied = false;
    for (const PassSpan& pass : passes) {
      if (!overlaps(sample, pass)) continue;
      held = held || pass.held_writers;
      copied = true;
    }
    if (held) {
      ++beside_hold;
    } else if (copied) {
      ++beside_copy;
    }
  }
  std::size_t floor_slow = 0;
  for (const WriteSample& sample : floor_samples) floor_slow += sample.wall_us > floor_p99;
  std::size_t holds = 0;
  for (const PassSpan& pass : passes) holds += pass.held_writers;
  std::printf(
      "Calls slower than the floor's 99th percentile (%.0f us): add a line %zu of %zu, floor %zu "
      "of %zu\n",
      floor_p99, slow.size(), add_line_samples.size(), floor_slow, floor_samples.size());
  const auto restarts = [](const std::vector<WriteSample>& samples) {
    std::size_t count = 0;
    for (const WriteSample& sample : samples) count += sample.restarted_log;
    return count;
  };
  std::printf(
      "  of adding a line's: %zu started the log over, of the others %zu ran beside a pass "
      "that held the writers, %zu beside a pass that copied, %zu beside none\n",
      restarting, beside_hold, beside_copy, slow.size() - restarting - beside_hold - beside_copy);
  std::printf(
      "  the log was started over by %zu lines and %zu floor commits; %zu passes copied, "
      "%zu of them held the writers\n",
      restarts(add_line_samples), restarts(floor_samples), passes.size(), holds);
  std::printf("  processor time of adding a line: %.0f us the slow calls, %.0f us all calls\n",
              mean_of(slow, &WriteSample::cpu_us), mean_of(add_line_samples, &WriteSample::cpu_us));
}

}  // namespace
}  // namespace zelvorin::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  zelvorin::bench::print_figures();
  zelvorin::bench::print_tail();
  benchmark::Shutdown();
  return 0;
}
