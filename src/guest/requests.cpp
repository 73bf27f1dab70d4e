#include "guest/requests.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/menu_lines.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_int.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/records/record.hpp"
#include "core/settings.hpp"
#include "core/transaction.hpp"
#include "guest/qr.hpp"
#include "guest/request_prices.hpp"
#include "orders/kitchen/kitchen_send.hpp"
#include "orders/order_actions.hpp"
#include "orders/order_add.hpp"
#include "orders/order_open.hpp"
#include "orders/orders.hpp"

namespace zelvorin::qr {
namespace {

constexpr std::string_view kKindOrder = "ORDER";
constexpr std::string_view kKindBill = "BILL";
constexpr std::string_view kKindWaiter = "WAITER";
// The label of the throw-away order an order request is tried on; it never outlives the trial.
constexpr std::string_view kTrialLabel = "QR deneme";

// How the lines of an order request are tried.
enum class LineTrial {
  OnReader,     // the catalogue checks of the trial, writing nothing
  UnderWriter,  // the trial itself, on a throw-away order that is rolled back
};

// The member of an object, or null for a missing key or a value that is no object.
const nlohmann::json& member(const nlohmann::json& value, std::string_view key) {
  static const nlohmann::json kNull;
  if (!value.is_object()) return kNull;
  const auto it = value.find(key);
  return it == value.end() ? kNull : *it;
}

// The integer elements of an array, in order; anything else gives none.
std::vector<std::int64_t> integer_elements(const nlohmann::json& value) {
  std::vector<std::int64_t> ids;
  if (!value.is_array()) return ids;
  for (const nlohmann::json& element : value) {
    if (const auto id = db::json_int64(element)) ids.push_back(*id);
  }
  return ids;
}

nlohmann::json stored_item(const GuestItem& item, std::string name) {
  nlohmann::json stored = nlohmann::json::object();
  stored["modifier_ids"] = item.modifier_ids;
  stored["name"] = std::move(name);
  stored["portion_id"] = item.portion_id ? nlohmann::json(*item.portion_id) : nlohmann::json();
  stored["product_id"] = item.product_id;
  stored["quantity"] = item.quantity;
  return stored;
}

std::int64_t open_requests(db::Connection& connection, std::int64_t table_id) {
  return connection.query_int64(
      "SELECT COUNT(*) FROM qr_requests WHERE table_id = ?1 AND status = 'OPEN'", table_id);
}

// Tries every element on a takeaway order made for the purpose, inside one immediate transaction
// that is always rolled back: the first refusal of a line is the answer, and a success leaves no
// order, call number, stock move or audit record behind. Answers the items as they are stored.
nlohmann::json try_order(db::Connection& connection, const nlohmann::json& elements) {
  nlohmann::json stored = nlohmann::json::array();
  db::WriteScope trial(connection);
  const db::OrderDetails order = ops::insert_takeaway_order(connection, kTrialLabel, std::nullopt);
  const std::int64_t order_id = order.order.id;
  for (const nlohmann::json& element : elements) {
    const GuestItem item = read_guest_item_to_order(element);
    menu::add_order_line(connection, order_id, item.product_id, item.quantity, std::nullopt,
                         item.modifier_ids, item.portion_id, std::nullopt);
    std::string name;
    connection.for_each_row(
        "SELECT product_name FROM order_items WHERE order_id = ?1 AND product_id = ?2\n"
        "ORDER BY id DESC LIMIT 1",
        [&](const db::Statement& row) { name = row.text(0); }, order_id, item.product_id);
    stored.push_back(stored_item(item, std::move(name)));
  }
  // The rollback is said out loud so that its own failure is the answer; the scope then finds no
  // transaction left and does nothing.
  connection.execute_script("ROLLBACK");
  return stored;
}

// What the steps before the insert decided about a request.
struct Checked {
  enum class Outcome {
    Store,        // store the request below
    Acknowledge,  // a repeated waiter or bill call: answer {"ok": true}, store nothing
    LeftToTrial,  // the read found no refusal it can be sure of: the trial decides
  };
  Outcome outcome = Outcome::Store;
  std::int64_t table_id = 0;
  std::string kind;
  nlohmann::json items = nlohmann::json::array();
  std::string note;
};

// The steps of a request before its row is written, in their one order: the token, the kind, the
// table's open requests, a repeated call, for an order the switch, the item count and the lines,
// then the note. The read check and the locked body both run this, so a refusal seen on a reader
// is the one the body would give. Under the writer the lines are tried on a throw-away order;
// on a reader they get the catalogue checks of that trial (check_guest_lines), and when those
// cannot be sure of the outcome the note is not read either, as the trial might refuse first.
Checked check_request(db::Connection& connection, std::string_view token,
                      const nlohmann::json& body, LineTrial trial) {
  Checked checked;
  checked.table_id = resolve_token(connection, token).table_id;
  modules::ActionContext request;
  request.payload = body;
  checked.kind = modules::arg_choice(request, "kind", {kKindWaiter, kKindBill, kKindOrder});

  const std::int64_t open = open_requests(connection, checked.table_id);
  if (open >= kMaxOpenRequests) throw db::refused_error(kTooManyOpenRequests);

  if (checked.kind == kKindOrder) {
    if (!settings::get_flag(connection, settings::kQrOrdering)) {
      throw db::refused_error(kQrOrderingClosed);
    }
    const nlohmann::json elements = modules::arg_array(request, "items");
    if (elements.empty() || elements.size() > kMaxGuestItems) {
      throw db::invalid_input_error(kItemCountOutOfRange);
    }
    if (trial == LineTrial::UnderWriter) {
      checked.items = try_order(connection, elements);
    } else if (!check_guest_lines(connection, elements)) {
      checked.outcome = Checked::Outcome::LeftToTrial;
      return checked;
    }
  } else if (open > 0) {
    // A call or bill request while one of the same kind waits is acknowledged, not repeated.
    const std::int64_t same = connection.query_int64(
        "SELECT COUNT(*) FROM qr_requests WHERE table_id = ?1 AND status = 'OPEN' AND kind = ?2",
        checked.table_id, checked.kind);
    if (same > 0) {
      checked.outcome = Checked::Outcome::Acknowledge;
      return checked;
    }
  }

  checked.note = modules::arg_text(request, "note", kGuestNoteChars);
  return checked;
}

}  // namespace

GuestItem read_guest_item(const nlohmann::json& element) {
  GuestItem item;
  item.product_id = modules::read_int(element, "product_id");
  item.quantity = modules::read_int(element, "quantity");
  item.portion_id = db::json_int64(member(element, "portion_id"));
  item.modifier_ids = integer_elements(member(element, "modifier_ids"));
  return item;
}

GuestItem read_guest_item_to_order(const nlohmann::json& element) {
  GuestItem item = read_guest_item(element);
  if (item.quantity < 1 || item.quantity > kMaxGuestQuantity) {
    throw db::invalid_input_error(kGuestQuantityOutOfRange);
  }
  return item;
}

bool check_guest_lines(db::Connection& connection, const nlohmann::json& elements) {
  // The trial's order: a fresh takeaway order without a delivery, so its lines take the
  // TAKEAWAY channel price, as the trial's and the kiosk's do.
  db::Order order;
  order.order_type = db::OrderType::Takeaway;
  std::int64_t amounts = 0;
  for (const nlohmann::json& element : elements) {
    const GuestItem item = read_guest_item_to_order(element);
    const ops::CheckedLine line = menu::check_order_line(connection, order, item.product_id,
                                                         item.modifier_ids, item.portion_id);
    // A line dearer than a written line may be is refused here as the trial refuses it.
    const std::int64_t amount =
        ops::written_line_amount(item.quantity, line.unit_price_kurus, line.modifier_delta_sum);
    // Past this sum equal lines grown together in the trial might pass that bound on an earlier
    // line than the one a read would refuse.
    if (__builtin_add_overflow(amounts, amount, &amounts) || amounts > modules::kMaxAmountKurus) {
      return false;
    }
  }
  return true;
}

void refuse_guest_request_on_reader(db::Database& database, std::string_view token,
                                    const nlohmann::json& body) {
  database.with_reader([&](db::Connection& connection) {
    db::ReadScope scope(connection);
    check_request(connection, token, body, LineTrial::OnReader);
    scope.commit();
  });
}

nlohmann::json submit_guest_request(db::Database& database, std::string_view token,
                                    const nlohmann::json& body) {
  return database.with_lock([&](db::Connection& connection) -> nlohmann::json {
    const Checked checked = check_request(connection, token, body, LineTrial::UnderWriter);
    if (checked.outcome == Checked::Outcome::Acknowledge) return nlohmann::json{{"ok", true}};
    connection.execute(
        "INSERT INTO qr_requests (table_id, kind, note, items, status, created_at)\n"
        "VALUES (?1, ?2, ?3, ?4, 'OPEN', ?5)",
        checked.table_id, checked.kind, checked.note, db::json_text(checked.items),
        db::now_unix_seconds());
    return nlohmann::json{{"ok", true}};
  });
}

nlohmann::json qr_requests(db::Connection& connection, const modules::ActionContext&) {
  std::vector<modules::JsonRow> rows = modules::query_json_no_params(
      connection,
      "SELECT r.id, r.table_id, t.name AS table_name, r.kind, r.note, r.items, r.created_at\n"
      "FROM qr_requests AS r INNER JOIN tables AS t ON t.id = r.table_id\n"
      "WHERE r.status = 'OPEN'\n"
      "ORDER BY r.id");
  RequestPricer pricer(connection);
  for (modules::JsonRow& row : rows) {
    nlohmann::json parsed = nlohmann::json::array();
    if (row["items"].is_string()) {
      nlohmann::json read = nlohmann::json::parse(row["items"].get<std::string>(), nullptr, false);
      if (!read.is_discarded()) parsed = std::move(read);
    }
    // The stored items name ids only: what the waiter confirms (the options chosen, each line's
    // amount and the total) is read from the catalogue beside them.
    pricer.add_item_details(parsed, row);
    row["items"] = std::move(parsed);
  }
  return modules::json_or_error(std::move(rows));
}

nlohmann::json answer_qr(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t id = modules::arg_required_int(ctx, "id");
  const bool accept = modules::arg_flag(ctx, "accept");

  std::int64_t table_id = 0;
  std::string kind;
  std::string note;
  std::string items_text;
  {
    auto row = connection.prepare(
        "SELECT table_id, kind, note, items FROM qr_requests WHERE id = ?1 AND status = 'OPEN'");
    row.bind_all(id);
    if (!row.step()) throw db::refused_error(kRequestAlreadyAnswered);
    table_id = row.int64(0);
    kind = row.text(1);
    note = row.text(2);
    items_text = row.text(3);
  }
  connection.execute("UPDATE qr_requests SET status = ?1, handled_by = ?2 WHERE id = ?3",
                     accept ? "ACCEPTED" : "REJECTED", ctx.staff_id, id);
  if (!accept || kind != kKindOrder) return nullptr;

  const db::OrderDetails opened = ops::open_table_order(connection, table_id, ctx.staff_id);
  const std::int64_t order_id = opened.order.id;
  bool had_pending = false;
  for (const db::OrderItem& line : opened.items) {
    if (line.status == db::ItemStatus::Pending) had_pending = true;
  }

  const nlohmann::json stored = nlohmann::json::parse(items_text, nullptr, false);
  const std::optional<std::string> line_note =
      note.empty() ? std::nullopt : std::optional<std::string>(note);
  if (stored.is_array()) {
    for (const nlohmann::json& element : stored) {
      const GuestItem item = read_guest_item(element);
      menu::add_order_line(connection, order_id, item.product_id, item.quantity, line_note,
                           item.modifier_ids, item.portion_id, std::nullopt);
    }
  }

  const bool sent = !had_pending;
  const db::OrderDetails details =
      sent ? ops::send_pending_to_kitchen(connection, order_id, std::nullopt)
           : ops::load_order_details(connection, order_id);
  nlohmann::json result = modules::order_result(details);
  result["is_sent"] = sent;
  return result;
}

}  // namespace zelvorin::qr
