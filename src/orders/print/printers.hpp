#pragma once
// The printers table: one row per target (the two kitchen stations BAR and KITCHEN, and the
// counter printer RECEIPT that also carries the cash drawer), its list, the lookup by target that
// every print job makes, and saving a printer from the management screen.
//
// Everything here runs on a connection that the caller has locked, inside the caller's
// transaction where it says so; only the Database overload of get_printer locks the handle
// itself, as one step of the print pipeline.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/database.hpp"
#include "core/records/print_stock_records.hpp"

namespace zelvorin::print {

inline constexpr std::string_view kTargetBar = "BAR";
inline constexpr std::string_view kTargetKitchen = "KITCHEN";
inline constexpr std::string_view kTargetReceipt = "RECEIPT";

// The refusal of a lookup for a target that has no row.
inline constexpr std::string_view kNoPrinter = "yazıcı tanımı yok";

// The rights check of the printer and drawer operations: an active ADMIN or CASHIER passes; a
// WAITER is refused with the caller's denial, and so is a call that names no acting member at
// all (these operations answer with their own text there rather than asking for a PIN login). An
// unknown or inactive member fails as staff::require_not_waiter does.
void require_till_staff(db::Connection& connection, std::optional<std::int64_t> staff_id,
                        std::string_view denial);

// The canonical target of a text trimmed of white space: exactly "BAR", "KITCHEN" or "RECEIPT"
// (upper case only), else "yazıcı hedefi BAR, KITCHEN veya RECEIPT olmalı".
std::string_view parse_target(std::string_view text);

// Every printer row by target, on the caller's connection and transaction.
std::vector<db::Printer> load_printers(db::Connection& connection);
// The same inside a read transaction of its own.
std::vector<db::Printer> get_printers(db::Connection& connection);

// The printer whose target is exactly this text (no trimming), or "yazıcı tanımı yok".
db::Printer get_printer(db::Connection& connection, std::string_view target);
// The same as one locked step on the handle; the lock is released before it returns.
db::Printer get_printer(db::Database& database, std::string_view target);

// Saves a printer by target, inserting it or replacing its host, port and flag, and answers the
// row as stored. Checks in order: the management right, the target, the host trimmed and not
// empty ("yazıcı adresi boş olamaz"), the port from 1 to 65535 ("yazıcı portu geçersiz"). Opens
// its own write transaction; writes no audit record.
db::Printer upsert_printer(db::Connection& connection, std::string_view target,
                           std::string_view host, std::int64_t port, bool enabled,
                           std::optional<std::int64_t> staff_id);

}  // namespace zelvorin::print
