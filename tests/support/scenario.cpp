/*
 * Arranges cafés and orders for the tests by passing each step to the program's own operations on
 * one shared connection, and reads back ids and stored states with short SQL queries. Steps that
 * have a direct function call it; those that exist only as JSON actions go through run_action,
 * which supplies the write scope and the acting member. The acting member is mostly the seeded
 * cashier for floor and drawer work and the seeded administrator for catalogue changes, voids,
 * discounts and refunds. Larger builders are chains of smaller ones: paid_order opens the drawer
 * if needed, fills a table order line by line and pays what remains. The connection must already
 * hold the seed, because the constructor looks up staff and a zone in it.
 */
#include "support/scenario.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "catalog/catalog.hpp"
#include "catalog/modifiers.hpp"
#include "catalog/pricing_combos.hpp"
#include "catalog/pricing_tips.hpp"
#include "core/actions.hpp"
#include "core/clock.hpp"
#include "core/schema.hpp"
#include "core/transaction.hpp"
#include "customers/account_actions.hpp"
#include "customers/customer_actions.hpp"
#include "money/cash.hpp"
#include "money/refund.hpp"
#include "orders/kitchen/kitchen_send.hpp"
#include "orders/order_add.hpp"
#include "orders/order_adjust.hpp"
#include "orders/order_open.hpp"
#include "orders/order_pay.hpp"
#include "orders/orders.hpp"
#include "staff/staff.hpp"
#include "stock/stock.hpp"

namespace zelvorin::testing {
namespace {

// Pairs the lowest staff id of the role with a PIN handed in by the caller. The PIN is not read
// from the database, so it has to be the one the seed was written with; the constructor takes it
// from db::seed_config() for that reason.
Member seeded_member(db::Connection& connection, db::StaffRole role, std::string pin) {
  const StaffId id =
      connection.query_int64("SELECT MIN(id) FROM staff WHERE role = ?1", db::spelling(role));
  return Member{id, role, std::move(pin)};
}

// Quantity per line id, to tell which line an add made or grew.
std::map<LineId, std::int64_t> quantities(const db::OrderDetails& details) {
  // Keyed by line id, so a walk over the result goes from the lowest id to the highest, whatever
  // order the details list the lines in.
  std::map<LineId, std::int64_t> out;
  for (const db::OrderItem& item : details.items) out[item.id] = item.quantity;
  return out;
}

// Runs a module action on the connection as the dispatcher does: inside one write scope, with the
// member as its actor.
nlohmann::json run_action(db::Connection& connection,
                          nlohmann::json (*action)(db::Connection&, const modules::ActionContext&),
                          nlohmann::json payload, StaffId by) {
  // Only the actor and the payload are set; every other field of the context keeps its default.
  modules::ActionContext ctx;
  ctx.staff_id = by;
  ctx.payload = std::move(payload);
  // The action gets the connection the scope hands to the lambda, and its JSON answer comes back
  // out through the scope to the caller.
  return db::in_write_scope(connection, [&](db::Connection& c) { return action(c, ctx); });
}

}  // namespace

// Members are initialised in the order the class declares them, and conn_ is declared last. The
// three lookups therefore use the parameter, and hall is filled in the body, because zone() reads
// conn_ and would use an unbound reference in the initialiser list.
Scenario::Scenario(db::Connection& connection)
    : admin(seeded_member(connection, db::StaffRole::Admin, db::seed_config().admin_pin)),
      cashier(seeded_member(connection, db::StaffRole::Cashier, db::seed_config().cashier_pin)),
      waiter(seeded_member(connection, db::StaffRole::Waiter, db::seed_config().waiter_pin)),
      conn_(connection) {
  hall = zone("Salon");
}

// Returns the scenario itself so that a step can follow in the same expression, as in
// at(t).table_order(id).
Scenario& Scenario::at(std::int64_t unix_seconds) {
  db::set_clock_unix_seconds(unix_seconds);
  return *this;
}

const Member& Scenario::member(db::StaffRole role) const {
  // Has no default case, so a compiler that checks switches over enums can point out a role added
  // later. Waiter leaves the switch and shares the final return, which gives every path a value.
  switch (role) {
    case db::StaffRole::Admin:
      return admin;
    case db::StaffRole::Cashier:
      return cashier;
    case db::StaffRole::Waiter:
      break;
  }
  return waiter;
}

Member Scenario::add_member(std::string_view name, db::StaffRole role, std::string_view pin,
                            bool is_active) {
  const db::Staff saved = staff::upsert_staff(conn_, std::nullopt, name, role, pin, is_active);
  // Keeps the PIN as the caller gave it, so the test can log in with it; the id comes from the
  // saved record.
  return Member{saved.id, role, std::string(pin)};
}

void Scenario::grant(std::string_view role, std::string_view permission) {
  // The role goes in as given, without db::spelling, so the caller must pass the stored text
  // itself.
  conn_.execute("INSERT INTO role_permissions (role, permission) VALUES (?1, ?2)", role,
                permission);
}

ZoneId Scenario::zone(std::string_view name) {
  return conn_.query_int64("SELECT id FROM zones WHERE name = ?1", name);
}

TableId Scenario::seeded_table(int nth) {
  // The offset counts from zero over ascending ids: 0 gives the lowest id, 2 the third lowest.
  // Without the ORDER BY the row picked would not be guaranteed.
  return conn_.query_int64("SELECT id FROM tables ORDER BY id LIMIT 1 OFFSET ?1", nth);
}

TableId Scenario::table(std::string_view zone_name, std::string_view table_name) {
  // The zone is part of the match so that equal table names in two zones stay apart.
  return conn_.query_int64(
      "SELECT t.id FROM tables AS t INNER JOIN zones AS z ON z.id = t.zone_id\n"
      "WHERE z.name = ?1 AND t.name = ?2",
      zone_name, table_name);
}

TableId Scenario::add_table(ZoneId zone_id, std::string_view name, std::int64_t capacity) {
  return admin::add_table(conn_, zone_id, name, capacity);
}

CategoryId Scenario::category(std::string_view name, db::PrinterTarget station,
                              std::int64_t sort_order, std::string_view color_hex) {
  // An empty id asks for a new row rather than a change to an existing one. The colour comes
  // before the station here, the reverse of this method's own parameters.
  return admin::upsert_category(conn_, std::nullopt, name, color_hex, station, sort_order).id;
}

ProductId Scenario::product(CategoryId category_id, std::string_view name, std::int64_t price_kurus,
                            std::int64_t vat_rate, bool is_active) {
  return admin::upsert_product(conn_, std::nullopt, category_id, name, price_kurus, vat_rate,
                               is_active)
      .id;
}

ProductId Scenario::product_at(db::PrinterTarget station, std::string_view name,
                               std::int64_t price_kurus, std::int64_t vat_rate) {
  // A product named "Soup" gets the category "Soup kategorisi". The category is made first because
  // the product needs its id.
  const CategoryId own = category(std::string(name) + " kategorisi", station);
  return product(own, name, price_kurus, vat_rate);
}

ModifierGroupId Scenario::modifier_group(std::string_view name,
                                         const std::vector<CategoryId>& categories,
                                         bool is_multiple_choice, bool is_required) {
  return modifiers::upsert_modifier_group(conn_, std::nullopt, name, is_multiple_choice,
                                          is_required, categories, admin.id)
      .id;
}

ModifierId Scenario::modifier(ModifierGroupId group, std::string_view name,
                              std::int64_t price_delta_kurus) {
  return modifiers::upsert_modifier(conn_, std::nullopt, group, name, price_delta_kurus, true,
                                    admin.id)
      .id;
}

ProductId Scenario::seeded_product(std::string_view name) {
  // The name alone picks the row, so it should be one that no product added by the test repeats.
  return conn_.query_int64("SELECT id FROM products WHERE name = ?1", name);
}

ModifierId Scenario::seeded_modifier(std::string_view name) {
  return conn_.query_int64("SELECT id FROM modifiers WHERE name = ?1", name);
}

ProductId Scenario::plain_seeded_product() {
  // The subquery drops a product as soon as its category has one row in category_modifier_groups.
  // Of those left, the lowest id wins, so the same data gives the same product on each run.
  return conn_.query_int64(
      "SELECT p.id FROM products p WHERE p.is_active = 1 AND NOT EXISTS (SELECT 1 FROM "
      "category_modifier_groups g WHERE g.category_id = p.category_id) ORDER BY p.id LIMIT 1");
}

void Scenario::track_stock(ProductId product_id, std::int64_t stock_qty) {
  stock::set_product_stock(conn_, product_id, true, stock_qty, admin.id);
}

void Scenario::set_menu(ProductId menu, const std::vector<MenuPart>& parts) {
  // Starts as an explicit array because a default JSON value is null: with no parts the action
  // then receives [] and not null. Parts {5, 2} and {7, 1} become two objects with product_id 5,
  // qty 2 and product_id 7, qty 1, in that order.
  nlohmann::json lines = nlohmann::json::array();
  for (const MenuPart& part : parts)
    lines.push_back({{"product_id", part.product}, {"qty", part.qty}});
  run_action(conn_, pricing::save_combo, {{"product_id", menu}, {"lines", std::move(lines)}},
             admin.id);
}

OrderId Scenario::table_order(TableId table_id) { return table_order(table_id, cashier.id); }

OrderId Scenario::table_order(TableId table_id, std::optional<StaffId> by) {
  return ops::open_or_get_order(conn_, table_id, by).order.id;
}

PlacedOrder Scenario::table_order(TableId table_id, const std::vector<LineSpec>& lines) {
  // If the table already has an open order, the lines join it, and the result lists only those
  // added here. There is one id per spec, not per distinct line: when a second equal spec grows
  // the first line, the same id appears twice.
  PlacedOrder placed{table_order(table_id), {}};
  for (const LineSpec& line : lines) placed.lines.push_back(add(placed.id, line));
  return placed;
}

OrderId Scenario::takeaway(std::optional<std::string_view> customer_label) {
  return takeaway(customer_label, cashier.id);
}

OrderId Scenario::takeaway(std::optional<std::string_view> customer_label,
                           std::optional<StaffId> by) {
  return ops::create_takeaway_order(conn_, customer_label, by).order.id;
}

PlacedOrder Scenario::takeaway(std::optional<std::string_view> customer_label,
                               const std::vector<LineSpec>& lines) {
  PlacedOrder placed{takeaway(customer_label), {}};
  for (const LineSpec& line : lines) placed.lines.push_back(add(placed.id, line));
  return placed;
}

LineId Scenario::add(OrderId order_id, const LineSpec& line) {
  // The snapshot must be taken before the add, since the line is found by comparing the quantities
  // on both sides of it.
  const auto before = quantities(ops::get_order(conn_, order_id));
  const auto after = quantities(
      ops::add_order_item(conn_, order_id, line.product, line.quantity, line.note, line.modifiers));
  // The line wanted is either missing from the earlier snapshot or has another quantity there.
  // From {10: 1}, adding two of an equal line gives {10: 3} and answers 10; adding two of a
  // different one gives {10: 1, 11: 2} and answers 11.
  for (const auto& [id, quantity] : after) {
    const auto was = before.find(id);
    if (was == before.end() || was->second != quantity) return id;
  }
  // Marks the test as failed without stopping it, so the caller carries on with line id 0.
  ADD_FAILURE() << "the add changed no line of order " << order_id;
  return 0;
}

LineId Scenario::add(OrderId order_id, ProductId product_id, std::int64_t quantity) {
  return add(order_id, LineSpec{product_id, quantity});
}

db::OrderDetails Scenario::send(OrderId order_id) { return ops::send_to_kitchen(conn_, order_id); }

db::OrderDetails Scenario::send_course(OrderId order_id, std::int64_t course) {
  run_action(conn_, pricing::send_course, {{"order_id", order_id}, {"course", course}}, cashier.id);
  // The action's own answer is JSON and is dropped; the order is read again to give the test a
  // typed record that includes the change.
  return details(order_id);
}

db::OrderDetails Scenario::details(OrderId order_id) { return ops::get_order(conn_, order_id); }

void Scenario::set_course(LineId line_id, std::int64_t course) {
  run_action(conn_, pricing::set_course, {{"item_id", line_id}, {"course", course}}, cashier.id);
}

db::OrderDetails Scenario::void_line(LineId line_id, std::string_view reason) {
  return ops::void_order_item(conn_, line_id, reason, admin.id, std::nullopt);
}

db::OrderDetails Scenario::comp(LineId line_id, std::string_view reason) {
  return ops::comp_order_item(conn_, line_id, reason, admin.id, std::nullopt);
}

db::OrderDetails Scenario::discount(OrderId order_id, std::int64_t discount_kurus,
                                    std::string_view reason) {
  return ops::apply_discount(conn_, order_id, discount_kurus, reason, admin.id, std::nullopt);
}

db::OrderDetails Scenario::discount_percent(OrderId order_id, std::int64_t percent) {
  run_action(conn_, pricing::discount_percent, {{"order_id", order_id}, {"percent", percent}},
             admin.id);
  return details(order_id);
}

db::OrderDetails Scenario::cancel(OrderId order_id) {
  return ops::cancel_empty_order(conn_, order_id, cashier.id);
}

db::OrderDetails Scenario::request_bill(OrderId order_id) {
  return ops::request_bill(conn_, order_id);
}

CustomerId Scenario::customer(std::string_view name, std::string_view phone) {
  // at() throws when the answer has no "id", so a failed save cannot pass unnoticed as a customer
  // id of zero.
  return run_action(conn_, customers::save_customer, {{"name", name}, {"phone", phone}}, admin.id)
      .at("id")
      .get<CustomerId>();
}

void Scenario::set_customer(OrderId order_id, std::optional<CustomerId> customer_id) {
  // The key is present in both cases: null takes the customer away, and a given id replaces the
  // null below.
  nlohmann::json payload = {{"order_id", order_id}, {"customer_id", nullptr}};
  if (customer_id) payload["customer_id"] = *customer_id;
  run_action(conn_, customers::set_order_customer, std::move(payload), cashier.id);
}

db::CashStatus Scenario::open_drawer(std::int64_t float_kurus) {
  return cash::open_cash_session(conn_, float_kurus, cashier.id);
}

db::PaymentOutcome Scenario::pay(OrderId order_id, std::int64_t amount_kurus,
                                 db::PaymentMethod method,
                                 std::optional<std::vector<LineId>> lines) {
  return pay(order_id, amount_kurus, method, std::move(lines), cashier.id);
}

db::PaymentOutcome Scenario::pay(OrderId order_id, std::int64_t amount_kurus,
                                 db::PaymentMethod method, std::optional<std::vector<LineId>> lines,
                                 std::optional<StaffId> by) {
  return ops::add_payment(conn_, order_id, amount_kurus, method, lines, by);
}

db::PaymentOutcome Scenario::pay_in_full(OrderId order_id, db::PaymentMethod method) {
  // The amount is read at the moment of the call, so earlier part payments count: with 2000 left
  // of 3000, it pays 2000. The drawer is not opened here; paid_order and paid_takeaway see to
  // that.
  return pay(order_id, details(order_id).order.remaining_kurus, method);
}

PlacedOrder Scenario::paid_order(TableId table_id, const std::vector<LineSpec>& lines,
                                 db::PaymentMethod method) {
  // A drawer that is already open is kept with its float and its earlier payments; otherwise one
  // is opened with kDefaultFloat.
  if (!cash::get_cash_status(conn_).session) open_drawer();
  PlacedOrder placed = table_order(table_id, lines);
  const db::PaymentOutcome outcome = pay_in_full(placed.id, method);
  // A non-fatal check: the test is marked failed with the order id, yet still gets its order back.
  // On a table that already had an open order, the payment covers the older lines too.
  EXPECT_TRUE(outcome.order_closed) << "order " << placed.id;
  return placed;
}

PlacedOrder Scenario::paid_takeaway(const std::vector<LineSpec>& lines, db::PaymentMethod method) {
  // The same drawer rule as in paid_order, so several paid orders in one test can share a session.
  if (!cash::get_cash_status(conn_).session) open_drawer();
  PlacedOrder placed = takeaway(std::nullopt, lines);
  const db::PaymentOutcome outcome = pay_in_full(placed.id, method);
  EXPECT_TRUE(outcome.order_closed) << "order " << placed.id;
  return placed;
}

db::CashSession Scenario::close_drawer(std::int64_t counted_kurus) {
  return cash::close_cash_session(conn_, counted_kurus, cashier.id);
}

db::OrderDetails Scenario::refund(PaymentId payment_id, std::int64_t amount_kurus,
                                  std::string_view reason) {
  return refund::refund_payment(conn_, payment_id, amount_kurus, reason, admin.id, std::nullopt);
}

std::string Scenario::table_status(TableId table_id) {
  // The three status readers return the stored text, so tests compare with the database spelling
  // and not with an enum value.
  return conn_.query_text("SELECT status FROM tables WHERE id = ?1", table_id);
}

std::string Scenario::order_status(OrderId order_id) {
  return conn_.query_text("SELECT status FROM orders WHERE id = ?1", order_id);
}

std::string Scenario::line_status(LineId line_id) {
  return conn_.query_text("SELECT status FROM order_items WHERE id = ?1", line_id);
}

std::int64_t Scenario::audit_count(std::string_view action) {
  // Counts over the whole table, including records written by the steps that arranged the test. A
  // test interested in one step should compare the counts before and after it.
  return conn_.query_int64("SELECT COUNT(*) FROM audit_logs WHERE action = ?1", action);
}

}  // namespace zelvorin::testing
