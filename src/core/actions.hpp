#pragma once
// The vocabulary of the module actions: what a handler receives, the two kinds of handler, the
// action table that every area fills with its own actions, and the steps that may follow a
// committed action. The runner that uses them lives with the command surface
// (commands/module_runner.hpp); an area only needs this header to declare and register its
// actions.
//
// Each area of the feature modules registers its own actions in a function of its own,
// `void register_actions(modules::ActionTable&)` in the area's namespace, declared in its header,
// with one line per action:
//     table.add("save_supplier", costing::save_supplier);
//     table.add_read_only("suppliers", costing::list_suppliers);
//     table.add_self_locking("branches", branch::list_branch_summaries_action);
// The table is built once, on first use, and never changes afterwards, so any thread may read it.

#include <cstddef>
#include <cstdint>
#include <functional>
// The full type: ActionContext holds its payload as a nlohmann::json by value.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/connection.hpp"
#include "core/database.hpp"
#include "core/enums.hpp"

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

// How an action reaches the database. Runner: in the runner's immediate transaction on the locked
// writer. Reader: in the runner's read transaction on a reader of the handle, beside the writer
// and beside other reads (on the locked writer when the handle has no readers); any write through
// it fails. SelfLocking: the handler locks the handle itself.
enum class LockMode { Runner, Reader, SelfLocking };

// A step of the runner's after a committed action, besides the printing that every result naming
// an order gets (its `print_order`).
enum class AfterCommit {
  Nothing,
  // The cash drawer, for a payment whose payload's `method` is CASH (PostCommitHooks decides).
  DrawerAfterPayment,
  // This branch's summary, written into the shared folder at once when the saved settings make
  // the installation a branch, so that the other branches list it without waiting for the loop.
  PublishBranchSummary,
};

class ActionTable {
 public:
  struct Entry {
    LockMode mode = LockMode::Runner;
    TxHandler in_transaction;         // set for LockMode::Runner and LockMode::Reader
    SelfLockingHandler self_locking;  // set for LockMode::SelfLocking
    AfterCommit after_commit = AfterCommit::Nothing;
  };

  // Registers an action run through run_module_tx(). A name registered twice is a programming
  // error and throws std::logic_error, so two areas can never silently claim one action.
  void add(std::string name, TxHandler handler, AfterCommit after_commit = AfterCommit::Nothing);
  // Registers an action that only reads, run through run_module_read(): it never writes, whatever
  // its payload, and has no steps after it.
  void add_read_only(std::string name, TxHandler handler);
  // Registers an action that locks the handle itself and skips the runner and the post steps.
  void add_self_locking(std::string name, SelfLockingHandler handler);

  // The action of exactly this name (case-sensitive), or nothing.
  const Entry* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }
  // The action names in byte order.
  std::vector<std::string> names() const;

 private:
  void insert(std::string name, Entry entry);
  std::unordered_map<std::string, Entry> entries_;
};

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

}  // namespace zelvorin::modules
