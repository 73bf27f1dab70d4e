// The printed documents, checked as the exact text a printer receives, and the printing after a
// command or a module action: which kitchen tickets are picked, and the order in which the
// drawer, the tickets and the receipt reach the printers after a closing cash payment.

#include "orders/print/documents_print.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_table.hpp"
#include "commands/module_runner.hpp"
#include "core/settings.hpp"
#include "core/transaction.hpp"
#include "orders/kitchen/kitchen.hpp"
#include "orders/orders.hpp"
#include "orders/print/drawer.hpp"
#include "support/print_listener.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using std::nullopt;

// Compares rendered documents with complete expected strings, then follows printing to the
// print_jobs rows, the spool files or a socket that stands for the printers. Money and the Z
// report are formatted without a database. The fixture sets the clock to kNow and lets tests
// create tickets and earlier jobs by hand, so it is known which ticket was printed before. The
// tests of the pay action install the post-commit hooks just before it, and TearDown removes them
// again.
constexpr std::int64_t kNow = 1'750'000'000;

// The sign has to be handled apart from the liras: -5 divided by 100 is 0, which would lose the
// minus. Liras are not grouped, and kurus are padded to two digits.
TEST(FormatMoneyTest, SignLirasCommaAndTwoDigitKurus) {
  struct Case {
    std::int64_t kurus;
    const char* text;
  };
  // The smallest value has no positive counterpart in 64 bits, so its text cannot come from simply
  // negating it.
  const std::vector<Case> cases = {
      {4550, "45,50"},
      {5, "0,05"},
      {-5, "-0,05"},
      {0, "0,00"},
      {-250, "-2,50"},
      {100, "1,00"},
      {-1, "-0,01"},
      {100000, "1000,00"},
      {123456789012, "1234567890,12"},
      {std::numeric_limits<std::int64_t>::max(), "92233720368547758,07"},
      {std::numeric_limits<std::int64_t>::min(), "-92233720368547758,08"},
  };
  for (const Case& c : cases) EXPECT_EQ(print::format_money(c.kurus), c.text) << c.kurus;
}

// The first part of the report is printed even at zero, as the meal card line shows. Veresiye,
// Online and VAT lines appear only when there is something to show.
TEST(ZReportTextTest, FixedLinesThenOnlyTheTakingsThatExistThenVat) {
  db::DailySummary summary;
  summary.date = "2025-06-15";
  summary.total_kurus = 25000;
  summary.cash_kurus = 15000;
  summary.card_kurus = 10000;
  summary.refund_kurus = 500;
  summary.closed_order_count = 3;
  summary.discount_kurus = 200;
  summary.comp_kurus = 1500;
  summary.cash_difference_kurus = -1250;
  // This amount and the open remainder are filled in but have no line in the expected text, so a
  // renderer that started printing them would fail here.
  summary.average_ticket_kurus = 8333;
  summary.open_remaining_kurus = 999;
  const std::string fixed =
      "ZELVORIN\nZ RAPORU\n2025-06-15\n----------------\nCiro  250,00\nNakit  150,00\n"
      "Kart  100,00\nYemek  0,00\nIade  5,00\nAdisyon  3\nIndirim  2,00\nIkram  15,00\n"
      "Kasa farki  -12,50\n";
  EXPECT_EQ(print::render_z_report(summary), fixed);

  summary.account_kurus = 100;
  // A negative amount prints too, so the line depends on the amount not being zero, not on its
  // being positive.
  summary.online_kurus = -300;
  // Rate, gross, VAT and net: 9000 gross at 10 % contains 9000 × 10 / 110 = 818 VAT, which leaves
  // 8182. The report prints the last two and not the gross.
  summary.vat_lines.push_back({10, 9000, 818, 8182});
  EXPECT_EQ(print::render_z_report(summary),
            fixed + "Veresiye  1,00\nOnline  -3,00\nKDV %10  8,18  Matrah  81,82\n");
}

class DocumentsPrintTest : public testing::HandleTest {
 protected:
  // With the clock at kNow, the tickets made at kNow - 400 and jobs at kNow - 300 lie in the past
  // and in that order.
  void SetUp() override {
    HandleTest::SetUp();
    db::set_clock_unix_seconds(kNow);
  }
  // The hooks are installed through a free function and are not held by the fixture, so without
  // this they would still be in place for the next test.
  void TearDown() override {
    modules::install_post_commit_hooks({});
    HandleTest::TearDown();
  }
  std::int64_t takeaway_order() { return cafe().takeaway("Gel-Al"); }
  // A line of a product made at the price (10 % VAT) in a category that prints nowhere, so that a
  // send makes no ticket beside the ones a test makes by hand; sent, comped or voided as asked.
  enum class State { Pending, Sent, Comped, Voided };
  std::int64_t line(std::int64_t order_id, const char* name, std::int64_t quantity,
                    std::int64_t unit_price, State state = State::Pending) {
    const std::int64_t id = cafe().add(
        order_id, cafe().product_at(db::PrinterTarget::None, name, unit_price, 10), quantity);
    // The states are reached through the cafe operations, not by updating the status column.
    // Sending works on the whole order, so it also takes along lines left pending by earlier
    // calls.
    switch (state) {
      case State::Pending:
        break;
      case State::Sent:
        cafe().send(order_id);
        break;
      case State::Comped:
        cafe().comp(id);
        break;
      case State::Voided:
        cafe().void_line(id);
        break;
    }
    return id;
  }
  // Creates the ticket without any print job, so it counts as never printed until a test adds a
  // job or prints it.
  std::int64_t ticket(std::int64_t order_id, db::PrinterTarget station, const char* label,
                      const std::vector<kitchen::NewTicketLine>& lines) {
    return kitchen::create_ticket(conn(), order_id, station, label, 0, kNow - 400, lines);
  }
  // Kind and target are the same for every job, whatever the ticket's station; the tests choose
  // tickets by the job's status. The empty preview also tells these rows from real prints.
  void add_job(std::int64_t ticket_id, const char* status) {
    conn().execute(
        "INSERT INTO print_jobs (kind, target, order_id, ticket_id, status, preview, error, "
        "created_at) VALUES ('KITCHEN', 'KITCHEN', NULL, ?1, ?2, '', NULL, ?3)",
        ticket_id, status, kNow - 300);
  }
  // Counts jobs of every status, so a failed or skipped attempt counts like a successful one.
  std::int64_t jobs_of_ticket(std::int64_t ticket_id) {
    return conn().query_int64("SELECT COUNT(*) FROM print_jobs WHERE ticket_id = ?1", ticket_id);
  }
  // Has no WHERE clause: every printer is pointed at the same local port, which takes them off the
  // spool folder.
  void all_printers_at(std::uint16_t port) {
    conn().execute("UPDATE printers SET host = '127.0.0.1', port = ?1, enabled = 1", port);
  }
};

// Without lines the two rules follow each other directly. The totals still print as 0,00, while
// the VAT and change lines are left out.
TEST_F(DocumentsPrintTest, ReceiptOfAnEmptyOrderHasNineLinesAndNoDiscount) {
  const std::int64_t order_id = takeaway_order();
  EXPECT_EQ(print::render_receipt(conn(), order_id),
            "ZELVORIN\nADISYON\nGel-Al\nNo " + std::to_string(order_id) +
                "\n----------------\n----------------\nTOPLAM  0,00\nOdenen  0,00\nKalan  0,00\n");
}

// Only the latte counts: 2 × 45,00 = 90,00. The comped water stays visible at zero, the voided
// toast disappears, and the VAT of 8,18 is taken from the 90,00 alone.
TEST_F(DocumentsPrintTest, ReceiptShowsCompsAtZeroSkipsVoidsAndCarriesVatAndChange) {
  const std::int64_t order_id = takeaway_order();
  line(order_id, "Latte", 2, 4500);
  line(order_id, "Su", 1, 1500, State::Comped);
  line(order_id, "Tost", 1, 6000, State::Voided);
  cafe().open_drawer();
  // The 10000 is what the guest hands over. 9000 settles the order and the remaining 1000 appears
  // as change.
  cafe().pay(order_id, 10000);
  EXPECT_EQ(print::render_receipt(conn(), order_id),
            "ZELVORIN\nADISYON\nGel-Al\nNo " + std::to_string(order_id) +
                "\n----------------\n"
                "2 x Latte  90,00\n"
                "1 x Su IKRAM  0,00\n"
                "----------------\n"
                "TOPLAM  90,00\nOdenen  90,00\nKalan  0,00\n"
                "KDV %10  8,18  Matrah  81,82\n"
                "Alinan  100,00  Para ustu  10,00\n");
  EXPECT_DB_ERROR(print::render_receipt(conn(), order_id + 100), ErrorKind::NotFound,
                  "sipariş bulunamadı");
}

TEST_F(DocumentsPrintTest, KitchenTicketListsLinesWithVoidMarkModifiersAndNotes) {
  const std::int64_t order_id = takeaway_order();
  const std::int64_t latte = line(order_id, "Latte", 2, 4500, State::Sent);
  const std::int64_t tost = line(order_id, "Tost", 1, 6000, State::Sent);
  const std::int64_t su = line(order_id, "Su", 1, 1500, State::Sent);
  // The second and third lines differ in their note, one absent and one empty. Neither may leave a
  // blank line on the ticket, and the same holds for empty modifiers.
  const std::int64_t bar = ticket(order_id, db::PrinterTarget::Bar, "Bahçe · Masa 3 · Tatlı",
                                  {{"Latte", "Yulaf sütü", "az köpük", latte, 2},
                                   {"Tost", "", std::nullopt, tost, 1},
                                   {"Su", "", "", su, 1}});
  // Marks the toast on the ticket that exists so far. The kitchen ticket made later holds the same
  // order line without the mark, so IPTAL comes from the ticket's own row. Creating that ticket
  // earlier would change its expected text.
  conn().execute("UPDATE kitchen_ticket_items SET status = 'VOID' WHERE order_item_id = ?1", tost);

  const print::RenderedTicket rendered = print::render_kitchen_ticket(conn(), bar);
  EXPECT_EQ(rendered.station, "BAR");
  EXPECT_EQ(rendered.order_id, order_id);
  EXPECT_EQ(rendered.text, "ZELVORIN\nBAR\nBahçe · Masa 3 · Tatlı\nFis #" + std::to_string(bar) +
                               "\n----------------\n2 x Latte\n  Yulaf sütü\n  az köpük\n"
                               "1 x Tost IPTAL\n1 x Su\n");

  const std::int64_t kitchen =
      ticket(order_id, db::PrinterTarget::Kitchen, "Gel-Al", {{"Tost", "", std::nullopt, tost, 1}});
  const print::RenderedTicket second = print::render_kitchen_ticket(conn(), kitchen);
  // The station is returned by its stored name, while the printed heading is MUTFAK.
  EXPECT_EQ(second.station, "KITCHEN");
  EXPECT_EQ(second.text, "ZELVORIN\nMUTFAK\nGel-Al\nFis #" + std::to_string(kitchen) +
                             "\n----------------\n1 x Tost\n");
  EXPECT_DB_ERROR(print::render_kitchen_ticket(conn(), kitchen + 10), ErrorKind::NotFound,
                  "fiş bulunamadı");
}

// Names and notes are typed by people, and a control byte in them could be taken by the printer as
// a command. Each control character becomes one blank, also U+0085 and U+009B, which take two
// bytes each in UTF-8.
TEST_F(DocumentsPrintTest, ControlBytesInDataTextsPrintAsBlanksWhileTheStoredTextsStay) {
  const std::int64_t order_id = cafe().takeaway("Paket \x1b@Ali");
  const std::int64_t latte = line(order_id, "Latte\x1dV", 1, 4500, State::Sent);
  // ESC, GS, a bell, a tab, DEL and the C1 controls U+0085 and U+009B; the line feed and the
  // letters around them stay.
  const std::string note =
      "kap\x1b"
      "p\x1d!\x07\tzil\x7f\xc2\x85\xc2\x9bt\nkapı";
  const std::int64_t id = ticket(order_id, db::PrinterTarget::Kitchen, "Gel\x1b-Al",
                                 {{"Latte\x1dV", "Yulaf\x1b!", note, latte, 1}});
  // The bell and the tab give two blanks before "zil", and DEL with the two C1 controls gives
  // three after it. The text after the kept line feed starts without the indent.
  EXPECT_EQ(print::render_kitchen_ticket(conn(), id).text,
            "ZELVORIN\nMUTFAK\nGel -Al\nFis #" + std::to_string(id) +
                "\n----------------\n1 x Latte V\n  Yulaf !\n  kap p !  zil   t\nkapı\n");
  // The replacement happens while rendering, so the database still holds the note byte for byte.
  EXPECT_EQ(conn().query_text("SELECT note FROM kitchen_ticket_items WHERE ticket_id = ?1", id),
            note);
  EXPECT_EQ(print::render_receipt(conn(), order_id),
            "ZELVORIN\nADISYON\nPaket  @Ali\nNo " + std::to_string(order_id) +
                "\n----------------\n1 x Latte V  45,00\n----------------\n"
                "TOPLAM  45,00\nOdenen  0,00\nKalan  45,00\nKDV %10  4,09  Matrah  40,91\n");
}

// Four identical tickets differ only in their job history. WithoutAnyJob takes just the one that
// has none; WithoutPrintedJob also retries those whose jobs failed or were skipped.
TEST_F(DocumentsPrintTest, TicketSelectionsPickNeverPrintedOrNotYetPrintedTickets) {
  const std::int64_t order_id = takeaway_order();
  const std::int64_t item = line(order_id, "Latte", 1, 4500, State::Sent);
  auto make = [&] {
    return ticket(order_id, db::PrinterTarget::Kitchen, "Gel-Al",
                  {{"Latte", "", std::nullopt, item, 1}});
  };
  const std::int64_t fresh = make();
  const std::int64_t failed = make();
  const std::int64_t skipped = make();
  const std::int64_t printed = make();
  add_job(failed, "FAILED");
  add_job(skipped, "SKIPPED");
  add_job(printed, "PRINTED");

  // Printers use the spool folder in a new database, so every new job is PRINTED.
  print::print_new_kitchen_tickets(database(), order_id, modules::TicketSelection::WithoutAnyJob);
  EXPECT_EQ(jobs_of_ticket(fresh), 1);
  EXPECT_EQ(jobs_of_ticket(failed), 1);
  EXPECT_EQ(jobs_of_ticket(skipped), 1);
  EXPECT_EQ(jobs_of_ticket(printed), 1);

  print::print_new_kitchen_tickets(database(), order_id,
                                   modules::TicketSelection::WithoutPrintedJob);
  // Still 1, because the first call gave this ticket a PRINTED job and the second therefore passes
  // it over.
  EXPECT_EQ(jobs_of_ticket(fresh), 1);
  EXPECT_EQ(jobs_of_ticket(failed), 2);
  EXPECT_EQ(jobs_of_ticket(skipped), 2);
  EXPECT_EQ(jobs_of_ticket(printed), 1);
  // The newest job is read because the older one was added by hand with an empty preview. The
  // stored preview must equal the rendered ticket.
  EXPECT_EQ(conn().query_text("SELECT preview FROM print_jobs WHERE ticket_id = ?1 "
                              "ORDER BY id DESC LIMIT 1",
                              failed),
            print::render_kitchen_ticket(conn(), failed).text);
}

// Uses the LAN command path, where the printing after a void depends on whether the void closes
// the order.
TEST_F(DocumentsPrintTest, AfterAVoidOverTheLanOnlyAClosedOrderPrintsItsNeverPrintedTickets) {
  const std::int64_t order_id = takeaway_order();
  const std::int64_t latte = line(order_id, "Latte", 1, 4500, State::Sent);
  const std::int64_t tost = line(order_id, "Tost", 1, 6000, State::Sent);
  const std::int64_t su = line(order_id, "Su", 1, 1500, State::Sent);
  const std::int64_t never_printed =
      ticket(order_id, db::PrinterTarget::Bar, "Gel-Al", {{"Latte", "", std::nullopt, latte, 1}});
  const std::int64_t failed =
      ticket(order_id, db::PrinterTarget::Kitchen, "Gel-Al", {{"Tost", "", std::nullopt, tost, 1}});
  add_job(failed, "FAILED");
  const auto void_over_lan = [&](std::int64_t item) {
    const commands::LanReply reply = commands::dispatch_lan_command(
        database(), "void_order_item",
        {{"item_id", item}, {"reason", "fazla"}, {"staff_id", cafe().admin.id}});
    EXPECT_TRUE(reply.ok) << reply.error;
    return reply.value;
  };

  // A void that leaves the order open prints nothing.
  EXPECT_EQ(void_over_lan(su)["order"]["status"], "OPEN");
  EXPECT_EQ(jobs_of_ticket(never_printed), 0);
  EXPECT_EQ(jobs_of_ticket(failed), 1);

  // With the latte paid, the void of the toast settles the order: the ticket that never had a job
  // prints, the one with a failed job does not print again.
  cafe().open_drawer();
  // Pays 45,00 of the 105,00 due. Voiding the toast then lowers the total to the 45,00 already
  // paid, and that closes the order.
  cafe().pay(order_id, 4500);
  EXPECT_EQ(void_over_lan(tost)["order"]["status"], "CLOSED");
  EXPECT_EQ(jobs_of_ticket(never_printed), 1);
  EXPECT_EQ(jobs_of_ticket(failed), 1);
}

// The right is required of a named staff member: the waiter lacks it, and a missing staff id is
// refused in the same way. The date is tested with an admin, so that refusal can only come from
// its format.
TEST_F(DocumentsPrintTest, ZReportNeedsTheReportRightAndPrintsTheCashDifference) {
  // A drawer of 100,00 counted at 87,50.
  cafe().at(kNow - 3600).open_drawer(10000);
  cafe().at(kNow - 60).close_drawer(8750);
  cafe().at(kNow);
  EXPECT_DB_ERROR(print::print_z_report(database(), nullopt, cafe().waiter.id), ErrorKind::Denied,
                  "raporlar için yetkin yok");
  EXPECT_DB_ERROR(print::print_z_report(database(), nullopt, nullopt), ErrorKind::Denied,
                  "raporlar için yetkin yok");
  EXPECT_DB_ERROR(print::print_z_report(database(), "15.06.2025", cafe().admin.id),
                  ErrorKind::InvalidInput, "tarih YYYY-AA-GG olmalı");
  // None of the three refusals may leave a job behind, so they have to come before anything is
  // stored.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM print_jobs"), 0);

  const db::PrintJob job = print::print_z_report(database(), nullopt, cafe().cashier.id);
  EXPECT_EQ(job.kind, "Z");
  EXPECT_EQ(job.target, "RECEIPT");
  EXPECT_EQ(job.status, "PRINTED");
  EXPECT_EQ(job.order_id, nullopt);
  // The line feeds on both sides make this match the complete line. 87,50 counted against 100,00
  // gives the difference of -12,50.
  EXPECT_NE(job.preview.find("\nKasa farki  -12,50\n"), std::string::npos) << job.preview;
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM audit_logs WHERE action LIKE 'Z%'"), 0);
}

// Searches the raw bytes because a print job may hold control bytes around its text. Search for
// ASCII only: where char is signed, a letter such as ş would not compare equal to its bytes.
bool contains(const std::vector<std::uint8_t>& bytes, std::string_view text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST_F(DocumentsPrintTest, ClosingCashPayKicksTheDrawerThenPrintsTicketsThenTheReceipt) {
  testing::PrinterListener printer;
  ASSERT_TRUE(printer.valid());
  // One listener stands for every printer, so its accept queue shows the order of the sends.
  all_printers_at(printer.port());
  settings::set_value(conn(), settings::kDrawerAuto, "1");
  const std::int64_t cashier = cafe().cashier.id;
  cafe().at(kNow - 7200).open_drawer(100000);
  cafe().at(kNow);
  const std::int64_t order_id = takeaway_order();
  const std::int64_t item = line(order_id, "Latte", 1, 4500, State::Sent);
  const std::int64_t bar =
      ticket(order_id, db::PrinterTarget::Bar, "Gel-Al", {{"Latte", "", std::nullopt, item, 1}});
  const std::int64_t kitchen = ticket(order_id, db::PrinterTarget::Kitchen, "Gel-Al",
                                      {{"Latte", "", std::nullopt, item, 1}});
  // A failed job makes this ticket differ from the bar ticket, which has none. Both belong to the
  // order that is about to close.
  add_job(kitchen, "FAILED");

  // Installed after the preparations, so the pay action is the only step here that runs with the
  // hooks in place.
  modules::install_post_commit_hooks(print::post_commit_hooks());
  const nlohmann::json result = modules::dispatch_action(
      database(), "pay", {{"order_id", order_id}, {"method", "CASH"}, {"amount_kurus", 5000}},
      cashier, nullopt);
  ASSERT_EQ(result.at("is_closed"), true);

  const auto kick = printer.receive_job();
  ASSERT_TRUE(kick);
  // The whole job is compared, so the kick must arrive on its own and not in front of a ticket or
  // the receipt.
  EXPECT_EQ(*kick, (std::vector<std::uint8_t>{0x1B, 0x70, 0x00, 0x19, 0xFA}));
  const auto ticket_job = printer.receive_job();
  ASSERT_TRUE(ticket_job);
  EXPECT_TRUE(contains(*ticket_job, "Fis #" + std::to_string(bar)));
  const auto receipt = printer.receive_job();
  ASSERT_TRUE(receipt);
  EXPECT_TRUE(contains(*receipt, "ADISYON"));
  EXPECT_TRUE(contains(*receipt, "Alinan  50,00  Para ustu  5,00"));
  // A waiting connection here would mean a fourth job, for instance the kitchen ticket being sent
  // again.
  EXPECT_FALSE(printer.has_waiting_connection());

  // A closed order prints only what never had a job: the failed kitchen ticket stays as it was.
  EXPECT_EQ(jobs_of_ticket(kitchen), 1);
  std::vector<std::string> kinds;
  // The smallest id is the failed job added by hand, so only the jobs from the payment remain. The
  // drawer kick reached the printer but has no row among them.
  conn().for_each_row(
      "SELECT kind || ':' || status FROM print_jobs WHERE id > (SELECT MIN(id) FROM print_jobs) "
      "ORDER BY id",
      [&](const db::Statement& row) { kinds.push_back(row.text(0)); });
  EXPECT_EQ(kinds, (std::vector<std::string>{"KITCHEN:PRINTED", "RECEIPT:PRINTED"}));
}

// The same closing payment with no network printer, which shows that a refused drawer kick stops
// neither the ticket nor the receipt.
TEST_F(DocumentsPrintTest, ClosingPayOnSpoolPrintersWritesTheTicketThenTheReceipt) {
  // A new database spools every printer; the drawer needs a real receipt printer, so its kick is
  // refused and dropped without touching the payment or the documents after it.
  settings::set_value(conn(), settings::kDrawerAuto, "1");
  const std::int64_t cashier = cafe().cashier.id;
  cafe().at(kNow - 7200).open_drawer(100000);
  cafe().at(kNow);
  const std::int64_t order_id = takeaway_order();
  const std::int64_t item = line(order_id, "Latte", 1, 4500, State::Sent);
  ticket(order_id, db::PrinterTarget::Bar, "Gel-Al", {{"Latte", "", std::nullopt, item, 1}});

  modules::install_post_commit_hooks(print::post_commit_hooks());
  const nlohmann::json result = modules::dispatch_action(
      database(), "pay", {{"order_id", order_id}, {"method", "CASH"}, {"amount_kurus", 4500}},
      cashier, nullopt);
  ASSERT_EQ(result.at("is_closed"), true);

  // Spool files are named target-seconds-sequence; the sequence gives the order of writing.
  std::vector<std::pair<std::uint64_t, std::string>> written;
  for (const auto& entry :
       std::filesystem::directory_iterator(db_path().parent_path() / "print-spool")) {
    if (entry.path().extension() != ".txt") continue;
    // For a stem such as "bar-1750000000-2" the part after the last dash is the sequence and the
    // part before the first is the target. The sequence is converted to a number so that 10 sorts
    // after 9, and it stands first in the pair so that sorting goes by it.
    const std::string stem = entry.path().stem().string();
    written.emplace_back(std::stoull(stem.substr(stem.rfind('-') + 1)),
                         stem.substr(0, stem.find('-')));
  }
  std::sort(written.begin(), written.end());
  // Exactly two files, and the assertion also guards the two index accesses that follow.
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].second, "bar");
  EXPECT_EQ(written[1].second, "receipt");
  // The drawer did not open, so no record may claim that it did.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM audit_logs WHERE action = 'DRAWER_OPENED'"),
            0);
}

}  // namespace
}  // namespace zelvorin
