#include "commands/module_runner.hpp"

#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "catalog/menu.hpp"
#include "catalog/menu_lines.hpp"
#include "catalog/pricing.hpp"
#include "core/error.hpp"
#include "core/json_int.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "core/transaction.hpp"
#include "costing/costing.hpp"
#include "costing/expenses.hpp"
#include "costing/stockplan.hpp"
#include "costing/transfers.hpp"
#include "customers/customers.hpp"
#include "customers/deliveries.hpp"
#include "customers/reservations.hpp"
#include "guest/calls.hpp"
#include "guest/qr_actions.hpp"
#include "money/branch.hpp"
#include "money/documents.hpp"
#include "money/insights.hpp"
#include "orders/kitchen/kds.hpp"
#include "orders/print/drawer.hpp"
#include "settings/settings_actions.hpp"
#include "staff/people.hpp"
#include "staff/personnel_grants.hpp"
#include "staff/shifts.hpp"
#include "staff/staff.hpp"

namespace zelvorin::modules {
namespace {

constexpr std::string_view kUnknownAction = "bilinmeyen modül işlemi";
// The payment method of `pay` is read as its handler reads it.
constexpr std::size_t kPaymentMethodLimit = 20;

ActionTable build_program_actions() {
  ActionTable table;
  // Each area of the feature modules adds its one line here.
  settings::register_actions(table);
  pricing::register_actions(table);
  menu::register_actions(table);
  menu_lines::register_actions(table);
  kds::register_actions(table);
  print::register_actions(table);
  customers::register_actions(table);
  booking::register_actions(table);
  delivery::register_actions(table);
  costing::register_expense_actions(table);
  costing::register_actions(table);
  stockplan::register_actions(table);
  stockplan::register_transfer_actions(table);
  branch::register_actions(table);
  rights::register_actions(table);
  team::register_actions(table);
  people::register_actions(table);
  insights::register_actions(table);
  documents::register_actions(table);
  guest::register_contact_actions(table);
  qr::register_actions(table);
  return table;
}

std::mutex hooks_mutex;
std::shared_ptr<const PostCommitHooks> installed_hooks = std::make_shared<const PostCommitHooks>();

std::shared_ptr<const PostCommitHooks> current_hooks() {
  std::lock_guard guard(hooks_mutex);
  return installed_hooks;
}

// The id of the order a result asks to print: its `print_order` as a JSON integer from 0 up to
// the signed 64-bit maximum.
std::optional<std::int64_t> order_to_print(const nlohmann::json& result) {
  if (!result.is_object()) return std::nullopt;
  auto it = result.find("print_order");
  if (it == result.end()) return std::nullopt;
  const auto value = db::json_int64(*it);
  if (!value || *value < 0) return std::nullopt;
  return value;
}

// Runs one post step; a failure there never changes the committed action's answer, so every
// exception, ours or not, ends here.
template <class Step>
void ignoring_failure(Step&& step) noexcept {
  try {
    step();
  } catch (...) {
  }
}

// Refuses every write on the connection while it lives: an action declared as only reading that
// wrote anyway fails on the desktop's writer as it would on a read-only reader of the LAN, instead
// of writing on one road and failing on the other.
class WritesRefused {
 public:
  explicit WritesRefused(db::Connection& connection) : connection_(connection) {
    connection_.execute_script("PRAGMA query_only = 1");
  }
  WritesRefused(const WritesRefused&) = delete;
  WritesRefused& operator=(const WritesRefused&) = delete;
  ~WritesRefused() {
    try {
      connection_.execute_script("PRAGMA query_only = 0");
    } catch (...) {
      // Setting the flag reads and writes nothing, so it has no failure of its own to report.
    }
  }

 private:
  db::Connection& connection_;
};

void run_post_commit_steps(const PostCommitHooks& hooks, db::Database& database,
                           const ActionTable::Entry& entry, const ActionContext& ctx,
                           const nlohmann::json& result) {
  if (entry.after_commit == AfterCommit::DrawerAfterPayment && hooks.drawer_after_payment) {
    ignoring_failure([&] {
      const std::string method_text = arg_text(ctx, "method", kPaymentMethodLimit);
      if (auto method = db::payment_method_from_name(method_text)) {
        hooks.drawer_after_payment(database, *method);
      }
    });
  }
  if (entry.after_commit == AfterCommit::PublishBranchSummary) {
    // The settings are saved whatever becomes of the summary; the branch loop writes it again on
    // its next pass and reports a failure there.
    ignoring_failure([&] {
      if (branch::get_branch_settings(database)) branch::publish_branch_summary(database);
    });
  }
  const std::optional<std::int64_t> order_id = order_to_print(result);
  if (!order_id) return;
  auto closed = result.find("is_closed");
  const bool is_closed = closed != result.end() && closed->is_boolean() && closed->get<bool>();
  if (is_closed) {
    if (hooks.print_kitchen_tickets) {
      ignoring_failure([&] {
        hooks.print_kitchen_tickets(database, *order_id, TicketSelection::WithoutAnyJob);
      });
    }
    if (hooks.print_receipt) {
      ignoring_failure([&] { hooks.print_receipt(database, *order_id); });
    }
  } else if (hooks.print_kitchen_tickets) {
    ignoring_failure([&] {
      hooks.print_kitchen_tickets(database, *order_id, TicketSelection::WithoutPrintedJob);
    });
  }
}

}  // namespace

const ActionTable& program_actions() {
  static const ActionTable table = build_program_actions();
  return table;
}

bool action_reads_only(std::string_view action) {
  const ActionTable::Entry* entry = program_actions().find(action);
  return entry != nullptr && entry->mode == LockMode::Reader;
}

void install_post_commit_hooks(PostCommitHooks hooks) {
  auto replacement = std::make_shared<const PostCommitHooks>(std::move(hooks));
  std::lock_guard guard(hooks_mutex);
  installed_hooks = std::move(replacement);
}

nlohmann::json run_module_tx(db::Database& database, const TxHandler& handler,
                             const ActionContext& ctx) {
  return database.with_lock([&](db::Connection& connection) {
    // A failing BEGIN leaves nothing to roll back; the scope's destructor rolls back every
    // failure after it, and commit() rolls back a failed COMMIT before rethrowing it.
    db::WriteScope scope(connection);
    if (!ctx.staff_id) throw db::pin_error(staff::kLoginFirst);
    staff::resolve_actor(connection, ctx.staff_id);
    nlohmann::json result = handler(connection, ctx);
    scope.commit();
    return result;
  });
}

nlohmann::json run_module_read(db::Database& database, const TxHandler& handler,
                               const ActionContext& ctx) {
  return database.with_reader([&](db::Connection& connection) {
    const WritesRefused read_only(connection);
    db::ReadScope scope(connection);
    if (!ctx.staff_id) throw db::pin_error(staff::kLoginFirst);
    staff::resolve_actor(connection, ctx.staff_id);
    nlohmann::json result = handler(connection, ctx);
    scope.commit();
    return result;
  });
}

nlohmann::json dispatch_action(db::Database& database, std::string_view action,
                               nlohmann::json payload, std::optional<std::int64_t> staff_id,
                               std::optional<std::string> manager_pin) {
  ActionContext ctx{staff_id, std::move(manager_pin), std::move(payload)};
  return dispatch_action(program_actions(), *current_hooks(), database, action, std::move(ctx));
}

nlohmann::json dispatch_action(const ActionTable& table, const PostCommitHooks& hooks,
                               db::Database& database, std::string_view action, ActionContext ctx) {
  const ActionTable::Entry* entry = table.find(action);
  if (entry == nullptr) throw db::not_found_error(kUnknownAction);
  if (entry->mode == LockMode::SelfLocking) return entry->self_locking(database, ctx);
  if (entry->mode == LockMode::Reader) return run_module_read(database, entry->in_transaction, ctx);
  nlohmann::json result = run_module_tx(database, entry->in_transaction, ctx);
  run_post_commit_steps(hooks, database, *entry, ctx, result);
  return result;
}

}  // namespace zelvorin::modules
