// The accounting journal and the sales documents through the module runner: the journal's rows
// for a cash sale, a sale paid the day before it closed and a card refund, its balance and range
// limit; the checks of save_document and issue_document in their order, the numbering and its
// audit records, refusals that store nothing; the document list and the pretty-printed export.

#include "money/documents.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/records/record.hpp"
#include "core/settings.hpp"
#include "customers/customers.hpp"
#include "money/cash.hpp"
#include "money/period.hpp"
#include "money/vat.hpp"
#include "support/action_test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;
// Offsets are added to the start of a local day, so first_day_ + 12 * kHour is noon local time on
// 10 March, whatever the UTC hour is.
constexpr std::int64_t kHour = 3600;
// Stepping by a fixed 86400 seconds lands on the same local hour of a later date only while the
// local clock does not change between the two days.
constexpr std::int64_t kDay = 86400;
// These are the three bytes of the UTF-8 byte order mark. The journal must begin with them, ahead
// of the header, so the expected texts put them first.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// The line ends in CR LF and its fields are split by semicolons, because the amounts below use a
// comma as decimal mark ("118,00"). It is present even when the period has no entries.
constexpr std::string_view kHeader = "Tarih;Hesap;Hesap adı;Borç;Alacak;Açıklama\r\n";

// Each test gets a fresh set-up with two products at different VAT rates and runs the actions as
// the administrator. Times are given relative to first_day_, and a test that moves the clock
// leaves it there for the steps that follow.
class DocumentsTest : public testing::ActionTest {
 protected:
  // The base set-up must run first, since the action table, the connection and the staff used
  // below come from it. Both modules are registered because one test saves a customer and links it
  // to an order before it lists the documents.
  void SetUp() override {
    ActionTest::SetUp();
    documents::register_actions(table_);
    customers::register_actions(table_);
    first_day_ = admin::local_day_range("2025-03-10", 0).start;
    // The clock is parked twenty days after the first day, so the dates asked for in March lie in
    // the past until a test sets its own time.
    db::set_clock_unix_seconds(first_day_ + 20 * kDay);
    admin_ = cafe().admin.id;
    const std::int64_t category = cafe().category("Belge", db::PrinterTarget::Kitchen);
    // The price includes VAT and is chosen to split without rounding: 11800 × 18 ÷ 118 = 1800 of
    // VAT, which leaves 10000 net.
    plate_ = cafe().product(category, "Tabak", 11800, 18);
    tea_ = cafe().product(category, "Çay", 1500, 10);
  }

  // The payload is taken by value and moved on, so a caller that wants to use it again, such as
  // the case loops, passes a copy.
  json as_admin(std::string_view action, json payload) {
    return run(action, std::move(payload), admin_);
  }

  // Besides returning the text, this checks the extension and the file name, which carries both
  // dates even when they are equal. The name comes without its extension.
  std::string journal(std::string_view start, std::string_view end) {
    const json file = as_admin("accounting_export", json{{"start", start}, {"end", end}});
    EXPECT_EQ(file.at("ext"), "csv");
    EXPECT_EQ(file.at("name"), "zelvorin-yevmiye-" + std::string(start) + "_" + std::string(end));
    return file.at("text").get<std::string>();
  }

  // Sets the clock to the given second and leaves it there, then sells one plate that is paid at
  // once. With no method given the payment is in cash, as the journal of a single sale shows on
  // account 100. Returns the order's id.
  std::int64_t closed_plate(std::int64_t at) {
    cafe().at(at);
    return cafe().paid_takeaway({{plate_}}).id;
  }

  std::int64_t count(std::string_view sql) { return conn().query_int64(sql); }
  // Reads the label as stored, for orders that were given none: the expected value then does not
  // depend on how running labels are formed.
  std::string label_of(std::int64_t order_id) {
    return conn().query_text("SELECT customer_label FROM orders WHERE id = ?1", order_id);
  }

  // The first second of 2025-03-10 in local time, in Unix seconds.
  std::int64_t first_day_ = 0;
  std::int64_t admin_ = 0;
  std::int64_t plate_ = 0;
  std::int64_t tea_ = 0;
};

// The gross of 11800 is a debit on the cash account, and its two parts are credits: 10000 on sales
// and 1800 on VAT. An amount fills one of the two money columns and leaves the other empty.
TEST_F(DocumentsTest, JournalOfOneCashSaleAtEighteenPercent) {
  closed_plate(first_day_ + 12 * kHour);
  EXPECT_EQ(journal("2025-03-10", "2025-03-10"),
            std::string(kBom) + std::string(kHeader) +
                "2025-03-10;100;Kasa;118,00;;Nakit tahsilat\r\n"
                "2025-03-10;600;Yurt içi satışlar;;100,00;%18 KDV'li satış\r\n"
                "2025-03-10;391;Hesaplanan KDV;;18,00;%18 KDV\r\n");
}

// At 23:30 the order owes 11800 + 1500 = 13300 and 11800 is paid. The money belongs to the 10th,
// but the sale belongs to the 11th, when the order closes. Account 340 holds the 118,00 in
// between: a credit on the first day, the same sum as a debit on the next, so both days balance.
// The 12th is inside the range and adds no row.
TEST_F(DocumentsTest, APaymentBeforeMidnightOnAnOrderClosedAfterItCrossesThe340Account) {
  cafe().at(first_day_ + 23 * kHour + 1800);
  cafe().open_drawer();
  const testing::PlacedOrder order = cafe().takeaway(std::nullopt, {{plate_}, {tea_}});
  cafe().pay(order.id, 11800);
  // The tea is voided after midnight, which leaves nothing to pay and closes the order.
  cafe().at(first_day_ + kDay + 600).void_line(order.lines[1]);
  // If the order were still open there would be no sale on the 11th, and the journal comparison
  // would fail for a less obvious reason.
  ASSERT_EQ(cafe().order_status(order.id), "CLOSED");
  EXPECT_EQ(journal("2025-03-10", "2025-03-12"),
            std::string(kBom) + std::string(kHeader) +
                "2025-03-10;100;Kasa;118,00;;Nakit tahsilat\r\n"
                "2025-03-10;340;Alınan sipariş avansları;;118,00;Gün geçişi farkı\r\n"
                "2025-03-11;600;Yurt içi satışlar;;100,00;%18 KDV'li satış\r\n"
                "2025-03-11;391;Hesaplanan KDV;;18,00;%18 KDV\r\n"
                "2025-03-11;340;Alınan sipariş avansları;118,00;;Gün geçişi farkı\r\n");
}

// The second day takes no card payment but gives back 5000 by card, so its card total is -5000 and
// moves to the credit column as a positive 50,00. The first day's card total is 11800 + 3 × 1500 =
// 16300, a plain debit.
TEST_F(DocumentsTest, CardRefundsAboveTheDaysCardPaymentsAreACreditAndEveryDayBalances) {
  cafe().at(first_day_ + 10 * kHour);
  // The id kept here is that of the order, and the query after it looks up the order's single
  // payment, which the refund needs.
  const std::int64_t payment =
      cafe().paid_takeaway({{plate_}, {tea_, 3}}, db::PaymentMethod::Card).id;
  const std::int64_t payment_id =
      conn().query_int64("SELECT id FROM payments WHERE order_id = ?1", payment);
  // The cash sale gives the second day both a debit for cash and a credit for the card refund, so
  // the balance check covers a day with money on both sides.
  closed_plate(first_day_ + kDay + 9 * kHour);
  cafe().at(first_day_ + kDay + 11 * kHour).refund(payment_id, 5000);

  const std::string text = journal("2025-03-10", "2025-03-11");
  EXPECT_NE(text.find("2025-03-11;108;Diğer hazır değerler;;50,00;Kredi kartı\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("2025-03-10;108;Diğer hazır değerler;163,00;;Kredi kartı\r\n"),
            std::string::npos)
      << text;

  // Debits and credits of each day add up to the same amount.
  const db::PeriodReport report = period::period_report(conn(), "2025-03-10", "2025-03-11");
  // Counts the entries that should reach the file. An entry of zero can be part of a day's list
  // without becoming a row.
  std::int64_t rows = 0;
  for (const db::PeriodDay& day : report.days) {
    const admin::DayRange range = admin::local_day_range(day.date, 0);
    std::int64_t sum = 0;
    // The entries are built from the day's totals and a VAT breakdown over the same start and end.
    // With a different range for the two, the sales side would not match the money side.
    for (const documents::JournalEntry& e : documents::day_entries(
             day, vat::vat_breakdown_for_period(conn(), range.start, range.end))) {
      // Debits and credits have opposite signs here, so a balanced day sums to zero.
      sum += e.amount_kurus;
      rows += e.amount_kurus != 0;
    }
    EXPECT_EQ(sum, 0) << day.date;
  }
  // One row per non-zero entry, plus the BOM-led header.
  std::int64_t lines = 0;
  for (const char c : text) lines += c == '\n';
  // Each row and the header end in one line feed, so the count of line feeds is the number of rows
  // plus one. A missing row, or a zero entry that was written out, would break the equality.
  EXPECT_EQ(lines, rows + 1);
}

// The journal for the whole period must give the same rows, in the same order, as asking for the
// VAT breakdown of one day at a time. The sales below are laid out so that a row put on the wrong
// day or at the wrong rate shows up as a difference.
TEST_F(DocumentsTest, JournalFromOnePassEqualsTheJournalBuiltDayByDay) {
  using Method = db::PaymentMethod;
  const std::int64_t category = cafe().category("Ek", db::PrinterTarget::Bar);
  const std::int64_t group = cafe().modifier_group("Ekstra", {category});
  const std::int64_t shot = cafe().modifier(group, "Shot", 450);
  const std::int64_t latte = cafe().product(category, "Latte", 6500, 20);
  const std::int64_t water = cafe().product(category, "Su", 1000, 0);
  // Days with sales at three rates, a modifier, discounts, card and meal-card payments, a refund
  // days after its sale, an order paid before midnight and closed after it, and empty days.
  std::vector<std::int64_t> payments;
  // Sales fall on days 0, 2, 4, 6 and 8, which leaves the odd days without one from this loop.
  // Days 0, 4 and 8 get a discount and a card payment, days 2 and 6 a meal-card payment.
  for (std::int64_t d = 0; d < 9; d += 2) {
    cafe().at(first_day_ + d * kDay + 8 * kHour + d * 60);
    // The drawer opened on the first pass is still open on the later ones, so it is opened just
    // when no session exists.
    if (cash::get_cash_status(conn()).session == std::nullopt) cafe().open_drawer();
    const std::int64_t order =
        cafe().takeaway(std::nullopt, {{plate_}, {latte, 2, std::nullopt, {shot}}, {water, 3}}).id;
    // The discount differs by day (1234, 1238, 1242), so amounts of two days cannot be swapped
    // unnoticed.
    if (d % 4 == 0) cafe().discount(order, 1234 + d);
    // The first 5000 is paid by the chosen method and its payment id is kept for the refunds. The
    // rest of the order is settled by the full payment below.
    payments.push_back(
        cafe().pay(order, 5000, d % 4 == 0 ? Method::Card : Method::MealCard).payment.id);
    cafe().pay_in_full(order);
  }
  // The clock goes back from day 8 to 23:50 on day 3, so these rows are stored after those of
  // later days. Grouping that relied on the order of insertion instead of the time would fail
  // here.
  cafe().at(first_day_ + 3 * kDay + 23 * kHour + 3000);
  const testing::PlacedOrder late = cafe().takeaway(std::nullopt, {{tea_}, {plate_}});
  cafe().pay(late.id, 1500, Method::Card);
  // Two minutes past midnight the plate is voided. The 1500 already paid covers the tea that
  // remains, so the order closes on day 4 while its payment stays on day 3.
  cafe().at(first_day_ + 4 * kDay + 120).void_line(late.lines[1]);
  // payments[0] is the card payment of day 0, refunded on day 6.
  cafe().at(first_day_ + 6 * kDay + 10 * kHour).refund(payments[0], 2500);
  // payments[3] is the meal-card payment of day 6. Its refund falls on 23:59:59 of day 8, the last
  // second that still belongs to that day.
  cafe().at(first_day_ + 8 * kDay + 23 * kHour + 3599).refund(payments[3], 700);

  // The range starts one day before the first sale and ends after the last movement on the 18th,
  // so empty days at both ends are covered too.
  const db::PeriodReport report = period::period_report(conn(), "2025-03-09", "2025-03-20");
  std::vector<std::vector<std::string>> day_by_day = {
      {"Tarih", "Hesap", "Hesap adı", "Borç", "Alacak", "Açıklama"}};
  for (const db::PeriodDay& day : report.days) {
    const admin::DayRange range = admin::local_day_range(day.date, 0);
    for (auto& row : documents::journal_day_rows(
             day, vat::vat_breakdown_for_period(conn(), range.start, range.end))) {
      day_by_day.push_back(row);
    }
  }
  // Guards against two lists that are equal because both are almost empty.
  ASSERT_GT(day_by_day.size(), 20u);
  EXPECT_EQ(documents::journal_rows(conn(), "2025-03-09", "2025-03-20"), day_by_day);
}

// Two limits apply, and both count the first and the last day. The wider one of 400 days is met by
// its own text, so a range can pass it and still be refused by the limit of 366.
TEST_F(DocumentsTest, JournalRangeFollowsThePeriodReportsLimitAndAnEmptyPeriodKeepsTheHeader) {
  EXPECT_EQ(journal("2025-03-10", "2025-03-16"), std::string(kBom) + std::string(kHeader));
  // 366 days pass; 367 and up to the date range's 400 fail with the period report's text.
  EXPECT_NO_THROW(journal("2024-03-10", "2025-03-10"));
  // Up to 2025-03-10 these ranges hold 367 and exactly 400 days, the two ends of the span in which
  // the text about 366 days is expected.
  for (const std::string_view start : {"2024-03-09", "2024-02-05"}) {
    EXPECT_DB_ERROR(as_admin("accounting_export", json{{"start", start}, {"end", "2025-03-10"}}),
                    ErrorKind::InvalidInput, "en fazla 366 gün seçilebilir");
  }
  // From 1 January 2024 the range holds 435 days, beyond 400, so the other text appears.
  EXPECT_DB_ERROR(
      as_admin("accounting_export", json{{"start", "2024-01-01"}, {"end", "2025-03-10"}}),
      ErrorKind::InvalidInput, "en fazla 400 gün seçilebilir");
}

// The day is built by hand, because the totals needed are far beyond what sales in a test would
// reach. INT64_MAX plus 1 does not fit in 64 bits and must end as an error instead of wrapping
// round.
TEST_F(DocumentsTest, AJournalDayWhoseSumOverflowsFailsWithTheAmountText) {
  db::PeriodDay day;
  day.cash_kurus = INT64_MAX;
  day.card_kurus = 1;
  EXPECT_DB_ERROR(documents::day_entries(day, {}), ErrorKind::InvalidInput, "tutar taştı");
  // Card goes back to zero so that the second failure comes from the VAT line. INT64_MIN has no
  // positive counterpart in 64 bits, so changing its sign for the journal overflows.
  day.card_kurus = 0;
  EXPECT_DB_ERROR(documents::day_entries(day, {db::VatLine{18, 0, 0, INT64_MIN}}),
                  ErrorKind::InvalidInput, "tutar taştı");
}

// One payload serves the five actions. It has no dates for the exports, yet the answer is still
// the refusal by role, so the role is checked before the payload.
TEST_F(DocumentsTest, EveryDocumentActionRefusesAWaiter) {
  const std::int64_t order = closed_plate(first_day_ + 12 * kHour);
  for (const std::string_view action :
       {"accounting_export", "documents", "save_document", "issue_document", "documents_export"}) {
    EXPECT_DB_ERROR(run(action, json{{"order_id", order}, {"kind", "RECEIPT"}, {"doc_no", "A1"}},
                        cafe().waiter.id),
                    ErrorKind::Denied, "bu işlem için yetkin yok");
  }
  // A cashier may read the list, and an empty payload is accepted, so the dates are optional
  // there.
  EXPECT_NO_THROW(run("documents", json::object(), cafe().cashier.id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
}

TEST_F(DocumentsTest, SaveDocumentChecksInOrderAndARefusalStoresNothing) {
  // One closed and one open order are needed, since documents can be written to closed orders
  // alone.
  const std::int64_t closed = closed_plate(first_day_ + 12 * kHour);
  cafe().at(first_day_ + 13 * kHour);
  const std::int64_t open = cafe().takeaway(std::nullopt, {{tea_}}).id;
  // One character above the limit of 120 for a title.
  const std::string long_title(121, 'a');
  struct Case {
    json payload;
    ErrorKind kind;
    std::string error;
  };
  // Several payloads hold two mistakes, and the expected text shows which check comes first. An
  // open order with kind "X" is refused for the order, "e_invoice" with tax number "1" for the
  // kind, a title of 121 characters with that number for the title, and nine digits without a
  // title for the digits. The kind is matched exactly, so lower case or a leading space fails. An
  // e-invoice without a title is refused before its tax office is measured.
  const std::vector<Case> cases = {
      {json{{"kind", "X"}}, ErrorKind::InvalidInput, "order_id gerekli"},
      {json{{"order_id", std::to_string(closed)}, {"kind", "RECEIPT"}}, ErrorKind::InvalidInput,
       "order_id gerekli"},
      {json{{"order_id", 1.5}, {"kind", "RECEIPT"}}, ErrorKind::InvalidInput, "order_id gerekli"},
      {json{{"order_id", open}, {"kind", "X"}}, ErrorKind::NotFound,
       "belge yalnız kapanmış adisyona yazılır"},
      {json{{"order_id", 99999}, {"kind", "RECEIPT"}}, ErrorKind::NotFound,
       "belge yalnız kapanmış adisyona yazılır"},
      {json{{"order_id", closed}, {"kind", "e_invoice"}, {"tax_no", "1"}}, ErrorKind::InvalidInput,
       "kind geçersiz"},
      {json{{"order_id", closed}, {"kind", " RECEIPT"}}, ErrorKind::InvalidInput, "kind geçersiz"},
      {json{{"order_id", closed}}, ErrorKind::InvalidInput, "kind geçersiz"},
      {json{{"order_id", closed}, {"kind", 1}}, ErrorKind::InvalidInput, "kind geçersiz"},
      {json{{"order_id", closed}, {"kind", "E_INVOICE"}, {"title", long_title}, {"tax_no", "1"}},
       ErrorKind::InvalidInput, "metin en fazla 120 karakter olabilir"},
      {json{{"order_id", closed}, {"kind", "RECEIPT"}, {"tax_no", "123456789012"}},
       ErrorKind::InvalidInput, "metin en fazla 11 karakter olabilir"},
      {json{{"order_id", closed}, {"kind", "E_INVOICE"}, {"tax_no", "123456789"}},
       ErrorKind::InvalidInput, "vergi no 10, TC kimlik no 11 hane olmalı"},
      {json{{"order_id", closed}, {"kind", "RECEIPT"}, {"tax_no", "12345678a0"}},
       ErrorKind::InvalidInput, "vergi no 10, TC kimlik no 11 hane olmalı"},
      {json{{"order_id", closed}, {"kind", "E_INVOICE"}, {"title", "Firma"}, {"tax_no", ""}},
       ErrorKind::InvalidInput, "e-Fatura için unvan ve vergi no gerekli"},
      {json{{"order_id", closed},
            {"kind", "E_INVOICE"},
            {"tax_no", "1234567890"},
            {"tax_office", std::string(61, 'o')}},
       ErrorKind::InvalidInput, "e-Fatura için unvan ve vergi no gerekli"},
      {json{{"order_id", closed}, {"kind", "E_ARCHIVE"}, {"tax_office", std::string(61, 'o')}},
       ErrorKind::InvalidInput, "metin en fazla 60 karakter olabilir"},
      {json{{"order_id", closed}, {"kind", "E_ARCHIVE"}, {"address", std::string(301, 'a')}},
       ErrorKind::InvalidInput, "metin en fazla 300 karakter olabilir"},
      {json{{"order_id", closed}, {"kind", "E_ARCHIVE"}, {"email", std::string(121, 'e')}},
       ErrorKind::InvalidInput, "metin en fazla 120 karakter olabilir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    EXPECT_DB_ERROR(as_admin("save_document", c.payload), c.kind, c.error);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);

  // Ten and eleven digits pass, as does an e-archive invoice without a tax number.
  for (const std::string_view tax_no : {"1234567890", "12345678901", ""}) {
    // The three saves go to the same order, so a later one replaces the earlier. The e-mail "yok"
    // is accepted, which shows that its form is not checked.
    EXPECT_EQ(as_admin("save_document", json{{"order_id", closed},
                                             {"kind", "E_ARCHIVE"},
                                             {"title", " Firma A.Ş. "},
                                             {"tax_no", tax_no},
                                             {"email", "yok"}}),
              json(nullptr));
  }
  EXPECT_EQ(as_admin("save_document", json{{"order_id", closed},
                                           {"kind", "E_INVOICE"},
                                           {"title", "Firma A.Ş."},
                                           {"tax_no", "12345678901"},
                                           {"tax_office", "Kadıköy"},
                                           {"address", "Moda"}}),
            json(nullptr));
  // The e-mail saved before was "yok", and the last save left it out. The empty value below shows
  // that a save replaces the whole buyer and does not merge with the stored fields.
  const json row = as_admin("documents", json{{"start", "2025-03-10"}}).at(0);
  EXPECT_EQ(row.at("kind"), "E_INVOICE");
  EXPECT_EQ(row.at("title"), "Firma A.Ş.");
  EXPECT_EQ(row.at("tax_no"), "12345678901");
  EXPECT_EQ(row.at("tax_office"), "Kadıköy");
  EXPECT_EQ(row.at("address"), "Moda");
  EXPECT_EQ(row.at("email"), "");
  EXPECT_EQ(row.at("status"), "WAITING");
  // Saving leaves a document waiting, and the audit record belongs to issuing.
  EXPECT_EQ(cafe().audit_count("DOCUMENT_ISSUED"), 0);
}

// Covers the refusals first, then an order without a document row, then one that was saved
// beforehand. The clock moves between the two issues of the same order so that the stored time
// tells them apart.
TEST_F(DocumentsTest, IssueDocumentNumbersTheDocumentAndAuditsEveryIssue) {
  const std::int64_t plain = closed_plate(first_day_ + 12 * kHour);
  const std::int64_t saved = closed_plate(first_day_ + 13 * kHour);
  cafe().at(first_day_ + 14 * kHour);
  const std::int64_t open = cafe().takeaway(std::nullopt, {{tea_}}).id;

  struct Case {
    json payload;
    ErrorKind kind;
    std::string error;
  };
  // The open order also has an empty number and is refused for being open, so the order is checked
  // before the number. Three spaces count as empty because the number is trimmed first, and 41
  // characters are one too many.
  const std::vector<Case> cases = {
      {json{{"doc_no", "A1"}}, ErrorKind::InvalidInput, "order_id gerekli"},
      {json{{"order_id", open}, {"doc_no", ""}}, ErrorKind::NotFound,
       "belge yalnız kapanmış adisyona yazılır"},
      {json{{"order_id", plain}}, ErrorKind::InvalidInput, "belge no boş olamaz"},
      {json{{"order_id", plain}, {"doc_no", "   "}}, ErrorKind::InvalidInput,
       "belge no boş olamaz"},
      {json{{"order_id", plain}, {"doc_no", std::string(41, '9')}}, ErrorKind::InvalidInput,
       "metin en fazla 40 karakter olabilir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    EXPECT_DB_ERROR(as_admin("issue_document", c.payload), c.kind, c.error);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
  EXPECT_EQ(cafe().audit_count("DOCUMENT_ISSUED"), 0);

  // An order without a row becomes an issued receipt; issued twice, it keeps the second number.
  db::set_clock_unix_seconds(first_day_ + 15 * kHour);
  EXPECT_EQ(as_admin("issue_document", json{{"order_id", plain}, {"doc_no", " FIS-1 "}}),
            json(nullptr));
  db::set_clock_unix_seconds(first_day_ + 16 * kHour);
  as_admin("issue_document", json{{"order_id", plain}, {"doc_no", "FIS-2"}});
  // The second issue overwrites the number and the time in the single row of the order. The spaces
  // around the first number are gone from its audit record below.
  EXPECT_EQ(conn().query_text("SELECT kind || ' ' || status || ' ' || doc_no || ' ' || issued_at "
                              "FROM documents WHERE order_id = ?1",
                              plain),
            "RECEIPT ISSUED FIS-2 " + std::to_string(first_day_ + 16 * kHour));
  std::vector<std::string> details;
  // The approver is NULL when nobody approved, and in SQL joining text with NULL gives NULL, so
  // COALESCE keeps the line readable. Ordering by id returns the records as they were written.
  conn().for_each_row(
      "SELECT details || ' ' || entity_type || ' ' || entity_id || ' ' || staff_id || ' ' || "
      "COALESCE(approved_by_staff_id, 'none') FROM audit_logs WHERE action = 'DOCUMENT_ISSUED' "
      "ORDER BY id",
      [&](const db::Statement& row) { details.push_back(row.text(0)); });
  // Both records name the same order and the administrator who issued, without an approver.
  const std::string tail =
      " order " + std::to_string(plain) + " " + std::to_string(admin_) + " none";
  EXPECT_EQ(details, (std::vector<std::string>{"{\"doc_no\":\"FIS-1\"}" + tail,
                                               "{\"doc_no\":\"FIS-2\"}" + tail}));

  // A saved document keeps its kind and buyer; once issued it can no longer be changed.
  as_admin("save_document", json{{"order_id", saved}, {"kind", "E_ARCHIVE"}, {"title", "Ali"}});
  as_admin("issue_document", json{{"order_id", saved}, {"doc_no", "EA-7"}});
  // A further issue is allowed, as shown above for the other order, but a save after issuing is
  // refused. The row read next proves that the refused save changed neither the kind nor the
  // title.
  EXPECT_DB_ERROR(as_admin("save_document", json{{"order_id", saved}, {"kind", "RECEIPT"}}),
                  ErrorKind::RuleRefused, "kesilen belge değiştirilemez");
  EXPECT_EQ(conn().query_text("SELECT kind || ' ' || title || ' ' || status || ' ' || doc_no "
                              "FROM documents WHERE order_id = ?1",
                              saved),
            "E_ARCHIVE Ali ISSUED EA-7");
}

// Four orders close on the same day, an hour apart, and three of them are listed, the latest
// closing first. The label comes from the order and the title from the linked customer, so "Ayşe
// H." and "Ayşe" must both appear.
TEST_F(DocumentsTest, DocumentListTakesBuyersFromTheCustomerAndLeavesOutFullyDiscountedOrders) {
  const json customer = as_admin("save_customer", json{{"name", "Ayşe"},
                                                       {"phone", "05550000000"},
                                                       {"tax_no", "1234567890"},
                                                       {"tax_office", "Moda"},
                                                       {"address", "Kadıköy"},
                                                       {"email", "a@b.c"}});
  cafe().at(first_day_ + 9 * kHour);
  cafe().open_drawer();
  const std::int64_t with_customer = cafe().takeaway("Ayşe H.", {{tea_}}).id;
  as_admin("set_order_customer",
           json{{"order_id", with_customer}, {"customer_id", customer.at("id")}});
  cafe().pay_in_full(with_customer);
  cafe().at(first_day_ + 10 * kHour);
  const std::int64_t at_table = cafe().paid_order(cafe().seeded_table(0), {{tea_}}).id;
  cafe().at(first_day_ + 11 * kHour);
  const std::int64_t free = cafe().takeaway(std::nullopt, {{tea_}}).id;
  // The discount equals the full price of 1500, so nothing is left to pay and the order closes
  // without a payment.
  cafe().discount(free, 1500);
  // The order has to be closed here, or its absence from the list could be explained by its being
  // open.
  ASSERT_EQ(cafe().order_status(free), "CLOSED");
  const std::int64_t plain = closed_plate(first_day_ + 12 * kHour);

  const json list = as_admin("documents", json{{"start", "2025-03-10"}});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].at("order_id"), plain);
  // A takeaway order carries the label it was given or its running label.
  EXPECT_EQ(list[0].at("label"), label_of(plain));
  EXPECT_EQ(list[0].at("title"), "");
  EXPECT_EQ(list[0].at("issued_at"), nullptr);
  EXPECT_EQ(list[1].at("order_id"), at_table);
  EXPECT_EQ(list[1].at("label"), "Masa 1");
  // The whole object is compared, so a field that is added, renamed or dropped fails here. No
  // document row exists yet, which is why the kind is RECEIPT, the status WAITING and the number
  // empty.
  EXPECT_EQ(list[2], (json{{"address", "Kadıköy"},
                           {"closed_at", first_day_ + 9 * kHour},
                           {"doc_no", ""},
                           {"email", "a@b.c"},
                           {"issued_at", nullptr},
                           {"kind", "RECEIPT"},
                           {"label", "Ayşe H."},
                           {"net_kurus", 1500},
                           {"order_id", with_customer},
                           {"status", "WAITING"},
                           {"tax_no", "1234567890"},
                           {"tax_office", "Moda"},
                           {"title", "Ayşe"}}));
  // A document row holds its own buyer fields, even empty ones.
  as_admin("save_document", json{{"order_id", with_customer}, {"kind", "RECEIPT"}});
  // The save named no buyer, so the stored empty fields now win over those of the linked customer,
  // which were shown before.
  const json again = as_admin("documents", json{{"start", "2025-03-10"}});
  EXPECT_EQ(again[2].at("title"), "");
  EXPECT_EQ(again[2].at("tax_no"), "");
}

// The order is worth 11800 + 2 × 1500 = 14800, less the discount of 800, so 14000 net. The comped
// tea and the voided plate must not appear among its lines, and the issued order must not appear
// in the export.
TEST_F(DocumentsTest, ExportHoldsTheWaitingDocumentsPrettyPrinted) {
  settings::set_value(conn(), settings::kBusinessName, "Zelvorin Kafe");
  settings::set_value(conn(), settings::kBusinessTaxNo, "1112223334");
  cafe().at(first_day_ + 9 * kHour);
  cafe().open_drawer();
  const testing::PlacedOrder order = cafe().takeaway(std::nullopt, {{plate_}, {tea_, 2}});
  // Sending the order before adding more tea keeps the new one on a line of its own, so that the
  // comp hits one tea and not the two already ordered.
  cafe().send(order.id);
  const std::int64_t comped = cafe().add(order.id, tea_, 1);
  cafe().send(order.id);
  const std::int64_t voided = cafe().add(order.id, plate_, 1);
  cafe().comp(comped);
  cafe().void_line(voided);
  cafe().discount(order.id, 800);
  cafe().pay_in_full(order.id);
  // Closed on the same day as the order above and then given a number, so its status is the reason
  // it is left out.
  const std::int64_t issued = closed_plate(first_day_ + 10 * kHour);
  as_admin("issue_document", json{{"order_id", issued}, {"doc_no", "F1"}});

  const json file =
      as_admin("documents_export", json{{"start", "2025-03-10"}, {"end", "2025-03-10"}});
  EXPECT_EQ(file.at("ext"), "json");
  EXPECT_EQ(file.at("name"), "zelvorin-belgeler-2025-03-10_2025-03-10");
  const std::string text = file.at("text");
  // The library's json type sorts object keys by name, so the order in which they are written here
  // has no effect on the text compared below. Line totals are before the discount, which has its
  // own field.
  const json expected = {
      {"currency", "TRY"},
      {"documents",
       {{{"address", ""},
         {"closed_at", first_day_ + 9 * kHour},
         {"discount_kurus", 800},
         {"doc_no", ""},
         {"email", ""},
         {"issued_at", nullptr},
         {"kind", "RECEIPT"},
         {"label", label_of(order.id)},
         {"lines",
          {{{"name", "Tabak"}, {"quantity", 1}, {"total_kurus", 11800}},
           {{"name", "Çay"}, {"quantity", 2}, {"total_kurus", 3000}}}},
         {"net_kurus", 14000},
         {"order_id", order.id},
         {"status", "WAITING"},
         {"tax_no", ""},
         {"tax_office", ""},
         {"title", ""},
         {"vat", db::to_module_json(vat::vat_breakdown_for_order(conn(), order.id))}}}},
      {"seller",
       {{"address", ""},
        {"tax_no", "1112223334"},
        {"tax_office", ""},
        {"title", "Zelvorin Kafe"}}}};
  // Comparing the text, not the parsed value, also fixes the indent of two spaces and the order of
  // the keys.
  EXPECT_EQ(text, expected.dump(2));
  // The text ends with the closing brace, without a line feed after it.
  EXPECT_EQ(text.back(), '}');
  EXPECT_NE(text.find("\n  \"currency\": \"TRY\",\n"), std::string::npos);
  // The expected VAT rows come from the module itself, so this checks separately that there are
  // two, one for 18% and one for 10%.
  EXPECT_EQ(expected.at("documents")[0].at("vat").size(), 2u);

  // With nothing waiting the list is a bare pair of brackets.
  const json none =
      as_admin("documents_export", json{{"start", "2025-03-11"}, {"end", "2025-03-11"}});
  // The comma belongs to the pattern because the seller follows the documents. An empty list stays
  // in the object instead of being left out or written as null.
  EXPECT_NE(none.at("text").get<std::string>().find("\"documents\": [],"), std::string::npos);
}

}  // namespace
}  // namespace zelvorin
