#include "core/clock.hpp"

#include <atomic>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/error.hpp"
#include "core/text.hpp"

namespace zelvorin::db {
namespace {

// Nanoseconds since the epoch of a fixed instant, valid while clock_is_fixed is set.
std::atomic<bool> clock_is_fixed{false};
std::atomic<std::int64_t> fixed_nanoseconds{0};

}  // namespace

std::int64_t now_unix_seconds() {
  using namespace std::chrono;
  const system_clock::time_point now =
      clock_is_fixed.load() ? system_clock::time_point(duration_cast<system_clock::duration>(
                                  nanoseconds(fixed_nanoseconds.load())))
                            : system_clock::now();
  const auto since_epoch = now.time_since_epoch();
  if (since_epoch < system_clock::duration::zero()) throw file_error("sistem saati okunamadı");
  // The system clock counts in a 64-bit signed number of sub-second ticks, so its whole seconds
  // always fit a signed 64-bit integer.
  return duration_cast<seconds>(since_epoch).count();
}

void set_clock(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  fixed_nanoseconds.store(duration_cast<nanoseconds>(instant.time_since_epoch()).count());
  clock_is_fixed.store(true);
}

void set_clock_unix_seconds(std::int64_t seconds) {
  set_clock(std::chrono::system_clock::time_point(std::chrono::seconds(seconds)));
}

void reset_clock() { clock_is_fixed.store(false); }

}  // namespace zelvorin::db
