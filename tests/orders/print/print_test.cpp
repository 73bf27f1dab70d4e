// The print pipeline as a receipt printer sees it: real TCP listeners on loopback receive the
// exact job bytes, dead printers end as FAILED jobs after one time-out, the spool folder beside
// the database receives both files of a job, and every attempt is one print_jobs row that can be
// listed and retried.

#include "orders/print/print.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "orders/print/print_transport.hpp"
#include "support/print_listener.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The job of a document whose text prints as `body`: initialise, code page 857, the text, three
// line feeds and the full cut.
Bytes job_of(const Bytes& body) {
  // An empty body still gives 11 bytes, 5 before and 6 after. The body "A" gives 12, with 0x41 at
  // index 5.
  const Bytes start{0x1B, 0x40, 0x1B, 0x74, 0x0D};
  const Bytes end{0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x00};
  Bytes out;
  out.reserve(start.size() + body.size() + end.size());
  for (const Bytes* part : {&start, &body, &end}) {
    for (const std::uint8_t byte : *part) out.push_back(byte);
  }
  return out;
}

Bytes file_bytes(const std::filesystem::path& path) {
  // Binary mode keeps line ends and control bytes as written. A file that cannot be opened reads
  // as empty, so it shows up as a mismatch in the caller's comparison.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PrintTest : public testing::HandleTest {
 protected:
  void set_printer(const char* target, const std::string& host, std::int64_t port, bool enabled) {
    // Changes an existing row only. After a test deletes a printer, it has to insert the row again
    // instead of calling this.
    conn().execute("UPDATE printers SET host = ?2, port = ?3, enabled = ?4 WHERE target = ?1",
                   target, host, port, enabled);
  }
  std::int64_t job_rows() { return conn().query_int64("SELECT COUNT(*) FROM print_jobs"); }
  db::PrintJob print_receipt(std::string text, std::optional<std::int64_t> order_id = 7) {
    // Receipts made here never carry a ticket id. Tests that need one call print_and_record
    // themselves.
    return print::print_and_record(database(), print::kKindReceipt, "RECEIPT", order_id,
                                   std::nullopt, std::move(text));
  }
  std::filesystem::path spool_dir() const { return db_path().parent_path() / "print-spool"; }
  std::vector<std::filesystem::path> spool_files() const {
    std::vector<std::filesystem::path> files;
    // The iterator throws if the folder does not exist, so call this only after a job has been
    // spooled.
    for (const auto& entry : std::filesystem::directory_iterator(spool_dir())) {
      files.push_back(entry.path());
    }
    // Directory order is unspecified. Sorting makes the indexes stable and puts the .bin of a job
    // before its .txt, since both share a stem.
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(PrintTest, NetworkPrinterReceivesTheExactJobBytes) {
  struct Case {
    std::string text;
    Bytes body;
  };
  // A character that cannot be converted becomes one 0x3F ('?'), however many UTF-8 bytes it
  // takes. A line feed passes through unchanged. The literal with \xFF is split in two because the
  // compiler would otherwise read the following b as another hex digit of the escape.
  const std::vector<Case> cases = {
      {"", {}},
      {"Çay", {0x80, 0x61, 0x79}},
      {"ş", {0x9F}},
      {"€", {0x3F}},
      {"\xF0\x9F\x98\x80", {0x3F}},  // four UTF-8 bytes, one character
      {"İığĞüÜöÖ", {0x98, 0x8D, 0xA7, 0xA6, 0x81, 0x9A, 0x94, 0x99}},
      {"Salon · 3\nx", {'S', 'a', 'l', 'o', 'n', ' ', 0xFA, ' ', '3', 0x0A, 'x'}},
      {"a\xFF"
       "b",
       {'a', 0x3F, 'b'}},  // an ill-formed byte is one character
  };
  testing::PrinterListener printer;
  ASSERT_TRUE(printer.valid());
  set_printer("RECEIPT", "127.0.0.1", printer.port(), true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const db::PrintJob job = print_receipt(c.text);
    EXPECT_EQ(job.status, "PRINTED");
    EXPECT_EQ(job.error, std::nullopt);
    // The preview keeps the text as it was passed in, including characters that were replaced on
    // paper and the ill-formed byte. Conversion affects only the bytes sent.
    EXPECT_EQ(job.preview, c.text);
    EXPECT_EQ(job.kind, "RECEIPT");
    EXPECT_EQ(job.target, "RECEIPT");
    EXPECT_EQ(job.order_id, 7);
    EXPECT_EQ(job.ticket_id, std::nullopt);
    EXPECT_EQ(printer.receive_job(), job_of(c.body));
  }
  // Empty text counts as a job too: the eight cases leave eight rows.
  EXPECT_EQ(job_rows(), static_cast<std::int64_t>(cases.size()));
}

TEST_F(PrintTest, DeadPrintersEndAsFailedJobs) {
  // Bound but not listening: the connect is refused.
  testing::PrinterListener closed({.listen = false});
  // Listening, with its one accept place taken: the connect is never answered.
  testing::PrinterListener full({.backlog = 0});
  // Accepting into a small buffer and never reading: the writes stop.
  testing::PrinterListener deaf({.receive_buffer = 4096});
  ASSERT_TRUE(closed.valid() && full.valid() && deaf.valid());
  // Two connects, in case the kernel keeps one place more than the backlog asks for.
  const int fillers[] = {full.connect_client(), full.connect_client()};

  struct Case {
    const char* name;
    std::uint16_t port;
    std::string text;
    std::string_view error;
  };
  // The third text is 16 << 20 = 16,777,216 bytes, far beyond the 4096-byte receive buffer. A
  // short text could fit into the kernel's socket buffers and look sent although nobody reads it.
  // That case connects, so its error is kSendFailed and not kConnectFailed.
  const std::vector<Case> cases = {
      {"refused", closed.port(), "Fis", print::kConnectFailed},
      {"unanswered", full.port(), "Fis", print::kConnectFailed},
      {"never reads", deaf.port(), std::string(16 << 20, 'x'), print::kSendFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_printer("RECEIPT", "127.0.0.1", c.port, true);
    const db::PrintJob job = print_receipt(c.text);
    EXPECT_EQ(job.status, "FAILED");
    EXPECT_EQ(job.error, std::string(c.error));
    // A failed job still stores its whole text, even 16 MiB of it, because a retry prints from the
    // stored preview.
    EXPECT_EQ(job.preview.size(), c.text.size());
  }
  // connect_client hands over plain descriptors, which the test has to close itself.
  for (const int filler : fillers) ::close(filler);
}

TEST_F(PrintTest, HostNamesAndIpv6LiteralsReachThePrinter) {
  testing::PrinterListener v4;
  ASSERT_TRUE(v4.valid());
  // localhost may resolve to either loopback first, so the printer listens on both.
  testing::PrinterListener v6({.address = "::1", .port = v4.port()});
  // This skips the whole test, IPv4 hosts included, because the "localhost" case needs both
  // listeners on the same port.
  if (!v6.valid()) GTEST_SKIP() << "no IPv6 loopback on this machine";
  // An IPv6 literal is accepted both bare and in square brackets.
  for (const char* host : {"localhost", "::1", "[::1]", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    set_printer("RECEIPT", host, v4.port(), true);
    const db::PrintJob job = print_receipt("A");
    EXPECT_EQ(job.status, "PRINTED");
    EXPECT_EQ(job.error, std::nullopt);
    // Either listener may have been reached, so the job is read from whichever has the connection.
    // The result is null if neither has one, hence the ASSERT before it is used.
    const testing::PrinterListener* reached = testing::PrinterListener::first_reached(v4, v6);
    ASSERT_NE(reached, nullptr);
    EXPECT_EQ(reached->receive_job(), job_of({'A'}));
    // With the job read, no second connection may be left on either address: one job makes one
    // connection.
    EXPECT_FALSE(v4.has_waiting_connection() || v6.has_waiting_connection());
  }
}

TEST_F(PrintTest, SpoolPrinterWritesTextAndJobFilesBesideTheDatabase) {
  // Fixing the clock makes both created_at and the time in the file name predictable.
  db::set_clock_unix_seconds(1700000000);
  const db::PrintJob job = print_receipt("Çay\n");
  EXPECT_EQ(job.status, "PRINTED");
  // A spooled job counts as PRINTED yet carries a note in its error field, so a filled error does
  // not by itself mean failure. Check the status instead.
  EXPECT_EQ(job.error, "dosyaya yazıldı, gerçek yazıcı tanımlı değil");
  EXPECT_EQ(job.created_at, 1700000000);

  const auto files = spool_files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].stem(), files[1].stem());
  EXPECT_EQ(files[0].extension(), ".bin");
  EXPECT_EQ(files[1].extension(), ".txt");
  // The name is the target in lower case, the clock's seconds and a further part, which is left
  // open here.
  EXPECT_TRUE(files[1].stem().string().starts_with("receipt-1700000000-"));
  // The .txt keeps the text as UTF-8, with Ç as C3 87. The .bin holds what a printer would get,
  // with Ç as the single byte 80 between the start and end sequences.
  EXPECT_EQ(file_bytes(files[1]), Bytes({0xC3, 0x87, 'a', 'y', 0x0A}));
  EXPECT_EQ(file_bytes(files[0]), job_of({0x80, 'a', 'y', 0x0A}));
}

TEST_F(PrintTest, SpoolJobsOfOneTargetInOneSecondGetDistinctNames) {
  db::set_clock_unix_seconds(1700000000);
  // Target, text and second are the same both times, so only the last part of the name can keep
  // the two jobs apart.
  for (int i = 0; i < 2; ++i) {
    print::print_and_record(database(), print::kKindKitchen, "KITCHEN", 1, 1, "Tost");
  }
  std::set<std::string> stems;
  for (const auto& file : spool_files()) {
    EXPECT_TRUE(file.stem().string().starts_with("kitchen-1700000000-"));
    stems.insert(file.stem().string());
  }
  // Two jobs with two files each make four files but two stems. If the names collided, the second
  // job would replace the first and leave two files with one stem.
  EXPECT_EQ(spool_files().size(), 4u);
  EXPECT_EQ(stems.size(), 2u);
}

TEST_F(PrintTest, SpoolFolderThatCannotBeMadeFailsTheJob) {
  // A regular file now holds the folder's path, so the folder cannot be created. The temporary
  // stream closes at the end of this statement, before the print starts.
  std::ofstream(spool_dir()) << "in the way";
  const db::PrintJob job = print_receipt("Fis");
  EXPECT_EQ(job.status, "FAILED");
  ASSERT_TRUE(job.error.has_value());
  EXPECT_FALSE(job.error->empty());
  // The exact failure text is left open, but it must not be the note that marks a successful
  // spool.
  EXPECT_NE(*job.error, print::kSpoolNote);
}

TEST_F(PrintTest, DisabledPrinterIsSkippedWithoutContact) {
  testing::PrinterListener printer;
  ASSERT_TRUE(printer.valid());
  // The listener is live, so a wrongly made connection would be seen below. The BAR printer covers
  // the spool side in the same way: the folder must not even be created.
  set_printer("RECEIPT", "127.0.0.1", printer.port(), false);
  set_printer("BAR", "spool", 9100, false);
  const db::PrintJob receipt = print_receipt("Toplam\n");
  const db::PrintJob bar =
      print::print_and_record(database(), print::kKindKitchen, "BAR", 3, 4, "2 x Latte\n");
  for (const db::PrintJob& job : {receipt, bar}) {
    EXPECT_EQ(job.status, "SKIPPED");
    EXPECT_EQ(job.error, "yazıcı kapalı");
  }
  EXPECT_EQ(receipt.preview, "Toplam\n");
  EXPECT_EQ(bar.preview, "2 x Latte\n");
  EXPECT_EQ(bar.order_id, 3);
  EXPECT_EQ(bar.ticket_id, 4);
  EXPECT_FALSE(printer.has_waiting_connection());
  EXPECT_FALSE(std::filesystem::exists(spool_dir()));
}

TEST_F(PrintTest, OperationFailsWithoutARecordedJob) {
  // With no printer row the call throws instead of returning a FAILED job, and nothing is
  // recorded.
  conn().execute("DELETE FROM printers WHERE target = 'RECEIPT'");
  EXPECT_DB_ERROR(print_receipt("Fis"), ErrorKind::NotFound, "yazıcı tanımı yok");
  // The row is put back so that the next call gets past the printer lookup and fails on the clock
  // alone.
  conn().execute(
      "INSERT INTO printers (target, host, port, enabled) VALUES ('RECEIPT', 'spool', 1, 1)");
  // A negative time is treated as a clock that could not be read.
  db::set_clock_unix_seconds(-1);
  EXPECT_DB_ERROR(print_receipt("Fis"), ErrorKind::File, "sistem saati okunamadı");
  EXPECT_EQ(job_rows(), 0);
}

TEST_F(PrintTest, RetryPrintsTheStoredTextAgainAsANewJob) {
  testing::PrinterListener printer({.listen = false});
  ASSERT_TRUE(printer.valid());
  set_printer("BAR", "127.0.0.1", printer.port(), true);
  const db::PrintJob failed =
      print::print_and_record(database(), print::kKindKitchen, "BAR", 5, 9, "1 x Su\n");
  // The rest of the test depends on a failed job, since a printed one cannot be retried.
  ASSERT_EQ(failed.status, "FAILED");

  // The printer is repaired; the retry uses the printer's settings as they are now.
  testing::PrinterListener repaired;
  ASSERT_TRUE(repaired.valid());
  set_printer("BAR", "127.0.0.1", repaired.port(), true);
  // Only the job id is passed. Kind, target, order, ticket and text come from the stored row,
  // while the address comes from the printer's current row.
  const db::PrintJob retried = print::retry_print_job(database(), failed.id);
  EXPECT_GT(retried.id, failed.id);
  EXPECT_EQ(retried.status, "PRINTED");
  EXPECT_EQ(retried.kind, "KITCHEN");
  EXPECT_EQ(retried.target, "BAR");
  EXPECT_EQ(retried.order_id, 5);
  EXPECT_EQ(retried.ticket_id, 9);
  EXPECT_EQ(retried.preview, "1 x Su\n");
  EXPECT_EQ(repaired.receive_job(), job_of({'1', ' ', 'x', ' ', 'S', 'u', 0x0A}));

  // The retry leaves the original untouched, still FAILED and with its first error.
  const db::PrintJob old = print::get_print_job(database(), failed.id);
  EXPECT_EQ(old.status, "FAILED");
  EXPECT_EQ(old.error, std::string(print::kConnectFailed));

  EXPECT_DB_ERROR(print::retry_print_job(database(), retried.id), ErrorKind::RuleRefused,
                  "fiş zaten yazıldı");
  set_printer("BAR", "spool", 9100, true);
  // The first job can be retried again even though one retry has succeeded, because only its own
  // status counts. The new spooled job is PRINTED, so retrying that one is refused.
  const db::PrintJob spooled = print::retry_print_job(database(), failed.id);
  EXPECT_EQ(spooled.status, "PRINTED");
  EXPECT_DB_ERROR(print::retry_print_job(database(), spooled.id), ErrorKind::RuleRefused,
                  "fiş zaten yazıldı");
  // An unknown id surfaces as a Database error, not as NotFound.
  EXPECT_DB_ERROR(print::retry_print_job(database(), 999), ErrorKind::Database,
                  "veritabanı hatası: Query returned no rows");
  // One original and two successful retries; the three refused calls added no row.
  EXPECT_EQ(job_rows(), 3);
}

TEST_F(PrintTest, JobListIsNewestFirstAndHeldToOneToForty) {
  // Makes 45 rows, five more than the cap, with previews "0" to "44" and times 100 to 144, so the
  // newest is recognisable by both.
  for (int i = 0; i < 45; ++i) {
    print::record_print_job(database(), "TEST", "BAR", std::nullopt, std::nullopt, "SKIPPED",
                            std::to_string(i), "yazıcı kapalı", 100 + i);
  }
  // The limit is clamped, not rejected: 0 and -5 become 1, and 1000 becomes 40.
  const std::vector<std::pair<std::int64_t, std::size_t>> cases = {{0, 1}, {1, 1},   {-5, 1},
                                                                   {2, 2}, {40, 40}, {1000, 40}};
  for (const auto& [limit, expected] : cases) {
    SCOPED_TRACE(limit);
    const std::vector<db::PrintJob> jobs = print::get_print_jobs(conn(), limit);
    ASSERT_EQ(jobs.size(), expected);
    EXPECT_EQ(jobs.front().preview, "44");
    EXPECT_EQ(jobs.front().created_at, 144);
    // Strictly falling ids prove the order of the whole list and rule out duplicates.
    for (std::size_t i = 1; i < jobs.size(); ++i) EXPECT_LT(jobs[i].id, jobs[i - 1].id);
  }
  // The list is read on a bare connection, so it must not leave a transaction open there.
  EXPECT_FALSE(conn().in_transaction());
}

}  // namespace
}  // namespace zelvorin
