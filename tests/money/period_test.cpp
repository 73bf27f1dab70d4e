// The period report and its CSV: takings by the day of each payment and refund, orders by the
// time they closed, the hour, product and VAT breakdowns, the range rules, the report right, and
// the CSV writer's bytes and cell rules. Orders are taken and paid through the kit with the clock
// set to the second of each step.

#include "money/period.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/calendar_day.hpp"
#include "core/records/record.hpp"
#include "core/transaction.hpp"
#include "money/cash.hpp"
#include "money/report_readers.hpp"
#include "support/mixed_sales.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

class PeriodTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    first_day_ = admin::local_day_range("2025-03-10", 0).start;
    db::set_clock_unix_seconds(first_day_ + 3 * kDay);
    admin_ = cafe().admin.id;
    const std::int64_t category = cafe().category("Rapor", db::PrinterTarget::Bar);
    tea_ = cafe().product(category, "Çay", 1500, 10);
    toast_ = cafe().product(category, "=Tost \"Ev\";sıcak", 5000, 20);
    dear_toast_ = cafe().product(category, "=Tost \"Ev\";sıcak", 9900, 20);
  }

  // A takeaway order closed at the time by its payments (method, amount), with its lines and a
  // fixed discount; answers the order and its payments' ids. The drawer is opened before the
  // first order of the test.
  struct Closed {
    std::int64_t order = 0;
    std::vector<std::int64_t> payments;
  };
  Closed closed_order(std::int64_t at, const std::vector<testing::LineSpec>& lines,
                      std::int64_t discount,
                      const std::vector<std::pair<db::PaymentMethod, std::int64_t>>& payments) {
    cafe().at(at);
    if (!cash::get_cash_status(conn()).session) cafe().open_drawer();
    Closed closed{cafe().takeaway(std::nullopt, lines).id, {}};
    if (discount > 0) cafe().discount(closed.order, discount);
    for (const auto& [method, amount] : payments) {
      closed.payments.push_back(cafe().pay(closed.order, amount, method).payment.id);
    }
    EXPECT_EQ(cafe().order_status(closed.order), "CLOSED");
    return closed;
  }

  std::int64_t first_day_ = 0;
  std::int64_t admin_ = 0;
  std::int64_t tea_ = 0;
  std::int64_t toast_ = 0;
  std::int64_t dear_toast_ = 0;
};

TEST_F(PeriodTest, CsvOfTwoDaysByteForByte) {
  using Method = db::PaymentMethod;
  // Day one, 09:15: two teas and a toast, 10,00 off, paid in cash and by card.
  const Closed a = closed_order(first_day_ + 9 * kHour + 900, {{tea_, 2}, {toast_, 1}}, 1000,
                                {{Method::Cash, 4000}, {Method::Card, 3000}});
  // Day one, 23:30: a tea and a comped tea, paid by meal card. The first tea is sent before the
  // second is added, so that each is a line of its own.
  cafe().at(first_day_ + 23 * kHour + 1800);
  const testing::PlacedOrder b = cafe().takeaway(std::nullopt, {{tea_}});
  cafe().send(b.id);
  cafe().add(b.id, tea_);
  cafe().comp(b.lines[0]);
  cafe().pay(b.id, 1500, Method::MealCard);
  // Day two, 00:10: a tea by card; at 10:00 five liras of the morning's cash are refunded.
  closed_order(first_day_ + kDay + 600, {{tea_}}, 0, {{Method::Card, 1500}});
  cafe().at(first_day_ + kDay + 10 * kHour).refund(a.payments[0], 500);
  // Outside the range: an order closed and paid at the local midnight that ends day two.
  closed_order(first_day_ + 2 * kDay, {{dear_toast_}}, 0, {{Method::Cash, 9900}});
  cafe().at(first_day_ + 3 * kDay);

  const db::PeriodReport report =
      period::get_period_report(conn(), "2025-03-10", "2025-03-11", admin_);
  EXPECT_EQ(report.closed_order_count, 3);
  EXPECT_EQ(report.average_ticket_kurus, 3333);  // (7000 + 1500 + 1500) / 3, truncated
  ASSERT_EQ(report.hours.size(), 3u);            // only the hours in which an order closed

  const std::string expected =
      "\xEF\xBB\xBF"
      "Zelvorin raporu;2025-03-10;2025-03-11\r\n"
      "\r\n"
      "Tarih;Adisyon;Nakit;Kart;Yemek kartı;Veresiye;Hediye kartı;Online;İade;Ciro\r\n"
      "2025-03-10;2;40,00;30,00;15,00;0,00;0,00;0,00;0,00;85,00\r\n"
      "2025-03-11;1;-5,00;15,00;0,00;0,00;0,00;0,00;5,00;10,00\r\n"
      "Toplam;3;35,00;45,00;15,00;0,00;0,00;0,00;5,00;95,00\r\n"
      "İndirim;10,00\r\n"
      "İkram;15,00\r\n"
      "\r\n"
      "Ürün;Adet;Tutar\r\n"
      "Çay;5;60,00\r\n"
      "\"'=Tost \"\"Ev\"\";sıcak\";1;50,00\r\n"
      "\r\n"
      "Saat;Adisyon;Satış\r\n"
      "00:00;1;15,00\r\n"
      "09:00;1;70,00\r\n"
      "23:00;1;15,00\r\n"
      "\r\n"
      "KDV oranı;Matrah;KDV\r\n"
      "%10;49,43;4,94\r\n"
      "%20;33,86;6,77\r\n";
  EXPECT_EQ(period::get_period_csv(conn(), "2025-03-10", "2025-03-11", admin_), expected);
  EXPECT_EQ(period::csv_file_name(report), "zelvorin-rapor-2025-03-10_2025-03-11");
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(PeriodTest, AnEmptyReportStillHoldsEveryHeader) {
  EXPECT_EQ(period::get_period_csv(conn(), "2025-03-10", "2025-03-10", admin_),
            "\xEF\xBB\xBF"
            "Zelvorin raporu;2025-03-10;2025-03-10\r\n"
            "\r\n"
            "Tarih;Adisyon;Nakit;Kart;Yemek kartı;Veresiye;Hediye kartı;Online;İade;Ciro\r\n"
            "2025-03-10;0;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00\r\n"
            "Toplam;0;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00\r\n"
            "İndirim;0,00\r\n"
            "İkram;0,00\r\n"
            "\r\n"
            "Ürün;Adet;Tutar\r\n"
            "\r\n"
            "Saat;Adisyon;Satış\r\n"
            "\r\n"
            "KDV oranı;Matrah;KDV\r\n");
}

TEST_F(PeriodTest, RangeRules) {
  struct Case {
    const char* start;
    const char* end;
    std::int64_t days;  // 0 when refused
    std::optional<ErrorKind> kind;
    const char* error;
  };
  // The clock stands on 2025-03-13.
  const std::vector<Case> cases = {
      {"2024-01-01", "2024-12-31", 366, std::nullopt, ""},
      {"2025-01-01", "2026-01-01", 366, std::nullopt, ""},
      {"2025-01-01", "2026-01-02", 0, ErrorKind::InvalidInput, "en fazla 366 gün seçilebilir"},
      {"2025-03-10", "2025-03-10", 1, std::nullopt, ""},
      {"2025-03-11", "2025-03-10", 0, ErrorKind::InvalidInput,
       "bitiş tarihi başlangıçtan önce olamaz"},
      {"", "2025-03-12", 0, ErrorKind::InvalidInput, "bitiş tarihi başlangıçtan önce olamaz"},
      {"2025-03-12", "", 2, std::nullopt, ""},
      {"2025-02-29", "2025-03-10", 0, ErrorKind::InvalidInput, "tarih YYYY-AA-GG olmalı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " .. " + c.end);
    if (c.days == 0) {
      EXPECT_DB_ERROR(period::get_period_report(conn(), c.start, c.end, admin_), *c.kind, c.error);
      EXPECT_FALSE(conn().in_transaction());
      continue;
    }
    const db::PeriodReport report = period::get_period_report(conn(), c.start, c.end, admin_);
    ASSERT_EQ(static_cast<std::int64_t>(report.days.size()), c.days);
    EXPECT_EQ(report.days.front().date, report.start_date);
    EXPECT_EQ(report.days.back().date, report.end_date);
  }

  // Every day of a long range is there, in order, a day without activity all zero.
  const db::PeriodReport year =
      period::get_period_report(conn(), "2024-01-01", "2024-12-31", admin_);
  EXPECT_EQ(year.days[59].date, "2024-02-29");
  EXPECT_EQ(year.days[60].date, "2024-03-01");
  EXPECT_EQ(year.days[60].order_count, 0);
  EXPECT_EQ(year.days[60].total_kurus, 0);
  EXPECT_TRUE(year.hours.empty());
}

TEST_F(PeriodTest, TakingsThatOverflowFailTheReport) {
  // Payments that overflow together: the payment operation never takes more than is owed, so
  // they are written by hand.
  const std::int64_t at = first_day_ + kHour;
  const std::int64_t order = cafe().takeaway();
  for (const auto& [amount, method] : {std::pair<std::int64_t, const char*>{INT64_MAX, "CASH"},
                                       std::pair<std::int64_t, const char*>{1, "CARD"}}) {
    conn().execute(
        "INSERT INTO payments (order_id, amount_kurus, method, created_at)\n"
        "VALUES (?1, ?2, ?3, ?4)",
        order, amount, method, at);
  }
  EXPECT_DB_ERROR(period::get_period_report(conn(), "2025-03-10", "2025-03-10", admin_),
                  ErrorKind::InvalidInput, "tutar taştı");
  EXPECT_FALSE(conn().in_transaction());
}

// A long period is read in slices at once on readers of their own and added up; the answer is
// that of one read over the whole period on the caller's connection (period_report outside a
// write transaction), to the byte, on a history of every shape: orders closed in another order
// than their ids and on the edges of days, void, comp and pending lines, modifiers, discounts,
// refunds made in other slices than their sale, every payment method, product lines under several
// names (a product is named as its last line), and days without sales. Failures are the one
// read's too.
TEST_F(PeriodTest, ALongPeriodReadInSlicesAnswersAsOneReadOverThePeriod) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: nothing is shared";
  constexpr std::int64_t kDays = 200;
  const std::string start = "2025-03-10";
  const std::string end = admin::local_date_text(first_day_ + (kDays + 9) * kDay);
  db::set_clock_unix_seconds(first_day_ + (kDays + 20) * kDay);
  {
    db::WriteScope scope(conn());
    testing::write_mixed_sales(conn(), 20261228u, first_day_, kDays, 3000);
    // Lines worth less than nothing fail the product sales; they are tried last.
    conn().execute("UPDATE order_item_modifiers SET price_delta_kurus = ABS(price_delta_kurus)");
    // Payments of every method at the closing of the orders, some a day later.
    conn().execute(
        "INSERT INTO payments (order_id, amount_kurus, method, created_at)\n"
        "SELECT id, 100 + id % 4000,\n"
        "  CASE id % 6 WHEN 0 THEN 'CASH' WHEN 1 THEN 'CARD' WHEN 2 THEN 'MEAL_CARD'\n"
        "  WHEN 3 THEN 'ACCOUNT' WHEN 4 THEN 'GIFT_CARD' ELSE 'ONLINE' END,\n"
        "  closed_at + CASE WHEN id % 7 = 0 THEN 86400 ELSE 0 END\n"
        "FROM orders WHERE status = 'CLOSED'");
    scope.commit();
  }
  const auto text = [](const db::PeriodReport& report) { return db::to_json_text(report); };
  const db::PeriodReport one_read = period::period_report(conn(), start, end);
  ASSERT_GT(one_read.closed_order_count, 2000);
  ASSERT_GT(one_read.refund_kurus, 0);
  ASSERT_GT(one_read.comp_kurus, 0);
  ASSERT_EQ(one_read.products.size(), 7u);
  ASSERT_EQ(one_read.days.size(), static_cast<std::size_t>(kDays + 10));

  EXPECT_EQ(text(period::get_period_report(conn(), start, end, admin_)), text(one_read));
  EXPECT_EQ(period::get_period_csv(conn(), start, end, admin_),
            period::csv_text(period::period_csv_rows(one_read)));
  {
    // Inside a transaction that holds the write lock unchanged, as the journal's and the branch
    // summary's, the slices see the caller's commit.
    db::WriteScope scope(conn());
    EXPECT_EQ(text(period::period_report(conn(), start, end)), text(one_read));
  }

  // The slices are read elsewhere: with a table of its own in place of the refunds, which only
  // the caller's connection sees, one read answers otherwise, the sliced report as before.
  conn().execute_script("CREATE TEMP TABLE refunds AS SELECT * FROM main.refunds WHERE 0");
  EXPECT_NE(text(period::period_report(conn(), start, end)), text(one_read));
  EXPECT_EQ(text(period::get_period_report(conn(), start, end, admin_)), text(one_read));
  conn().execute_script("DROP TABLE temp.refunds");

  // Failures, whichever slice holds them: a line worth less than nothing, and takings that add
  // up past the 64-bit range from two slices far apart.
  struct Fault {
    const char* text;
    const char* sql;
  };
  const std::int64_t order = conn().query_int64(
      "SELECT o.id FROM orders AS o INNER JOIN order_items AS i ON i.order_id = o.id\n"
      "WHERE o.status = 'CLOSED' AND i.status != 'VOID' ORDER BY o.closed_at DESC LIMIT 1");
  const Fault faults[] = {
      {"satır tutarı negatif olamaz",
       "INSERT INTO order_item_modifiers (order_item_id, modifier_id, modifier_name,\n"
       "  price_delta_kurus)\n"
       "SELECT id, (SELECT MIN(id) FROM modifiers), 'Ek', -100000 FROM order_items\n"
       "WHERE order_id = ?1 AND status != 'VOID' LIMIT 1"},
      {"tutar taştı",
       "INSERT INTO payments (order_id, amount_kurus, method, created_at)\n"
       "SELECT ?1, 9223372036854775807, 'CASH', closed_at - 150 * 86400 FROM orders WHERE id = ?1\n"
       "UNION ALL SELECT ?1, 9223372036854775807, 'CARD', closed_at FROM orders WHERE id = ?1"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.text);
    db::WriteScope scope(conn());
    conn().execute(fault.sql, order);
    EXPECT_DB_ERROR(period::period_report(conn(), start, end), ErrorKind::InvalidInput, fault.text);
    scope.commit();
    EXPECT_DB_ERROR(period::get_period_report(conn(), start, end, admin_), ErrorKind::InvalidInput,
                    fault.text);
    EXPECT_FALSE(conn().in_transaction());
    db::WriteScope undo(conn());
    conn().execute("DELETE FROM payments WHERE amount_kurus = 9223372036854775807");
    conn().execute("DELETE FROM order_item_modifiers WHERE price_delta_kurus = -100000");
    undo.commit();
  }
}

TEST_F(PeriodTest, OnlyCashiersAndAdministratorsGetIt) {
  const std::int64_t waiter = cafe().waiter.id;
  // The right is checked before the dates are read.
  EXPECT_DB_ERROR(period::get_period_report(conn(), "bozuk", "2025-03-10", waiter),
                  ErrorKind::Denied, "raporlar için yetkin yok");
  EXPECT_DB_ERROR(period::get_period_report(conn(), "2025-03-10", "2025-03-10", std::nullopt),
                  ErrorKind::Denied, "raporlar için yetkin yok");
  EXPECT_DB_ERROR(period::get_period_csv(conn(), "2025-03-10", "2025-03-10", waiter),
                  ErrorKind::Denied, "raporlar için yetkin yok");
  EXPECT_EQ(
      period::get_period_report(conn(), "2025-03-10", "2025-03-10", cafe().cashier.id).days.size(),
      1u);
}

TEST(PeriodCsv, CellsAreGuardedAgainstFormulasAndEscaped) {
  const std::vector<std::pair<std::string, std::string>> safe = {
      {"=SUM(A1)", "'=SUM(A1)"},
      {"+90 555", "'+90 555"},
      {"-5", "'-5"},
      {"@cmd", "'@cmd"},
      {"\tx", "'\tx"},
      {"\rx", "'\rx"},
      {"Su = 5", "Su = 5"},
      {"", ""},
      {" =x", " =x"},
  };
  for (const auto& [text, guarded] : safe) EXPECT_EQ(period::csv_safe_text(text), guarded) << text;

  const std::vector<std::pair<std::string, std::string>> escaped = {
      {"düz", "düz"},       {"a;b", "\"a;b\""},   {"15\" ekran", "\"15\"\" ekran\""},
      {"a\nb", "\"a\nb\""}, {"a\rb", "\"a\rb\""}, {"'=x", "'=x"},
  };
  for (const auto& [cell, written] : escaped) {
    EXPECT_EQ(period::csv_escape_cell(cell), written) << cell;
  }

  EXPECT_EQ(period::csv_text({}), "\xEF\xBB\xBF");
  EXPECT_EQ(period::csv_text({{"a", "b;c"}, {}, {"", ""}}),
            "\xEF\xBB\xBF"
            "a;\"b;c\"\r\n\r\n;\r\n");
}

TEST(PeriodCsv, MoneyTextAndSummaryRow) {
  EXPECT_EQ(period::money_text(0), "0,00");
  EXPECT_EQ(period::money_text(805), "8,05");
  EXPECT_EQ(period::money_text(4550), "45,50");
  EXPECT_EQ(period::money_text(-5), "-0,05");
  EXPECT_EQ(period::money_text(-123456), "-1234,56");
  EXPECT_EQ(period::money_text(INT64_MIN), "-92233720368547758,08");
  EXPECT_EQ(
      period::csv_summary_row("x", -2, {1, 2, 3, 4, 5, 6, 7, -800}),
      (period::CsvRow{"x", "-2", "0,01", "0,02", "0,03", "0,04", "0,05", "0,06", "0,07", "-8,00"}));
}

TEST(LocalDateText, TheLocalDayHoldingTheInstant) {
  const std::int64_t start = admin::local_day_range("2025-03-10", 0).start;
  EXPECT_EQ(admin::local_date_text(start), "2025-03-10");
  EXPECT_EQ(admin::local_date_text(start - 1), "2025-03-09");
  EXPECT_EQ(admin::local_date_text(start + kDay - 1), "2025-03-10");
  EXPECT_EQ(admin::local_date_text(-10800), "1970-01-01");
  EXPECT_EQ(admin::local_date_text(-10801), "1969-12-31");
}

}  // namespace
}  // namespace zelvorin
