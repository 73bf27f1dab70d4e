#pragma once
// The QR codes of the tables and the menu a guest opens with one. Every table gets one random
// token (32 lower-case hexadecimal digits) the first time the tokens are listed; staff may renew a
// table's token, which makes the old one useless at once. resolve_token is the one gate of every
// guest call made with a token: the menu, the guest requests and the ratings all pass it.
//
// resolve_token and the two actions run on the caller's connection inside the caller's lock (the
// actions inside the module runner's transaction). guest_menu reads on a reader of the handle it
// is given (the LAN server's own; under its lock when it has no readers) for its whole run, so any
// thread may call it while not holding that lock.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"
#include "core/database.hpp"

namespace zelvorin::qr {

inline constexpr std::string_view kQrMenuClosed = "QR menü kapalı";
inline constexpr std::string_view kQrCodeInvalid = "QR kod geçersiz";

// The table a guest's token belongs to.
struct TokenTable {
  std::int64_t table_id = 0;
  std::string table_name;
};

// Fails with "QR menü kapalı" unless the setting qr_menu is exactly "1" (tested before the token,
// so a closed menu answers alike for every token), then with "QR kod geçersiz" unless the token
// equals a stored one byte for byte. Reads only.
TokenTable resolve_token(db::Connection& connection, std::string_view token);

// The guest menu of the token's table: the public menu export at the table's own prices in the
// language asked for, with business_name, table_name, ordering (qr_ordering is "1") and feedback
// (feedback is "1"). Writes nothing.
nlohmann::json guest_menu(db::Database& database, std::string_view token, std::string_view lang);

// Action `qr_tables`: not for waiters; gives every table without a token a new one and answers
// [{table_id, token, name, zone_name}] ordered by zone, then table.
nlohmann::json qr_tables(db::Connection& connection, const modules::ActionContext& ctx);

// Action `renew_qr`: not for waiters; replaces the token of the payload's `table_id` (an unknown
// table changes nothing) and answers as qr_tables.
nlohmann::json renew_qr(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::qr
