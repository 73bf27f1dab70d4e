#pragma once
// The test page of one printer and the cash drawer that hangs on the receipt printer: kicked on
// request (the module action open_drawer, with a rights check and an audit record) or by itself
// after a cash payment when the setting drawer_auto is "1". Also the steps after a committed
// module action that the printing code provides to the dispatcher.
//
// Like the print pipeline, these take the Database handle and lock it only for their own
// database steps, never while a printer is contacted; call them while holding neither the lock
// nor a transaction.

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "core/actions.hpp"
#include "core/database.hpp"
#include "core/enums.hpp"
#include "core/records/print_stock_records.hpp"

namespace zelvorin::print {

// ESC p 0 25 250: a pulse on the drawer connector's pin 2, 50 ms on and 500 ms off. Sent alone,
// without initialising or cutting, and never recorded as a print job.
inline constexpr std::array<std::uint8_t, 5> kDrawerKick{0x1B, 0x70, 0x00, 0x19, 0xFA};

// Whether a drawer kick checks the acting member's right and leaves an audit record (on request)
// or neither (the kick after a cash payment).
enum class DrawerCheck { RightsAndAudit, None };

// Prints the three-line test page ("ZELVORIN", "YAZICI DENEME", the target) on the target's
// printer and answers the TEST job, whatever became of it. Refusals, in order: "yönetim için
// yetkin yok" for a waiter or no acting member, then the target's spelling.
db::PrintJob test_printer(db::Database& database, std::string_view target,
                          std::optional<std::int64_t> staff_id);

// Kicks the drawer through the RECEIPT printer with one attempt. With RightsAndAudit a waiter or
// a call without an acting member is refused with "çekmeceyi yalnız kasa açar", and a kick that
// went out is recorded as DRAWER_OPENED. A disabled or spool receipt printer is refused, since
// the drawer needs a real one; a transport failure is the operation's error.
void open_cash_drawer(db::Database& database, std::optional<std::int64_t> staff_id,
                      DrawerCheck check);

// The kick after a payment: only for CASH and only when drawer_auto is exactly "1"; no rights
// check, no audit record. Every failure is dropped, so the payment's answer never changes.
void open_drawer_after_cash_payment(db::Database& database, db::PaymentMethod method) noexcept;

// The module action open_drawer: the kick on request for the acting member; answers null.
nlohmann::json open_drawer_action(db::Database& database, const modules::ActionContext& ctx);

// Adds open_drawer to the table, as an action that locks the handle itself.
void register_actions(modules::ActionTable& table);

// The printing steps after committed module actions, for start-up to install with
// modules::install_post_commit_hooks: the drawer kick after a cash `pay`, then the new kitchen
// tickets, then the receipt of a closed order (see documents_print.hpp).
modules::PostCommitHooks post_commit_hooks();

}  // namespace zelvorin::print
