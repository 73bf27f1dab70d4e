#include "orders/print/drawer.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/settings.hpp"
#include "core/transaction.hpp"
#include "orders/print/documents_print.hpp"
#include "orders/print/print.hpp"
#include "orders/print/print_transport.hpp"
#include "orders/print/printers.hpp"
#include "staff/staff.hpp"

namespace zelvorin::print {
namespace {

constexpr std::string_view kDrawerDenied = "çekmeceyi yalnız kasa açar";
constexpr std::string_view kDrawerNeedsPrinter =
    "çekmece fiş yazıcısına bağlı olmalı; önce yazıcı adresini gir";

// The locked steps of this area: each locks the handle for its one step and unlocks.

void check_printer_test_right(db::Database& database, std::optional<std::int64_t> staff_id) {
  database.with_lock([&](db::Connection& connection) {
    require_till_staff(connection, staff_id, staff::kManagementDenied);
  });
}

db::Printer get_drawer_printer(db::Database& database, DrawerCheck check,
                               std::optional<std::int64_t> staff_id) {
  return database.with_lock([&](db::Connection& connection) {
    if (check == DrawerCheck::RightsAndAudit) {
      require_till_staff(connection, staff_id, kDrawerDenied);
    }
    return get_printer(connection, kTargetReceipt);
  });
}

// The DRAWER_OPENED record is written by its own statement: it never carries an approver.
void log_drawer_opened(db::Database& database, std::optional<std::int64_t> staff_id) {
  database.with_lock([&](db::Connection& connection) {
    db::in_write_scope(connection, [&](db::Connection& conn) {
      conn.execute(
          "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, "
          "staff_id)\n"
          "VALUES ('DRAWER_OPENED', 'drawer', 0, '{}', ?1, ?2)",
          db::now_unix_seconds(), staff_id);
    });
  });
}

bool get_drawer_auto(db::Database& database) {
  return database.with_lock([](db::Connection& connection) {
    return settings::get_flag(connection, settings::kDrawerAuto);
  });
}

}  // namespace

db::PrintJob test_printer(db::Database& database, std::string_view target,
                          std::optional<std::int64_t> staff_id) {
  check_printer_test_right(database, staff_id);
  const std::string_view canonical = parse_target(target);
  std::string text;
  text.append(kProductHeading).append("\nYAZICI DENEME\n").append(canonical).append("\n");
  return print_and_record(database, kKindTest, canonical, std::nullopt, std::nullopt,
                          std::move(text));
}

void open_cash_drawer(db::Database& database, std::optional<std::int64_t> staff_id,
                      DrawerCheck check) {
  const db::Printer printer = get_drawer_printer(database, check, staff_id);
  if (!printer.enabled || printer.host == kSpoolHost) {
    throw db::refused_error(kDrawerNeedsPrinter);
  }
  if (auto failure = send_to_printer(printer, kDrawerKick)) throw db::file_error(*failure);
  if (check == DrawerCheck::RightsAndAudit) log_drawer_opened(database, staff_id);
}

void open_drawer_after_cash_payment(db::Database& database, db::PaymentMethod method) noexcept {
  if (method != db::PaymentMethod::Cash) return;
  try {
    if (!get_drawer_auto(database)) return;
    open_cash_drawer(database, std::nullopt, DrawerCheck::None);
  } catch (...) {
    // The kick is a courtesy after a payment that has already been committed: nothing about it
    // may change the payment's answer, so every failure ends here.
  }
}

nlohmann::json open_drawer_action(db::Database& database, const modules::ActionContext& ctx) {
  open_cash_drawer(database, ctx.staff_id, DrawerCheck::RightsAndAudit);
  return nullptr;
}

void register_actions(modules::ActionTable& table) {
  table.add_self_locking("open_drawer", open_drawer_action, {{}, 0, "nothing"});
}

modules::PostCommitHooks post_commit_hooks() {
  modules::PostCommitHooks hooks;
  // The dispatcher runs these after a committed action: the drawer first, then the kitchen
  // tickets, then the receipt of a closed order.
  hooks.drawer_after_payment = open_drawer_after_cash_payment;
  hooks.print_kitchen_tickets = print_new_kitchen_tickets;
  hooks.print_receipt = [](db::Database& database, std::int64_t order_id) {
    print_order_receipt(database, order_id);
  };
  return hooks;
}

}  // namespace zelvorin::print
