/*
 * Turns a date text or the current time into the bounds of one local day. Both ways meet in a day
 * number counted from 1970-01-01: a text is split, checked and converted by days_from_civil(),
 * while a time is shifted to local time and divided into days. The bounds are then computed from
 * that number alone, and the date text is always written anew by format_date().
 */
#include "core/calendar_day.hpp"

#include <cstdio>
#include <limits>
#include <vector>

#include "core/error.hpp"
#include "core/text.hpp"

namespace zelvorin::admin {
namespace {

constexpr std::string_view kBadDate = "tarih YYYY-AA-GG olmalı";

// One part of a date: an optional single "+" and one or more decimal digits.
bool parse_part(std::string_view part, std::uint64_t limit, std::uint64_t& value) {
  // Only one sign is dropped, so "+5" gives 5 while "+" and "++5" are refused.
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return false;
  value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after every digit: the callers' limits stay below 2^32, so the next multiplication
    // by ten cannot overflow 64 bits.
    if (value > limit) return false;
  }
  return true;
}

// `month` must be 1 to 12, since it indexes the table.
unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Rounds towards minus infinity, where `/` rounds towards zero: -1 / 86400 is 0, but the second
// before the epoch belongs to day -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, which puts the leap day last. For 1970-01-01 the year becomes
  // 1969, era 4, yoe 369, mp 10 and doy 306, so doe is 135080 and 4 * 146097 + 135080 - 719468 =
  // 0.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(year, 400);
  const auto yoe = static_cast<std::int64_t>(year - era * 400);
  const std::int64_t mp = (static_cast<std::int64_t>(month) + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + static_cast<std::int64_t>(day) - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = floor_div(days, 146097);
  const std::int64_t doe = days - era * 146097;
  // Takes the leap days out before dividing by 365. On the era's last day, 146096, this gives
  // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year outside the
  // era.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::string format_date(std::int64_t year, unsigned month, unsigned day) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(year), month,
                day);
  return buffer;
}

DayRange local_day_range(std::optional<std::string_view> date, std::int64_t now) {
  std::string_view text = date ? db::trim_unicode_space(*date) : std::string_view();
  std::int64_t day_number = 0;
  std::string formatted;
  if (text.empty()) {
    // At 75600 (21:00 UTC) the sum is 86400, so the local day is already 1, and the range below
    // starts at 75600.
    day_number = floor_div(now + db::kLocalOffsetSeconds, 86400);
    const CivilDate civil = civil_from_days(day_number);
    formatted = format_date(civil.year, civil.month, civil.day);
  } else {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
      const std::size_t dash = text.find('-', from);
      parts.push_back(text.substr(from, dash == std::string_view::npos ? dash : dash - from));
      if (dash == std::string_view::npos) break;
      from = dash + 1;
    }
    std::uint64_t year = 0;
    std::uint64_t month = 0;
    std::uint64_t day = 0;
    // The order matters: the month's range is tested before days_in_month() uses it. A leading,
    // trailing or doubled dash leaves an empty part, which parse_part() refuses.
    if (parts.size() != 3 ||
        !parse_part(parts[0], static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()),
                    year) ||
        !parse_part(parts[1], std::numeric_limits<std::uint32_t>::max(), month) ||
        !parse_part(parts[2], std::numeric_limits<std::uint32_t>::max(), day) || month < 1 ||
        month > 12 || day < 1 ||
        day > days_in_month(static_cast<std::int64_t>(year), static_cast<unsigned>(month))) {
      throw db::invalid_input_error(kBadDate);
    }
    const auto y = static_cast<std::int64_t>(year);
    day_number = days_from_civil(y, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // Rewriting the date normalises it: "2024-2-5" becomes "2024-02-05".
    formatted = format_date(y, static_cast<unsigned>(month), static_cast<unsigned>(day));
  }
  DayRange range;
  range.start = day_number * 86400 - db::kLocalOffsetSeconds;
  range.end = range.start + 86400;
  range.date = std::move(formatted);
  return range;
}

}  // namespace zelvorin::admin
