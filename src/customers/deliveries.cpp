/*
 * Runs delivery orders, each held as a takeaway order plus a deliveries row with the same
 * order_id. The order carries the lines, totals and payments; the deliveries row carries the
 * address, courier, status and times. create_delivery settles the customer and hands a filled
 * NewDelivery to insert_delivery_order, which writes both rows. update_delivery then moves the
 * delivery on: it assigns the courier, sends waiting lines to the kitchen, and on arrival records
 * the online payment of a prepaid order. DELIVERED and CANCELLED are final, and list_deliveries
 * reads both rows together for the screen.
 */
#include "customers/deliveries.hpp"

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <utility>

#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/text.hpp"
#include "customers/customer_actions.hpp"
#include "customers/customer_text.hpp"
#include "customers/ledger.hpp"
#include "money/cash.hpp"
#include "orders/kitchen/kitchen_send.hpp"
#include "orders/order_actions.hpp"
#include "orders/order_open.hpp"
#include "orders/order_pay.hpp"
#include "orders/orders.hpp"
#include "staff/audit.hpp"

namespace zelvorin::delivery {
namespace {

constexpr std::string_view kNameLabel = "müşteri adı";
constexpr std::string_view kAddressLabel = "adres";
constexpr std::string_view kDeliveryNotFound = "paket siparişi bulunamadı";
constexpr std::string_view kFinishedDelivery = "biten paket değişmez";
constexpr std::string_view kCourierNotFound = "kurye bulunamadı";
constexpr std::string_view kStatusInvalid = "paket durumu geçersiz";
constexpr std::string_view kNeedsLine = "önce siparişe ürün ekle";
constexpr std::string_view kNeedsCourier = "önce kurye seç";
constexpr std::string_view kVoidLinesFirst = "önce adisyondaki ürünleri iptal et";
constexpr std::string_view kDeliveryUpdated = "DELIVERY_UPDATED";
constexpr std::size_t kStatusChars = 12;
// A delivered order that was paid leaves the list this long after the delivery was created.
constexpr std::int64_t kDeliveredListWindow = 43200;

// The fields of a customer that a new delivery may create, read from the delivery's payload. The
// payload's `id` and `archived` are never among them: a delivery creates a customer, it never
// edits or archives one.
constexpr std::string_view kNewCustomerKeys[] = {
    "name",      "phone", "address", "note", "tax_no", "tax_office", "email", "credit_limit_kurus",
    "birth_date"};

// A missing key, 1 or the text "true" all count as false, so only an explicit JSON true marks an
// order prepaid or creates a customer.
bool literal_true(const modules::ActionContext& ctx, std::string_view key) {
  if (!ctx.payload.is_object()) return false;
  const auto it = ctx.payload.find(key);
  return it != ctx.payload.end() && it->is_boolean() && it->get<bool>();
}

// A deactivated staff member gives the same answer as an unknown id.
bool active_staff_exists(db::Connection& connection, std::int64_t staff_id) {
  return connection
      .query_optional_int64("SELECT id FROM staff WHERE id = ?1 AND is_active = 1", staff_id)
      .has_value();
}

// The customer of a new delivery, in the order of the screen's rules.
std::optional<std::int64_t> delivery_customer(db::Connection& connection,
                                              const modules::ActionContext& ctx,
                                              const std::string& phone) {
  // A customer chosen by id comes before the phone, even when the typed number belongs to someone
  // else.
  if (const std::optional<std::int64_t> id = modules::arg_opt_int(ctx, "customer_id")) {
    // An id that names no customer would reach the user as a foreign-key failure of the order.
    if (!connection.query_optional_int64("SELECT id FROM customers WHERE id = ?1", *id)) {
      throw db::not_found_error(customers::kCustomerNotFound);
    }
    return id;
  }
  // Without this test a delivery with no phone would be given the first customer stored without
  // one.
  if (!phone.empty()) {
    // The phone arrives already normalised, the form save_customer stores, so plain equality is
    // enough. Archived customers match too. This has to come before the creation below, since
    // save_customer refuses a number that is already held.
    if (const std::optional<std::int64_t> id = connection.query_optional_int64(
            "SELECT id FROM customers WHERE phone = ?1 ORDER BY id LIMIT 1", phone)) {
      return id;
    }
  }
  if (literal_true(ctx, "save_customer")) {
    // save_customer gets a payload of its own holding just the listed keys. The staff member is
    // passed on so that its rights rule still applies: a waiter sending a credit limit above 0 is
    // refused, and the delivery with him.
    modules::ActionContext customer;
    customer.staff_id = ctx.staff_id;
    customer.manager_pin = ctx.manager_pin;
    customer.payload = nlohmann::json::object();
    if (ctx.payload.is_object()) {
      for (const std::string_view key : kNewCustomerKeys) {
        const auto it = ctx.payload.find(key);
        if (it != ctx.payload.end()) customer.payload[std::string(key)] = *it;
      }
    }
    const nlohmann::json saved = customers::save_customer(connection, customer);
    return saved.at("id").get<std::int64_t>();
  }
  // A delivery needs no customer; its name, phone and address are stored in its own row.
  return std::nullopt;
}

// The delivery as it stood before update_delivery writes: the status decides whether it may change
// at all, the courier is the fallback when none is sent, and the prepaid flag decides on the
// payment at arrival.
struct StoredDelivery {
  std::string status;
  std::optional<std::int64_t> courier_id;
  bool prepaid = false;
};

StoredDelivery read_delivery(db::Connection& connection, std::int64_t order_id) {
  auto stmt = connection.prepare(
      "SELECT status, courier_id, is_prepaid FROM deliveries WHERE order_id = ?1");
  stmt.bind_all(order_id);
  if (!stmt.step()) throw db::not_found_error(kDeliveryNotFound);
  return StoredDelivery{stmt.text(0), stmt.opt_int64(1), stmt.int64(2) == 1};
}

// An order whose lines are all void counts as empty: it can be cancelled, but not prepared, sent
// out or delivered.
bool has_live_line(const db::OrderDetails& details) {
  for (const db::OrderItem& item : details.items) {
    if (item.status != db::ItemStatus::Void) return true;
  }
  return false;
}

bool has_pending_line(const db::OrderDetails& details) {
  for (const db::OrderItem& item : details.items) {
    if (item.status == db::ItemStatus::Pending) return true;
  }
  return false;
}

// Cancelling a delivery: its order must hold no live line. An order that was already cancelled
// (emptied and closed from the order screen) only takes the delivery with it; any other order
// is cancelled here, which refuses one with payments.
void cancel_delivery(db::Connection& connection, std::int64_t order_id,
                     const db::OrderDetails& details, std::optional<std::int64_t> staff_id) {
  if (has_live_line(details)) throw db::refused_error(kVoidLinesFirst);
  if (details.order.status != db::OrderStatus::Cancelled) {
    ops::cancel_order_if_empty(connection, order_id, staff_id);
  }
  connection.execute("UPDATE deliveries SET status = 'CANCELLED' WHERE order_id = ?1", order_id);
}

}  // namespace

std::int64_t insert_delivery_order(db::Connection& connection, const NewDelivery& input,
                                   std::optional<std::int64_t> staff_id) {
  // The name is joined to the prefix first and cut afterwards, so a long name loses its end and
  // the whole label stays within the order's limit. The deliveries row below keeps the name uncut.
  const std::string whole = std::string(kLabelPrefix) + input.name;
  const std::string label(db::first_characters(whole, ops::kMaxCustomerLabelChars));
  const std::int64_t order_id =
      ops::insert_takeaway_order(connection, std::string_view(label), staff_id).order.id;
  // The customer is written straight to the order, not through set_order_customer, so the birthday
  // rule does not run here. Without a customer this stores NULL.
  connection.execute("UPDATE orders SET customer_id = ?1 WHERE id = ?2", input.customer_id,
                     order_id);
  // Comes after the order because it needs the order's id. A delivery starts as NEW, with no
  // courier and neither time set.
  connection.execute(
      "INSERT INTO deliveries (order_id, channel, external_no, name, phone, address, note,\n"
      "  courier_id, status, is_prepaid, created_at, sent_at, delivered_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, 'NEW', ?8, ?9, NULL, NULL)",
      order_id, input.channel, input.external_no, input.name, input.phone, input.address,
      input.note, input.prepaid ? 1 : 0, db::now_unix_seconds());
  return order_id;
}

nlohmann::json list_deliveries(db::Connection& connection, const modules::ActionContext&) {
  const std::int64_t now = db::now_unix_seconds();
  // Cancelled deliveries are never listed. The window is 43200 seconds, or 12 hours: a delivered
  // one created 13 hours ago is gone once its order is no longer open, but stays while the order
  // is open. remaining_kurus stops at 0 when more was paid than the net. The summary joins the
  // lines that are not void in the order they were added, as in "2× Ayran, 1× Pide", and is null
  // without any.
  return modules::json_or_error(modules::query_json(
      connection,
      "SELECT d.order_id, d.channel, d.external_no, d.name, d.phone, d.address, d.note,\n"
      "  d.courier_id, s.name AS courier_name, d.status, d.is_prepaid, d.created_at, d.sent_at,\n"
      "  d.delivered_at, o.total_kurus - o.discount_kurus AS net_kurus,\n"
      "  MAX(0, o.total_kurus - o.discount_kurus - o.paid_kurus) AS remaining_kurus,\n"
      "  o.status = 'OPEN' AS is_open,\n"
      "  (SELECT group_concat(line, ', ') FROM (\n"
      "     SELECT i.quantity || '\u00d7 ' || i.product_name AS line FROM order_items AS i\n"
      "     WHERE i.order_id = d.order_id AND i.status != 'VOID' ORDER BY i.id)) AS summary\n"
      "FROM deliveries AS d\n"
      "JOIN orders AS o ON o.id = d.order_id\n"
      "LEFT JOIN staff AS s ON s.id = d.courier_id\n"
      "WHERE d.status IN ('NEW', 'PREPARING', 'ON_WAY')\n"
      "  OR (d.status = 'DELIVERED' AND (o.status = 'OPEN' OR d.created_at >= ?1))\n"
      "ORDER BY d.created_at, d.order_id",
      {now - kDeliveredListWindow}));
}

// Any active staff member can be a courier; no role is asked for. update_delivery accepts the same
// set through active_staff_exists.
nlohmann::json list_couriers(db::Connection& connection, const modules::ActionContext&) {
  return modules::json_or_error(modules::query_json_no_params(
      connection, "SELECT id, name FROM staff WHERE is_active = 1 ORDER BY name, id"));
}

nlohmann::json create_delivery(db::Connection& connection, const modules::ActionContext& ctx) {
  NewDelivery input;
  input.name = modules::arg_required_text(ctx, "name", kNameChars, kNameLabel);
  input.phone = customers::normalize_phone(modules::arg_text(ctx, "phone", kPhoneChars));
  input.address = modules::arg_required_text(ctx, "address", kAddressChars, kAddressLabel);
  // Stands after the checks of name and address because it may insert a customer, and after the
  // phone is normalised because it looks that form up.
  input.customer_id = delivery_customer(connection, ctx, input.phone);
  input.channel = modules::arg_choice(ctx, "channel", std::span<const std::string_view>(kChannels));
  input.external_no = modules::arg_text(ctx, "external_no", kExternalNoChars);
  input.note = modules::arg_text(ctx, "note", kNoteChars);
  // Nothing is paid at this point. The flag is stored, and update_delivery records the payment
  // when the order is delivered.
  input.prepaid = literal_true(ctx, "prepaid");
  const std::int64_t order_id = insert_delivery_order(connection, input, ctx.staff_id);
  return modules::order_result(ops::load_order_details(connection, order_id));
}

// The steps depend on their order: finished deliveries are refused first, the courier is settled
// before the status because ON_WAY needs one, and the payment comes after the status is written.
// An empty status changes the courier alone.
nlohmann::json update_delivery(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t order_id = modules::arg_required_int(ctx, "order_id");
  const StoredDelivery stored = read_delivery(connection, order_id);
  if (stored.status == "DELIVERED" || stored.status == "CANCELLED") {
    throw db::refused_error(kFinishedDelivery);
  }

  // A courier can be replaced, never removed; a stored one deactivated since no longer serves.
  std::optional<std::int64_t> courier = modules::arg_opt_int(ctx, "courier_id");
  if (!courier) courier = stored.courier_id;
  if (courier && !active_staff_exists(connection, *courier)) {
    throw db::not_found_error(kCourierNotFound);
  }
  // When no courier was sent this writes the stored one back, or NULL if there has never been one.
  connection.execute("UPDATE deliveries SET courier_id = ?1 WHERE order_id = ?2", courier,
                     order_id);

  const std::string status = modules::arg_text(ctx, "status", kStatusChars);
  const db::OrderDetails details = ops::load_order_details(connection, order_id);
  const bool live = has_live_line(details);

  if (status == "CANCELLED") {
    cancel_delivery(connection, order_id, details, ctx.staff_id);
  } else if (!status.empty()) {
    // NEW is not accepted, so a delivery cannot return to it. The other three are not tied to a
    // sequence: NEW may go straight to DELIVERED, and ON_WAY back to PREPARING.
    if (status != "PREPARING" && status != "ON_WAY" && status != "DELIVERED") {
      throw db::invalid_input_error(kStatusInvalid);
    }
    if (!live) throw db::refused_error(kNeedsLine);
    // The courier may come from this request or from an earlier one. DELIVERED does not ask for
    // one.
    if (status == "ON_WAY" && !courier) throw db::refused_error(kNeedsCourier);
    // Whichever of the three statuses comes first sends the waiting lines to the kitchen, so lines
    // added later go out with the next change. An order that is no longer open is left alone.
    if (has_pending_line(details) && details.order.status == db::OrderStatus::Open) {
      ops::send_pending_to_kitchen(connection, order_id, std::nullopt);
    }
    const std::int64_t now = db::now_unix_seconds();
    // sent_at is stamped at each ON_WAY and otherwise kept, so a delivery that goes from PREPARING
    // to DELIVERED has none. delivered_at is set only by DELIVERED.
    connection.execute(
        "UPDATE deliveries SET status = ?1,\n"
        "  sent_at = CASE WHEN ?1 = 'ON_WAY' THEN ?2 ELSE sent_at END,\n"
        "  delivered_at = CASE WHEN ?1 = 'DELIVERED' THEN ?2 ELSE NULL END\n"
        "WHERE order_id = ?3",
        status, now, order_id);
    if (status == "DELIVERED" && stored.prepaid) {
      // The order is loaded afresh so that the payment covers what is open now. With 30000 to pay
      // and 10000 already taken, 20000 is recorded as Online; with nothing left, or an order no
      // longer open, no payment is made.
      const db::Order order = ops::load_order(connection, order_id);
      if (order.status == db::OrderStatus::Open && order.remaining_kurus >= 1) {
        // Asked only when a payment will really be recorded, so a delivery with nothing left to
        // pay does not need an open session.
        cash::require_open_session(connection, ctx.staff_id.has_value());
        ops::record_payment(connection, order_id, order.remaining_kurus, db::PaymentMethod::Online,
                            std::nullopt, ctx.staff_id, std::nullopt);
      }
    }
  }

  // The log holds the courier in force after the update, or null, and the status as requested,
  // which is empty when only the courier was handled.
  nlohmann::json details_json = {{"courier_id", courier ? nlohmann::json(*courier) : nullptr},
                                 {"status", status}};
  audit::log_action(connection, kDeliveryUpdated, audit::kEntityOrder, order_id,
                    std::move(details_json), ctx.staff_id, std::nullopt);
  // Loaded again because the details read earlier predate the kitchen send, the cancellation and
  // the payment.
  nlohmann::json result = modules::order_result(ops::load_order_details(connection, order_id));
  // Set to false whatever became of the order, even when the payment above left nothing to pay.
  result["is_closed"] = false;
  return result;
}

void register_actions(modules::ActionTable& table) {
  table.add_read_only("deliveries", list_deliveries);
  table.add_read_only("couriers", list_couriers);
  table.add("create_delivery", create_delivery);
  table.add("update_delivery", update_delivery);
}

}  // namespace zelvorin::delivery
