#pragma once
// The print pipeline: every printed document (kitchen ticket, receipt, test page, Z report) goes
// through print_and_record, which looks its printer up, turns the text into one ESC/POS job,
// delivers it over TCP or into the spool folder beside the database, and records the attempt as
// one print_jobs row. It also holds the job history: the list and the manual retry.
//
// A printer problem is never an error here: an unreachable printer, a disabled one or a spool
// folder that cannot be written gives a FAILED or SKIPPED job, and that job is the answer. Only
// the printer lookup, the clock and the database make an operation fail.
//
// The operations that take the Database handle lock it for each database step on its own and
// release it in between, and never hold it while a printer is contacted or a spool file is
// written. They must therefore be called while the caller holds neither the lock nor an open
// transaction: after a command or a module action, once its transaction has been committed. Any
// thread may call them; the spool file names stay unique across threads and handles.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/database.hpp"
#include "core/records/print_stock_records.hpp"

namespace zelvorin::print {

// The first line of every printed document.
inline constexpr std::string_view kProductHeading = "ZELVORIN";

// Job kinds.
inline constexpr std::string_view kKindKitchen = "KITCHEN";
inline constexpr std::string_view kKindReceipt = "RECEIPT";
inline constexpr std::string_view kKindTest = "TEST";
inline constexpr std::string_view kKindZ = "Z";

// Job statuses.
inline constexpr std::string_view kStatusPrinted = "PRINTED";
inline constexpr std::string_view kStatusFailed = "FAILED";
inline constexpr std::string_view kStatusSkipped = "SKIPPED";

// A printer whose host is exactly this word (byte for byte) writes its jobs into the spool
// folder, named so, in the folder that holds the database file.
inline constexpr std::string_view kSpoolHost = "spool";
inline constexpr std::string_view kSpoolFolder = "print-spool";

// The note of a job written into the spool folder, and of a disabled printer's job.
inline constexpr std::string_view kSpoolNote = "dosyaya yazıldı, gerçek yazıcı tanımlı değil";
inline constexpr std::string_view kPrinterOff = "yazıcı kapalı";

// One print_jobs row from the nine columns id, kind, target, order_id, ticket_id, status,
// preview, error, created_at in that order.
db::PrintJob print_job_from_row(const db::Statement& row);

// Inserts one job row and reads it back, in one immediate transaction of a locked step.
db::PrintJob record_print_job(db::Database& database, std::string_view kind,
                              std::string_view target, std::optional<std::int64_t> order_id,
                              std::optional<std::int64_t> ticket_id, std::string_view status,
                              std::string_view preview, std::optional<std::string_view> error,
                              std::int64_t created_at);

// Prints the text on the target's printer with one attempt and answers the recorded job. The
// text is kept as the job's preview. Fails, with no job recorded, when the target has no
// printer ("yazıcı tanımı yok"), when the clock cannot be read or the database fails.
db::PrintJob print_and_record(db::Database& database, std::string_view kind,
                              std::string_view target, std::optional<std::int64_t> order_id,
                              std::optional<std::int64_t> ticket_id, std::string text);

// The newest jobs first; the limit is held to 1 to 40. Runs in a read transaction of its own on
// the caller's locked connection.
std::vector<db::PrintJob> get_print_jobs(db::Connection& connection, std::int64_t limit);

// One job by id, as a locked step; an id without a row fails with the database layer's no-row
// error.
db::PrintJob get_print_job(db::Database& database, std::int64_t job_id);

// Prints a FAILED or SKIPPED job again from its stored kind, target, order, ticket and preview,
// on the target's printer as it is set up now, and answers the new job; the old row stays. A
// PRINTED job (a spool job too) is refused with "fiş zaten yazıldı".
db::PrintJob retry_print_job(db::Database& database, std::int64_t job_id);

}  // namespace zelvorin::print
