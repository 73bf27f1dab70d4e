#pragma once
// The module actions of the customer screens: the search list, one customer's card with the
// ledger and recent orders, and saving (creating, editing, archiving) a customer. Each runs inside
// the module runner's transaction on the locked connection; customers::register_actions
// (customers.hpp) puts them into the action table.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::customers {

inline constexpr std::string_view kPhoneInvalid = "telefon numarası geçersiz";
inline constexpr std::string_view kTaxNoInvalid = "vergi no 10, TC kimlik no 11 hane olmalı";
inline constexpr std::string_view kBirthDateInvalid =
    "doğum günü AA-GG biçiminde olmalı, örnek 04-23";
inline constexpr std::string_view kArchiveNeedsNoDebt =
    "veresiyesi kapanmayan müşteri arşivlenemez";

// At most this many customers are read by name before matching, and this many are answered.
inline constexpr std::int64_t kSearchReadLimit = 5000;
inline constexpr std::size_t kSearchAnswerLimit = 200;

// `customers`: {search (at most 60 characters), all (only the JSON literal true lists archived
// customers too)} → at most 200 customers in name order whose folded name holds the folded
// search, or whose phone holds the search's digits (at least three, one leading 0 dropped).
nlohmann::json list_customers(db::Connection& connection, const modules::ActionContext& ctx);

// `customer_card`: {id} → {customer, moves (the 100 newest, with staff_name), orders (the 30
// latest closed ones as {id, closed_at, net_kurus})}.
nlohmann::json customer_card(db::Connection& connection, const modules::ActionContext& ctx);

// `save_customer`: {id (an integer edits that customer, anything else creates one), name, phone,
// address, note, tax_no, tax_office, email, credit_limit_kurus, birth_date, archived} → the
// customer as saved. A waiter may do everything but change the limit, archive, or create with a
// limit.
nlohmann::json save_customer(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::customers
