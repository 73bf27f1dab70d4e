#pragma once
// The clock and calendar days. Every stored time is whole Unix seconds; every calendar day is a
// local day at the fixed offset UTC+3, without daylight saving.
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

namespace zelvorin::admin {

struct DayRange {
  std::int64_t start = 0;  // local midnight that begins the day, Unix seconds
  std::int64_t end = 0;    // start + 86400
  std::string date;        // YYYY-MM-DD, the year with at least four digits
};

// The local day of a date text, or today when the text is absent or blank. A text that is not
// three numeric parts naming a real calendar day fails with "tarih YYYY-AA-GG olmalı".
DayRange local_day_range(std::optional<std::string_view> date, std::int64_t now);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};
CivilDate civil_from_days(std::int64_t days);
std::string format_date(std::int64_t year, unsigned month, unsigned day);

}  // namespace zelvorin::admin
