#pragma once
// Deliveries: takeaway orders that go out to an address, ordered by phone or received from a
// delivery platform. Each is one row of `deliveries` beside its TAKEAWAY order; the order holds the
// lines, totals and payments, the row the channel, the addressee, the courier and the delivery
// status with its times.
//
// The four module actions of the deliveries screen run inside the module runner's transaction on
// the locked connection; delivery::register_actions puts them into the action table.
// insert_delivery_order is the one way a delivery comes into being, for the screen and for the
// platform import alike, and works inside its caller's transaction.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::delivery {

// The channels, stored as written; all but PHONE and OTHER are delivery platforms.
inline constexpr std::string_view kChannels[] = {"PHONE",    "YEMEKSEPETI", "GETIR",
                                                 "TRENDYOL", "MIGROS",      "OTHER"};

// Text limits, in characters.
inline constexpr std::size_t kNameChars = 80;
inline constexpr std::size_t kPhoneChars = 30;
inline constexpr std::size_t kAddressChars = 300;
inline constexpr std::size_t kNoteChars = 200;
inline constexpr std::size_t kExternalNoChars = 60;

// What every delivery order's label starts with.
inline constexpr std::string_view kLabelPrefix = "Paket \u00b7 ";

struct NewDelivery {
  std::optional<std::int64_t> customer_id;
  std::string channel;
  std::string external_no;
  std::string name;
  std::string phone;  // already normalised
  std::string address;
  std::string note;
  bool prepaid = false;
};

// A new OPEN takeaway order labelled "Paket · " and the name (the whole cut to the label's 40
// characters, so that no name makes it fail), linked to the customer, and its delivery row in
// status NEW. Answers the order's id. Checks nothing beyond the database and the takeaway order.
std::int64_t insert_delivery_order(db::Connection& connection, const NewDelivery& input,
                                   std::optional<std::int64_t> staff_id);

// `deliveries`: the live list, oldest first: every NEW, PREPARING and ON_WAY delivery, and the
// DELIVERED ones whose order is still open or that were created in the last 12 hours.
nlohmann::json list_deliveries(db::Connection& connection, const modules::ActionContext& ctx);
// `couriers`: every active staff member as {id, name}, by name.
nlohmann::json list_couriers(db::Connection& connection, const modules::ActionContext& ctx);
// `create_delivery`: {name, phone, address, note, external_no, channel, customer_id,
// save_customer, prepaid} → the order result of the new order.
nlohmann::json create_delivery(db::Connection& connection, const modules::ActionContext& ctx);
// `update_delivery`: {order_id, courier_id, status} → the order result, `is_closed` always false.
nlohmann::json update_delivery(db::Connection& connection, const modules::ActionContext& ctx);

// deliveries, couriers, create_delivery and update_delivery.
void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::delivery
