// Gift cards; see gift_cards.hpp.

#include "customers/gift_cards.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "customers/customer_text.hpp"
#include "money/cash.hpp"
#include "staff/audit.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::customers {
namespace {

constexpr std::size_t kCodeChars = 30;
constexpr std::size_t kNoteChars = 80;
constexpr std::int64_t kListLimit = 300;

// Throws kGiftCardNotFound when no row has the id. sell_gift_card calls it after its writes on the
// same connection, so the balance it answers already includes the sale.
nlohmann::json card_by_id(db::Connection& connection, std::int64_t card_id) {
  return modules::query_one_json(
      connection, "SELECT id, code, balance_kurus, note, created_at FROM gift_cards WHERE id = ?1",
      {card_id}, kGiftCardNotFound);
}

}  // namespace

std::string new_gift_code() {
  // 256 is a multiple of 32, so the remainder below gives each character exactly eight byte values
  // and none is favoured: byte 200 leaves 8, which is 'J'. An alphabet of another length would
  // skew the choice or be indexed past its end.
  static_assert(kGiftCodeAlphabet.size() == 32);
  std::array<unsigned char, kGiftCodeLength> bytes{};
  modules::fill_random(bytes);
  std::string code;
  code.reserve(bytes.size());
  for (const unsigned char byte : bytes) code += kGiftCodeAlphabet[byte % 32];
  return code;
}

GiftCardBalance find_gift_card(db::Connection& connection, std::string_view normalized_code) {
  auto row = connection.prepare("SELECT id, balance_kurus FROM gift_cards WHERE code = ?1");
  row.bind_all(normalized_code);
  // An unknown code ends in an exception, so a caller never goes on with the default id 0.
  if (!row.step()) throw db::not_found_error(kGiftCardNotFound);
  return GiftCardBalance{row.int64(0), row.int64(1)};
}

void add_gift_move(db::Connection& connection, std::int64_t card_id, std::int64_t delta_kurus,
                   std::string_view reason, std::optional<std::string_view> method,
                   std::optional<std::int64_t> payment_id, std::optional<std::int64_t> staff_id) {
  // The new balance is added up here with the overflow check: SQLite would turn an overflowing
  // integer sum into a floating-point value.
  const std::int64_t current =
      connection.query_int64("SELECT balance_kurus FROM gift_cards WHERE id = ?1", card_id);
  // The stored value is the finished sum, so the balance must be read in the same transaction:
  // 5000 with a delta of -2000 is written as 3000. checked_add runs before either write.
  connection.execute("UPDATE gift_cards SET balance_kurus = ?1 WHERE id = ?2",
                     modules::checked_add(current, delta_kurus), card_id);
  // The move keeps the signed delta, not the new balance. Both writes belong to the caller's
  // transaction and must stand or fall together, or the history would no longer add up to the
  // balance.
  connection.execute(
      "INSERT INTO gift_moves (card_id, delta_kurus, reason, method, payment_id, staff_id,\n"
      "  created_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      card_id, delta_kurus, reason, method, payment_id, staff_id, db::now_unix_seconds());
}

nlohmann::json gift_cards(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  return modules::json_or_error(modules::query_json(
      connection,
      "SELECT id, code, balance_kurus, note, created_at FROM gift_cards ORDER BY id DESC LIMIT ?1",
      {kListLimit}));
}

nlohmann::json gift_balance(db::Connection& connection, const modules::ActionContext& ctx) {
  // The lookup compares codes exactly, so the typed text has to be normalised first. Waiters may
  // ask for a balance; there is no role check here.
  const std::string code = normalize_gift_code(modules::arg_text(ctx, "code", kCodeChars));
  return nlohmann::json{{"balance_kurus", find_gift_card(connection, code).balance_kurus}};
}

nlohmann::json sell_gift_card(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  const std::int64_t amount = modules::arg_amount(ctx, "amount_kurus");
  // Refused before a card is created, so no card or move comes into being for nothing.
  if (amount == 0) throw db::invalid_input_error(modules::kAmountMustBePositive);
  const std::string method = modules::arg_choice(ctx, "method", {"CASH", "CARD"});
  const std::string note = modules::arg_text(ctx, "note", kNoteChars);
  const std::string code = modules::arg_text(ctx, "code", kCodeChars);

  std::int64_t card_id = 0;
  // The given code alone decides between top-up and new card. An unknown code is refused, never
  // used to create a card under it.
  if (!code.empty()) {
    // A top-up: the card keeps the note it was sold with.
    card_id = find_gift_card(connection, normalize_gift_code(code)).id;
  } else {
    // The card starts at 0 and add_gift_move fills it, so the first amount has its history row
    // too: a sale of 10000 gives one move of +10000 and a balance of 10000.
    connection.execute(
        "INSERT INTO gift_cards (code, balance_kurus, note, created_at) VALUES (?1, 0, ?2, ?3)",
        new_gift_code(), note, db::now_unix_seconds());
    // Must be read before add_gift_move, whose own insert would replace the last row id.
    card_id = connection.last_insert_rowid();
  }
  add_gift_move(connection, card_id, amount, kGiftReasonTopUp, method, std::nullopt, ctx.staff_id);
  // Only cash reaches the drawer; for CARD the method is kept on the gift move and in the audit
  // entry.
  if (method == "CASH") {
    cash::insert_cash_move(connection, cash::kMoveIn, amount, kGiftSaleCashReason, ctx.staff_id);
  }
  audit::log_action(connection, audit::kGiftCardSold, audit::kEntityGiftCard, card_id,
                    {{"amount_kurus", amount}, {"method", method}}, ctx.staff_id, std::nullopt);
  return card_by_id(connection, card_id);
}

}  // namespace zelvorin::customers
