/*
 * Reads and saves printer settings and checks the rights and values that guard them. Lookups go
 * through load_printers, which opens no transaction, so the same code serves a plain read, a read
 * scope and the write scope of a save. upsert_printer finishes its checks before it opens the
 * write scope, then reads the row back through get_printer.
 */
#include "orders/print/printers.hpp"

#include "core/error.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "staff/staff.hpp"

namespace zelvorin::print {
namespace {

constexpr std::string_view kBadTarget = "yazıcı hedefi BAR, KITCHEN veya RECEIPT olmalı";
constexpr std::string_view kEmptyHost = "yazıcı adresi boş olamaz";
constexpr std::string_view kBadPort = "yazıcı portu geçersiz";

}  // namespace

void require_till_staff(db::Connection& connection, std::optional<std::int64_t> staff_id,
                        std::string_view denial) {
  if (!staff_id) throw db::denied_error(denial);
  staff::require_not_waiter(connection, staff_id, denial);
}

std::string_view parse_target(std::string_view text) {
  const std::string_view trimmed = db::trim_unicode_space(text);
  for (const std::string_view target : {kTargetBar, kTargetKitchen, kTargetReceipt}) {
    // Answers the constant and not the trimmed view, so the result stays valid after the caller's
    // text is gone.
    if (trimmed == target) return target;
  }
  throw db::invalid_input_error(kBadTarget);
}

std::vector<db::Printer> load_printers(db::Connection& connection) {
  std::vector<db::Printer> printers;
  connection.for_each_row(
      "SELECT target, host, port, enabled FROM printers ORDER BY target",
      [&](const db::Statement& row) {
        // Fields are filled by position, so the SELECT's column order must follow the order of
        // db::Printer's members.
        printers.push_back(db::Printer{row.text(0), row.text(1), row.int64(2), row.flag(3)});
      });
  return printers;
}

std::vector<db::Printer> get_printers(db::Connection& connection) {
  db::ReadScope scope(connection);
  std::vector<db::Printer> printers = load_printers(connection);
  scope.commit();
  return printers;
}

db::Printer get_printer(db::Connection& connection, std::string_view target) {
  for (db::Printer& printer : load_printers(connection)) {
    // The comparison is exact, so "bar" does not find BAR. The row is moved out of the temporary
    // list, which is discarded on return.
    if (printer.target == target) return std::move(printer);
  }
  throw db::not_found_error(kNoPrinter);
}

db::Printer get_printer(db::Database& database, std::string_view target) {
  return database.with_lock(
      [&](db::Connection& connection) { return get_printer(connection, target); });
}

db::Printer upsert_printer(db::Connection& connection, std::string_view target,
                           std::string_view host, std::int64_t port, bool enabled,
                           std::optional<std::int64_t> staff_id) {
  require_till_staff(connection, staff_id, staff::kManagementDenied);
  const std::string_view canonical = parse_target(target);
  // A view into the caller's host, so that text must live until the statement has run.
  const std::string_view trimmed_host = db::trim_unicode_space(host);
  if (trimmed_host.empty()) throw db::invalid_input_error(kEmptyHost);
  if (port < 1 || port > 65535) throw db::invalid_input_error(kBadPort);
  return db::in_write_scope(connection, [&](db::Connection& conn) {
    // The conflict clause makes a second save for a target update its row, so saving KITCHEN twice
    // leaves one KITCHEN row with the later values.
    conn.execute(
        "INSERT INTO printers (target, host, port, enabled) VALUES (?1, ?2, ?3, ?4)\n"
        "ON CONFLICT(target) DO UPDATE SET host = excluded.host, port = excluded.port, "
        "enabled = excluded.enabled",
        canonical, trimmed_host, port, enabled);
    // Uses the Connection overload because the caller already holds the lock. Reading inside the
    // write scope answers this save's own values before another writer can change them.
    return get_printer(conn, canonical);
  });
}

}  // namespace zelvorin::print
