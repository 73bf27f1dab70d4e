// The order-taking, kitchen and payment commands: one declaration each, wired to its operation.
// None of these bodies checks rights itself; the operations make every check. The steps after a
// body print tickets and receipts and kick the drawer, and never change the answer.

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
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

namespace zelvorin::commands {
namespace {

using modules::TicketSelection;

ArgSpec read_first(ArgSpec spec) {
  spec.lan_read_first = true;
  return spec;
}

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// After a send: the order's tickets without a PRINTED job, so failed and skipped ones go again.
void print_unprinted_tickets(db::Database& database, const Args&, const CommandResult& result) {
  if (const auto* details = result.get<db::OrderDetails>()) {
    print::print_new_kitchen_tickets(database, details->order.id,
                                     TicketSelection::WithoutPrintedJob);
  }
}

// After a discount, comp or void that settled the order: its tickets that never had any job.
void print_tickets_of_closed_order(db::Database& database, const Args&,
                                   const CommandResult& result) {
  if (const auto* details = result.get<db::OrderDetails>()) {
    if (ops::prints_new_tickets_after(*details)) {
      print::print_new_kitchen_tickets(database, details->order.id, TicketSelection::WithoutAnyJob);
    }
  }
}

void print_receipt_of_order(db::Database& database, const Args&, const CommandResult& result) {
  if (const auto* details = result.get<db::OrderDetails>()) {
    print::print_order_receipt(database, details->order.id);
  }
}

void drawer_after_payment(db::Database& database, const Args& args, const CommandResult&) {
  print::open_drawer_after_cash_payment(database, args.enum_value<db::PaymentMethod>("method"));
}

void tickets_after_closing_payment(db::Database& database, const Args&,
                                   const CommandResult& result) {
  if (const auto* outcome = result.get<db::PaymentOutcome>()) {
    if (outcome->order_closed) {
      print::print_new_kitchen_tickets(database, outcome->order.order.id,
                                       TicketSelection::WithoutAnyJob);
    }
  }
}

void receipt_after_closing_payment(db::Database& database, const Args&,
                                   const CommandResult& result) {
  if (const auto* outcome = result.get<db::PaymentOutcome>()) {
    if (outcome->order_closed) print::print_order_receipt(database, outcome->order.order.id);
  }
}

const ArgSpec kStaffId = optional("staff_id", ArgType::Integer);
const ArgSpec kManagerPin = optional("manager_pin", ArgType::Text);
const ArgSpec kReason = required("reason", ArgType::Text);

void register_order_taking(CommandTable& table) {
  using db::Connection;
  table.add(locked("open_or_get_order", {required("table_id", ArgType::Integer), kStaffId},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(ops::open_or_get_order(c, a.integer("table_id"),
                                                                     a.opt_integer("staff_id")));
                   }));
  table.add(locked("get_order", {required("order_id", ArgType::Integer)},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(ops::get_order(c, a.integer("order_id")));
                   }));
  table.add(
      locked("add_order_item",
             {required("order_id", ArgType::Integer), required("product_id", ArgType::Integer),
              required("quantity", ArgType::Integer), optional("note", ArgType::Text),
              read_first(optional("modifier_ids", ArgType::IntegerList))},
             [](Connection& c, const Args& a) {
               return CommandResult::of(ops::add_order_item(
                   c, a.integer("order_id"), a.integer("product_id"), a.integer("quantity"),
                   a.opt_text("note"), a.opt_id_list("modifier_ids")));
             }));
  table.add(locked("set_pending_quantity",
                   {required("item_id", ArgType::Integer), required("quantity", ArgType::Integer)},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(
                         ops::set_pending_quantity(c, a.integer("item_id"), a.integer("quantity")));
                   }));
  table.add(locked("set_pending_note",
                   {required("item_id", ArgType::Integer), optional("note", ArgType::Text)},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(
                         ops::set_pending_note(c, a.integer("item_id"), a.opt_text("note")));
                   }));
  ArgSpec modifier_list = read_first(required("modifier_ids", ArgType::IntegerList));
  // The desktop requires the list; a LAN call without it asks to remove the line's modifiers.
  modifier_list.lan_missing_list_is_empty = true;
  table.add(locked("set_pending_modifiers", {required("item_id", ArgType::Integer), modifier_list},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(ops::set_pending_modifiers(
                         c, a.integer("item_id"), a.id_list("modifier_ids")));
                   }));
  table.add(locked("send_to_kitchen", {required("order_id", ArgType::Integer)},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(ops::send_to_kitchen(c, a.integer("order_id")));
                   },
                   {print_unprinted_tickets}));
  table.add(locked("cancel_empty_order", {required("order_id", ArgType::Integer), kStaffId},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(ops::cancel_empty_order(c, a.integer("order_id"),
                                                                      a.opt_integer("staff_id")));
                   }));
  table.add(locked("create_takeaway_order", {optional("customer_label", ArgType::Text), kStaffId},
                   [](Connection& c, const Args& a) {
                     const auto label = a.opt_text("customer_label");
                     return CommandResult::of(
                         ops::create_takeaway_order(c, view_of(label), a.opt_integer("staff_id")));
                   }));
  table.add(locked("get_open_takeaway_orders", {}, [](Connection& c, const Args&) {
    return CommandResult::of(ops::get_open_takeaway_orders(c));
  }));
  table.add(locked("transfer_table",
                   {required("from_table_id", ArgType::Integer),
                    required("to_table_id", ArgType::Integer), kStaffId},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(ops::transfer_table(c, a.integer("from_table_id"),
                                                                  a.integer("to_table_id"),
                                                                  a.opt_integer("staff_id")));
                   }));
  table.add(locked("merge_tables",
                   {required("source_table_id", ArgType::Integer),
                    required("target_table_id", ArgType::Integer), kStaffId},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(ops::merge_tables(c, a.integer("source_table_id"),
                                                                a.integer("target_table_id"),
                                                                a.opt_integer("staff_id")));
                   }));
  table.add(locked("get_zones_with_tables", {}, [](Connection& c, const Args&) {
    return CommandResult::of(ops::get_zones_with_tables(c));
  }));
  table.add(locked("get_menu", {},
                   [](Connection& c, const Args&) { return CommandResult::of(ops::get_menu(c)); }));
  table.add(locked("mark_ticket_done", {required("ticket_id", ArgType::Integer)},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(kitchen::mark_ticket_done(c, a.integer("ticket_id")));
                   }));
  table.add(locked("get_open_kitchen_tickets", {optional("printer_target", ArgType::Text)},
                   [](Connection& c, const Args& a) {
                     const auto station = a.opt_text("printer_target");
                     return CommandResult::of(
                         kitchen::get_open_kitchen_tickets(c, view_of(station)));
                   }));
}

void register_payments(CommandTable& table) {
  using db::Connection;
  table.add(
      locked("add_payment",
             {required("order_id", ArgType::Integer), required("amount_kurus", ArgType::Integer),
              enumeration("method", EnumKind::PaymentMethod),
              read_first(optional("paid_item_ids", ArgType::IntegerList)), kStaffId},
             [](Connection& c, const Args& a) {
               return CommandResult::of(
                   ops::add_payment(c, a.integer("order_id"), a.integer("amount_kurus"),
                                    a.enum_value<db::PaymentMethod>("method"),
                                    a.opt_id_list("paid_item_ids"), a.opt_integer("staff_id")));
             },
             {drawer_after_payment, tickets_after_closing_payment, receipt_after_closing_payment}));
  table.add(locked("request_bill", {required("order_id", ArgType::Integer)},
                   [](Connection& c, const Args& a) {
                     return CommandResult::of(ops::request_bill(c, a.integer("order_id")));
                   },
                   {print_receipt_of_order}));
  table.add(locked("apply_discount",
                   {required("order_id", ArgType::Integer),
                    required("discount_kurus", ArgType::Integer), kReason, kStaffId, kManagerPin},
                   [](Connection& c, const Args& a) {
                     const auto pin = a.opt_text("manager_pin");
                     return CommandResult::of(ops::apply_discount(
                         c, a.integer("order_id"), a.integer("discount_kurus"), a.text("reason"),
                         a.opt_integer("staff_id"), view_of(pin)));
                   },
                   {print_tickets_of_closed_order}));
  table.add(locked(
      "comp_order_item", {required("item_id", ArgType::Integer), kReason, kStaffId, kManagerPin},
      [](Connection& c, const Args& a) {
        const auto pin = a.opt_text("manager_pin");
        return CommandResult::of(ops::comp_order_item(c, a.integer("item_id"), a.text("reason"),
                                                      a.opt_integer("staff_id"), view_of(pin)));
      },
      {print_tickets_of_closed_order}));
  table.add(locked(
      "void_order_item", {required("item_id", ArgType::Integer), kReason, kStaffId, kManagerPin},
      [](Connection& c, const Args& a) {
        const auto pin = a.opt_text("manager_pin");
        return CommandResult::of(ops::void_order_item(c, a.integer("item_id"), a.text("reason"),
                                                      a.opt_integer("staff_id"), view_of(pin)));
      },
      {print_tickets_of_closed_order}));
  table.add(locked("refund_payment",
                   {required("payment_id", ArgType::Integer),
                    required("amount_kurus", ArgType::Integer), kReason, kStaffId, kManagerPin},
                   [](Connection& c, const Args& a) {
                     const auto pin = a.opt_text("manager_pin");
                     return CommandResult::of(refund::refund_payment(
                         c, a.integer("payment_id"), a.integer("amount_kurus"), a.text("reason"),
                         a.opt_integer("staff_id"), view_of(pin)));
                   }));
  table.add(locked("correct_payment",
                   {required("payment_id", ArgType::Integer),
                    enumeration("method", EnumKind::PaymentMethod), kReason, kStaffId, kManagerPin},
                   [](Connection& c, const Args& a) {
                     const auto pin = a.opt_text("manager_pin");
                     return CommandResult::of(refund::correct_payment(
                         c, a.integer("payment_id"), a.enum_value<db::PaymentMethod>("method"),
                         a.text("reason"), a.opt_integer("staff_id"), view_of(pin)));
                   }));
}

}  // namespace

void register_order_commands(CommandTable& table) {
  register_order_taking(table);
  register_payments(table);
}

}  // namespace zelvorin::commands
