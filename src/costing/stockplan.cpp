/*
 * Works out which items to buy again and follows supplier orders from open to cancelled or
 * received. The reorder list combines stock, minimum and recent use into figures, keeps only items
 * in need and adds their last supplier and price. An order records what was asked for and moves
 * neither stock nor money. Receiving it hands the lines sent with the receipt to
 * costing::save_purchase and links the resulting purchase to the order. Cancelling and receiving
 * both require an open order, and nothing here opens one again.
 */
#include "costing/stockplan.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "costing/costing.hpp"
#include "costing/purchases.hpp"
#include "staff/rights.hpp"
#include "stock/stock_levels.hpp"

namespace zelvorin::stockplan {
namespace {

constexpr std::string_view kOrderLineCount = "siparişte 1 ile 100 arası kalem olmalı";
constexpr std::string_view kOrderQtyTooSmall = "sipariş miktarı en az 1 olmalı";
constexpr std::string_view kOrderNotFound = "sipariş bulunamadı";
constexpr std::string_view kOrderNotOpen = "sipariş açık değil";
constexpr std::string_view kStatusOpen = "OPEN";

constexpr std::size_t kMaxOrderLines = 100;
// The same upper limit as for a purchase line, so whatever can be ordered in one line can also be
// received in one.
constexpr std::int64_t kMaxOrderQty = 1000000000;
constexpr std::size_t kOrderNoteChars = 200;
constexpr std::size_t kDocNoChars = 40;
// Only limits the text that is passed on; save_purchase decides which values it accepts.
constexpr std::size_t kPaidChars = 10;

constexpr std::int64_t kDefaultCoverDays = 7;
constexpr std::int64_t kMinCoverDays = 1;
constexpr std::int64_t kMaxCoverDays = 60;
// The use of the last 14 days, in seconds and in days.
constexpr std::int64_t kUseWindowSeconds = 1209600;
// Must change together with kUseWindowSeconds (14 × 86400 = 1209600). Otherwise the use of one
// period would be divided by the days of another.
constexpr std::int64_t kUseWindowDays = 14;

__extension__ typedef __int128 Int128;

// One item of the reorder list before its figures.
struct ReorderItem {
  costing::ItemKind kind = costing::ItemKind::Ingredient;
  std::int64_t id = 0;
  std::string name;
  std::string unit;
  std::int64_t stock_qty = 0;
  std::int64_t min_qty = 0;
};

// The net use per item id since `since`: minus the sum of the SATIS, IPTAL and FIRE moves, one
// grouped pass over the window's moves.
std::unordered_map<std::int64_t, std::int64_t> use_since(db::Connection& connection,
                                                         costing::ItemKind kind,
                                                         std::int64_t since) {
  std::unordered_map<std::int64_t, std::int64_t> used;
  // Turns the summed stock change into use: moves of -30 and +2 add up to -28 and are kept as 28.
  // The result is below 0 when more came back than went out. The subtraction is checked because
  // the lowest 64-bit value has no positive counterpart.
  const auto keep = [&used](const db::Statement& row) {
    used[row.int64(0)] = modules::checked_sub(0, row.int64(1));
  };
  // Ingredients and products have separate move tables and separate ids, so each kind gets a map
  // of its own. An item without such moves in the window has no entry.
  if (kind == costing::ItemKind::Ingredient) {
    connection.for_each_row(
        "SELECT ingredient_id, SUM(delta) FROM ingredient_moves\n"
        "WHERE created_at >= ?1 AND reason IN ('SATIS', 'IPTAL', 'FIRE')\n"
        "GROUP BY ingredient_id",
        keep, since);
  } else {
    connection.for_each_row(
        "SELECT product_id, SUM(delta) FROM stock_moves\n"
        "WHERE created_at >= ?1 AND reason IN ('SATIS', 'IPTAL', 'FIRE')\n"
        "GROUP BY product_id",
        keep, since);
  }
  return used;
}

std::vector<ReorderItem> reorder_items(db::Connection& connection) {
  std::vector<ReorderItem> items;
  // Builds the row reader for one kind. It reads by position, so both queries must select id,
  // name, unit, stock and minimum in this order.
  const auto add = [&items](costing::ItemKind kind) {
    return [&items, kind](const db::Statement& row) {
      items.push_back({kind, row.int64(0), row.text(1), row.text(2), row.int64(3), row.int64(4)});
    };
  };
  connection.for_each_row(
      "SELECT id, name, unit, stock_qty, min_qty FROM ingredients WHERE is_active = 1",
      add(costing::ItemKind::Ingredient));
  // Products have the fixed unit 'adet' in the place of the unit column. Those whose stock is not
  // tracked are left out, as the list is worked out from the stock figure.
  connection.for_each_row(
      "SELECT id, name, 'adet', stock_qty, min_qty FROM products\n"
      "WHERE is_active = 1 AND track_stock = 1",
      add(costing::ItemKind::Product));
  return items;
}

// The item's latest purchase line of a purchase that stands and whose supplier exists, or null.
nlohmann::json last_purchase(db::Connection& connection, const ReorderItem& item) {
  auto stmt = connection.prepare(
      "SELECT p.supplier_id, s.name, l.cost_kurus, l.qty\n"
      "FROM purchase_lines AS l\n"
      "INNER JOIN purchases AS p ON p.id = l.purchase_id\n"
      "INNER JOIN suppliers AS s ON s.id = p.supplier_id\n"
      "WHERE l.item_kind = ?1 AND l.item_id = ?2 AND p.is_cancelled = 0\n"
      "ORDER BY l.purchase_id DESC LIMIT 1");
  stmt.bind_all(costing::spelling(item.kind), item.id);
  // An item never bought, or bought only in cancelled purchases, has null as its last purchase.
  if (!stmt.step()) return nullptr;
  // Keeps the divisor at 1 or more. The unit price is cut to whole kuruş: 3 units for 250 give 83.
  const std::int64_t qty = std::max<std::int64_t>(stmt.int64(3), 1);
  return nlohmann::json{{"supplier_id", stmt.int64(0)},
                        {"supplier_name", stmt.text(1)},
                        {"unit_cost_kurus", stmt.int64(2) / qty}};
}

// The order's supplier and status; "sipariş bulunamadı" without a row.
std::pair<std::int64_t, std::string> load_order_state(db::Connection& connection,
                                                      std::int64_t order_id) {
  auto stmt = connection.prepare("SELECT supplier_id, status FROM supplier_orders WHERE id = ?1");
  stmt.bind_all(order_id);
  if (!stmt.step()) throw db::not_found_error(kOrderNotFound);
  return {stmt.int64(0), stmt.text(1)};
}

}  // namespace

void require_stock(db::Connection& connection, std::optional<std::int64_t> staff_id) {
  // The grant-or-base rule answers a missing member with the login prompt; the stock plan answers
  // it with its own denial.
  if (!staff_id) throw db::denied_error(kStockDenied);
  rights::require_grant_or_base(connection, staff_id, rights::kStock, kStockDenied);
}

// A number outside the range is moved to the nearest limit instead of being refused: 0 becomes 1
// and 90 becomes 60.
std::int64_t cover_days(const modules::ActionContext& ctx) {
  const std::optional<std::int64_t> days = modules::arg_opt_int(ctx, "cover_days");
  if (!days) return kDefaultCoverDays;
  return std::clamp(*days, kMinCoverDays, kMaxCoverDays);
}

// With a stock of 20, a minimum of 10, 100 used and 7 days to cover, the daily use is (100 + 13) /
// 14 = 8 and the stock lasts 20 / 8 = 2 days. The target is max(10 + 56, 20) = 66, so 46 are
// suggested, and the item is kept because 2 is less than 7.
ReorderFigures reorder_figures(std::int64_t stock_qty, std::int64_t min_qty, std::int64_t used,
                               std::int64_t cover) {
  ReorderFigures figures;
  // A net use below 0 counts as none. The daily figure is rounded up, so even a single unit used
  // in the window gives 1 a day and never 0.
  const Int128 use = std::max<std::int64_t>(used, 0);
  // At most (2^63 + 12) / 14: always a 64-bit figure.
  figures.daily_use = static_cast<std::int64_t>((use + (kUseWindowDays - 1)) / kUseWindowDays);
  // -1 stands for an item without use, which also avoids dividing by 0. A stock below 0 counts as
  // empty and lasts 0 days.
  figures.days_left =
      figures.daily_use == 0 ? -1 : std::max<std::int64_t>(stock_qty, 0) / figures.daily_use;
  // Covers the wanted days on top of the minimum, but aims for at least twice the minimum so that
  // an unused item is refilled too: with a minimum of 10 and a stock of 8, the target is 20 and 12
  // are suggested.
  const Int128 target = std::max(static_cast<Int128>(min_qty) + Int128{figures.daily_use} * cover,
                                 Int128{2} * min_qty);
  // Stays in 128 bits, since a stock far below 0 adds to the target; the caller checks the range
  // before narrowing it.
  figures.suggested = target - stock_qty;
  // An item is kept when it is at or below its minimum, or when its use will empty it before the
  // covered days are over. The test on `used` is needed because the -1 of an unused item is also
  // less than `cover`.
  figures.keep =
      figures.suggested > 0 && (stock_qty <= min_qty || (used > 0 && figures.days_left < cover));
  return figures;
}

nlohmann::json save_supplier_order(db::Connection& connection, const modules::ActionContext& ctx) {
  require_stock(connection, ctx.staff_id);
  const std::int64_t supplier_id = modules::arg_required_int(ctx, "supplier_id");
  if (connection.query_int64("SELECT COUNT(*) FROM suppliers WHERE id = ?1", supplier_id) == 0) {
    throw db::not_found_error(costing::kSupplierNotFound);
  }
  const nlohmann::json lines = modules::arg_array(ctx, "lines");
  if (lines.empty() || lines.size() > kMaxOrderLines) {
    throw db::invalid_input_error(kOrderLineCount);
  }
  const std::string note = modules::arg_text(ctx, "note", kOrderNoteChars);
  const std::int64_t now = db::now_unix_seconds();
  connection.execute(
      "INSERT INTO supplier_orders (supplier_id, note, status, created_at, staff_id)\n"
      "VALUES (?1, ?2, 'OPEN', ?3, ?4)",
      supplier_id, note, now, ctx.staff_id);
  // Taken before the line inserts, which change the last row id.
  const std::int64_t order_id = connection.last_insert_rowid();

  for (const nlohmann::json& element : lines) {
    modules::ActionContext line;
    line.staff_id = ctx.staff_id;
    line.payload = element;
    const std::string kind_text =
        modules::arg_choice(line, "item_kind", {alerts::kKindProduct, alerts::kKindIngredient});
    const std::int64_t qty = modules::read_int(element, "qty");
    if (qty < 1 || qty > kMaxOrderQty) throw db::invalid_input_error(kOrderQtyTooSmall);
    const std::int64_t item_id = modules::read_int(element, "item_id");
    const costing::ItemKind kind = costing::item_kind_of_stored(kind_text);
    // Supplies the name and unit copied into the line, so the order keeps them as they were when
    // it was placed.
    const costing::StockItem item = costing::load_stock_item(connection, kind, item_id);
    connection.execute(
        "INSERT INTO supplier_order_lines (order_id, item_kind, item_id, name, unit, qty)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        order_id, kind_text, item_id, item.name, item.unit, qty);
  }
  return nlohmann::json{{"id", order_id}};
}

nlohmann::json supplier_orders(db::Connection& connection, const modules::ActionContext& ctx) {
  require_stock(connection, ctx.staff_id);
  // The comparison with 'OPEN' yields 1 or 0, so descending order puts open orders first. The
  // limit therefore drops the oldest closed orders before it reaches any open one.
  std::vector<modules::JsonRow> rows = modules::query_json_no_params(
      connection,
      "SELECT o.id, o.supplier_id, s.name AS supplier_name, s.phone AS supplier_phone, o.note,\n"
      "  o.status, o.created_at, o.purchase_id\n"
      "FROM supplier_orders AS o INNER JOIN suppliers AS s ON s.id = o.supplier_id\n"
      "ORDER BY o.status = 'OPEN' DESC, o.id DESC LIMIT 100");
  for (modules::JsonRow& row : rows) {
    row["lines"] = modules::json_or_error(
        modules::query_json(connection,
                            "SELECT item_kind, item_id, name, unit, qty FROM supplier_order_lines\n"
                            "WHERE order_id = ?1 ORDER BY rowid",
                            {row.at("id").get<std::int64_t>()}));
  }
  return modules::json_or_error(std::move(rows));
}

nlohmann::json cancel_supplier_order(db::Connection& connection,
                                     const modules::ActionContext& ctx) {
  require_stock(connection, ctx.staff_id);
  const std::int64_t id = modules::arg_required_int(ctx, "id");
  // The status test is part of the update, so an unknown, cancelled or received order changes no
  // row and gets the same refusal.
  if (connection.execute(
          "UPDATE supplier_orders SET status = 'CANCELLED' WHERE id = ?1 AND status = 'OPEN'",
          id) != 1) {
    throw db::refused_error(kOrderNotOpen);
  }
  return nullptr;
}

nlohmann::json receive_supplier_order(db::Connection& connection,
                                      const modules::ActionContext& ctx) {
  // Receiving books a purchase, so only the purchase rights admit it; the stock grant does not.
  costing::require_costing(connection, ctx.staff_id);
  const std::int64_t id = modules::arg_required_int(ctx, "id");
  // Reading the row first separates an unknown order from one that is no longer open, and supplies
  // the supplier for the purchase.
  const auto [supplier_id, status] = load_order_state(connection, id);
  if (status != kStatusOpen) throw db::refused_error(kOrderNotOpen);

  modules::ActionContext purchase;
  purchase.staff_id = ctx.staff_id;
  // Shaped like the payload of a direct purchase. The supplier comes from the order, while the
  // lines come from the receipt, so delivered quantities and costs may differ from what was
  // ordered; the stored order lines are not consulted.
  purchase.payload = nlohmann::json{
      {"supplier_id", supplier_id},
      {"doc_no", modules::arg_text(ctx, "doc_no", kDocNoChars)},
      {"paid", modules::arg_text(ctx, "paid", kPaidChars)},
      {"lines", modules::arg_array(ctx, "lines")},
  };
  // Runs before the order is marked, because the mark needs the purchase id. If the purchase is
  // refused, the error leaves here and the order is still open.
  nlohmann::json result = costing::save_purchase(connection, purchase);
  const std::int64_t purchase_id = modules::read_int(result, "id");
  connection.execute(
      "UPDATE supplier_orders SET status = 'RECEIVED', purchase_id = ?1 WHERE id = ?2", purchase_id,
      id);
  return result;
}

nlohmann::json reorder(db::Connection& connection, const modules::ActionContext& ctx) {
  require_stock(connection, ctx.staff_id);
  const std::int64_t cover = cover_days(ctx);
  const std::int64_t since = db::now_unix_seconds() - kUseWindowSeconds;

  const std::vector<ReorderItem> items = reorder_items(connection);
  // One grouped query for each kind replaces a query per item.
  const auto ingredient_use = use_since(connection, costing::ItemKind::Ingredient, since);
  const auto product_use = use_since(connection, costing::ItemKind::Product, since);

  nlohmann::json rows = nlohmann::json::array();
  for (const ReorderItem& item : items) {
    // The kind picks the map, since an ingredient and a product can have the same id.
    const auto& uses = item.kind == costing::ItemKind::Product ? product_use : ingredient_use;
    const auto found = uses.find(item.id);
    const std::int64_t used = found == uses.end() ? 0 : found->second;
    const ReorderFigures figures = reorder_figures(item.stock_qty, item.min_qty, used, cover);
    // Comes before the range check and the purchase lookup, so an item not in need costs no
    // further query and cannot fail the list.
    if (!figures.keep) continue;
    if (figures.suggested > std::numeric_limits<std::int64_t>::max()) {
      throw modules::amount_overflow_error();
    }
    rows.push_back(nlohmann::json{
        {"item_kind", costing::spelling(item.kind)},
        {"item_id", item.id},
        {"name", item.name},
        {"unit", item.unit},
        {"stock_qty", item.stock_qty},
        {"min_qty", item.min_qty},
        {"used", used},
        {"daily_use", figures.daily_use},
        {"days_left", figures.days_left},
        {"suggested", static_cast<std::int64_t>(figures.suggested)},
        {"last", last_purchase(connection, item)},
    });
  }
  return rows;
}

// The two lists only select and are added as read-only; the other three actions write rows.
void register_actions(modules::ActionTable& table) {
  table.add("save_supplier_order", save_supplier_order);
  table.add_read_only("supplier_orders", supplier_orders);
  table.add("cancel_supplier_order", cancel_supplier_order);
  table.add("receive_supplier_order", receive_supplier_order);
  table.add_read_only("reorder", reorder);
}

}  // namespace zelvorin::stockplan
