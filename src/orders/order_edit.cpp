#include "orders/order_edit.hpp"

#include <nlohmann/json.hpp>

#include "catalog/pricing_combos.hpp"
#include "core/error.hpp"
#include "core/transaction.hpp"
#include "orders/modifier_rules.hpp"
#include "orders/order_add.hpp"
#include "orders/orders.hpp"
#include "staff/audit.hpp"

namespace zelvorin::ops {
namespace {

bool is_pending(const db::OrderItem& item) { return item.status == db::ItemStatus::Pending; }

// Every edit ends the same way: the audit record of the line, then the order as it now stands
// (the order as loaded by the edit, with what the edit wrote to it applied), its lines read
// before the commit so the answer is what was committed.
db::OrderDetails finish_edit(db::WriteScope& scope, db::Connection& connection, db::Order order,
                             const db::OrderItem& item, std::string_view action,
                             nlohmann::json details) {
  audit::log_action(connection, action, audit::kEntityOrderItem, item.id, std::move(details),
                    std::nullopt, std::nullopt);
  db::OrderDetails answer = complete_order_details(connection, std::move(order));
  scope.commit();
  return answer;
}

// finish_edit for an edit that changed amounts: the totals recomputed first, from the lines read
// once for them and for the answer (see finish_line_change).
db::OrderDetails finish_amount_edit(db::WriteScope& scope, db::Connection& connection,
                                    LoadedOrder loaded, const db::OrderItem& item,
                                    std::string_view action, nlohmann::json details) {
  db::OrderDetails answer = finish_line_change(connection, std::move(loaded), [&] {
    audit::log_action(connection, action, audit::kEntityOrderItem, item.id, std::move(details),
                      std::nullopt, std::nullopt);
  });
  scope.commit();
  return answer;
}

}  // namespace

db::OrderDetails set_pending_quantity(db::Connection& connection, std::int64_t item_id,
                                      std::int64_t quantity) {
  if (quantity < 1) throw db::invalid_input_error(kQuantityBelowOne);
  db::WriteScope scope(connection);
  if (quantity > kMaxEditedQuantity) throw db::invalid_input_error(kQuantityAboveMax);

  const db::OrderItem item = load_order_item(connection, item_id);
  if (!is_pending(item)) throw db::refused_error(kSentLineQuantityFixed);
  if (item.is_comp && quantity > item.quantity) throw db::refused_error(kCompLineCannotGrow);
  LoadedOrder loaded = load_order_for_change(connection, item.order_id);
  ensure_order_open(loaded.order);

  // The amount is not stored; it is worked out only so that a quantity whose amount would not
  // fit is refused before anything is written.
  written_line_amount(quantity, item.unit_price_kurus, sum_line_modifier_deltas(item.modifiers));

  // Both quantities lie in 1..99 here, so the difference cannot overflow.
  const std::int64_t difference = quantity - item.quantity;
  if (difference > 0) {
    pricing::consume_line_stock(connection, item.product_id, difference, item.id);
  } else if (difference < 0) {
    pricing::restore_line_stock(connection, item.product_id, -difference, item.id);
  }

  if (connection.execute(
          "UPDATE order_items SET quantity = ?1 WHERE id = ?2 AND status = 'PENDING'", quantity,
          item.id) != 1) {
    throw db::refused_error(kSentLineQuantityFixed);
  }

  nlohmann::json details = {{"order_id", item.order_id},
                            {"quantity", quantity},
                            {"unit_price_kurus", item.unit_price_kurus}};
  return finish_amount_edit(scope, connection, std::move(loaded), item, audit::kItemQuantityChanged,
                            std::move(details));
}

db::OrderDetails set_pending_note(db::Connection& connection, std::int64_t item_id,
                                  const std::optional<std::string>& note) {
  db::WriteScope scope(connection);
  const db::OrderItem item = load_order_item(connection, item_id);
  if (!is_pending(item)) throw db::refused_error(kSentLineNoteFixed);
  db::Order order = load_order(connection, item.order_id);
  ensure_order_open(order);

  const std::optional<std::string> normalized = normalize_note(note);
  if (connection.execute("UPDATE order_items SET note = ?1 WHERE id = ?2 AND status = 'PENDING'",
                         normalized, item.id) != 1) {
    throw db::refused_error(kSentLineNoteFixed);
  }

  nlohmann::json details = {{"note", normalized ? nlohmann::json(*normalized) : nullptr},
                            {"order_id", item.order_id}};
  // A note changes no amount, so the order stands as loaded.
  return finish_edit(scope, connection, std::move(order), item, audit::kItemNoteChanged,
                     std::move(details));
}

db::OrderDetails set_pending_modifiers(db::Connection& connection, std::int64_t item_id,
                                       const std::vector<std::int64_t>& modifier_ids) {
  db::WriteScope scope(connection);
  const db::OrderItem item = load_order_item(connection, item_id);
  if (!is_pending(item)) throw db::refused_error(kSentLineModifiersFixed);
  if (item.is_comp) throw db::refused_error(kCompLineModifiersFixed);
  LoadedOrder loaded = load_order_for_change(connection, item.order_id);
  ensure_order_open(loaded.order);

  // The product may have been taken off sale since the line was added; the line stays editable,
  // and its modifiers are judged by the category the product is in now.
  const LineProduct product = load_line_product(connection, item.product_id);
  const std::vector<ChosenModifier> chosen =
      validate_line_modifiers(connection, product.category_id, modifier_ids);
  written_line_amount(item.quantity, item.unit_price_kurus, sum_chosen_modifier_deltas(chosen));

  connection.execute("DELETE FROM order_item_modifiers WHERE order_item_id = ?1", item.id);
  insert_line_modifiers(connection, item.id, chosen);

  nlohmann::json details = {{"modifier_ids", modifier_ids}, {"order_id", item.order_id}};
  return finish_amount_edit(scope, connection, std::move(loaded), item,
                            audit::kItemModifiersChanged, std::move(details));
}

}  // namespace zelvorin::ops
