#pragma once
// Table bookings and the waitlist: parties expected at a set time (BOOKING, optionally on a
// planned table) and walk-in parties waiting for a free table now (WAITLIST). The four module
// actions list, save, change the status of and seat these entries; seating opens the table's
// order. Every active staff member may use them. Each runs inside the module runner's immediate
// transaction on the locked connection, so a refusal leaves nothing behind; register_actions puts
// them into the program's action table.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::booking {

inline constexpr std::string_view kNameEmptyLabel = "ad";
inline constexpr std::string_view kPartyOutOfRange = "kişi sayısı 1 ile 200 arasında olmalı";
inline constexpr std::string_view kTimeOutOfRange = "rezervasyon zamanı geçersiz";
inline constexpr std::string_view kNoWaitingEntry = "bekleyen kayıt bulunamadı";
inline constexpr std::string_view kStatusUnchanged = "kayıt değiştirilemedi";
inline constexpr std::string_view kTableNotEmpty = "masa dolu, boş masa seç";

inline constexpr std::size_t kNameChars = 80;
inline constexpr std::size_t kPhoneChars = 30;
inline constexpr std::size_t kNoteChars = 200;
inline constexpr std::int64_t kMinParty = 1;
inline constexpr std::int64_t kMaxParty = 200;
// A booking may be entered up to an hour late, and at most 400 days ahead (exclusive).
inline constexpr std::int64_t kBookingPastSeconds = 3'600;
inline constexpr std::int64_t kBookingAheadSeconds = 34'560'000;
// Two waiting bookings of one table must lie at least two hours apart.
inline constexpr std::int64_t kTableClashSeconds = 7'200;
// A waiting waitlist entry is listed for twelve hours after it was added.
inline constexpr std::int64_t kWaitlistShownSeconds = 43'200;

// `reservations`: {start, end} (calendar dates) → the bookings whose time lies in those local
// days, whatever their status, and the waitlist entries still WAITING and added at most 12 hours
// ago, whatever the days; bookings first, each kind by time. Each row: id, kind, name, phone,
// party, at, table_id, table_name (null without a table), note, status, created_at.
nlohmann::json list_reservations(db::Connection& connection, const modules::ActionContext& ctx);

// `save_reservation`: {id (an integer edits that WAITING entry, else a new one), kind, name,
// phone, party, at (bookings only), table_id, note} → null. An edit keeps the stored kind and
// runs the time and table steps by it: a waitlist entry keeps its time of adding and is never
// checked for a table clash, whatever kind the payload names.
nlohmann::json save_reservation(db::Connection& connection, const modules::ActionContext& ctx);

// `reservation_status`: {id, status (WAITING, CANCELLED or NO_SHOW)} → null. A SEATED entry
// can no longer change.
nlohmann::json reservation_status(db::Connection& connection, const modules::ActionContext& ctx);

// `seat_reservation`: {id, table_id} → the order result of the table's new order with `table_id`
// added. The table must be EMPTY and the entry WAITING; the order gets the customer whose stored
// phone equals the entry's (active or archived), and nothing else of that customer.
nlohmann::json seat_reservation(db::Connection& connection, const modules::ActionContext& ctx);

// reservations, save_reservation, reservation_status and seat_reservation.
void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::booking
