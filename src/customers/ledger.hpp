#pragma once
// A customer's account: the customers row and its ledger of moves, which holds both the account
// debt and the loyalty points. Balances are never stored; each is the sum of the customer's moves
// of its kind. A positive debt is money the customer owes, a negative one money held in the
// customer's favour; one point is one kuruş that a later order may take off.
//
// Everything here runs on the caller's connection inside the caller's transaction (a payment, a
// refund or a module action) and writes only what it is asked to.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "core/connection.hpp"

namespace zelvorin::customers {

inline constexpr std::string_view kCustomerNotFound = "müşteri bulunamadı";

// Which balance a move changes, as stored in customer_moves.kind.
enum class MoveKind { Debt, Points };
std::string_view spelling(MoveKind kind);

// The labels of the ledger.
inline constexpr std::string_view kReasonOrder = "Adisyon";
inline constexpr std::string_view kReasonDebtCollected = "Veresiye tahsilatı";
inline constexpr std::string_view kReasonRefund = "İade";
inline constexpr std::string_view kReasonPointsUsed = "Kullanılan";
inline constexpr std::string_view kReasonPointsEarned = "Kazanılan";

// The sum of the customer's moves of that kind, 0 without any; "tutar taştı" on overflow.
std::int64_t balance(db::Connection& connection, std::int64_t customer_id, MoveKind kind);
inline std::int64_t debt_balance(db::Connection& connection, std::int64_t customer_id) {
  return balance(connection, customer_id, MoveKind::Debt);
}
inline std::int64_t points_balance(db::Connection& connection, std::int64_t customer_id) {
  return balance(connection, customer_id, MoveKind::Points);
}

// Writes one move stamped with the clock; a delta of 0 writes nothing. Checks nothing else:
// callers check limits and balances first.
void add_move(db::Connection& connection, std::int64_t customer_id, MoveKind kind,
              std::int64_t delta_kurus, std::string_view reason,
              std::optional<std::string_view> method, std::optional<std::int64_t> order_id,
              std::optional<std::int64_t> payment_id, std::optional<std::int64_t> staff_id);

// The customer as the screens show one: id, name, phone, address, note, tax_no, tax_office,
// email, credit_limit_kurus, is_active (a boolean), birth_date, debt_kurus and points_kurus.
// Archived customers are found too; "müşteri bulunamadı" when no row has the id.
nlohmann::json load_customer(db::Connection& connection, std::int64_t customer_id);

// Adds debt_kurus and points_kurus to a row of the customer columns read as JSON.
void add_balances(db::Connection& connection, nlohmann::json& customer);

}  // namespace zelvorin::customers
