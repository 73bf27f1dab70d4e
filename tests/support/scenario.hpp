#pragma once
// The scenario kit: the one way the C++ tests build a café and its orders. Every builder goes
// through the operation the program's own command runs (adding a table, saving a category or a
// product, opening a table's order, adding a line, sending to the kitchen, opening the drawer,
// taking a payment, saving a member), so what a test arranges is a state the program can reach,
// with the totals, tickets, stock moves and audit records those operations write.
//
// A Scenario works on the test's plain connection and writes nothing when it is made: it only
// reads the seeded zone "Salon" and the seeded member of each role. The readers at the end answer
// single columns that many tests check (a table's, an order's and a line's stored status).
// Times in the past come from the clock: at() sets the test clock, and every step after it writes
// that time, as the program would have at that instant. Tests make state no operation makes (old
// file layouts, damaged rows, grants of the personnel module) with plain SQL beside the kit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/enums.hpp"
#include "core/records/cash_records.hpp"
#include "core/records/order_records.hpp"

namespace zelvorin::testing {

// Row ids of the things a scenario makes, named for what they point at.
using ZoneId = std::int64_t;
using TableId = std::int64_t;
using CategoryId = std::int64_t;
using ProductId = std::int64_t;
using ModifierId = std::int64_t;
using ModifierGroupId = std::int64_t;
using OrderId = std::int64_t;
using LineId = std::int64_t;
using PaymentId = std::int64_t;
using StaffId = std::int64_t;
using CustomerId = std::int64_t;

// A staff member with the PIN he logs in with.
struct Member {
  StaffId id = 0;
  db::StaffRole role = db::StaffRole::Waiter;
  std::string pin;
};

// One line as the order screen adds it.
struct LineSpec {
  ProductId product = 0;
  std::int64_t quantity = 1;
  std::optional<std::string> note = std::nullopt;
  std::vector<ModifierId> modifiers = {};
};

// One part of a set menu: the product and how many of it one menu holds.
struct MenuPart {
  ProductId product = 0;
  std::int64_t qty = 1;
};

// An order with the lines it was built with, in the order of the specs given.
struct PlacedOrder {
  OrderId id = 0;
  std::vector<LineId> lines;
};

class Scenario {
 public:
  // The float a drawer is opened with when a test gives none.
  static constexpr std::int64_t kDefaultFloat = 0;

  explicit Scenario(db::Connection& connection);

  // ---- Time ----
  // Sets the test clock to the instant, so that the steps after it write that time (an order
  // opened, a line added, a payment taken, a drawer opened at that second). The clock stays set
  // until the next at() or the end of the test, where the fixture returns it to the system clock.
  Scenario& at(std::int64_t unix_seconds);

  // ---- Staff ----
  // The seeded member of each role (the lowest id of the role), with his PIN.
  Member admin;
  Member cashier;
  Member waiter;
  const Member& member(db::StaffRole role) const;
  // A new member saved as the staff screen saves one.
  Member add_member(std::string_view name, db::StaffRole role, std::string_view pin,
                    bool is_active = true);
  // Grants the right to every member of the role (stored text "ADMIN", "CASHIER", "WAITER"). The
  // grants are kept by the personnel screens, which are not part of the program yet, so this is
  // written straight into role_permissions.
  void grant(std::string_view role, std::string_view permission);

  // ---- Floor ----
  // The seeded zone "Salon". Zones come only with the seed: no operation adds one.
  ZoneId hall = 0;
  // The seeded zone of that name.
  ZoneId zone(std::string_view name);
  // The nth table of the seed (0 is "Masa 1" of "Salon"), by id.
  TableId seeded_table(int nth);
  // The seeded table of that name in the zone of that name.
  TableId table(std::string_view zone_name, std::string_view table_name);
  // A new empty table at the next place of the zone's grid.
  TableId add_table(ZoneId zone_id, std::string_view name, std::int64_t capacity = 4);

  // ---- Catalogue ----
  CategoryId category(std::string_view name, db::PrinterTarget station = db::PrinterTarget::Kitchen,
                      std::int64_t sort_order = 99, std::string_view color_hex = "#000000");
  ProductId product(CategoryId category_id, std::string_view name, std::int64_t price_kurus,
                    std::int64_t vat_rate = 10, bool is_active = true);
  // A product in a category of its own named after it (name + " kategorisi"), so that its station
  // is exactly the one given.
  ProductId product_at(db::PrinterTarget station, std::string_view name,
                       std::int64_t price_kurus = 1000, std::int64_t vat_rate = 10);
  // A modifier group offered by the categories, saved as the modifier screen saves it (several
  // choices allowed, none required), and a modifier in it.
  ModifierGroupId modifier_group(std::string_view name, const std::vector<CategoryId>& categories,
                                 bool is_multiple_choice = true, bool is_required = false);
  ModifierId modifier(ModifierGroupId group, std::string_view name,
                      std::int64_t price_delta_kurus = 0);
  // A seeded product or modifier by its name.
  ProductId seeded_product(std::string_view name);
  ModifierId seeded_modifier(std::string_view name);
  // An active seeded product whose category offers no modifier group, so it can be added plainly.
  ProductId plain_seeded_product();
  // Switches stock tracking on with the counted figure, as a stock count does.
  void track_stock(ProductId product_id, std::int64_t stock_qty);
  // Makes the product a set menu of the parts, saved by the administrator as the set menu screen
  // saves it; a line of it then carries its parts.
  void set_menu(ProductId menu, const std::vector<MenuPart>& parts);

  // ---- Orders ----
  // The table's open order, or a new one, opened by the member (the cashier unless given).
  OrderId table_order(TableId table_id);
  OrderId table_order(TableId table_id, std::optional<StaffId> by);
  PlacedOrder table_order(TableId table_id, const std::vector<LineSpec>& lines);
  OrderId takeaway(std::optional<std::string_view> customer_label = std::nullopt);
  OrderId takeaway(std::optional<std::string_view> customer_label, std::optional<StaffId> by);
  PlacedOrder takeaway(std::optional<std::string_view> customer_label,
                       const std::vector<LineSpec>& lines);
  // Adds the line and answers the id of the line that holds it: the new one, or the equal
  // pending line that grew.
  LineId add(OrderId order_id, const LineSpec& line);
  LineId add(OrderId order_id, ProductId product_id, std::int64_t quantity = 1);
  // Sends every waiting line to the kitchen.
  db::OrderDetails send(OrderId order_id);
  // Sends the waiting lines of that course only (0: the lines to make at once), as the order
  // screen's send of one course does.
  db::OrderDetails send_course(OrderId order_id, std::int64_t course);
  db::OrderDetails details(OrderId order_id);
  // Puts a waiting line into the course (1 starter, 2 main, 3 dessert; 0 at once), as the course
  // buttons of the order screen do.
  void set_course(LineId line_id, std::int64_t course);
  // Voids a line as the administrator, who needs no approval; a sent line's ticket lines go void
  // with it and its stock comes back.
  db::OrderDetails void_line(LineId line_id, std::string_view reason = "iptal");
  // Comps a line as the administrator, who needs no approval.
  db::OrderDetails comp(LineId line_id, std::string_view reason = "ikram");
  // A fixed discount on the order, given by the administrator.
  db::OrderDetails discount(OrderId order_id, std::int64_t discount_kurus,
                            std::string_view reason = "indirim");
  // A percent discount on the order, given by the administrator; it replaces a fixed one.
  db::OrderDetails discount_percent(OrderId order_id, std::int64_t percent);
  // Cancels an order that has no line left standing.
  db::OrderDetails cancel(OrderId order_id);
  // Asks for the bill of the order, which marks its table BILL_REQUESTED.
  db::OrderDetails request_bill(OrderId order_id);

  // ---- Customers ----
  // A new customer saved by the administrator as the customer screen saves one.
  CustomerId customer(std::string_view name, std::string_view phone = "");
  // Gives the order the customer, or takes its customer away with nullopt, as the cashier.
  void set_customer(OrderId order_id, std::optional<CustomerId> customer_id);

  // ---- Money ----
  // Opens the drawer as the cashier.
  db::CashStatus open_drawer(std::int64_t float_kurus = kDefaultFloat);
  db::PaymentOutcome pay(OrderId order_id, std::int64_t amount_kurus,
                         db::PaymentMethod method = db::PaymentMethod::Cash,
                         std::optional<std::vector<LineId>> lines = std::nullopt);
  db::PaymentOutcome pay(OrderId order_id, std::int64_t amount_kurus, db::PaymentMethod method,
                         std::optional<std::vector<LineId>> lines, std::optional<StaffId> by);
  // Pays what is left, which closes the order.
  db::PaymentOutcome pay_in_full(OrderId order_id,
                                 db::PaymentMethod method = db::PaymentMethod::Cash);
  // A table order with the lines, closed by a payment in full; opens the drawer first when it is
  // closed.
  PlacedOrder paid_order(TableId table_id, const std::vector<LineSpec>& lines,
                         db::PaymentMethod method = db::PaymentMethod::Cash);
  // The same for a takeaway order.
  PlacedOrder paid_takeaway(const std::vector<LineSpec>& lines,
                            db::PaymentMethod method = db::PaymentMethod::Cash);
  // Closes the drawer with the counted cash, as the cashier.
  db::CashSession close_drawer(std::int64_t counted_kurus);
  // Gives back part or all of a payment of a closed order, as the administrator.
  db::OrderDetails refund(PaymentId payment_id, std::int64_t amount_kurus,
                          std::string_view reason = "iade");

  // ---- Readers ----
  std::string table_status(TableId table_id);
  std::string order_status(OrderId order_id);
  std::string line_status(LineId line_id);
  std::int64_t audit_count(std::string_view action);

 private:
  db::Connection& conn_;
};

}  // namespace zelvorin::testing
