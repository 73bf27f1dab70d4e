#pragma once
// The self-order kiosk: a browser at the counter that shows the menu at takeaway prices and turns
// a guest's basket into an open takeaway order with the day's next call number, labelled
// "Kiosk #" and that number and marked as coming from the kiosk. The kiosk's device key (setting
// kiosk_key, with the switch kiosk) is its only credential; no staff member is involved.
//
// kiosk_menu and submit_kiosk_order lock the handle they are given (the LAN server's own) for
// their whole run, so any thread may call them; neither may be called while the caller holds that
// lock. Printing the new kitchen tickets is the caller's step after a successful order.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/connection.hpp"
#include "core/database.hpp"

namespace zelvorin::guest {

// The one answer to a key the kiosk does not accept, whatever the reason, so that a switched-off
// kiosk cannot be told from a wrong key.
inline constexpr std::string_view kKioskClosed = "kiosk kapalı";
// A basket is held to the limits of a guest's order from the table (requests.hpp): 1 to 30
// elements ("sipariş 1 ile 30 kalem arasında olmalı"), each of quantity 1 to 20 ("adet 1 ile 20
// arasında olmalı").
// The kiosk note is cut to this many characters, without a refusal.
inline constexpr std::size_t kKioskNoteChars = 120;

// The label of a kiosk order ends in its call number; its source marks where it came from.
inline constexpr std::string_view kKioskLabelPrefix = "Kiosk #";
inline constexpr std::string_view kKioskSource = "KIOSK";

// "kiosk kapalı" unless the key is not empty, the switch kiosk is exactly "1" and the key equals
// the stored kiosk_key byte for byte (an unset key never matches). Reads only, on the caller's
// connection.
void check_kiosk_key(db::Connection& connection, std::string_view key);

// The public menu at takeaway prices (a product's TAKEAWAY channel price where one is set) in the
// language, with {categories, languages, business_name}; the key is checked first.
nlohmann::json kiosk_menu(db::Database& database, std::string_view key, std::string_view lang);

// The checks of submit_kiosk_order that a read can make, in its order, on one of the handle's
// readers (without the writer): the key, the element count, then each element as
// qr::check_guest_lines checks it. Throws the first refusal, the one the order would give;
// returns when only the order itself can decide. The LAN route runs it first, so that a refused
// basket never takes the writer.
void refuse_kiosk_order_on_reader(db::Database& database, std::string_view key,
                                  const nlohmann::json& body);

// Checks the key, then writes the basket in one immediate transaction: the takeaway order with
// its call number, label and source, one line per element (the trimmed note, cut to 120
// characters, on the first line only) and, when kiosk_send is "1", the send to the kitchen.
// Answers {order_id, call_no, total_kurus, sent}. The key is checked before the write lock is
// taken; every refusal after it rolls the whole basket back, its call number included.
nlohmann::json submit_kiosk_order(db::Database& database, std::string_view key,
                                  const nlohmann::json& body);

}  // namespace zelvorin::guest
