#pragma once
// The cash drawer: its sessions (opened with a float, closed with the counted cash), the cash
// moves in and out of it, and the expected cash derived on demand from the database. Every
// other area that moves cash books it through insert_cash_move, and payments and refunds ask
// require_open_session first. All operations run on the caller's locked connection.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/records/cash_records.hpp"

namespace zelvorin::cash {

// Texts other areas meet when they drive the drawer through the shared writer or the guard.
inline constexpr std::string_view kNoOpenSession = "açık kasa yok";
inline constexpr std::string_view kOutAboveExpected = "çıkış beklenen nakdi aşamaz";
inline constexpr std::string_view kDrawerClosed = "kasa kapalı, önce kasayı aç";
inline constexpr std::string_view kNoCashRight = "kasa için yetkin yok";

// Kinds of cash moves, as stored in cash_moves.kind.
inline constexpr std::string_view kMoveIn = "IN";
inline constexpr std::string_view kMoveOut = "OUT";

// ---- Commands, each in its own transaction ----

// The OPEN session and its expected cash now; both null with the drawer closed. No rights
// check: every role reads it. Runs in its own deferred transaction.
db::CashStatus get_cash_status(db::Connection& connection);

// Opens a session with the given float (0 allowed; below 0 "açılış tutarı negatif olamaz",
// checked before the rights). Needs an ADMIN or CASHIER; a second open session is refused with
// "kasa zaten açık". Writes CASH_OPENED and answers the status after the opening.
db::CashStatus open_cash_session(db::Connection& connection, std::int64_t opening_float_kurus,
                                 std::optional<std::int64_t> staff_id);

// Closes the OPEN session with the counted cash (below 0 "sayılan nakit negatif olamaz"),
// fixing its expected cash and difference (counted − expected). Writes CASH_CLOSED and
// answers the closed session.
db::CashSession close_cash_session(db::Connection& connection, std::int64_t counted_cash_kurus,
                                   std::optional<std::int64_t> staff_id);

// A move recorded by hand: kind "IN" or "OUT" (trimmed, case-insensitive), amount at least
// 1 kuruş, reason 1 to 80 characters after trimming. Answers the status after the move.
db::CashStatus record_cash_move(db::Connection& connection, std::string_view kind,
                                std::int64_t amount_kurus, std::string_view reason,
                                std::optional<std::int64_t> staff_id);

// The moves of the OPEN session, newest first, at most min(limit, 80) of them; empty with the
// drawer closed. A limit below 1 fails with "kayıt limiti en az 1 olmalı".
std::vector<db::CashMove> get_cash_moves(db::Connection& connection, std::int64_t limit,
                                         std::optional<std::int64_t> staff_id);

// ---- Pieces other areas call inside their own transaction ----

// The one way cash moves: books kind ("IN" or "OUT") into the OPEN session ("açık kasa yok"
// without one) and writes CASH_IN or CASH_OUT. An OUT above the expected cash is refused with
// "çıkış beklenen nakdi aşamaz"; exactly the expected cash is allowed. Neither the amount nor
// the reason is validated here: callers apply their own limits first.
void insert_cash_move(db::Connection& connection, std::string_view kind, std::int64_t amount_kurus,
                      std::string_view reason, std::optional<std::int64_t> staff_id);

// The guard of payments and refunds: when an acting member is given, an OPEN session must
// exist, else "kasa kapalı, önce kasayı aç". Without an acting member it checks nothing.
void require_open_session(db::Connection& connection, bool has_actor);

// The OPEN session, or none.
std::optional<db::CashSession> current_session(db::Connection& connection);

// One session by id; "kasa oturumu bulunamadı" when there is no such row.
db::CashSession load_session(db::Connection& connection, std::int64_t session_id);

// What should be in the drawer of the session now: its float, plus every cash payment since it
// opened, plus its IN moves, minus its OUT moves and the cash refunds booked in it. Overflow
// fails with "kasa tutarı taştı".
std::int64_t expected_cash(db::Connection& connection, const db::CashSession& session);

// The status inside the caller's transaction: the OPEN session with its expected cash, or both
// null.
db::CashStatus build_cash_status(db::Connection& connection);

// One audit row of the drawer: entity "cash_session" with the session id, details written with
// their keys in ascending order, no approver.
void log_cash_event(db::Connection& connection, std::string_view action, std::int64_t session_id,
                    nlohmann::json details, std::optional<std::int64_t> staff_id);

}  // namespace zelvorin::cash
