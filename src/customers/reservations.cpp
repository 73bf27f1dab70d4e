// Bookings and the waitlist; see reservations.hpp.

#include "customers/reservations.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "customers/customer_text.hpp"
#include "orders/order_actions.hpp"
#include "orders/order_open.hpp"
#include "orders/orders.hpp"

namespace zelvorin::booking {
namespace {

constexpr std::string_view kBooking = "BOOKING";
constexpr std::string_view kWaitlist = "WAITLIST";

// The time a saved entry keeps: the payload's `at` within the booking window for a booking, the
// current time for a waitlist entry (its `at` is ignored).
std::int64_t entry_time(const modules::ActionContext& ctx, std::string_view kind,
                        std::int64_t now) {
  if (kind != kBooking) return now;
  const std::int64_t at = modules::arg_required_int(ctx, "at");
  if (at < now - kBookingPastSeconds || at >= now + kBookingAheadSeconds) {
    throw db::invalid_input_error(kTimeOutOfRange);
  }
  return at;
}

// Refuses a booking of the table when another WAITING booking of it lies less than two hours
// away in either direction; the entry being edited never clashes with itself.
void refuse_table_clash(db::Connection& connection, std::int64_t table_id, std::int64_t at,
                        std::optional<std::int64_t> id) {
  auto other = connection.prepare(
      "SELECT name FROM reservations\n"
      "WHERE kind = 'BOOKING' AND status = 'WAITING' AND table_id = ?1\n"
      "  AND at > ?2 - ?3 AND at < ?2 + ?3 AND (?4 IS NULL OR id != ?4)\n"
      "ORDER BY abs(at - ?2), id LIMIT 1");
  other.bind_all(table_id, at, kTableClashSeconds, id);
  if (other.step()) {
    throw db::refused_error("masa o saatte " + other.text(0) + " adına ayrılmış");
  }
}

}  // namespace

nlohmann::json list_reservations(db::Connection& connection, const modules::ActionContext& ctx) {
  const modules::DateRange range = modules::read_date_range(ctx);
  const std::int64_t now = db::now_unix_seconds();
  return modules::json_or_error(modules::query_json(
      connection,
      "SELECT r.id, r.kind, r.name, r.phone, r.party, r.at, r.table_id, t.name AS table_name,\n"
      "  r.note, r.status, r.created_at\n"
      "FROM reservations AS r LEFT JOIN tables AS t ON t.id = r.table_id\n"
      "WHERE (r.kind = 'BOOKING' AND r.at >= ?1 AND r.at < ?2)\n"
      "   OR (r.kind = 'WAITLIST' AND r.status = 'WAITING' AND r.at >= ?3)\n"
      "ORDER BY r.kind, r.at, r.id",
      {range.from, range.to, now - kWaitlistShownSeconds}));
}

nlohmann::json save_reservation(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::string payload_kind = modules::arg_choice(ctx, "kind", {kWaitlist, kBooking});
  const std::string name = modules::arg_required_text(ctx, "name", kNameChars, kNameEmptyLabel);
  const std::string phone =
      customers::normalize_phone(modules::arg_text(ctx, "phone", kPhoneChars));
  const std::int64_t party = modules::arg_required_int(ctx, "party");
  if (party < kMinParty || party > kMaxParty) throw db::invalid_input_error(kPartyOutOfRange);
  const std::int64_t now = db::now_unix_seconds();

  // An entry keeps the kind it was made with, so an edit runs the time and table steps by the
  // stored kind, never by the one the payload names: a waitlist entry edited as a booking keeps
  // its time of adding, and a booking edited as a waitlist entry keeps its time check and its
  // table clash check.
  const std::optional<std::int64_t> id = modules::arg_opt_int(ctx, "id");
  std::string kind = payload_kind;
  if (id) {
    auto stored =
        connection.prepare("SELECT kind FROM reservations WHERE id = ?1 AND status = 'WAITING'");
    stored.bind_all(*id);
    if (!stored.step()) throw db::not_found_error(kNoWaitingEntry);
    kind = stored.text(0);
  }

  const std::int64_t at = entry_time(ctx, kind, now);
  const std::optional<std::int64_t> table_id = modules::arg_opt_int(ctx, "table_id");
  if (kind == kBooking && table_id) refuse_table_clash(connection, *table_id, at, id);
  const std::string note = modules::arg_text(ctx, "note", kNoteChars);

  if (id) {
    const int changed = connection.execute(
        "UPDATE reservations SET name = ?1, phone = ?2, party = ?3, table_id = ?4, note = ?5,\n"
        "  at = CASE WHEN kind = 'BOOKING' THEN ?6 ELSE at END\n"
        "WHERE id = ?7 AND status = 'WAITING'",
        name, phone, party, table_id, note, at, *id);
    if (changed != 1) throw db::not_found_error(kNoWaitingEntry);
  } else {
    connection.execute(
        "INSERT INTO reservations (kind, name, phone, party, at, table_id, note, status,\n"
        "  created_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'WAITING', ?8)",
        kind, name, phone, party, at, table_id, note, now);
  }
  return nullptr;
}

nlohmann::json reservation_status(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::string status =
      modules::arg_choice(ctx, "status", {"NO_SHOW", "WAITING", "CANCELLED"});
  const std::int64_t id = modules::arg_required_int(ctx, "id");
  const int changed = connection.execute(
      "UPDATE reservations SET status = ?1 WHERE id = ?2 AND status != 'SEATED'", status, id);
  if (changed != 1) throw db::refused_error(kStatusUnchanged);
  return nullptr;
}

nlohmann::json seat_reservation(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t id = modules::arg_required_int(ctx, "id");
  const std::int64_t table_id = modules::arg_required_int(ctx, "table_id");
  const std::optional<std::int64_t> empty_table = connection.query_optional_int64(
      "SELECT id FROM tables WHERE id = ?1 AND status = 'EMPTY'", table_id);
  if (!empty_table) throw db::refused_error(kTableNotEmpty);

  std::string phone;
  {
    auto seated = connection.prepare(
        "UPDATE reservations SET status = 'SEATED', table_id = ?1\n"
        "WHERE id = ?2 AND status = 'WAITING' RETURNING phone");
    seated.bind_all(table_id, id);
    if (!seated.step()) throw db::not_found_error(kNoWaitingEntry);
    phone = seated.text(0);
  }

  const std::int64_t order_id = ops::open_table_order(connection, table_id, ctx.staff_id).order.id;
  if (!phone.empty()) {
    // Archived customers keep their numbers and are found too; no total, points or birthday
    // rule is applied here.
    const std::optional<std::int64_t> customer_id = connection.query_optional_int64(
        "SELECT id FROM customers WHERE phone = ?1 ORDER BY id LIMIT 1", phone);
    if (customer_id) {
      connection.execute("UPDATE orders SET customer_id = ?1 WHERE id = ?2", *customer_id,
                         order_id);
    }
  }
  nlohmann::json result = modules::order_result(ops::load_order_details(connection, order_id));
  result["table_id"] = table_id;
  return result;
}

void register_actions(modules::ActionTable& table) {
  table.add_read_only("reservations", list_reservations);
  table.add("save_reservation", save_reservation);
  table.add("reservation_status", reservation_status);
  table.add("seat_reservation", seat_reservation);
}

}  // namespace zelvorin::booking
