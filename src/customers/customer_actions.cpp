// The customer screens' actions; see customer_actions.hpp.

#include "customers/customer_actions.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_int.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/text.hpp"
#include "customers/customer_text.hpp"
#include "customers/ledger.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::customers {
namespace {

constexpr std::size_t kSearchChars = 60;
constexpr std::size_t kNameChars = 80;
constexpr std::size_t kPhoneChars = 30;
constexpr std::size_t kTaxNoChars = 11;
constexpr std::size_t kAddressChars = 300;
constexpr std::size_t kNoteChars = 200;
constexpr std::size_t kTaxOfficeChars = 60;
constexpr std::size_t kEmailChars = 120;
constexpr std::size_t kBirthDateChars = 5;
// Both bounds count the digits left by normalize_phone, not the typed ones: "0532 123 45 67" has
// eleven digits but is measured as ten.
constexpr std::size_t kMinPhoneDigits = 7;
constexpr std::size_t kMaxPhoneDigits = 15;
// One or two digits would match a large share of the phone numbers. The count is taken after
// digit_needle drops a leading 0, so "053" leaves "53" and searches names only.
constexpr std::size_t kMinDigitNeedle = 3;
constexpr std::int64_t kCardMoves = 100;
constexpr std::int64_t kCardOrders = 30;
constexpr std::string_view kNameLabel = "müşteri adı";

// The search's phone digits: the normalised number without one leading 0.
std::string digit_needle(std::string_view search) {
  // normalize_phone drops the trunk zero only from a full eleven-digit number, so a half-typed
  // "0532" keeps it. Saved numbers have passed through the same rule and lack that zero, so it has
  // to go here: "532" is found in "5321234567", "0532" would not be.
  std::string digits = normalize_phone(search);
  if (!digits.empty() && digits.front() == '0') digits.erase(0, 1);
  return digits;
}

// The text read from a JSON row; the row's columns are all declared TEXT NOT NULL.
std::string text_of(const nlohmann::json& row, const char* key) {
  return row.at(key).get<std::string>();
}

}  // namespace

// Matching is done here and not in SQL because the name comparison needs the folding of
// fold_search_text. The query only fixes the order and the archived filter, so the answer keeps
// the order of name, then id.
nlohmann::json list_customers(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::string search = modules::arg_text(ctx, "search", kSearchChars);
  const bool all = modules::arg_flag(ctx, "all");
  std::vector<modules::JsonRow> rows = modules::query_json(
      connection,
      "SELECT id, name, phone, address, note, tax_no, tax_office, email, credit_limit_kurus,\n"
      "  is_active, birth_date\n"
      "FROM customers WHERE ?1 = 1 OR is_active = 1\n"
      "ORDER BY name, id LIMIT ?2",
      {all, kSearchReadLimit});

  // The search and each name are folded by the same function, otherwise they could not meet:
  // "IŞIK" and "ışık" both become "işik".
  const std::string needle = fold_search_text(search);
  const std::string digits = digit_needle(search);
  const bool by_phone = digits.size() >= kMinDigitNeedle;
  std::vector<modules::JsonRow> found;
  for (modules::JsonRow& row : rows) {
    // An empty search matches each row. The by_phone test also guards the phone search itself: a
    // search by letters leaves no digits, and finding an empty string succeeds in any text, so
    // without the test each customer would match.
    const bool matches = needle.empty() ||
                         fold_search_text(text_of(row, "name")).find(needle) != std::string::npos ||
                         (by_phone && text_of(row, "phone").find(digits) != std::string::npos);
    if (!matches) continue;
    // Balances are added only to rows that matched, and before the row is moved into the answer.
    // Adding them ahead of the match would cost a balance lookup for each of up to 5000 rows.
    add_balances(connection, row);
    found.push_back(std::move(row));
    if (found.size() == kSearchAnswerLimit) break;
  }
  return modules::json_or_error(std::move(found));
}

nlohmann::json customer_card(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t id = modules::arg_required_int(ctx, "id");
  nlohmann::json card = nlohmann::json::object();
  card["customer"] = load_customer(connection, id);
  // Newest means the highest id, not the latest created_at. The left join keeps moves without a
  // staff member; their staff_name is null.
  card["moves"] = modules::json_or_error(modules::query_json(
      connection,
      "SELECT m.id, m.kind, m.delta_kurus, m.reason, m.method, m.order_id, m.created_at,\n"
      "  s.name AS staff_name\n"
      "FROM customer_moves AS m LEFT JOIN staff AS s ON s.id = m.staff_id\n"
      "WHERE m.customer_id = ?1 ORDER BY m.id DESC LIMIT ?2",
      {id, kCardMoves}));
  // Open and cancelled orders are left out. net_kurus is the total less the discount, so 30000
  // with a discount of 3000 shows 27000; the id settles the order of two closed in the same
  // second.
  card["orders"] = modules::json_or_error(modules::query_json(
      connection,
      "SELECT id, closed_at, total_kurus - discount_kurus AS net_kurus FROM orders\n"
      "WHERE customer_id = ?1 AND status = 'CLOSED'\n"
      "ORDER BY closed_at DESC, id DESC LIMIT ?2",
      {id, kCardOrders}));
  return card;
}

// The fields are read and checked first, then one of two branches updates the given customer or
// inserts a new one, and a shared last step stores the birthday. Rights are checked inside the
// branches, because what a waiter may not do differs between them.
nlohmann::json save_customer(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::string name = modules::arg_required_text(ctx, "name", kNameChars, kNameLabel);
  const std::string phone = normalize_phone(modules::arg_text(ctx, "phone", kPhoneChars));
  // A phone is optional, and text without any digit normalises to empty, so it is saved as no
  // phone rather than refused.
  if (!phone.empty() && (phone.size() < kMinPhoneDigits || phone.size() > kMaxPhoneDigits)) {
    throw db::invalid_input_error(kPhoneInvalid);
  }
  const std::string tax_no = modules::arg_text(ctx, "tax_no", kTaxNoChars);
  // The size is counted in bytes, which equals the number of digits because anything but ASCII
  // digits is refused as well.
  if (!tax_no.empty() &&
      ((tax_no.size() != 10 && tax_no.size() != 11) || !db::all_ascii_digits(tax_no))) {
    throw db::invalid_input_error(kTaxNoInvalid);
  }
  // Only an integer is read as a limit; any other value, or none, is no limit.
  const std::int64_t credit_limit = modules::arg_opt_int(ctx, "credit_limit_kurus")
                                        ? modules::arg_amount(ctx, "credit_limit_kurus")
                                        : 0;
  const std::optional<std::int64_t> id = modules::arg_opt_int(ctx, "id");

  // Customers without a phone are not compared, since many may have none. Looking first lets the
  // refusal name the customer who holds the number.
  if (!phone.empty()) {
    // Archived customers hold their numbers too; the unique index stays the final guard.
    auto holder = connection.prepare(
        "SELECT name FROM customers WHERE phone = ?1 AND (?2 IS NULL OR id != ?2)\n"
        "ORDER BY id LIMIT 1");
    // With no id the whole table is searched. With an id that customer is skipped, so saving him
    // again with his own number passes.
    holder.bind_all(phone, id);
    if (holder.step()) {
      throw db::refused_error("bu telefon " + holder.text(0) + " adına kayıtlı");
    }
  }

  const std::string address = modules::arg_text(ctx, "address", kAddressChars);
  const std::string note = modules::arg_text(ctx, "note", kNoteChars);
  const std::string tax_office = modules::arg_text(ctx, "tax_office", kTaxOfficeChars);
  const std::string email = modules::arg_text(ctx, "email", kEmailChars);
  const std::string birth_date = modules::arg_text(ctx, "birth_date", kBirthDateChars);
  if (!birth_date.empty() && !valid_birth_date(birth_date)) {
    throw db::invalid_input_error(kBirthDateInvalid);
  }

  std::int64_t saved_id = 0;
  if (id) {
    // One read answers two questions: whether the customer exists and which limit he has now.
    const std::optional<std::int64_t> current_limit = connection.query_optional_int64(
        "SELECT credit_limit_kurus FROM customers WHERE id = ?1", *id);
    if (!current_limit) throw db::not_found_error(kCustomerNotFound);
    const bool archived = modules::arg_flag(ctx, "archived");
    // The limit is compared by value, so a waiter may send back the stored one unchanged. A
    // missing limit was read as 0 above: with 50000 stored, leaving the field out counts as a
    // change and needs the right.
    if (archived || credit_limit != *current_limit) {
      staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
    }
    // Money owed either way must be settled before the customer leaves the list.
    if (archived && debt_balance(connection, *id) != 0) {
      throw db::refused_error(kArchiveNeedsNoDebt);
    }
    // Saving an archived customer without `archived` makes it active again.
    connection.execute(
        "UPDATE customers SET name = ?1, phone = ?2, address = ?3, note = ?4, tax_no = ?5,\n"
        "  tax_office = ?6, email = ?7, credit_limit_kurus = ?8, is_active = ?9\n"
        "WHERE id = ?10",
        name, phone, address, note, tax_no, tax_office, email, credit_limit, archived ? 0 : 1, *id);
    saved_id = *id;
  } else {
    // A new customer has no stored limit to compare with, so anything above 0 needs the right.
    // `archived` is not read in this branch; the row is inserted active.
    if (credit_limit > 0) {
      staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
    }
    connection.execute(
        "INSERT INTO customers (name, phone, address, note, tax_no, tax_office, email,\n"
        "  credit_limit_kurus, is_active, created_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, ?9)",
        name, phone, address, note, tax_no, tax_office, email, credit_limit,
        db::now_unix_seconds());
    // Must be read before any other insert on this connection, which would replace the id.
    saved_id = connection.last_insert_rowid();
  }
  // Neither statement above writes the birthday, so this one serves both branches and needs
  // saved_id set. An empty text clears a stored birthday.
  connection.execute("UPDATE customers SET birth_date = ?1 WHERE id = ?2", birth_date, saved_id);
  return load_customer(connection, saved_id);
}

}  // namespace zelvorin::customers
