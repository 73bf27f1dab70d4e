/*
 * Keeps the cash drawer's books. The expected cash is recomputed from the float, cash payments,
 * moves and refunds on each call instead of being kept as a running total; closing a session is
 * what fixes the figure in its row. The commands that write check their input and the staff member
 * first, then open a WriteScope, look up the open session inside it, write the change with its
 * audit row, read back the answer and commit last. The helpers shared with other areas open no
 * scope, so they take part in whatever transaction their caller holds.
 */
#include "money/cash.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/records/record.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "money/refund.hpp"
#include "staff/admin_audit.hpp"
#include "staff/audit.hpp"
#include "staff/staff.hpp"

namespace zelvorin::cash {

namespace {

constexpr std::string_view kNegativeFloat = "açılış tutarı negatif olamaz";
constexpr std::string_view kNegativeCount = "sayılan nakit negatif olamaz";
constexpr std::string_view kAlreadyOpen = "kasa zaten açık";
constexpr std::string_view kSessionNotFound = "kasa oturumu bulunamadı";
// The drawer's running total and the closing subtraction overflow with different texts, so the
// message tells which calculation failed.
constexpr std::string_view kCashOverflow = "kasa tutarı taştı";
constexpr std::string_view kDifferenceOverflow = "kasa farkı taştı";
constexpr std::string_view kBadKind = "kasa hareketi giriş veya çıkış olmalı";
constexpr std::string_view kAmountTooSmall = "tutar en az 1 kuruş olmalı";

// A hand-written reason is a short note on the cash sheet, counted in characters.
// The cash sheet shows one screen of moves; more are never sent.
constexpr std::int64_t kMaxMovesListed = 80;

// The drawer belongs to the counter staff. A call naming nobody is refused with the drawer's own
// text rather than the general login prompt, so the cash sheet shows one reason for every refusal.
std::optional<std::int64_t> require_cash_right(db::Connection& connection,
                                               std::optional<std::int64_t> staff_id) {
  if (!staff_id) throw db::denied_error(kNoCashRight);
  staff::require_not_waiter(connection, staff_id, kNoCashRight);
  // Callers store the id returned here, not the one they were handed.
  return staff::resolve_actor(connection, staff_id);
}

// The query has no ORDER BY or LIMIT: it leans on the rule that at most one session is OPEN, which
// open_cash_session keeps by looking here before it inserts.
std::optional<std::int64_t> open_session_id(db::Connection& connection) {
  return connection.query_optional_int64("SELECT id FROM cash_sessions WHERE status = 'OPEN'");
}

// The builtin stores the wrapped sum in total even when it reports overflow, so total is worthless
// after the throw and the calculation must be abandoned.
void add_checked(std::int64_t& total, std::int64_t amount) {
  if (__builtin_add_overflow(total, amount, &total)) throw db::invalid_input_error(kCashOverflow);
}

// Only leaving the 64-bit range throws. A total below zero passes: 300 minus 500 gives -200.
void subtract_checked(std::int64_t& total, std::int64_t amount) {
  if (__builtin_sub_overflow(total, amount, &total)) throw db::invalid_input_error(kCashOverflow);
}

// The kind as staff type it: blanks around it dropped, ASCII letters upper-cased.
std::string normalised_kind(std::string_view kind) {
  std::string out(db::trim_unicode_space(kind));
  for (char& c : out) {
    // Works on single bytes and ignores the locale. The bytes of non-ASCII letters lie outside a
    // to z and stay as they are, so " out " becomes "OUT" while a Turkish letter is left for the
    // caller's comparison to reject.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

// Takes two statements, first the id and then the row, so callers hold one transaction around it.
std::optional<db::CashSession> current_session(db::Connection& connection) {
  const std::optional<std::int64_t> id = open_session_id(connection);
  if (!id) return std::nullopt;
  return load_session(connection, *id);
}

db::CashSession load_session(db::Connection& connection, std::int64_t session_id) {
  auto stmt = connection.prepare(
      "SELECT id, status, opened_at, closed_at, opening_float_kurus, counted_cash_kurus,\n"
      "  expected_cash_kurus, difference_kurus, opened_by_staff_id, closed_by_staff_id\n"
      "FROM cash_sessions WHERE id = ?1");
  stmt.bind(1, session_id);
  if (!stmt.step()) throw db::not_found_error(kSessionNotFound);
  // The numbers below are positions in the SELECT list, counted from 0. A column inserted in the
  // middle of that list shifts every number after it.
  db::CashSession session;
  session.id = stmt.int64(0);
  session.status = db::parse_stored<db::CashSessionStatus>(stmt.text(1));
  session.opened_at = stmt.int64(2);
  session.closed_at = stmt.opt_int64(3);
  session.opening_float_kurus = stmt.int64(4);
  // Opening a session records no count, expected cash or difference; close_cash_session fills
  // them, so they are read as optional.
  session.counted_cash_kurus = stmt.opt_int64(5);
  session.expected_cash_kurus = stmt.opt_int64(6);
  session.difference_kurus = stmt.opt_int64(7);
  session.opened_by_staff_id = stmt.opt_int64(8);
  session.closed_by_staff_id = stmt.opt_int64(9);
  return session;
}

// With a float of 10000, cash payments of 25000, an IN of 5000, an OUT of 8000 and a cash refund
// of 2000 the result is 30000. The payments have a lower time bound but no upper one, so the
// figure suits a session that is still open; for a closed one use the stored expected_cash_kurus.
// Each step is checked by itself, so a sum that overflows midway fails even if later OUT rows
// would bring it back into range.
std::int64_t expected_cash(db::Connection& connection, const db::CashSession& session) {
  std::int64_t total = session.opening_float_kurus;
  // Payments carry no session: every cash payment since the opening is in the drawer, whatever
  // became of its order. The paid amount counts, never the tendered cash, so change stays out.
  connection.for_each_row(
      "SELECT amount_kurus FROM payments WHERE method = 'CASH' AND created_at >= ?1 ORDER BY id",
      [&](const db::Statement& row) { add_checked(total, row.int64(0)); }, session.opened_at);
  // The session's moves and then its cash refunds, as one list in which only "OUT" takes away.
  const auto apply = [&](const db::Statement& row) {
    if (row.text(0) == kMoveOut) {
      subtract_checked(total, row.int64(1));
    } else {
      add_checked(total, row.int64(1));
    }
  };
  connection.for_each_row(
      "SELECT kind, amount_kurus FROM cash_moves WHERE session_id = ?1 ORDER BY id", apply,
      session.id);
  // The literal 'OUT' must stay equal to kMoveOut: apply adds every other kind, so a mismatch
  // would make refunds raise the expected cash.
  connection.for_each_row(
      "SELECT 'OUT', amount_kurus FROM refunds WHERE session_id = ?1 AND method = 'CASH'\n"
      "ORDER BY id",
      apply, session.id);
  return total;
}

db::CashStatus build_cash_status(db::Connection& connection) {
  db::CashStatus status;
  status.session = current_session(connection);
  // Filled only for an open session, which keeps an open drawer expecting 0 apart from a closed
  // drawer.
  if (status.session) status.expected_cash_kurus = expected_cash(connection, *status.session);
  return status;
}

// Opens no scope, so when the caller holds a transaction the audit row is committed or rolled back
// together with the change it describes.
void log_cash_event(db::Connection& connection, std::string_view action, std::int64_t session_id,
                    nlohmann::json details, std::optional<std::int64_t> staff_id) {
  // The drawer's rows never carry an approver, so they are written by their own statement
  // rather than through the shared audit writer.
  const std::int64_t now = db::now_unix_seconds();
  const std::string text = db::json_text(details);
  connection.execute(
      "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, staff_id)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      action, audit::kEntityCashSession, session_id, text, now, staff_id);
}

// The kind must arrive as exactly kMoveIn or kMoveOut, since the comparisons here ignore neither
// case nor blanks; record_cash_move normalises typed text before calling.
void insert_cash_move(db::Connection& connection, std::string_view kind, std::int64_t amount_kurus,
                      std::string_view reason, std::optional<std::int64_t> staff_id) {
  const std::optional<db::CashSession> session = current_session(connection);
  if (!session) throw db::refused_error(kNoOpenSession);
  // The drawer may be emptied to zero, never below.
  if (kind == kMoveOut && amount_kurus > expected_cash(connection, *session)) {
    // With 30000 expected, an OUT of 30000 passes and 30001 is refused. An IN skips the comparison
    // and the reads behind it.
    throw db::refused_error(kOutAboveExpected);
  }
  const std::int64_t now = db::now_unix_seconds();
  connection.execute(
      "INSERT INTO cash_moves (session_id, kind, amount_kurus, reason, staff_id, created_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      session->id, kind, amount_kurus, reason, staff_id, now);
  // Must be read before log_cash_event, whose own insert would replace the last row id.
  const std::int64_t move_id = connection.last_insert_rowid();
  // Without an acting member staff_id is written as JSON null instead of being left out, so the
  // details have the same keys for every move.
  nlohmann::json details = {
      {"amount_kurus", amount_kurus},
      {"move_id", move_id},
      {"reason", std::string(reason)},
      {"staff_id", staff_id ? nlohmann::json(*staff_id) : nlohmann::json(nullptr)},
  };
  log_cash_event(connection, kind == kMoveIn ? audit::kCashIn : audit::kCashOut, session->id,
                 std::move(details), staff_id);
}

void require_open_session(db::Connection& connection, bool has_actor) {
  // Calls without an acting member (guest and kiosk flows) take no cash at the counter.
  if (!has_actor) return;
  if (!open_session_id(connection)) throw db::refused_error(kDrawerClosed);
}

db::CashStatus get_cash_status(db::Connection& connection) {
  // One transaction covers the session, payments, moves and refunds, so the total belongs to the
  // same moment as the session.
  db::ReadScope scope(connection);
  db::CashStatus status = build_cash_status(connection);
  scope.commit();
  return status;
}

db::CashStatus open_cash_session(db::Connection& connection, std::int64_t opening_float_kurus,
                                 std::optional<std::int64_t> staff_id) {
  if (opening_float_kurus < 0) throw db::invalid_input_error(kNegativeFloat);
  const std::optional<std::int64_t> actor = require_cash_right(connection, staff_id);
  db::WriteScope scope(connection);
  // Checked after the write transaction has begun, so the check and the insert that relies on it
  // are not split across two transactions.
  if (open_session_id(connection)) throw db::refused_error(kAlreadyOpen);
  const std::int64_t now = db::now_unix_seconds();
  connection.execute(
      "INSERT INTO cash_sessions (status, opened_at, closed_at, opening_float_kurus,\n"
      "  opened_by_staff_id)\n"
      "VALUES ('OPEN', ?1, NULL, ?2, ?3)",
      now, opening_float_kurus, actor);
  const std::int64_t session_id = connection.last_insert_rowid();
  nlohmann::json details = {
      {"opening_float_kurus", opening_float_kurus},
      {"staff_id", actor ? nlohmann::json(*actor) : nlohmann::json(nullptr)},
  };
  log_cash_event(connection, audit::kCashOpened, session_id, std::move(details), actor);
  // Built before the commit, from the row just inserted: the expected cash is the float plus any
  // cash payment already stamped with the opening second or later.
  db::CashStatus status = build_cash_status(connection);
  scope.commit();
  return status;
}

db::CashSession close_cash_session(db::Connection& connection, std::int64_t counted_cash_kurus,
                                   std::optional<std::int64_t> staff_id) {
  if (counted_cash_kurus < 0) throw db::invalid_input_error(kNegativeCount);
  const std::optional<std::int64_t> actor = require_cash_right(connection, staff_id);
  db::WriteScope scope(connection);
  const std::optional<db::CashSession> session = current_session(connection);
  if (!session) throw db::refused_error(kNoOpenSession);
  // Taken inside the write transaction, so the stored figure rests on the same data as the update
  // that closes the session.
  const std::int64_t expected = expected_cash(connection, *session);
  std::int64_t difference = 0;
  // The sign tells the direction: 29500 counted against 30000 expected gives -500, a shortage, and
  // 30250 gives 250, a surplus.
  if (__builtin_sub_overflow(counted_cash_kurus, expected, &difference)) {
    throw db::invalid_input_error(kDifferenceOverflow);
  }
  const std::int64_t now = db::now_unix_seconds();
  const int changed = connection.execute(
      "UPDATE cash_sessions SET status = 'CLOSED', closed_at = ?1, counted_cash_kurus = ?2,\n"
      "  expected_cash_kurus = ?3, difference_kurus = ?4, closed_by_staff_id = ?5\n"
      "WHERE id = ?6 AND status = 'OPEN'",
      now, counted_cash_kurus, expected, difference, actor, session->id);
  // The update matches only a row that is still OPEN. Any count but one means this call closed
  // nothing, and it gets the same refusal as a drawer without a session.
  if (changed != 1) throw db::refused_error(kNoOpenSession);
  nlohmann::json details = {
      {"counted_cash_kurus", counted_cash_kurus},
      {"difference_kurus", difference},
      {"expected_cash_kurus", expected},
      {"staff_id", actor ? nlohmann::json(*actor) : nlohmann::json(nullptr)},
  };
  log_cash_event(connection, audit::kCashClosed, session->id, std::move(details), actor);
  // Read back from the table, so the answer shows the row as stored, with its closing fields.
  db::CashSession closed = load_session(connection, session->id);
  scope.commit();
  return closed;
}

db::CashStatus record_cash_move(db::Connection& connection, std::string_view kind,
                                std::int64_t amount_kurus, std::string_view reason,
                                std::optional<std::int64_t> staff_id) {
  // Rights come first here, then kind, amount and reason; the write transaction starts only once
  // all four have passed.
  const std::optional<std::int64_t> actor = require_cash_right(connection, staff_id);
  const std::string move_kind = normalised_kind(kind);
  if (move_kind != kMoveIn && move_kind != kMoveOut) throw db::invalid_input_error(kBadKind);
  if (amount_kurus < 1) throw db::invalid_input_error(kAmountTooSmall);
  // Cash moves and refunds share one rule for their reasons.
  const std::string trimmed = refund::validate_reason(reason);
  db::WriteScope scope(connection);
  insert_cash_move(connection, move_kind, amount_kurus, trimmed, actor);
  db::CashStatus status = build_cash_status(connection);
  scope.commit();
  return status;
}

std::vector<db::CashMove> get_cash_moves(db::Connection& connection, std::int64_t limit,
                                         std::optional<std::int64_t> staff_id) {
  // The same refusals as require_cash_right, but without resolve_actor, because nothing is stored
  // under the member's id.
  if (!staff_id) throw db::denied_error(kNoCashRight);
  staff::require_not_waiter(connection, staff_id, kNoCashRight);
  if (limit < 1) throw db::invalid_input_error(admin::kLimitTooSmall);
  // A larger limit is cut without an error: 200 becomes 80, while 0 has already been refused
  // above.
  if (limit > kMaxMovesListed) limit = kMaxMovesListed;
  db::ReadScope scope(connection);
  std::vector<db::CashMove> moves;
  if (const std::optional<std::int64_t> session_id = open_session_id(connection)) {
    connection.for_each_row(
        "SELECT id, session_id, kind, amount_kurus, reason, staff_id, created_at\n"
        "FROM cash_moves WHERE session_id = ?1 ORDER BY id DESC LIMIT ?2",
        [&](const db::Statement& row) {
          db::CashMove move;
          move.id = row.int64(0);
          move.session_id = row.int64(1);
          move.kind = row.text(2);
          move.amount_kurus = row.int64(3);
          move.reason = row.text(4);
          move.staff_id = row.opt_int64(5);
          move.created_at = row.int64(6);
          moves.push_back(std::move(move));
        },
        *session_id, limit);
  }
  scope.commit();
  return moves;
}

}  // namespace zelvorin::cash
