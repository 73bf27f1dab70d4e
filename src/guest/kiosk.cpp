/*
 * Serves the kiosk's menu and turns its basket into a takeaway order, each entry point passing
 * check_kiosk_key before it reads the menu or the basket. An order meets its checks twice:
 * refuse_kiosk_order_on_reader makes them on a reader, and submit_kiosk_order makes them again
 * under the handle's lock, because the key, the switch or the catalogue may change between the
 * two. The write goes through submit_locked, where order, label, lines and kitchen send share one
 * WriteScope and count only once it commits.
 */
#include "guest/kiosk.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "catalog/menu_export.hpp"
#include "catalog/menu_lines.hpp"
#include "core/error.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "guest/requests.hpp"
#include "orders/kitchen/kitchen_send.hpp"
#include "orders/order_open.hpp"
#include "orders/orders.hpp"

namespace zelvorin::guest {
namespace {

// The payload readers take an ActionContext, so a bare JSON body is wrapped in one; no field but
// the payload is set.
modules::ActionContext reader_of(const nlohmann::json& value) {
  modules::ActionContext ctx;
  ctx.payload = value;
  return ctx;
}

std::string kiosk_note(const nlohmann::json& body) {
  const std::string raw = modules::read_str(body, "note");
  return std::string(db::first_characters(db::trim_unicode_space(raw), kKioskNoteChars));
}

// The basket's elements; fewer than 1 or more than 30 are refused.
nlohmann::json basket_items(const nlohmann::json& body) {
  nlohmann::json items = modules::arg_array(reader_of(body), "items");
  if (items.empty() || items.size() > qr::kMaxGuestItems) {
    throw db::invalid_input_error(qr::kItemCountOutOfRange);
  }
  return items;
}

nlohmann::json submit_locked(db::Connection& connection, std::string_view key,
                             const nlohmann::json& body) {
  // The key first, outside any transaction: a caller without the kiosk's key never takes the
  // database's write lock.
  check_kiosk_key(connection, key);
  db::WriteScope scope(connection);

  // The element count is checked before the order is inserted, so an empty or oversized basket
  // uses no call number.
  const nlohmann::json items = basket_items(body);

  const std::int64_t order_id =
      ops::insert_takeaway_order(connection, std::nullopt, std::nullopt).order.id;
  // The label needs the call number of the row just inserted: number 7 gives "Kiosk #7".
  const std::int64_t call_no =
      connection.query_int64("SELECT call_no FROM orders WHERE id = ?1", order_id);
  connection.execute("UPDATE orders SET customer_label = ?1, source = ?2 WHERE id = ?3",
                     std::string(kKioskLabelPrefix) + std::to_string(call_no), kKioskSource,
                     order_id);

  // A note of nothing but spaces is empty after trimming, and the first line then gets no note at
  // all.
  const std::string note = kiosk_note(body);
  bool first = true;
  for (const nlohmann::json& element : items) {
    // Elements are read and written one by one, so a bad third element throws when two lines
    // already stand; leaving the scope uncommitted is what removes them.
    const qr::GuestItem item = qr::read_guest_item_to_order(element);
    const std::optional<std::string> line_note =
        first && !note.empty() ? std::optional<std::string>(note) : std::nullopt;
    menu::add_order_line(connection, order_id, item.product_id, item.quantity, line_note,
                         item.modifier_ids, item.portion_id, std::nullopt);
    first = false;
  }

  // This stands after the loop so that one send covers the whole basket.
  if (settings::get_flag(connection, settings::kKioskSend)) {
    ops::send_pending_to_kitchen(connection, order_id, std::nullopt);
  }
  // Loaded after the last line is added, so that the total answered to the kiosk covers the full
  // basket.
  const db::OrderDetails details = ops::load_order_details(connection, order_id);
  scope.commit();
  return nlohmann::json{{"order_id", order_id},
                        {"call_no", call_no},
                        {"total_kurus", details.order.remaining_kurus},
                        {"sent", settings::get_flag(connection, settings::kKioskSend)}};
}

}  // namespace

void check_kiosk_key(db::Connection& connection, std::string_view key) {
  // An empty key is refused before any setting is read.
  if (key.empty()) throw db::denied_error(kKioskClosed);
  if (!settings::get_flag(connection, settings::kKiosk)) throw db::denied_error(kKioskClosed);
  if (!settings::device_key_matches(connection, settings::kKioskKey, key)) {
    throw db::denied_error(kKioskClosed);
  }
}

nlohmann::json kiosk_menu(db::Database& database, std::string_view key, std::string_view lang) {
  return database.with_lock([&](db::Connection& connection) {
    check_kiosk_key(connection, key);
    db::ReadScope scope(connection);
    nlohmann::json menu = menu::export_menu(connection, lang, menu::Takeaway::Yes);
    menu["business_name"] = settings::get_value(connection, settings::kBusinessName);
    scope.commit();
    return menu;
  });
}

void refuse_kiosk_order_on_reader(db::Database& database, std::string_view key,
                                  const nlohmann::json& body) {
  database.with_reader([&](db::Connection& connection) {
    db::ReadScope scope(connection);
    // Key and basket are read in one scope, and the key comes first, so a caller with a wrong key
    // learns nothing about the basket.
    check_kiosk_key(connection, key);
    qr::check_guest_lines(connection, basket_items(body));
    scope.commit();
  });
}

nlohmann::json submit_kiosk_order(db::Database& database, std::string_view key,
                                  const nlohmann::json& body) {
  return database.with_lock(
      [&](db::Connection& connection) { return submit_locked(connection, key, body); });
}

}  // namespace zelvorin::guest
