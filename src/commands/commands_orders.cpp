// The order-taking, kitchen and payment commands: one declaration each, wired to its operation.
// None of these bodies checks rights itself; the operations make every check. The steps after a
// body print tickets and receipts and kick the drawer, and never change the answer.

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "commands/keys.hpp"
#include "core/records/order_records.hpp"
#include "money/refund.hpp"
#include "orders/kitchen/kitchen.hpp"
#include "orders/kitchen/kitchen_send.hpp"
#include "orders/order_add.hpp"
#include "orders/order_adjust.hpp"
#include "orders/order_edit.hpp"
#include "orders/order_move.hpp"
#include "orders/order_open.hpp"
#include "orders/order_pay.hpp"
#include "orders/order_reads.hpp"
#include "orders/orders.hpp"
#include "orders/print/documents_print.hpp"
#include "orders/print/drawer.hpp"
#include "orders/print/print_after.hpp"

namespace zelvorin::commands {
namespace {

using modules::TicketSelection;

// The returned view points into the caller's string and owns nothing, so it may be used only while
// that optional is alive. The bodies below meet this by calling it on their own parameter inside
// the call to the operation. An absent argument stays nullopt, while an empty string becomes an
// empty view, so the operation can still tell the two apart.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// After a send: the order's tickets without a PRINTED job, so failed and skipped ones go again.
const PostStep kPrintUnprintedTickets =
    after([](db::Database& database, const CommandResult& result) {
      // get hands back a pointer, and a null one means the result holds another type. The step
      // then does nothing and raises no error, so a body that starts to answer with a different
      // type would silently stop printing.
      if (const auto* details = result.get<db::OrderDetails>()) {
        print::print_new_kitchen_tickets(database, details->order.id,
                                         TicketSelection::WithoutPrintedJob);
      }
    });

// After a discount, comp or void that settled the order: its tickets that never had any job.
const PostStep kPrintTicketsOfClosedOrder =
    after([](db::Database& database, const CommandResult& result) {
      if (const auto* details = result.get<db::OrderDetails>()) {
        // The step does not test whether the order was settled. It passes the whole details on
        // after each discount, comp or void, and leaves that decision to the called function.
        db::print_tickets_after_command(database, *details);
      }
    });

const PostStep kPrintReceiptOfOrder =
    after([](db::Database& database, const CommandResult& result) {
      if (const auto* details = result.get<db::OrderDetails>()) {
        // Prints from the details the body answered with, whether or not the order is closed,
        // because a bill is asked for before payment.
        print::print_order_receipt(database, *details);
      }
    });

// The method is taken from the call's own arguments through keys(kMethod), and the result is
// ignored. The step therefore also runs for a part payment that leaves the order open, and the
// choice by payment method is left to the called function.
const PostStep kDrawerAfterPayment = after(
    keys(kMethod), [](db::Database& database, const CommandResult&, db::PaymentMethod method) {
      print::open_drawer_after_cash_payment(database, method);
    });

const PostStep kTicketsAfterClosingPayment =
    after([](db::Database& database, const CommandResult& result) {
      if (const auto* outcome = result.get<db::PaymentOutcome>()) {
        // A part payment leaves the tickets alone. WithoutAnyJob is narrower than the selection
        // used after a send: a ticket whose job failed already has a job, so closing the order
        // does not print it again.
        if (outcome->order_closed) {
          print::print_new_kitchen_tickets(database, outcome->order.order.id,
                                           TicketSelection::WithoutAnyJob);
        }
      }
    });

const PostStep kReceiptAfterClosingPayment =
    after([](db::Database& database, const CommandResult& result) {
      if (const auto* outcome = result.get<db::PaymentOutcome>()) {
        // outcome->order is the full details with lines and totals, while outcome->order.order is
        // the order record inside it, which the ticket step uses for the id.
        if (outcome->order_closed) print::print_order_receipt(database, outcome->order);
      }
    });

// Optional here, so add_order_item can tell a missing list from an empty one.
// set_pending_modifiers declares the same argument name separately as a plain list, so a change to
// this constant does not reach that command.
constexpr auto kModifierIds = opt_id_list("modifier_ids");
constexpr auto kFromTableId = integer("from_table_id");
constexpr auto kToTableId = integer("to_table_id");
constexpr auto kSourceTableId = integer("source_table_id");
constexpr auto kTargetTableId = integer("target_table_id");
constexpr auto kCustomerLabel = opt_text("customer_label");
// The argument is called printer_target on the wire. It is read as optional plain text and not as
// an enumeration, so the kitchen operation receives the text as it was sent, or nullopt when it is
// absent.
constexpr auto kStation = opt_text("printer_target");
constexpr auto kPaidItemIds = opt_id_list("paid_item_ids");
constexpr auto kDiscountKurus = integer("discount_kurus");

// Keys and body parameters are matched by position, so both lists must be changed together. Many
// arguments share the type Id, and swapping two of them would still compile.
void register_order_taking(CommandTable& table) {
  using db::Connection;
  table.add(locked("open_or_get_order", keys(kTableId, kStaffId),
                   [](Connection& c, Id table_id, OptId staff_id) {
                     return ops::open_or_get_order(c, table_id, staff_id);
                   }));
  table.add(reads_only(locked("get_order", keys(kOrderId), [](Connection& c, Id order_id) {
    return ops::get_order(c, order_id);
  })));
  // read_first makes the LAN read modifier_ids ahead of the four arguments declared before it. The
  // body still receives it last, in declared order.
  table.add(locked(
      "add_order_item", keys(kOrderId, kProductId, kQuantity, kNote, read_first(kModifierIds)),
      [](Connection& c, Id order_id, Id product_id, Id quantity, OptText note,
         std::optional<std::vector<Id>> modifier_ids) {
        return ops::add_order_item(c, order_id, product_id, quantity, note, modifier_ids);
      }));
  table.add(locked("set_pending_quantity", keys(kItemId, kQuantity),
                   [](Connection& c, Id item_id, Id quantity) {
                     return ops::set_pending_quantity(c, item_id, quantity);
                   }));
  table.add(
      locked("set_pending_note", keys(kItemId, kNote), [](Connection& c, Id item_id, OptText note) {
        return ops::set_pending_note(c, item_id, note);
      }));
  // The desktop requires the list; a LAN call without it asks to remove the line's modifiers.
  table.add(locked("set_pending_modifiers",
                   keys(kItemId, lan_missing_list_is_empty(read_first(id_list("modifier_ids")))),
                   [](Connection& c, Id item_id, std::vector<Id> modifier_ids) {
                     return ops::set_pending_modifiers(c, item_id, modifier_ids);
                   }));
  // The step depends on send_to_kitchen answering with db::OrderDetails, since it takes the order
  // id from there.
  table.add(locked("send_to_kitchen", keys(kOrderId),
                   [](Connection& c, Id order_id) { return ops::send_to_kitchen(c, order_id); },
                   {kPrintUnprintedTickets}));
  table.add(locked("cancel_empty_order", keys(kOrderId, kStaffId),
                   [](Connection& c, Id order_id, OptId staff_id) {
                     return ops::cancel_empty_order(c, order_id, staff_id);
                   }));
  table.add(locked("create_takeaway_order", keys(kCustomerLabel, kStaffId),
                   [](Connection& c, OptText label, OptId staff_id) {
                     return ops::create_takeaway_order(c, view_of(label), staff_id);
                   }));
  table.add(reads_only(locked("get_open_takeaway_orders", keys(),
                              [](Connection& c) { return ops::get_open_takeaway_orders(c); })));
  // Both tables are plain Ids, so only their position tells source from destination: from 3 to 7
  // must not become from 7 to 3. The same holds for merge_tables.
  table.add(locked("transfer_table", keys(kFromTableId, kToTableId, kStaffId),
                   [](Connection& c, Id from_table_id, Id to_table_id, OptId staff_id) {
                     return ops::transfer_table(c, from_table_id, to_table_id, staff_id);
                   }));
  table.add(locked("merge_tables", keys(kSourceTableId, kTargetTableId, kStaffId),
                   [](Connection& c, Id source_table_id, Id target_table_id, OptId staff_id) {
                     return ops::merge_tables(c, source_table_id, target_table_id, staff_id);
                   }));
  table.add(reads_only(locked("get_zones_with_tables", keys(),
                              [](Connection& c) { return ops::get_zones_with_tables(c); })));
  table.add(reads_only(locked("get_menu", keys(), [](Connection& c) { return ops::get_menu(c); })));
  table.add(locked("mark_ticket_done", keys(kTicketId), [](Connection& c, Id ticket_id) {
    return kitchen::mark_ticket_done(c, ticket_id);
  }));
  table.add(reads_only(
      locked("get_open_kitchen_tickets", keys(kStation), [](Connection& c, OptText station) {
        return kitchen::get_open_kitchen_tickets(c, view_of(station));
      })));
}

void register_payments(CommandTable& table) {
  using db::Connection;
  // Example: an order of 10000 kurus is paid with 4000 and then 6000. The drawer step runs after
  // both payments; the ticket and receipt steps act only on the second, when the outcome says the
  // order is closed.
  table.add(locked(
      "add_payment", keys(kOrderId, kAmountKurus, kMethod, read_first(kPaidItemIds), kStaffId),
      [](Connection& c, Id order_id, Id amount_kurus, db::PaymentMethod method,
         std::optional<std::vector<Id>> paid_item_ids, OptId staff_id) {
        return ops::add_payment(c, order_id, amount_kurus, method, paid_item_ids, staff_id);
      },
      {kDrawerAfterPayment, kTicketsAfterClosingPayment, kReceiptAfterClosingPayment}));
  table.add(locked("request_bill", keys(kOrderId),
                   [](Connection& c, Id order_id) { return ops::request_bill(c, order_id); },
                   {kPrintReceiptOfOrder}));
  // A discount can settle an order without any payment, and then the steps of add_payment never
  // run. This step covers the tickets still unprinted; no receipt or drawer step is attached. The
  // same goes for comp and void.
  table.add(locked("apply_discount", keys(kOrderId, kDiscountKurus, kReason, kStaffId, kManagerPin),
                   [](Connection& c, Id order_id, Id discount_kurus, const std::string& reason,
                      OptId staff_id, OptText pin) {
                     return ops::apply_discount(c, order_id, discount_kurus, reason, staff_id,
                                                view_of(pin));
                   },
                   {kPrintTicketsOfClosedOrder}));
  table.add(
      locked("comp_order_item", keys(kItemId, kReason, kStaffId, kManagerPin),
             [](Connection& c, Id item_id, const std::string& reason, OptId staff_id, OptText pin) {
               return ops::comp_order_item(c, item_id, reason, staff_id, view_of(pin));
             },
             {kPrintTicketsOfClosedOrder}));
  table.add(
      locked("void_order_item", keys(kItemId, kReason, kStaffId, kManagerPin),
             [](Connection& c, Id item_id, const std::string& reason, OptId staff_id, OptText pin) {
               return ops::void_order_item(c, item_id, reason, staff_id, view_of(pin));
             },
             {kPrintTicketsOfClosedOrder}));
  // Works on a payment id, not an order id, and has no step after it, so this command prints
  // nothing and does not open the drawer through a step.
  table.add(locked("refund_payment", keys(kPaymentId, kAmountKurus, kReason, kStaffId, kManagerPin),
                   [](Connection& c, Id payment_id, Id amount_kurus, const std::string& reason,
                      OptId staff_id, OptText pin) {
                     return refund::refund_payment(c, payment_id, amount_kurus, reason, staff_id,
                                                   view_of(pin));
                   }));
  // Takes a new method but no amount. The drawer step is not attached, so a correction to cash
  // does not trigger it.
  table.add(locked("correct_payment", keys(kPaymentId, kMethod, kReason, kStaffId, kManagerPin),
                   [](Connection& c, Id payment_id, db::PaymentMethod method,
                      const std::string& reason, OptId staff_id, OptText pin) {
                     return refund::correct_payment(c, payment_id, method, reason, staff_id,
                                                    view_of(pin));
                   }));
}

}  // namespace

// Call this only after static initialisation has finished. The PostStep constants above are not
// constexpr, so a call from another file's static initialiser could copy them before they are
// built.
void register_order_commands(CommandTable& table) {
  register_order_taking(table);
  register_payments(table);
}

}  // namespace zelvorin::commands
