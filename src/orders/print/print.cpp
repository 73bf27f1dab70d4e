/*
 * Turns a document's text into a recorded print attempt, and lists, reloads or repeats such
 * records. print_and_record is the centre: it loads the printer, lets deliver choose between
 * skipping, spooling and the network, and stores the resulting Outcome with the text. Delivery
 * problems travel as Outcome values, while lookup, clock and database errors travel as exceptions
 * past the recording step. A retry feeds a stored row back through the same path, so it adds a new
 * row. The spool sequence is the state shared between calls here.
 */
#include "orders/print/print.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <span>
#include <system_error>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/transaction.hpp"
#include "orders/print/print_escpos.hpp"
#include "orders/print/print_transport.hpp"
#include "orders/print/printers.hpp"

namespace zelvorin::print {
namespace {

constexpr std::string_view kAlreadyPrinted = "fiş zaten yazıldı";
constexpr std::string_view kNoSpoolParent = "yazıcı klasörü yok";

constexpr std::int64_t kMinJobsListed = 1;
constexpr std::int64_t kMaxJobsListed = 40;

// Numbers the spool jobs of the whole process, so two jobs of one target in one second, from any
// thread or handle, never share a file name. It starts again at 0 with every program start.
std::atomic<std::uint64_t> spool_sequence{0};

// The outcome of one delivery attempt, before it is recorded.
struct Outcome {
  // A view, so it must refer to text that outlives the Outcome; deliver and spool fill it from the
  // status constants.
  std::string_view status;
  // Also carries notes that are not failures: a spooled job is PRINTED and still has its spool
  // note here. Judge success by status, not by whether this is empty.
  std::optional<std::string> error;
};

std::string system_text(int error_number) { return std::system_category().message(error_number); }

// Creates or replaces the file with exactly these bytes; answers the system's description of
// the first failure.
std::optional<std::string> write_file(const std::filesystem::path& path,
                                      std::span<const std::uint8_t> bytes) {
  // O_TRUNC drops the old content, so a shorter text leaves no tail of a longer one. O_CLOEXEC
  // keeps the descriptor out of programs the process starts.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return system_text(errno);
  std::size_t written = 0;
  // One write may take only part of the bytes. If 60 of 100 are accepted, the next round starts at
  // offset 60 with 40 left. An interrupted call is repeated from the same offset.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno and the message would then describe the
      // wrong failure.
      const int error_number = errno;
      ::close(fd);
      return system_text(error_number);
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a write error only at close, so its result decides whether the file
  // counts as written.
  if (::close(fd) != 0) return system_text(errno);
  return std::nullopt;
}

// Builds the name shared by a job's two spool files from the target in lower case, the second and
// the sequence number. KITCHEN at second 1700000000 with the counter at 3 gives
// "kitchen-1700000000-3". Only ASCII letters are lowered, independent of the locale.
std::string spool_file_stem(std::string_view target) {
  std::string stem;
  for (const char c : target) {
    stem.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  std::int64_t seconds = 0;
  try {
    seconds = db::now_unix_seconds();
  } catch (const db::DbError&) {
    // A clock that cannot be read names the file with 0; the job row fails on it later anyway.
  }
  stem += "-" + std::to_string(seconds) + "-" + std::to_string(spool_sequence.fetch_add(1));
  return stem;
}

// For a database at "data/shop.db" the files go to "data/print-spool". Each job leaves a readable
// .txt and a .bin with the exact bytes a network printer would have received. The job counts as
// printed only after both are written.
Outcome spool(const std::filesystem::path& database_path, std::string_view target,
              std::string_view text, std::span<const std::uint8_t> stream) {
  auto failed = [](std::string error) { return Outcome{kStatusFailed, std::move(error)}; };
  // A path without a file name has no folder that holds the file; a bare file name lives in the
  // current folder, which is its parent.
  if (!database_path.has_filename()) return failed(std::string(kNoSpoolParent));
  const std::filesystem::path folder = database_path.parent_path() / kSpoolFolder;
  std::error_code error;
  // A folder that already exists is not an error. The error_code form reports a system failure as
  // a value, which becomes a FAILED job instead of an exception.
  std::filesystem::create_directories(folder, error);
  if (error) return failed(error.message());

  const std::string stem = spool_file_stem(target);
  const auto* text_bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (auto failure = write_file(folder / (stem + ".txt"), {text_bytes, text.size()})) {
    return failed(std::move(*failure));
  }
  if (auto failure = write_file(folder / (stem + ".bin"), stream)) {
    return failed(std::move(*failure));
  }
  return Outcome{kStatusPrinted, std::string(kSpoolNote)};
}

Outcome deliver(db::Database& database, const db::Printer& printer, std::string_view text) {
  // Tested before the host, so a disabled printer is skipped even when it is a spool printer, and
  // neither a file nor a connection is made.
  if (!printer.enabled) return Outcome{kStatusSkipped, std::string(kPrinterOff)};
  const std::vector<std::uint8_t> stream = job_stream(text);
  if (printer.host == kSpoolHost) return spool(database.path(), printer.target, text, stream);
  if (auto failure = send_to_printer(printer, stream)) {
    return Outcome{kStatusFailed, std::move(failure)};
  }
  return Outcome{kStatusPrinted, std::nullopt};
}

constexpr std::string_view kSelectJob =
    "SELECT id, kind, target, order_id, ticket_id, status, preview, error, created_at\n"
    "FROM print_jobs WHERE id = ?1";

// Runs on a connection the caller has already locked, so it can be used inside the insert's
// transaction. The column order of kSelectJob must match the positions read by print_job_from_row.
db::PrintJob load_print_job(db::Connection& connection, std::int64_t job_id) {
  auto stmt = connection.prepare(kSelectJob);
  stmt.bind(1, job_id);
  if (!stmt.step()) throw db::Connection::no_row_error();
  return print_job_from_row(stmt);
}

}  // namespace

db::PrintJob print_job_from_row(const db::Statement& row) {
  db::PrintJob job;
  job.id = row.int64(0);
  job.kind = row.text(1);
  job.target = row.text(2);
  job.order_id = row.opt_int64(3);
  job.ticket_id = row.opt_int64(4);
  job.status = row.text(5);
  job.preview = row.text(6);
  job.error = row.opt_text(7);
  job.created_at = row.int64(8);
  return job;
}

db::PrintJob record_print_job(db::Database& database, std::string_view kind,
                              std::string_view target, std::optional<std::int64_t> order_id,
                              std::optional<std::int64_t> ticket_id, std::string_view status,
                              std::string_view preview, std::optional<std::string_view> error,
                              std::int64_t created_at) {
  return database.with_lock([&](db::Connection& connection) {
    return db::in_write_scope(connection, [&](db::Connection& conn) {
      conn.execute(
          "INSERT INTO print_jobs (kind, target, order_id, ticket_id, status, preview, error, "
          "created_at)\n"
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
          kind, target, order_id, ticket_id, status, preview, error, created_at);
      // last_insert_rowid belongs to the connection. Reading it under the same lock and in the
      // same transaction ensures it names the row just inserted.
      return load_print_job(conn, conn.last_insert_rowid());
    });
  });
}

db::PrintJob print_and_record(db::Database& database, std::string_view kind,
                              std::string_view target, std::optional<std::int64_t> order_id,
                              std::optional<std::int64_t> ticket_id, std::string text) {
  // Looked up before anything is sent, so a target without a printer throws with nothing
  // delivered. The result is a copy, which lets delivery run without the database lock.
  const db::Printer printer = get_printer(database, target);
  const Outcome outcome = deliver(database, printer, text);
  // Taken after delivery, so created_at marks the end of the attempt, including time spent waiting
  // for the printer.
  const std::int64_t created_at = db::now_unix_seconds();
  return record_print_job(database, kind, target, order_id, ticket_id, outcome.status, text,
                          outcome.error, created_at);
}

std::vector<db::PrintJob> get_print_jobs(db::Connection& connection, std::int64_t limit) {
  // A limit of 0 or below becomes 1 and a limit of 500 becomes 40, so an out-of-range request
  // still gets an answer.
  const std::int64_t clamped = std::clamp(limit, kMinJobsListed, kMaxJobsListed);
  db::ReadScope scope(connection);
  std::vector<db::PrintJob> jobs;
  connection.for_each_row(
      "SELECT id, kind, target, order_id, ticket_id, status, preview, error, created_at\n"
      "FROM print_jobs ORDER BY id DESC LIMIT ?1",
      [&](const db::Statement& row) { jobs.push_back(print_job_from_row(row)); }, clamped);
  scope.commit();
  return jobs;
}

db::PrintJob get_print_job(db::Database& database, std::int64_t job_id) {
  return database.with_lock(
      [&](db::Connection& connection) { return load_print_job(connection, job_id); });
}

db::PrintJob retry_print_job(db::Database& database, std::int64_t job_id) {
  // The lock is released once the row is read, as print_and_record needs to take it again.
  db::PrintJob job = get_print_job(database, job_id);
  if (job.status == kStatusPrinted) throw db::refused_error(kAlreadyPrinted);
  // Only the preview is moved out. Kind and target are passed as views into job, which stays alive
  // until the call returns.
  return print_and_record(database, job.kind, job.target, job.order_id, job.ticket_id,
                          std::move(job.preview));
}

}  // namespace zelvorin::print
