/*
 * Records incoming phone calls and lists the recent unseen ones with the matching customer and
 * that customer's last closed order. A call enters either through log_incoming_call, which checks
 * a device key and takes the database lock itself, or through the log_call action on a connection
 * it is handed. Both normalise the number before storing it, because the list finds the customer
 * by exact equality of phone texts. A call leaves the list once seen_call marks it or it grows too
 * old; its row stays.
 */
#include "guest/calls.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "customers/customer_text.hpp"
#include "guest/feedback.hpp"

namespace zelvorin::guest {
namespace {

void insert_call(db::Connection& connection, const std::string& phone) {
  connection.execute("INSERT INTO calls (phone, created_at) VALUES (?1, ?2)", phone,
                     db::now_unix_seconds());
}

nlohmann::json log_locked(db::Connection& connection, std::string_view key,
                          const nlohmann::json& body) {
  // The key is checked before the body is read, so a wrong key fails the same way whatever the
  // phone.
  if (!settings::device_key_matches(connection, settings::kPlatformKey, key)) {
    throw db::denied_error(kCallerKeyInvalid);
  }
  const std::string phone = customers::normalize_phone(modules::read_str(body, "phone"));
  if (phone.size() < kMinPhoneDigits || phone.size() > kMaxFeedPhoneDigits) {
    throw db::invalid_input_error(kPhoneInvalid);
  }
  insert_call(connection, phone);
  return nlohmann::json{{"ok", true}};
}

// The customer's latest closed order with the lines that are not void as "2× Latte, 1× Brownie".
nlohmann::json last_closed_order(db::Connection& connection, std::int64_t customer_id) {
  // Void lines are left out; an order with no other lines gets an empty summary, since
  // group_concat over no rows is NULL. Of orders closed in the same second, the higher id wins.
  std::vector<modules::JsonRow> rows = modules::query_json(
      connection,
      "SELECT o.id, o.closed_at,\n"
      "  COALESCE((SELECT group_concat(line, ', ') FROM (\n"
      "     SELECT i.quantity || '\u00d7 ' || i.product_name AS line FROM order_items AS i\n"
      "     WHERE i.order_id = o.id AND i.status != 'VOID' ORDER BY i.id)), '') AS summary\n"
      "FROM orders AS o\n"
      "WHERE o.customer_id = ?1 AND o.status = 'CLOSED'\n"
      "ORDER BY o.closed_at DESC, o.id DESC LIMIT 1",
      {customer_id});
  return rows.empty() ? nlohmann::json(nullptr) : std::move(rows.front());
}

}  // namespace

nlohmann::json log_incoming_call(db::Database& database, std::string_view key,
                                 const nlohmann::json& body) {
  return database.with_lock(
      [&](db::Connection& connection) { return log_locked(connection, key, body); });
}

nlohmann::json recent_calls(db::Connection& connection) {
  const std::int64_t now = db::now_unix_seconds();
  // The age bound is strict: a call exactly kCallListSeconds old is no longer listed.
  std::vector<modules::JsonRow> rows =
      modules::query_json(connection,
                          "SELECT id, phone, created_at FROM calls\n"
                          "WHERE is_seen = 0 AND created_at > ?1\n"
                          "ORDER BY id DESC LIMIT ?2",
                          {now - kCallListSeconds, kCallListSize});
  for (modules::JsonRow& call : rows) {
    // Archived customers never match, and when several active ones share a phone the lowest id is
    // taken.
    std::vector<modules::JsonRow> found = modules::query_json(
        connection,
        "SELECT id, name, address, note FROM customers WHERE phone = ?1 AND is_active = 1\n"
        "ORDER BY id LIMIT 1",
        {call.at("phone").get<std::string>()});
    // An unknown caller gets a null customer and no last_order key at all.
    if (found.empty()) {
      call["customer"] = nullptr;
      continue;
    }
    // This must come before the next line, which moves the customer row that the id is read from.
    call["last_order"] = last_closed_order(connection, found.front().at("id").get<std::int64_t>());
    call["customer"] = std::move(found.front());
  }
  return modules::json_or_error(std::move(rows));
}

nlohmann::json calls(db::Connection& connection, const modules::ActionContext&) {
  return recent_calls(connection);
}

nlohmann::json log_call(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::string phone =
      customers::normalize_phone(modules::arg_text(ctx, "phone", kLogCallPhoneChars));
  if (phone.size() < kMinPhoneDigits) throw db::invalid_input_error(kPhoneInvalid);
  insert_call(connection, phone);
  return recent_calls(connection);
}

nlohmann::json seen_call(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t id = modules::arg_required_int(ctx, "id");
  // An id that matches no call changes nothing and still answers null, so repeating the action is
  // harmless.
  connection.execute("UPDATE calls SET is_seen = 1 WHERE id = ?1", id);
  return nullptr;
}

void register_contact_actions(modules::ActionTable& table) {
  table.add_read_only("feedback", feedback);
  table.add_read_only("calls", calls);
  table.add("log_call", log_call);
  table.add("seen_call", seen_call);
}

}  // namespace zelvorin::guest
