#pragma once
// What the benchmarks share: sizes read from the environment, a seeded database of their own,
// the ids of the till's usual line (a latte with two modifiers), a fresh order on a table, the
// floor commit, the processor-time readers, the one-call timers, the percentiles of sorted
// samples and the spread of a set of samples.

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/connection.hpp"
#include "core/open.hpp"
#include "core/transaction.hpp"
#include "core/wal_checkpoint.hpp"
#include "history_seed.hpp"
#include "orders/order_open.hpp"

namespace zelvorin::bench {

// The whole number in the environment variable `name`, or `fallback` when it is unset.
inline std::int64_t env_int64(const char* name, std::int64_t fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoll(text) : fallback;
}

// Seconds of a run: the first argument when there is one, else the environment variable `name`,
// else `fallback`. A text that is no number reads as 0, which the caller refuses with its usage.
inline double run_seconds(int argc, char** argv, const char* name, double fallback) {
  double seconds = fallback;
  if (const char* text = std::getenv(name)) seconds = std::atof(text);
  if (argc > 1) seconds = std::atof(argv[1]);
  return seconds;
}

// The size of the seeded history: ZELVORIN_BENCH_ORDERS closed orders, 50000 when unset.
inline std::int64_t history_orders() { return env_int64("ZELVORIN_BENCH_ORDERS", 50000); }

// A connection to a new database "zelvorin.db" in `dir`, seeded with `orders` closed orders of
// the year that ends at `now`.
inline std::unique_ptr<db::Connection> open_seeded(const std::filesystem::path& dir,
                                                   std::int64_t orders, std::int64_t now) {
  auto connection = std::make_unique<db::Connection>(db::open_connection(dir / "zelvorin.db"));
  seed_history(*connection, orders, now);
  return connection;
}

// The till's usual line: a latte with one option of a single-choice group and one of a
// multiple-choice group.
inline std::int64_t latte_id(db::Connection& c) {
  return c.query_int64("SELECT id FROM products WHERE name = 'Latte'");
}
inline std::vector<std::int64_t> latte_modifiers(db::Connection& c) {
  return {c.query_int64("SELECT id FROM modifiers WHERE name = 'Yulaf Sütü'"),
          c.query_int64("SELECT id FROM modifiers WHERE name = 'Ekstra Shot'")};
}

// A database of its own seeded with a history, and what the till's benchmarks order with: the
// first table and the usual line. A benchmark's environment adds its own fields to it.
struct TillBase {
  std::filesystem::path dir;
  std::unique_ptr<db::Connection> connection;
  std::int64_t table_id = 0;
  std::int64_t latte_id = 0;
  std::vector<std::int64_t> latte_modifiers;
};

// Fills `till` with a new folder's database of `orders` closed orders ending at `now`.
inline void open_till(TillBase& till, std::int64_t orders, std::int64_t now) {
  till.dir = bench_folder();
  till.connection = open_seeded(till.dir, orders, now);
  db::Connection& c = *till.connection;
  till.table_id = c.query_int64("SELECT MIN(id) FROM tables");
  till.latte_id = latte_id(c);
  till.latte_modifiers = latte_modifiers(c);
}

// Cancels the table's open order, if any, after voiding its lines.
inline void cancel_open_order(db::Connection& c, std::int64_t table_id) {
  if (const auto open = ops::find_open_order_of_table(c, table_id)) {
    c.execute("UPDATE order_items SET status = 'VOID' WHERE order_id = ?1", *open);
    ops::cancel_empty_order(c, *open, std::nullopt);
  }
}

// A new empty order on the table, opened by `staff_id`; a leftover open order is cancelled first.
inline std::int64_t fresh_order(db::Connection& c, std::int64_t table_id,
                                std::optional<std::int64_t> staff_id = std::nullopt) {
  cancel_open_order(c, table_id);
  return ops::open_or_get_order(c, table_id, staff_id).order.id;
}

// The calling thread's processor time in microseconds.
inline double thread_cpu_us() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The calling thread's processor time outside the kernel in microseconds. The kernel splits a
// thread's time between user and system in proportion to its clock ticks, so only a sum over
// many calls means much.
inline double thread_user_us() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) * 1e6 +
         static_cast<double>(usage.ru_utime.tv_usec);
}

// The table of the floor commits, made once in a benchmark's database.
inline void make_floor_table(db::Connection& c) {
  c.execute_script("CREATE TABLE IF NOT EXISTS bench_floor (v INTEGER)");
}

// The disk's floor for one durable write: "BEGIN IMMEDIATE", one small insert, "COMMIT".
inline void floor_commit(db::Connection& c) {
  db::WriteScope scope(c);
  c.execute("INSERT INTO bench_floor (v) VALUES (?1)", 1);
  scope.commit();
}

// The processor time of every thread of the process in milliseconds.
inline double process_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Times one call and returns microseconds.
template <class F>
double time_us(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(stop - start).count();
}

// One call timed on the calling thread: when it ran, how long, and the thread's processor time
// (all of it, and the part outside the kernel).
struct TimedCall {
  std::chrono::steady_clock::time_point began;
  std::chrono::steady_clock::time_point ended;
  double wall_us = 0;
  double cpu_us = 0;
  double user_us = 0;
};

template <class F>
TimedCall timed_call(F&& work) {
  TimedCall call;
  const double cpu_before = thread_cpu_us();
  const double user_before = thread_user_us();
  call.began = std::chrono::steady_clock::now();
  work();
  call.ended = std::chrono::steady_clock::now();
  call.wall_us = std::chrono::duration<double, std::micro>(call.ended - call.began).count();
  call.cpu_us = thread_cpu_us() - cpu_before;
  call.user_us = thread_user_us() - user_before;
  return call;
}

// The wall times of timed calls (or of anything with a wall_us), sorted.
template <class S>
std::vector<double> sorted_wall_us(const std::vector<S>& samples) {
  std::vector<double> wall;
  wall.reserve(samples.size());
  for (const S& sample : samples) wall.push_back(sample.wall_us);
  std::sort(wall.begin(), wall.end());
  return wall;
}

// The mean of one member over the samples; 0 for none.
template <class S, class Field>
double mean_of(const std::vector<S>& samples, Field field) {
  if (samples.empty()) return 0;
  double total = 0;
  for (const S& sample : samples) total += static_cast<double>(sample.*field);
  return total / static_cast<double>(samples.size());
}

// "50k" for a history of 50000 orders: the figures of two history sizes differ only in it.
inline std::string history_label(std::int64_t orders) {
  if (orders % 1000 == 0) return std::to_string(orders / 1000) + "k";
  return std::to_string(orders);
}

// Times one call and returns milliseconds.
template <class F>
double time_ms(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(stop - start).count();
}

// The milliseconds since `start`.
inline double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The sample at `percent` of sorted samples, counted in whole samples (50 the upper median).
inline double at_percent(const std::vector<double>& sorted, int percent) {
  return sorted[sorted.size() * static_cast<std::size_t>(percent) / 100];
}

// The sample at quantile q of sorted samples, the last one at most.
inline double quantile(const std::vector<double>& sorted, double q) {
  return sorted[std::min(sorted.size() - 1,
                         static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
}

// How a set of samples spreads: how many, the sample at the middle (the upper one of an even
// count), at the 90th and the 99th percentiles, and the largest; all 0 for no sample.
struct Spread {
  std::size_t count = 0;
  double p50 = 0;
  double p90 = 0;
  double p99 = 0;
  double max = 0;
};

inline Spread spread(std::vector<double> samples) {
  Spread out;
  if (samples.empty()) return out;
  std::sort(samples.begin(), samples.end());
  out.count = samples.size();
  out.p50 = quantile(samples, 0.5);
  out.p90 = quantile(samples, 0.9);
  out.p99 = quantile(samples, 0.99);
  out.max = samples.back();
  return out;
}

// The median: the middle sample, or the mean of the two middle ones of an even count.
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A pass of a till's background checkpoint that copied: when it ran and whether it held the
// writers back.
struct PassSpan {
  std::chrono::steady_clock::time_point began;
  std::chrono::steady_clock::time_point ended;
  bool held_writers = false;
};

// The passes of one checkpoint thread, noted on that thread and read after the run.
class PassLog {
 public:
  void note(const db::CheckpointPass& pass) {
    if (pass.copies == 0 && !pass.hold_timed_out) return;
    std::lock_guard guard(mutex_);
    spans_.push_back({pass.began, pass.ended, pass.held_writers});
  }
  std::vector<PassSpan> spans() const {
    std::lock_guard guard(mutex_);
    return spans_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<PassSpan> spans_;
};

}  // namespace zelvorin::bench
