// The payload readers of module actions with their refusal texts, the report date range, the
// rounding multiply-divide, checked amounts and random keys.

#include "core/payload.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/records/order_records.hpp"
#include "orders/order_actions.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using modules::ActionContext;
using nlohmann::json;

// Most checks here are table rows: a payload text is parsed into an otherwise default
// ActionContext, a reader runs on it, and the outcome is compared with an expected value or with a
// refusal's kind and text. The date range tests go through a fixture that pins the process-wide
// clock before each test and releases it afterwards, since a range with missing ends depends on
// today. The arithmetic, order result and key tests call their functions directly, with expected
// values worked out by hand.
ActionContext with_payload(const std::string& payload_text) {
  ActionContext ctx;
  ctx.payload = json::parse(payload_text);
  return ctx;
}

// A reader applied to a payload gives either a value (as JSON) or a refusal text.
struct ReaderCase {
  const char* payload;
  // Returns JSON whatever the reader's own type is, so integers, texts and arrays fit one table.
  std::function<json(const ActionContext&)> read;
  // In refusal rows the nullptr is only a filler and is not compared; in value rows it means the
  // reader must give JSON null.
  json expected;           // when error is empty
  // Emptiness selects the branch in run_reader_cases, so a row that expects a refusal must give
  // its text here.
  std::string error = "";  // the refusal text
  // The readers refuse a payload as unusable input; a row may name another kind.
  ErrorKind kind = ErrorKind::InvalidInput;
};

void run_reader_cases(const std::vector<ReaderCase>& cases) {
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.payload);
    const ActionContext ctx = with_payload(c.payload);
    if (c.error.empty()) {
      // A DbError is caught per row so that one unexpected refusal is reported with its text and
      // the remaining rows still run. An exception of another type leaves the loop and ends the
      // test.
      try {
        EXPECT_EQ(c.read(ctx), c.expected);
      } catch (const db::DbError& e) {
        ADD_FAILURE() << "refused with " << e.what();
      }
    } else {
      EXPECT_DB_ERROR(c.read(ctx), c.kind, c.error);
    }
  }
}

TEST(PayloadReaders, IntegersAndAmounts) {
  auto required = [](const ActionContext& ctx) {
    return json(modules::arg_required_int(ctx, "id"));
  };
  auto optional = [](const ActionContext& ctx) {
    auto value = modules::arg_opt_int(ctx, "id");
    // An absent value becomes JSON null, which keeps it distinct from a real 0.
    return value ? json(*value) : json(nullptr);
  };
  auto amount = [](const ActionContext& ctx) {
    // Two refusals are possible: a value that is no integer, such as 12.5, is reported as missing,
    // while an integer outside 0 to 100000000000, both ends allowed, is reported as invalid.
    return json(modules::arg_amount(ctx, "amount_kurus"));
  };
  // The type of the parsed number decides, not its worth: 5.0 and 1e2 are whole but parse as
  // floating point, so they are refused. 9223372036854775808 is one above the int64 maximum and
  // must be refused instead of wrapping to a negative id.
  run_reader_cases({
      {R"({"id": 5})", required, 5},
      {R"({"id": -4})", required, -4},
      {R"({"id": 9223372036854775807})", required, std::numeric_limits<std::int64_t>::max()},
      {R"({"id": 9223372036854775808})", required, nullptr, "id gerekli"},
      {R"({"id": 5.0})", required, nullptr, "id gerekli"},
      {R"({"id": 1e2})", required, nullptr, "id gerekli"},
      {R"({"id": "5"})", required, nullptr, "id gerekli"},
      {R"({"id": true})", required, nullptr, "id gerekli"},
      {R"({"id": null})", required, nullptr, "id gerekli"},
      {R"({})", required, nullptr, "id gerekli"},
      {R"([{"id": 5}])", required, nullptr, "id gerekli"},
      {R"({"id": 7})", optional, 7},
      {R"({"id": "7"})", optional, nullptr},
      {R"({"id": 7.5})", optional, nullptr},
      {R"(null)", optional, nullptr},
      {R"({"amount_kurus": 0})", amount, 0},
      {R"({"amount_kurus": 100000000000})", amount, 100000000000},
      {R"({"amount_kurus": -1})", amount, nullptr, "tutar geçersiz"},
      {R"({"amount_kurus": 100000000001})", amount, nullptr, "tutar geçersiz"},
      {R"({"amount_kurus": 12.5})", amount, nullptr, "amount_kurus gerekli"},
      {R"({"amount_kurus": "100"})", amount, nullptr, "amount_kurus gerekli"},
  });
}

TEST(PayloadReaders, TextsAreTrimmedAndCountedInCharacters) {
  // A missing or non-text value reads as empty text here; only excess length is refused.
  auto text10 = [](const ActionContext& ctx) { return json(modules::arg_text(ctx, "name", 10)); };
  auto reason = [](const ActionContext& ctx) {
    // The last argument names the field in the emptiness refusal only; the length refusal is the
    // same for every field. Blanks are trimmed before the emptiness check, so "   " counts as
    // empty.
    return json(modules::arg_required_text(ctx, "reason", 10, "fire nedeni"));
  };
  run_reader_cases({
      // Ten Turkish letters are twenty bytes; the blanks around them do not count.
      {R"({"name": "  çğışöüİĞÜŞ  "})", text10, "çğışöüİĞÜŞ"},
      {R"({"name": "çğışöüİĞÜŞa"})", text10, nullptr, "metin en fazla 10 karakter olabilir"},
      // No-break and ideographic spaces are white space too; inner blanks stay.
      {R"({"name": "\u00a0a b\u3000\t\n"})", text10, "a b"},
      {R"({"name": 5})", text10, ""},
      {R"({})", text10, ""},
      {R"("name")", text10, ""},
      {R"({"reason": " bozuk "})", reason, "bozuk"},
      {R"({"reason": "   "})", reason, nullptr, "fire nedeni boş olamaz"},
      {R"({"reason": 5})", reason, nullptr, "fire nedeni boş olamaz"},
      {R"({"reason": "01234567890"})", reason, nullptr, "metin en fazla 10 karakter olabilir"},
  });
}

TEST(PayloadReaders, ChoicesArraysAndPlainReaders) {
  auto method = [](const ActionContext& ctx) {
    // Choices are matched exactly: neither letter case nor surrounding blanks are forgiven, unlike
    // in the text readers.
    return json(modules::arg_choice(ctx, "method", {"CASH", "BANK"}));
  };
  auto ids = [](const ActionContext& ctx) { return modules::arg_array(ctx, "ids"); };
  auto plain = [](const ActionContext& ctx) {
    // These readers take the JSON itself, not the context, and fall back to 0 or empty text
    // without refusing. 3.7 gives 0, not a truncated 3, and so does 18446744073709551615, which
    // does not fit a signed 64-bit integer.
    return json{{"n", modules::read_int(ctx.payload, "n")},
                {"s", modules::read_str(ctx.payload, "s")}};
  };
  run_reader_cases({
      {R"({"method": "BANK"})", method, "BANK"},
      {R"({"method": "bank"})", method, nullptr, "method geçersiz"},
      {R"({"method": " CASH"})", method, nullptr, "method geçersiz"},
      {R"({"method": 1})", method, nullptr, "method geçersiz"},
      {R"({})", method, nullptr, "method geçersiz"},
      {R"({"ids": [1, "x"]})", ids, json::parse(R"([1, "x"])")},
      {R"({"ids": {"a": 1}})", ids, json::array()},
      {R"({})", ids, json::array()},
      {R"({"n": -4, "s": "çay"})", plain, {{"n", -4}, {"s", "çay"}}},
      {R"({"n": 3.7, "s": 5})", plain, {{"n", 0}, {"s", ""}}},
      {R"({"n": 18446744073709551615})", plain, {{"n", 0}, {"s", ""}}},
      {R"([1, 2])", plain, {{"n", 0}, {"s", ""}}},
  });
}

class DateRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2024-03-10 at 12:00 local time (UTC+3).
    today_start_ = admin::days_from_civil(2024, 3, 10) * 86400 - db::kLocalOffsetSeconds;
    // The time of day must not leak into the range: a clock at noon still has to give bounds at
    // local midnight.
    db::set_clock_unix_seconds(today_start_ + 12 * 3600);
  }
  // The pinned clock outlives the fixture object, so without this later tests in the same process
  // would run in March 2024.
  void TearDown() override { db::reset_clock(); }
  // Local midnight as Unix seconds: the day number times 86400 is midnight UTC, and local midnight
  // comes three hours earlier, at 21:00 UTC of the previous day.
  static std::int64_t day_start(std::int64_t year, unsigned month, unsigned day) {
    return admin::days_from_civil(year, month, day) * 86400 - db::kLocalOffsetSeconds;
  }
  std::int64_t today_start_ = 0;
};

TEST_F(DateRangeTest, DefaultsToTodayAndCoversWholeDays) {
  // A blank text and a null both count as a date not given.
  const auto today = modules::read_date_range(with_payload(R"({"start": " ", "end": null})"));
  EXPECT_EQ(today.start_date, "2024-03-10");
  EXPECT_EQ(today.end_date, "2024-03-10");
  EXPECT_EQ(today.from, today_start_);
  // The upper bound is the start of the day after the end date, so a single day spans 86400
  // seconds.
  EXPECT_EQ(today.to - today.from, 86400);

  const auto week = modules::read_date_range(with_payload(R"({"start": "2024-03-04"})"));
  EXPECT_EQ(week.start_date, "2024-03-04");
  EXPECT_EQ(week.end_date, "2024-03-10");
  EXPECT_EQ(week.from, day_start(2024, 3, 4));
  EXPECT_EQ(week.to, today_start_ + 86400);
}

TEST_F(DateRangeTest, BoundsOfTheRange) {
  // 2024 is a leap year: 2024-01-01 to 2025-02-03 is exactly 400 days, both ends included.
  const auto longest =
      modules::read_date_range(with_payload(R"({"start": "2024-01-01", "end": "2025-02-03"})"));
  // 400 days times 86400 seconds.
  EXPECT_EQ(longest.to - longest.from, 34560000);
  EXPECT_EQ(longest.to, day_start(2025, 2, 4));

  const auto same_day =
      modules::read_date_range(with_payload(R"({"start": "2024-05-01", "end": "2024-05-01"})"));
  EXPECT_EQ(same_day.to - same_day.from, 86400);

  struct Case {
    const char* payload;
    ErrorKind kind;
    const char* error;
  };
  // The first row is one day over the limit, 401 days. With only a start of 2024-03-11 the end
  // defaults to the pinned today, 2024-03-10, so the order check refuses it. 2024-02-30 has the
  // right shape but is no real day, and 2024-03-100 has eleven characters, so the length limit
  // answers before the date format does.
  const Case refusals[] = {
      {R"({"start": "2024-01-01", "end": "2025-02-04"})", ErrorKind::InvalidInput,
       "en fazla 400 gün seçilebilir"},
      {R"({"start": "2024-03-11", "end": "2024-03-10"})", ErrorKind::InvalidInput,
       "başlangıç bitişten sonra olamaz"},
      {R"({"start": "2024-03-11"})", ErrorKind::InvalidInput, "başlangıç bitişten sonra olamaz"},
      {R"({"end": "2024-02-30"})", ErrorKind::InvalidInput, "tarih YYYY-AA-GG olmalı"},
      {R"({"start": "2024-03-100"})", ErrorKind::InvalidInput,
       "metin en fazla 10 karakter olabilir"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.payload);
    EXPECT_DB_ERROR(modules::read_date_range(with_payload(c.payload)), c.kind, c.error);
  }
}

TEST_F(DateRangeTest, TheClockIsReadBeforeThePayload) {
  // A negative time makes the clock unreadable. The payload is unusable too, so the File refusal
  // shows which of the two was looked at first.
  db::set_clock_unix_seconds(-1);
  EXPECT_DB_ERROR(modules::read_date_range(with_payload(R"({"start": "kötü"})")), ErrorKind::File,
                  "sistem saati okunamadı");
}

TEST(MoneyArithmetic, MulDivRoundsHalvesUpwards) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t a, b, c, expected;
  };
  // Halves go towards positive infinity: 15 / 2 = 7.5 gives 8, but -7.5 gives -7. Other fractions
  // go to the nearest integer, so -8 / 3 gives -3 and 416.25 gives 416. A zero or negative divisor
  // gives 0. In the rows with kMax the product exceeds 64 bits while the quotient fits, so only
  // the final result may be judged for overflow.
  const Case cases[] = {
      {3, 5, 2, 8},
      {-3, 5, 2, -7},
      {5, 1, 2, 3},
      {-5, 1, 2, -2},
      {7, 1, 3, 2},
      {-7, 1, 3, -2},
      {-8, 1, 3, -3},
      {1250, 333, 1000, 416},
      {1, 1, 0, 0},
      {1, 1, -5, 0},
      {kMax, 2, 2, kMax},
      {kMin, 1, 1, kMin},
      {kMax, kMax, kMax, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " * " << c.b << " / " << c.c);
    EXPECT_EQ(modules::mul_div_round(c.a, c.b, c.c), c.expected);
  }
  EXPECT_DB_ERROR(modules::mul_div_round(kMax, 3, 2), ErrorKind::InvalidInput, "tutar taştı");
  // Negating kMin gives one more than kMax, so even a multiplication by -1 can overflow.
  EXPECT_DB_ERROR(modules::mul_div_round(kMin, -1, 1), ErrorKind::InvalidInput, "tutar taştı");
  EXPECT_DB_ERROR(modules::mul_div_round(kMin, 2, 1), ErrorKind::InvalidInput, "tutar taştı");
}

TEST(MoneyArithmetic, CheckedOperationsRefuseOverflow) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(modules::checked_add(kMax - 1, 1), kMax);
  EXPECT_EQ(modules::checked_sub(-5, 7), -12);
  EXPECT_EQ(modules::checked_mul(-4, 25), -100);
  EXPECT_DB_ERROR(modules::checked_add(kMax, 1), ErrorKind::InvalidInput, "tutar taştı");
  EXPECT_DB_ERROR(modules::checked_sub(kMin, 1), ErrorKind::InvalidInput, "tutar taştı");
  // kMax / 2 + 1 is 2^62, and doubling it gives 2^63, the smallest product above kMax.
  EXPECT_DB_ERROR(modules::checked_mul(kMax / 2 + 1, 2), ErrorKind::InvalidInput, "tutar taştı");
  EXPECT_STREQ(modules::amount_overflow_error().what(), "tutar taştı");
}

TEST(OrderResult, NamesTheOrderToPrintAndWhetherItClosed) {
  db::OrderDetails details;
  details.order.id = 12;
  details.order.total_kurus = 4500;
  details.items.push_back(db::OrderItem{.id = 3, .order_id = 12, .product_name = "Çay"});
  // Only Closed counts as closed; a cancelled order is finished but must not report is_closed.
  const std::pair<db::OrderStatus, bool> statuses[] = {
      {db::OrderStatus::Open, false},
      {db::OrderStatus::Closed, true},
      {db::OrderStatus::Cancelled, false},
  };
  for (const auto& [status, closed] : statuses) {
    SCOPED_TRACE(db::spelling(status));
    details.order.status = status;
    const json result = modules::order_result(details);
    EXPECT_EQ(
        result,
        (json{{"is_closed", closed}, {"order", db::to_module_json(details)}, {"print_order", 12}}));
  }
  // Comparing JSON objects ignores key order, so the order of the keys is checked on the written
  // text. The quotes in the search keep "order" from matching inside "print_order".
  const std::string text = db::json_text(modules::order_result(details));
  EXPECT_LT(text.find("\"is_closed\""), text.find("\"order\""));
  EXPECT_LT(text.find("\"order\""), text.find("\"print_order\""));
}

TEST(RandomKeys, AreThirtyTwoLowerCaseHexDigitsAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string key = modules::new_random_key();
    // An ASSERT, so a key of the wrong length ends the test at once.
    ASSERT_EQ(key.size(), 32u) << key;
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    seen.insert(key);
  }
  // The set drops duplicates, so it reaches 200 only if no key came twice.
  EXPECT_EQ(seen.size(), 200u);

  std::string out = "x";
  // 0x00 shows that leading zeros are kept as two digits, and 0xab that letters come out in lower
  // case.
  const std::array<unsigned char, 3> bytes{0x00, 0xab, 0xff};
  // The digits are appended, so the "x" already in the string must survive.
  modules::hex_encode(bytes, out);
  EXPECT_EQ(out, "x00abff");
}

}  // namespace
}  // namespace zelvorin
