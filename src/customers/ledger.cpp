// The customers row and its ledger; see ledger.hpp.

#include "customers/ledger.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "core/clock.hpp"
#include "core/json_rows.hpp"

namespace zelvorin::customers {

// balance filters by these words and add_move stores them, so changing one would cut existing
// moves off from their balance. The return after the switch serves Points and keeps every path
// returning a value.
std::string_view spelling(MoveKind kind) {
  switch (kind) {
    case MoveKind::Debt:
      return "DEBT";
    case MoveKind::Points:
      break;
  }
  return "POINTS";
}

// The statement yields the single deltas and query_sum adds them up: debt moves of 5000 and -2000
// give 3000. Moves of the other kind are left out by the filter.
std::int64_t balance(db::Connection& connection, std::int64_t customer_id, MoveKind kind) {
  return modules::query_sum(
      connection, "SELECT delta_kurus FROM customer_moves WHERE customer_id = ?1 AND kind = ?2",
      {customer_id, spelling(kind)});
}

void add_move(db::Connection& connection, std::int64_t customer_id, MoveKind kind,
              std::int64_t delta_kurus, std::string_view reason,
              std::optional<std::string_view> method, std::optional<std::int64_t> order_id,
              std::optional<std::int64_t> payment_id, std::optional<std::int64_t> staff_id) {
  // Callers can pass a computed delta without testing it for zero first.
  if (delta_kurus == 0) return;
  connection.execute(
      "INSERT INTO customer_moves (customer_id, kind, delta_kurus, reason, method, order_id,\n"
      "  payment_id, staff_id, created_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      customer_id, spelling(kind), delta_kurus, reason, method, order_id, payment_id, staff_id,
      db::now_unix_seconds());
}

// The row must carry the customer's id, since at() throws without it. Each call runs two sums over
// the ledger, which counts when it is used for a list.
void add_balances(db::Connection& connection, nlohmann::json& customer) {
  const std::int64_t id = customer.at("id").get<std::int64_t>();
  customer["debt_kurus"] = debt_balance(connection, id);
  customer["points_kurus"] = points_balance(connection, id);
}

nlohmann::json load_customer(db::Connection& connection, std::int64_t customer_id) {
  nlohmann::json customer = modules::query_one_json(
      connection,
      "SELECT id, name, phone, address, note, tax_no, tax_office, email, credit_limit_kurus,\n"
      "  is_active, birth_date\n"
      "FROM customers WHERE id = ?1",
      {customer_id}, kCustomerNotFound);
  // Read on the caller's connection, so moves written earlier in the same transaction are already
  // counted.
  add_balances(connection, customer);
  return customer;
}

}  // namespace zelvorin::customers
