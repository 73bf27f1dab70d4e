#pragma once
// The money side of running the business in the costing module: the running expenses (a category
// and an amount, paid in cash or by bank), their cancellation and list, and the profit report of a
// date range, which sets the period's sales without VAT against the cost recorded on each sold
// line, the value lost in counts and waste, and the expenses.
//
// The handlers run inside the module runner's transaction on the locked connection. Each first
// admits only an active ADMIN or CASHIER ("bu işlem için yetkin yok", widened by no grant). A cash
// expense and its cancellation move money in the open cash session through cash::insert_cash_move,
// so a refusal after that move rolls it back with the rest of the action. The report writes
// nothing.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::costing {

inline constexpr std::string_view kExpenseCategoryEmpty = "gider türü boş olamaz";
inline constexpr std::string_view kExpenseAlreadyCancelled = "gider zaten iptal";
// The reasons of the cash moves of a cash expense and of its cancellation, followed by the
// category.
inline constexpr std::string_view kExpenseCashReason = "Gider: ";
inline constexpr std::string_view kExpenseCancelCashReason = "Gider iptali: ";
inline constexpr std::size_t kExpenseCategoryMaxChars = 40;
inline constexpr std::size_t kExpenseNoteMaxChars = 200;

// `save_expense`: {category, amount_kurus above 0, method "CASH" or "BANK", note} → null. A CASH
// expense is an OUT move of the open session ("açık kasa yok", "çıkış beklenen nakdi aşamaz").
nlohmann::json save_expense(db::Connection& connection, const modules::ActionContext& ctx);
// `cancel_expense`: {id} → null. Cancels an active expense once ("gider zaten iptal" otherwise);
// a CASH one books its amount back as an IN move into the session open now.
nlohmann::json cancel_expense(db::Connection& connection, const modules::ActionContext& ctx);
// `expenses`: {start, end} → the expenses made in the range, cancelled ones included, newest
// first: {id, category, amount_kurus, method, note, created_at, is_cancelled, staff_name}.
nlohmann::json expenses(db::Connection& connection, const modules::ActionContext& ctx);
// `profit_report`: {start, end} → {start, end, net_sales_kurus, cost_kurus, gross_profit_kurus,
// waste_kurus, expense_kurus, net_profit_kurus, missing_cost_count, products}, each product
// {product_id, name, quantity, sales_kurus, cost_kurus, profit_kurus, is_cost_missing}, the most
// profitable first and equal profits in ascending product id.
nlohmann::json profit_report(db::Connection& connection, const modules::ActionContext& ctx);

// Adds the four actions above under their own names.
void register_expense_actions(modules::ActionTable& table);

}  // namespace zelvorin::costing
