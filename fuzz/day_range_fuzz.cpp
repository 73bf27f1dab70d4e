// The date parser of the reports on any text. A date is accepted only as a real calendar day,
// and then its range is one whole local day that the date text it answers names again; anything
// else is refused with the parser's one text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"

namespace {

using namespace zelvorin;

constexpr std::string_view kBadDate = "tarih YYYY-AA-GG olmalı";
// The clock counts nanoseconds in 64 bits, so "now" never passes this many seconds.
constexpr std::int64_t kLatestNow = 9'000'000'000;

[[noreturn]] void broken(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

void check_range(const admin::DayRange& range) {
  if (range.end - range.start != 86400) broken("a day that is not 86400 seconds long");
  if ((range.start + db::kLocalOffsetSeconds) % 86400 != 0) broken("a day not at local midnight");
  // The answered date names the same day again.
  const admin::DayRange again = admin::local_day_range(range.date, 0);
  if (again.start != range.start || again.date != range.date)
    broken("the date does not round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first eight bytes, when there are that many, choose "now"; the rest is the date text.
  std::int64_t now = 0;
  if (size >= sizeof(std::uint64_t)) {
    std::uint64_t raw = 0;
    std::memcpy(&raw, data, sizeof(raw));
    now = static_cast<std::int64_t>(raw % static_cast<std::uint64_t>(kLatestNow));
    data += sizeof(raw);
    size -= sizeof(raw);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  try {
    check_range(admin::local_day_range(text, now));
  } catch (const db::DbError& error) {
    if (std::string_view(error.what()) != kBadDate) broken("a refusal with another text");
  }
  // No text at all is today, and today holds "now".
  const admin::DayRange today = admin::local_day_range(std::nullopt, now);
  if (now < today.start || now >= today.end) broken("today does not hold now");
  check_range(today);
  return 0;
}
