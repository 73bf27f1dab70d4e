// The printing commands: the printer settings and the job list run as locked bodies, while the
// five commands that print hand the handle itself to the print service, which locks it only for
// its own database steps and never while a printer is being reached. A failed print is a job,
// not an error; only a print that records no job fails the command.

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "orders/print/documents_print.hpp"
#include "orders/print/drawer.hpp"
#include "orders/print/print.hpp"
#include "orders/print/printers.hpp"
#include "staff/staff.hpp"

namespace zelvorin::commands {
namespace {

const ArgSpec kStaffId = optional("staff_id", ArgType::Integer);

void register_printer_settings(CommandTable& table) {
  using db::Connection;
  CommandSpec get_printers = locked("get_printers", {kStaffId}, [](Connection& c, const Args&) {
    return CommandResult::of(print::get_printers(c));
  });
  // The only body of the group with a check of its own; a call that names nobody is refused with
  // the same text as a waiter, not asked for a PIN login.
  get_printers.check = [](Connection& c, const Args& a) {
    print::require_till_staff(c, a.opt_integer("staff_id"), staff::kManagementDenied);
  };
  table.add(std::move(get_printers));

  // The target is plain text here; the operation checks its spelling after the rights.
  table.add(locked(
      "upsert_printer",
      {required("target", ArgType::Text), required("host", ArgType::Text),
       required("port", ArgType::Integer), required("enabled", ArgType::Boolean), kStaffId},
      [](Connection& c, const Args& a) {
        return CommandResult::of(print::upsert_printer(c, a.text("target"), a.text("host"),
                                                       a.integer("port"), a.boolean("enabled"),
                                                       a.opt_integer("staff_id")));
      }));
  table.add(locked("get_print_jobs", {required("limit", ArgType::Integer)},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(print::get_print_jobs(c, a.integer("limit")));
                   }));
}

void register_printing(CommandTable& table) {
  using db::Database;
  table.add(handle("test_printer", {required("target", ArgType::Text), kStaffId},
                   [](Database& d, const Args& a) {
                     return CommandResult::of(
                         print::test_printer(d, a.text("target"), a.opt_integer("staff_id")));
                   }));
  // Renders the receipt in one locked step and prints it on the RECEIPT printer: the same
  // service the receipt steps of the payment commands use, on both paths.
  table.add(handle("print_receipt", {required("order_id", ArgType::Integer)},
                   [](Database& d, const Args& a) {
                     return CommandResult::of(print::print_order_receipt(d, a.integer("order_id")));
                   }));
  table.add(handle("print_kitchen_ticket", {required("ticket_id", ArgType::Integer)},
                   [](Database& d, const Args& a) {
                     return CommandResult::of(
                         print::print_kitchen_ticket(d, a.integer("ticket_id")));
                   }));
  table.add(handle("retry_print_job", {required("job_id", ArgType::Integer)},
                   [](Database& d, const Args& a) {
                     return CommandResult::of(print::retry_print_job(d, a.integer("job_id")));
                   }));
  table.add(handle("print_z_report", {optional("date_str", ArgType::Text), kStaffId},
                   [](Database& d, const Args& a) {
                     const auto date = a.opt_text("date_str");
                     std::optional<std::string_view> day;
                     if (date) day = *date;
                     return CommandResult::of(
                         print::print_z_report(d, day, a.opt_integer("staff_id")));
                   }));
}

}  // namespace

void register_printing_commands(CommandTable& table) {
  register_printer_settings(table);
  register_printing(table);
}

}  // namespace zelvorin::commands
