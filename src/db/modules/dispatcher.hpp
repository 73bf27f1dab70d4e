#pragma once
// The road of a module request: the feature modules have no commands of their own; the one
// command `module` names an action and carries its payload, and dispatch_action() picks the
// action's handler from the action table and runs it.
//
// Most handlers run through run_module_tx(): it locks the Database, opens "BEGIN IMMEDIATE",
// checks the acting staff member before the handler runs, calls the handler with the connection
// and the context, and commits, or rolls back on any failure. Handlers therefore write as they
// validate and never open a transaction of their own; a later refusal undoes the earlier writes
// of the same action. A few actions lock the handle themselves, step by step; they are
// registered as self-locking, receive the Database handle instead of a connection and skip the
// runner and the steps after it.
//
// The action table. Each area of the feature modules registers its own actions in a function of
// its own, `void register_actions(modules::ActionTable&)` in the area's namespace, declared in
// its header, with one line per action:
//     table.add("save_supplier", costing::save_supplier);
//     table.add_self_locking("branches", branch::list_branch_summaries_action);
// The program's table (program_actions(), in dispatcher.cpp) calls each area's function once, so
// adding an area is one line there and adding an action touches only its own area. The table is
// built once, on first use, and never changes afterwards, so any thread may read it.
//
// After a committed action the dispatcher runs the post-commit steps (the cash drawer after a
// `pay`, printing the order of a result that names one). Printing lives elsewhere; it plugs in
// through PostCommitHooks at start-up. No failure of these steps ever changes the action's
// result.
//
// dispatch_action() and run_module_tx() may be called from any thread; the Database lock orders
// actions on one handle.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/connection.hpp"
#include "db/database.hpp"
#include "db/enums.hpp"

namespace zelvorin::modules {

// What every handler receives besides the connection. Inside a runner action `staff_id` names an
// existing, active staff member: the runner has checked it. `payload` may be any JSON value;
// when it is not an object every key reads as missing.
struct ActionContext {
  std::optional<std::int64_t> staff_id;
  std::optional<std::string> manager_pin;
  nlohmann::json payload;
};

// A handler that runs inside the runner's transaction on the locked connection.
using TxHandler = std::function<nlohmann::json(db::Connection&, const ActionContext&)>;
// A handler that locks the Database itself, as often as its steps need.
using SelfLockingHandler = std::function<nlohmann::json(db::Database&, const ActionContext&)>;

enum class LockMode { Runner, SelfLocking };

class ActionTable {
 public:
  struct Entry {
    LockMode mode = LockMode::Runner;
    TxHandler in_transaction;         // set for LockMode::Runner
    SelfLockingHandler self_locking;  // set for LockMode::SelfLocking
  };

  // Registers an action run through run_module_tx(). A name registered twice is a programming
  // error and throws std::logic_error, so two areas can never silently claim one action.
  void add(std::string name, TxHandler handler);
  // Registers an action that locks the handle itself and skips the runner and the post steps.
  void add_self_locking(std::string name, SelfLockingHandler handler);

  // The action of exactly this name (case-sensitive), or nothing.
  const Entry* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }

 private:
  void insert(std::string name, Entry entry);
  std::unordered_map<std::string, Entry> entries_;
};

// The program's action table with every area's actions.
const ActionTable& program_actions();

// Which kitchen tickets of an order to print after an action.
enum class TicketSelection {
  // Tickets that have no print job at all: the order was just closed, so only what never went
  // to a printer is printed before the receipt.
  WithoutAnyJob,
  // Tickets without a PRINTED job, so failed and skipped ones are tried again.
  WithoutPrintedJob,
};

// The steps after a committed action, provided by the printing code and installed once at
// start-up. An empty slot does nothing. Each slot locks the handle itself, as it needs; whatever
// it throws is caught and dropped by the dispatcher.
struct PostCommitHooks {
  // After `pay`, with the method its payload names. Kicks the drawer only for CASH and only when
  // the setting drawer_auto is "1"; that decision belongs to the slot.
  std::function<void(db::Database&, db::PaymentMethod)> drawer_after_payment;
  std::function<void(db::Database&, std::int64_t order_id, TicketSelection)> print_kitchen_tickets;
  std::function<void(db::Database&, std::int64_t order_id)> print_receipt;
};

// Replaces the hooks that dispatch_action() uses for the program's table. Safe from any thread;
// an action already past its commit finishes with the hooks it started with.
void install_post_commit_hooks(PostCommitHooks hooks);

// Runs one handler in one immediate transaction on the locked handle. Fails with
// "veritabanı kilidi bozuk" when the lock is broken, with the library's error when "BEGIN
// IMMEDIATE" fails, with "önce PIN ile giriş yap" without a staff id, "personel bulunamadı" or
// "personel pasif" for a staff id that cannot act (all before the handler runs), with the
// handler's own failure, or with the failure of "COMMIT", which discards the handler's value.
nlohmann::json run_module_tx(db::Database& database, const TxHandler& handler,
                             const ActionContext& ctx);

// The `module` command's body on the program's table and installed hooks. An action name that
// matches nothing fails with "bilinmeyen modül işlemi" before anything is locked.
nlohmann::json dispatch_action(db::Database& database, std::string_view action,
                               nlohmann::json payload, std::optional<std::int64_t> staff_id,
                               std::optional<std::string> manager_pin);

// The same on a given table and hooks.
nlohmann::json dispatch_action(const ActionTable& table, const PostCommitHooks& hooks,
                               db::Database& database, std::string_view action, ActionContext ctx);

}  // namespace zelvorin::modules
