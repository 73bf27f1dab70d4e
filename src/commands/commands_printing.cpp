// The printing commands: the printer settings and the job list run as locked bodies, while the
// five commands that print hand the handle itself to the print service, which locks it only for
// its own database steps and never while a printer is being reached. A failed print is a job,
// not an error; only a print that records no job fails the command.

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "commands/keys.hpp"
#include "orders/print/documents_print.hpp"
#include "orders/print/drawer.hpp"
#include "orders/print/print.hpp"
#include "orders/print/printers.hpp"
#include "staff/staff.hpp"

namespace zelvorin::commands {
namespace {

// The target is plain text here; the operation checks its spelling after the rights.
constexpr auto kTarget = text("target");
constexpr auto kHost = text("host");
constexpr auto kPort = integer("port");
constexpr auto kEnabled = boolean("enabled");
constexpr auto kJobId = integer("job_id");

void register_printer_settings(CommandTable& table) {
  using db::Connection;
  CommandSpec get_printers = locked("get_printers", keys(kStaffId),
                                    [](Connection& c, OptId) { return print::get_printers(c); });
  // The only body of the group with a check of its own; a call that names nobody is refused with
  // the same text as a waiter, not asked for a PIN login.
  get_printers.check = check(keys(kStaffId), [](Connection& c, OptId staff_id) {
    print::require_till_staff(c, staff_id, staff::kManagementDenied);
  });
  table.add(reads_only(std::move(get_printers)));

  table.add(locked("upsert_printer", keys(kTarget, kHost, kPort, kEnabled, kStaffId),
                   [](Connection& c, const std::string& target, const std::string& host, Id port,
                      bool enabled, OptId staff_id) {
                     return print::upsert_printer(c, target, host, port, enabled, staff_id);
                   }));
  table.add(reads_only(locked("get_print_jobs", keys(kLimit), [](Connection& c, Id limit) {
    return print::get_print_jobs(c, limit);
  })));
}

void register_printing(CommandTable& table) {
  using db::Database;
  table.add(handle("test_printer", keys(kTarget, kStaffId),
                   [](Database& d, const std::string& target, OptId staff_id) {
                     return print::test_printer(d, target, staff_id);
                   }));
  // Renders the receipt in one locked step and prints it on the RECEIPT printer: the same
  // service the receipt steps of the payment commands use, on both paths.
  table.add(handle("print_receipt", keys(kOrderId), [](Database& d, Id order_id) {
    return print::print_order_receipt(d, order_id);
  }));
  table.add(handle("print_kitchen_ticket", keys(kTicketId), [](Database& d, Id ticket_id) {
    return print::print_kitchen_ticket(d, ticket_id);
  }));
  table.add(handle("retry_print_job", keys(kJobId),
                   [](Database& d, Id job_id) { return print::retry_print_job(d, job_id); }));
  table.add(handle("print_z_report", keys(kDateStr, kStaffId),
                   [](Database& d, const std::optional<std::string>& date, OptId staff_id) {
                     std::optional<std::string_view> day;
                     if (date) day = *date;
                     return print::print_z_report(d, day, staff_id);
                   }));
}

}  // namespace

void register_printing_commands(CommandTable& table) {
  register_printer_settings(table);
  register_printing(table);
}

}  // namespace zelvorin::commands
