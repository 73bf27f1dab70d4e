#pragma once
// The vocabulary of the module actions: what a handler receives, the two kinds of handler, the
// action table that every area fills with its own actions, and the steps that may follow a
// committed action. The runner that uses them lives with the command surface
// (commands/module_runner.hpp); an area only needs this header to declare and register its
// actions.
//
// Each area of the feature modules registers its own actions in a function of its own,
// `void register_actions(modules::ActionTable&)` in the area's namespace, declared in its header,
// with one line per action and its declaration:
//     table.add("renew_qr", qr::renew_qr, {{modules::int_key("table_id")}, 0, "json[]"});
//     table.add_read_only("suppliers", costing::list_suppliers, {{}, 0, "json[]"});
//     table.add_self_locking("branches", branch::list_branch_summaries_action, {{}, 0, "json"});
// A declaration lists the payload keys in the order the body reads them, with their types, where
// the body's rights check falls among them, and the form of the reply. The body keeps reading its
// keys where it reads them today, through the payload readers; when the dispatcher runs an action
// the readers hold each read against the action's declaration, and a key that it does not declare,
// or declares of another kind or with other spellings, is a fault of ours (std::logic_error),
// never an answer.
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
#include <utility>
#include <vector>

#include "core/connection.hpp"
#include "core/database.hpp"
#include "core/enums.hpp"

namespace zelvorin::modules {

// The payload readers' kinds of key. Integer: arg_required_int, arg_opt_int, read_int; Amount:
// arg_amount (the integer readers may read it too); Text: arg_text, arg_required_text, read_str;
// Choice:
// arg_choice (with its spellings); List: arg_array (with the form of one element); Flag: a value
// that counts only when it is JSON true (arg_flag); Json: a value the body reads itself
// (arg_value, which may also read a key of any other kind as it came).
enum class PayloadType { Integer, Amount, Text, Choice, List, Flag, Json };

// One declared payload key. `required` says that the body refuses the action without it (the
// " gerekli", " boş olamaz" and " geçersiz" readers); an optional key reads as absent, 0 or empty.
struct PayloadKey {
  std::string_view key;
  PayloadType type = PayloadType::Integer;
  bool required = false;
  std::vector<std::string_view> choices;  // Choice: the allowed spellings
  // List: one element, as a reply form spells it ("integer", "json", "{id: integer, ...}").
  // Json: the value's form in the same spelling.
  std::string_view form = "json";
};

PayloadKey int_key(std::string_view key);
PayloadKey opt_int_key(std::string_view key);
PayloadKey amount_key(std::string_view key);
// An amount the body reads only when the key holds an integer.
PayloadKey opt_amount_key(std::string_view key);
PayloadKey text_key(std::string_view key);
PayloadKey required_text_key(std::string_view key);
PayloadKey choice_key(std::string_view key, std::vector<std::string_view> choices);
PayloadKey list_key(std::string_view key, std::string_view element = "json");
PayloadKey flag_key(std::string_view key);
PayloadKey json_key(std::string_view key, std::string_view form = "json");

// What an action declares: its payload keys in the order the body reads them; how many of them
// the body reads before its rights check (none when the body checks no right itself and the
// runner's actor check is all); and the form of its reply. A reply form is a type spelling of the
// exported command table ("integer", "text", "boolean", "json", "nothing", a record's or an
// enumeration's name, "X[]", "X?") or an object written out, `{key: form, key?: form}` with "?"
// after a key the reply may leave out.
struct ActionSpec {
  std::vector<PayloadKey> keys;
  std::optional<std::size_t> check_after;
  std::string_view reply = "json";

  // The declared key of this name, or nothing.
  const PayloadKey* find(std::string_view key) const;
};

// A named object form that replies and keys may spell by name: its fields in order, as
// (key, form) with "?" after a key that may be left out.
struct ReplyShape {
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string_view>> fields;
};

// What every handler receives besides the connection. Inside a runner action `staff_id` names an
// existing, active staff member: the runner has checked it. `payload` may be any JSON value;
// when it is not an object every key reads as missing.
struct ActionContext {
  std::optional<std::int64_t> staff_id;
  std::optional<std::string> manager_pin;
  nlohmann::json payload;
  // The running action's declaration, set by the dispatcher; the payload readers hold their reads
  // against it. A context built elsewhere (an element of a list, a guest's body) has none.
  const ActionSpec* declared = nullptr;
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
    ActionSpec spec;
  };

  // Registers an action run through run_module_tx(). A name registered twice is a programming
  // error and throws std::logic_error, so two areas can never silently claim one action; so is a
  // declaration that names one key twice or a check after more keys than it declares.
  void add(std::string name, TxHandler handler, ActionSpec spec,
           AfterCommit after_commit = AfterCommit::Nothing);
  // Registers an action that only reads, run through run_module_read(): it never writes, whatever
  // its payload, and has no steps after it.
  void add_read_only(std::string name, TxHandler handler, ActionSpec spec);
  // Registers an action that locks the handle itself and skips the runner and the post steps.
  void add_self_locking(std::string name, SelfLockingHandler handler, ActionSpec spec);
  // Names an object form that declarations may spell by name. A name given twice throws
  // std::logic_error.
  void add_shape(ReplyShape shape);

  // The action of exactly this name (case-sensitive), or nothing.
  const Entry* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }
  // The action names in byte order.
  std::vector<std::string> names() const;
  // The named forms in the order they were added.
  const std::vector<ReplyShape>& shapes() const { return shapes_; }

 private:
  void insert(std::string name, Entry entry);
  std::unordered_map<std::string, Entry> entries_;
  std::vector<ReplyShape> shapes_;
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
