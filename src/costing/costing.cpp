/*
 * Gives ingredients and products the same stock operations, with each function choosing the table
 * by ItemKind so that callers need not know where the row lives. Both the stock change and the
 * adjustment begin with load_stock_item, which is where an unknown id is refused. Changing the
 * stock, storing an average and booking an adjustment are separate writes, so a caller that needs
 * more than one makes each call itself. Nothing is kept between calls; the caller's transaction is
 * what ties the writes together.
 */
#include "costing/costing.hpp"

#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/payload.hpp"
#include "costing/counts.hpp"
#include "costing/purchases.hpp"
#include "staff/staff.hpp"
#include "stock/stock.hpp"
#include "stock/stock_levels.hpp"

namespace zelvorin::costing {
namespace {

constexpr std::string_view kAdjustmentCount = "COUNT";
constexpr std::string_view kAdjustmentWaste = "WASTE";

}  // namespace

std::string_view spelling(ItemKind kind) {
  return kind == ItemKind::Product ? alerts::kKindProduct : alerts::kKindIngredient;
}

ItemKind item_kind_of_stored(std::string_view text) {
  return text == alerts::kKindProduct ? ItemKind::Product : ItemKind::Ingredient;
}

ItemKind read_item_kind(const nlohmann::json& object) {
  if (object.is_object()) {
    auto it = object.find("item_kind");
    if (it != object.end() && it->is_string()) {
      const std::string& text = it->get_ref<const std::string&>();
      if (text == alerts::kKindProduct) return ItemKind::Product;
      if (text == alerts::kKindIngredient) return ItemKind::Ingredient;
    }
  }
  throw db::invalid_input_error(kItemKindInvalid);
}

StockItem load_stock_item(db::Connection& connection, ItemKind kind, std::int64_t item_id) {
  // Both queries return the same five columns in the same order, with literals standing in for
  // what a table does not supply, because the reads below go by position. A column added to one
  // query has to be added to the other.
  auto stmt = connection.prepare(
      kind == ItemKind::Product
          ? "SELECT name, 'adet', stock_qty, avg_cost_milli, track_stock FROM products WHERE id = "
            "?1"
          : "SELECT name, unit, stock_qty, avg_cost_milli, 1 FROM ingredients WHERE id = ?1");
  stmt.bind_all(item_id);
  if (!stmt.step()) throw db::not_found_error(stock::kStockItemNotFound);
  StockItem item;
  item.name = stmt.text(0);
  item.unit = stmt.text(1);
  item.stock_qty = stmt.int64(2);
  item.avg_cost_milli = stmt.int64(3);
  item.is_tracked = stmt.flag(4);
  return item;
}

void change_item_stock(db::Connection& connection, ItemKind kind, std::int64_t item_id,
                       std::int64_t delta, std::string_view reason,
                       std::optional<std::int64_t> staff_id) {
  const StockItem item = load_stock_item(connection, kind, item_id);
  // The sum is worked out here before any write, so an overflow or a shortage leaves the row
  // untouched. With 5 in stock, a delta of -5 leaves 0 and passes, while -7 would leave -2 and is
  // refused under the item's name.
  const std::int64_t new_stock = modules::checked_add(item.stock_qty, delta);
  if (new_stock < 0)
    throw db::refused_error(item.name + std::string(stock::kNamedStockInsufficient));
  const std::int64_t now = db::now_unix_seconds();
  if (kind == ItemKind::Product) {
    // Adding the delta in SQL gives the same figure as new_stock only while no one else can write
    // between the load and this update, which the caller's transaction ensures.
    connection.execute("UPDATE products SET stock_qty = stock_qty + ?1 WHERE id = ?2", delta,
                       item_id);
    connection.execute(
        "INSERT INTO stock_moves (product_id, delta, reason, staff_id, created_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        item_id, delta, reason, staff_id, now);
  } else {
    connection.execute("UPDATE ingredients SET stock_qty = stock_qty + ?1 WHERE id = ?2", delta,
                       item_id);
    connection.execute(
        "INSERT INTO ingredient_moves (ingredient_id, delta, reason, staff_id, created_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        item_id, delta, reason, staff_id, now);
  }
}

// The average is stored as given, in thousandths of a kuruş. change_item_stock does not touch it,
// so a caller whose stock change also alters the average has to make both calls.
void set_average_cost(db::Connection& connection, ItemKind kind, std::int64_t item_id,
                      std::int64_t avg_cost_milli) {
  if (kind == ItemKind::Product) {
    connection.execute("UPDATE products SET avg_cost_milli = ?1 WHERE id = ?2", avg_cost_milli,
                       item_id);
  } else {
    connection.execute("UPDATE ingredients SET avg_cost_milli = ?1 WHERE id = ?2", avg_cost_milli,
                       item_id);
  }
}

void insert_adjustment(db::Connection& connection, AdjustmentKind kind, ItemKind item_kind,
                       std::int64_t item_id, std::int64_t delta, std::int64_t cost_kurus,
                       std::string_view reason, std::optional<std::int64_t> staff_id) {
  // Loaded for the name and unit alone, so the booked row keeps them even if the item is renamed
  // later. The delta is recorded, not applied: the stock itself moves through change_item_stock. A
  // positive cost_kurus is a loss, since the profit report subtracts the sum of this column.
  const StockItem item = load_stock_item(connection, item_kind, item_id);
  connection.execute(
      "INSERT INTO stock_adjustments\n"
      "(kind, item_kind, item_id, name, unit, delta, cost_kurus, reason, created_at, staff_id)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      kind == AdjustmentKind::Count ? kAdjustmentCount : kAdjustmentWaste, spelling(item_kind),
      item_id, item.name, item.unit, delta, cost_kurus, reason, db::now_unix_seconds(), staff_id);
}

void require_costing(db::Connection& connection, std::optional<std::int64_t> staff_id) {
  // The shared base check answers a missing member with the login prompt; the costing screens
  // answer it with their own denial, as they do for a waiter.
  if (!staff_id) throw db::denied_error(kCostingDenied);
  staff::require_not_waiter(connection, staff_id, kCostingDenied);
}

void register_actions(modules::ActionTable& table) {
  table.add_read_only("stock_items", stock_items);
  table.add("record_count", record_count);
  table.add("record_waste", record_waste);
  table.add_read_only("adjustments", adjustments);
  table.add_read_only("suppliers", suppliers);
  table.add("save_supplier", save_supplier);
  table.add("save_purchase", save_purchase);
  table.add("cancel_purchase", cancel_purchase);
  table.add_read_only("purchases", purchases);
  table.add("pay_supplier", pay_supplier);
}

}  // namespace zelvorin::costing
