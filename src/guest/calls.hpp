#pragma once
// Incoming phone calls: a caller-ID box or bridge on the network posts each call's number with
// the outside feeds' shared key (setting platform_key), and the staff application polls the
// latest unseen calls with the customer the number belongs to and that customer's last closed
// order, so a phone order can be taken at once. A call stays listed while it is unseen and
// younger than kCallListSeconds; rows are never deleted.
//
// log_incoming_call locks the handle it is given (the LAN server's own) for its check and insert,
// which stand outside any transaction; any thread may call it, but not while holding that lock.
// The module actions run inside the module runner's transaction.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"
#include "core/database.hpp"

namespace zelvorin::guest {

inline constexpr std::string_view kCallerKeyInvalid = "bağlantı anahtarı geçersiz";
inline constexpr std::string_view kPhoneInvalid = "telefon numarası geçersiz";

// The digits a call's number must have after the phone rule; the feed also has an upper bound.
inline constexpr std::size_t kMinPhoneDigits = 7;
inline constexpr std::size_t kMaxFeedPhoneDigits = 15;
// The longest phone text the staff-side log_call takes, before the phone rule.
inline constexpr std::size_t kLogCallPhoneChars = 30;
// How long an unseen call stays on the list, and how many the list shows at most.
inline constexpr std::int64_t kCallListSeconds = 900;
inline constexpr std::int64_t kCallListSize = 5;

// The caller feed's body: the key must equal platform_key byte for byte (an unset key refuses
// every post), then the body's phone, reduced by the customers' phone rule, must have 7 to 15
// digits. Stores the call and answers {"ok": true}.
nlohmann::json log_incoming_call(db::Database& database, std::string_view key,
                                 const nlohmann::json& body);

// The unseen calls younger than kCallListSeconds, newest first, at most kCallListSize, each with
// id, phone, created_at and customer: the active customer of exactly that phone as {id, name,
// address, note}, or null; when there is one also last_order, its latest closed order as {id,
// closed_at, summary} or null.
nlohmann::json recent_calls(db::Connection& connection);

// Actions: `calls` (the list above), `log_call` (`phone`, at most 30 characters, stored when it
// has at least 7 digits after the phone rule; answers the list), `seen_call` (`id`; marks that
// call seen, an unknown id changing nothing; answers null).
nlohmann::json calls(db::Connection& connection, const modules::ActionContext& ctx);
nlohmann::json log_call(db::Connection& connection, const modules::ActionContext& ctx);
nlohmann::json seen_call(db::Connection& connection, const modules::ActionContext& ctx);

// Adds the actions of the two outside logs, feedback (feedback.hpp) and the calls above:
// feedback, calls, log_call and seen_call.
void register_contact_actions(modules::ActionTable& table);

}  // namespace zelvorin::guest
