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
// runner and the steps after it. Actions that only read are registered as such and run through
// run_module_read(): the same staff check and the same rule (the handler opens no transaction),
// but in a read transaction on a reader of the handle, so that on the LAN's handle they never
// wait for the writer nor hold it, and no steps follow them.
//
// The program's table (program_actions(), in module_runner.cpp) calls each area's
// register_actions function once (core/actions.hpp), so adding an area is one line there and
// adding an action touches only its own area.
//
// After a committed action the dispatcher runs the post-commit steps (the cash drawer after a
// `pay`, printing the order of a result that names one). Printing lives elsewhere; it plugs in
// through PostCommitHooks at start-up. No failure of these steps ever changes the action's
// result.
//
// dispatch_action() and run_module_tx() may be called from any thread; the Database lock orders
// actions on one handle.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/actions.hpp"
#include "core/database.hpp"

namespace zelvorin::modules {

// The program's action table with every area's actions.
const ActionTable& program_actions();

// Whether the program's table has an action of this name registered as only reading: the LAN
// server then runs a `module` request for it as work that only reads.
bool action_reads_only(std::string_view action);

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

// Runs one handler that only reads as run_module_tx() does, but in a deferred read transaction on
// a reader of the handle (Database::with_reader: on the locked writer when the handle has none),
// with every write refused ("attempt to write a readonly database") on either connection.
nlohmann::json run_module_read(db::Database& database, const TxHandler& handler,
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
