#pragma once
// The clock. Every stored time is whole Unix seconds.
//
// The clock is a process-wide seam: tests set it to an exact instant (set_clock) instead of
// sleeping, and reset_clock() returns it to the system clock. Safe to call from any thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvorin::db {

// Seconds of the local offset east of UTC.
inline constexpr std::int64_t kLocalOffsetSeconds = 10800;

// The current time in whole seconds since 1970-01-01 00:00:00 UTC. A clock before 1970 fails with
// "sistem saati okunamadı".
std::int64_t now_unix_seconds();

void set_clock(std::chrono::system_clock::time_point instant);
void set_clock_unix_seconds(std::int64_t seconds);
void reset_clock();

}  // namespace zelvorin::db
