// The clock seam and local calendar days at UTC+3.

#include "core/clock.hpp"

#include <gtest/gtest.h>

#include "core/calendar_day.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

// 1704412800 is 19727 whole days of 86400 seconds, so hours can be added to it or taken from it to
// reach a local time.
constexpr std::int64_t k2024_01_05_utc = 1704412800;  // 2024-01-05 00:00:00 UTC

struct DateCase {
  const char* text;
  const char* date;  // nullptr: refused
};

TEST(LocalDayRange, ParsesOrRefuses) {
  // Accepted parts may carry one plus sign or leading zeros, and come back padded to at least four
  // digits for the year and two for month and day. Whitespace is dropped around the text,
  // including U+00A0 and U+3000, but refused inside it. 2147483647 is the last year taken.
  const DateCase cases[] = {{"2024-02-29", "2024-02-29"},
                            {"2000-02-29", "2000-02-29"},
                            {"2023-02-29", nullptr},
                            {"1900-02-29", nullptr},
                            {"2024-1-5", "2024-01-05"},
                            {"  2024-1-5 \t", "2024-01-05"},
                            {"\u00a02024-01-05\u3000", "2024-01-05"},
                            {"+2024-+01-+05", "2024-01-05"},
                            {"0002024-001-05", "2024-01-05"},
                            {"999-01-01", "0999-01-01"},
                            {"12345-06-07", "12345-06-07"},
                            {"2024-01", nullptr},
                            {"2024-01-05-", nullptr},
                            {"2024/01/05", nullptr},
                            {"2024-00-05", nullptr},
                            {"2024-13-05", nullptr},
                            {"2024-01-00", nullptr},
                            {"2024-01-32", nullptr},
                            {"2024-04-31", nullptr},
                            {"2024- 01-05", nullptr},
                            {"++2024-01-05", nullptr},
                            {"-2024-01-05", nullptr},
                            {"2024-01-+", nullptr},
                            {"2147483648-01-01", nullptr},
                            {"2147483647-12-31", "2147483647-12-31"},
                            {"2024-4294967296-01", nullptr}};
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.date == nullptr) {
      EXPECT_DB_ERROR(admin::local_day_range(std::string_view(c.text), 0), ErrorKind::InvalidInput,
                      "tarih YYYY-AA-GG olmalı");
    } else {
      // With the clock argument at 0, falling back to today would give 1970-01-01, which no row
      // expects, so the date has to come from the text.
      EXPECT_EQ(admin::local_day_range(std::string_view(c.text), 0).date, c.date);
    }
  }
}

TEST(LocalDayRange, DayStartsAtLocalMidnight) {
  const admin::DayRange day = admin::local_day_range(std::string_view("2024-01-05"), 0);
  EXPECT_EQ(day.start, k2024_01_05_utc - 3 * 3600);  // 2024-01-04 21:00:00 UTC
  EXPECT_EQ(day.end, day.start + 86400);
  // 1969-12-31 is day -1, so its start is -86400 - 10800 = -97200.
  EXPECT_EQ(admin::local_day_range(std::string_view("1969-12-31"), 0).start, -86400 - 3 * 3600);
}

TEST(LocalDayRange, TodayTurnsAtTwentyOneUtc) {
  // Three hours later on the local clock this is 23:59:59, the last second of 2024-01-05, and one
  // second more is local midnight.
  const std::int64_t evening = k2024_01_05_utc + 20 * 3600 + 59 * 60 + 59;  // 20:59:59 UTC
  EXPECT_EQ(admin::local_day_range(std::nullopt, evening).date, "2024-01-05");
  // Blank text counts as no date given and yields today, unlike malformed text, which is refused.
  EXPECT_EQ(admin::local_day_range(std::string_view("   "), evening + 1).date, "2024-01-06");
  EXPECT_EQ(admin::local_day_range(std::string_view(""), evening + 1).start, evening + 1);
  // Before 1970 the day number rounds toward minus infinity.
  EXPECT_EQ(admin::local_day_range(std::nullopt, -4 * 3600).date, "1969-12-31");
}

TEST(Clock, FollowsTheSeamAndRefusesTimesBefore1970) {
  db::set_clock_unix_seconds(1700000000);
  EXPECT_EQ(db::now_unix_seconds(), 1700000000);
  db::set_clock(std::chrono::system_clock::time_point(std::chrono::milliseconds(1500)));
  EXPECT_EQ(db::now_unix_seconds(), 1) << "fractions are dropped";
  // The seam accepts a time before 1970; the failure comes when the clock is read.
  db::set_clock_unix_seconds(-1);
  EXPECT_DB_ERROR(db::now_unix_seconds(), ErrorKind::File, "sistem saati okunamadı");
  // The time set above outlives the call that set it, so it is put back here; the real time must
  // then be later than 1700000000.
  db::reset_clock();
  EXPECT_GT(db::now_unix_seconds(), 1700000000);
}

}  // namespace
}  // namespace zelvorin
