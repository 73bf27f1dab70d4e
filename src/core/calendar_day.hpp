#pragma once
// Calendar days. Every calendar day is a local day at the fixed offset UTC+3 (kLocalOffsetSeconds),
// without daylight saving; dates travel as YYYY-MM-DD texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.hpp"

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
