// Files made by earlier versions reach the layout of a new file when they are opened, keep their
// rows, and a second opening changes nothing.

#include "core/migrations.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/schema.hpp"
#include "core/transaction.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using testing::DbTest;

// ---- reading a file's layout ----

// name, type, notnull, dflt_value, pk of one column.
using Column =
    std::tuple<std::string, std::string, std::int64_t, std::optional<std::string>, std::int64_t>;
using Layout = std::map<std::string, std::vector<Column>>;

// Maps each table to its columns in file order. The map sorts by table name, so two files may have
// created their tables in a different order and still compare equal, but a column in another
// position makes a difference. SQLite's own tables, such as sqlite_sequence, are left out.
Layout table_layout(db::Connection& conn) {
  std::vector<std::string> tables;
  // The names are gathered first so that the column query below does not run while this one is
  // still being stepped.
  conn.for_each_row(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
      [&tables](const db::Statement& row) { tables.push_back(row.text(0)); });
  Layout layout;
  for (const std::string& table : tables) {
    conn.for_each_row(
        "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1) ORDER BY cid",
        [&](const db::Statement& row) {
          // dflt_value is NULL for a column without a default, hence the optional text; a NULL
          // there differs from an empty default.
          layout[table].emplace_back(row.text(0), row.text(1), row.int64(2), row.opt_text(3),
                                     row.int64(4));
        },
        table);
  }
  return layout;
}

// Everything in the schema that is not a table: type, name, table and stored SQL.
using SchemaObject = std::tuple<std::string, std::string, std::string, std::optional<std::string>>;

// Indexes, triggers and views are covered here, so one left over from an old file shows up as an
// extra entry. The indexes that SQLite makes itself for PRIMARY KEY and UNIQUE have no stored SQL,
// which is why that field is optional.
std::vector<SchemaObject> other_objects(db::Connection& conn) {
  std::vector<SchemaObject> objects;
  conn.for_each_row(
      "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type != 'table'"
      " ORDER BY type, name",
      [&objects](const db::Statement& row) {
        objects.emplace_back(row.text(0), row.text(1), row.text(2), row.opt_text(3));
      });
  return objects;
}

void expect_same_layout(db::Connection& migrated, db::Connection& fresh) {
  const Layout expected = table_layout(fresh);
  const Layout actual = table_layout(migrated);
  std::vector<std::string> expected_tables, actual_tables;
  for (const auto& [table, columns] : expected) expected_tables.push_back(table);
  for (const auto& [table, columns] : actual) actual_tables.push_back(table);
  // A fatal assertion, because actual.at() below would throw for a table that one side lacks. It
  // leaves this helper only; the calling test goes on.
  ASSERT_EQ(actual_tables, expected_tables);
  for (const auto& [table, columns] : expected) {
    EXPECT_EQ(actual.at(table), columns) << "table " << table;
  }
  EXPECT_EQ(other_objects(migrated), other_objects(fresh));
}

// The CREATE statement as SQLite keeps it, where the list of values in a CHECK can be read.
std::string stored_sql(db::Connection& conn, std::string_view table) {
  return conn.query_text("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", table);
}

// Turns each row into one string with "|" between the columns, such as "1|KITCHEN|Çay x1", so that
// an expectation fits on one line. NULL is written as the word NULL and would look the same as
// that text. The rows keep the order of the statement, so one that returns several rows needs an
// ORDER BY.
std::vector<std::string> rows_as_text(db::Connection& conn, std::string_view sql) {
  std::vector<std::string> rows;
  conn.for_each_row(sql, [&rows](const db::Statement& row) {
    std::string text;
    for (int col = 0; col < row.column_count(); ++col) {
      if (col > 0) text += "|";
      if (row.is_null(col)) {
        text += "NULL";
      } else if (row.column_type(col) == db::ColumnType::Integer) {
        text += std::to_string(row.int64(col));
      } else {
        text += row.text(col);
      }
    }
    rows.push_back(text);
  });
  return rows;
}

// Accepts a statement or answers the shown text of its failure.
std::string outcome(db::Connection& conn, std::string_view sql) {
  // Just DbError is turned into text; any other exception leaves the function and fails the test.
  // An expected refusal can therefore be compared by its exact message, and an expected success
  // with "ok".
  try {
    conn.execute_script(sql);
    return "ok";
  } catch (const db::DbError& e) {
    return e.what();
  }
}

// ---- older files ----

// A file from before takeaway orders, staff accounts, discounts, stock, the Z report and the
// feature modules: what the migration steps undo, with a few rows in it. It also carries an index
// and a trigger on payments that are not ours.
constexpr std::string_view kOldestFile = R"sql(
CREATE TABLE zones (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL
);
CREATE TABLE tables (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  zone_id INTEGER NOT NULL REFERENCES zones(id),
  name TEXT NOT NULL,
  capacity INTEGER NOT NULL CHECK (capacity > 0),
  status TEXT NOT NULL CHECK (status IN ('EMPTY', 'OCCUPIED', 'BILL_REQUESTED')),
  pos_x INTEGER NOT NULL,
  pos_y INTEGER NOT NULL
);
CREATE TABLE categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  color_hex TEXT NOT NULL,
  printer_target TEXT NOT NULL CHECK (printer_target IN ('BAR', 'KITCHEN', 'NONE')),
  sort_order INTEGER NOT NULL
);
CREATE TABLE products (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  category_id INTEGER NOT NULL REFERENCES categories(id),
  name TEXT NOT NULL,
  price_kurus INTEGER NOT NULL CHECK (price_kurus >= 0),
  vat_rate INTEGER NOT NULL CHECK (vat_rate >= 0 AND vat_rate <= 100),
  is_active INTEGER NOT NULL CHECK (is_active IN (0, 1))
);
CREATE TABLE orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  table_id INTEGER NOT NULL REFERENCES tables(id),
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'CLOSED', 'CANCELLED')),
  total_kurus INTEGER NOT NULL CHECK (total_kurus >= 0),
  paid_kurus INTEGER NOT NULL CHECK (paid_kurus >= 0),
  created_at INTEGER NOT NULL,
  closed_at INTEGER
);
CREATE TABLE order_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES orders(id),
  product_id INTEGER NOT NULL REFERENCES products(id),
  product_name TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  unit_price_kurus INTEGER NOT NULL CHECK (unit_price_kurus >= 0),
  note TEXT,
  status TEXT NOT NULL CHECK (status IN ('PENDING', 'SENT_TO_KITCHEN', 'VOID')),
  created_at INTEGER NOT NULL
);
CREATE TABLE payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES orders(id),
  amount_kurus INTEGER NOT NULL CHECK (amount_kurus > 0),
  method TEXT NOT NULL CHECK (method IN ('CASH', 'CARD', 'MEAL_CARD')),
  created_at INTEGER NOT NULL
);
CREATE TABLE audit_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  action TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id INTEGER NOT NULL,
  details TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE modifier_groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  is_multiple_choice INTEGER NOT NULL CHECK (is_multiple_choice IN (0, 1)),
  is_required INTEGER NOT NULL CHECK (is_required IN (0, 1))
);
CREATE TABLE modifiers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  group_id INTEGER NOT NULL REFERENCES modifier_groups(id),
  name TEXT NOT NULL,
  price_delta_kurus INTEGER NOT NULL
);
CREATE TABLE category_modifier_groups (
  category_id INTEGER NOT NULL REFERENCES categories(id),
  modifier_group_id INTEGER NOT NULL REFERENCES modifier_groups(id),
  PRIMARY KEY (category_id, modifier_group_id)
);
CREATE TABLE order_item_modifiers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_item_id INTEGER NOT NULL REFERENCES order_items(id),
  modifier_id INTEGER NOT NULL REFERENCES modifiers(id),
  modifier_name TEXT NOT NULL,
  price_delta_kurus INTEGER NOT NULL
);
CREATE INDEX idx_tables_zone ON tables(zone_id);
CREATE INDEX idx_orders_table_status ON orders(table_id, status);
CREATE UNIQUE INDEX idx_orders_one_open_per_table ON orders(table_id) WHERE status = 'OPEN';
CREATE INDEX idx_order_items_order ON order_items(order_id);
CREATE INDEX idx_payments_order ON payments(order_id);
CREATE TABLE kitchen_tickets (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES orders(id),
  printer_target TEXT NOT NULL CHECK (printer_target IN ('BAR', 'KITCHEN')),
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'DONE')),
  place_label TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  done_at INTEGER
);
CREATE TABLE kitchen_ticket_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ticket_id INTEGER NOT NULL REFERENCES kitchen_tickets(id),
  order_item_id INTEGER NOT NULL REFERENCES order_items(id),
  product_name TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  note TEXT,
  modifiers_text TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'VOID'))
);
CREATE TABLE print_jobs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL CHECK (kind IN ('KITCHEN', 'RECEIPT', 'TEST')),
  target TEXT NOT NULL CHECK (target IN ('BAR', 'KITCHEN', 'RECEIPT')),
  order_id INTEGER,
  ticket_id INTEGER,
  status TEXT NOT NULL CHECK (status IN ('PRINTED', 'FAILED', 'SKIPPED')),
  preview TEXT NOT NULL,
  error TEXT,
  created_at INTEGER NOT NULL
);

INSERT INTO zones VALUES (1, 'Salon', 1);
INSERT INTO tables VALUES
  (1, 1, 'Masa 1', 4, 'OCCUPIED', 72, 80),
  (2, 1, 'Masa 2', 2, 'EMPTY', 252, 80);
INSERT INTO categories VALUES (1, 'İçecekler', '#7EB8A8', 'BAR', 1);
INSERT INTO products VALUES (1, 1, 'Çay', 2500, 10, 1), (2, 1, 'Su', 3000, 20, 1);
INSERT INTO orders VALUES
  (7, 1, 'OPEN', 5500, 0, 1000, NULL),
  (8, 2, 'CLOSED', 3000, 3000, 900, 950),
  (9, 2, 'CANCELLED', 0, 0, 800, 810);
INSERT INTO order_items VALUES
  (1, 7, 1, 'Çay', 1, 2500, NULL, 'SENT_TO_KITCHEN', 1000),
  (2, 7, 2, 'Su', 1, 3000, 'soğuk', 'PENDING', 1001),
  (3, 8, 2, 'Su', 1, 3000, NULL, 'SENT_TO_KITCHEN', 900);
INSERT INTO payments VALUES (1, 8, 2000, 'CASH', 940), (2, 8, 1000, 'MEAL_CARD', 945);
INSERT INTO audit_logs VALUES (1, 'ORDER_CLOSED', 'order', 8, '{}', 950);
INSERT INTO kitchen_tickets VALUES (1, 7, 'BAR', 'OPEN', 'Salon · Masa 1', 1000, NULL);
INSERT INTO kitchen_ticket_items VALUES (1, 1, 1, 'Çay', 1, NULL, '', 'OPEN');
INSERT INTO print_jobs VALUES (1, 'KITCHEN', 'BAR', 7, 1, 'PRINTED', 'Çay x1', NULL, 1000);
CREATE INDEX evil ON payments(created_at);
CREATE TRIGGER evil_payment AFTER INSERT ON payments BEGIN
  UPDATE payments SET amount_kurus = 1 WHERE id = NEW.id;
END;
)sql";

// Works with two files in one folder: the new file behind conn(), which serves as the model, and
// old.db, which a test fills and then opens. Writing goes through Connection::open, which leaves
// the layout alone; db::open_connection is the call that migrates, so a test has to write first
// and open second.
class MigrationTest : public DbTest {
 protected:
  std::filesystem::path old_path() const { return dir() / "old.db"; }

  void write_oldest_file(std::string_view extra_sql = "") {
    db::Connection raw = db::Connection::open(old_path().string());
    raw.execute_script(kOldestFile);
    raw.execute_script(extra_sql);
  }

  // A file from the version before the feature modules: every step up to the core tables has
  // run, the module step not yet.
  void write_file_before_modules() {
    db::Connection raw = db::Connection::open(old_path().string());
    raw.execute_script("PRAGMA foreign_keys = ON");
    {
      // The block ends the write scope, with its rows committed, before the migration steps start.
      db::WriteScope scope(raw);
      db::run_core_schema(raw);
      db::seed_demo_data(raw);
      db::seed_modifier_groups(raw);
      scope.commit();
    }
    // These calls stop short of the step that adds the customers table and
    // orders.manual_discount_kurus; the test that uses this file asserts that both are missing
    // before it opens it.
    db::migrate_orders_takeaway(raw);
    db::migrate_staff(raw);
    db::migrate_discount_comp(raw);
    db::migrate_core_tables(raw);
    // Order 4 carries a discount of 500 and a payment of 10500 with 11000 handed over and 500
    // given back, so each later column holds a value that a careless copy would lose. Order 5 has
    // no table. The version is already 1, so the number alone cannot tell the opening that modules
    // are missing.
    raw.execute_script(R"sql(
INSERT INTO orders (id, table_id, status, total_kurus, paid_kurus, created_at, closed_at,
                    order_type, customer_label, staff_id, discount_kurus)
  VALUES (4, 1, 'CLOSED', 10500, 10500, 2000, 2100, 'DINE_IN', NULL, 2, 500),
         (5, NULL, 'OPEN', 6000, 0, 2200, NULL, 'TAKEAWAY', 'Ayşe', 3, 0);
INSERT INTO payments (id, order_id, amount_kurus, method, created_at, staff_id, tendered_kurus,
                      change_kurus)
  VALUES (3, 4, 10500, 'MEAL_CARD', 2090, 2, 11000, 500);
INSERT INTO cash_sessions (id, status, opened_at, opening_float_kurus) VALUES (1, 'OPEN', 1900, 0);
INSERT INTO refunds (id, payment_id, order_id, session_id, amount_kurus, method, reason, staff_id,
                     approved_by_staff_id, created_at)
  VALUES (1, 3, 4, 1, 1500, 'MEAL_CARD', 'soğumuş', 2, 1, 2150);
PRAGMA user_version = 1;
)sql");
  }
};

TEST_F(MigrationTest, NewFileEndsWithTheFinalLayout) {
  const Layout layout = table_layout(conn());
  // 55 tables of the business and the key table of the PIN hashes.
  EXPECT_EQ(layout.size(), 56u);

  // The columns that later versions added come after the original ones, in the order they were
  // added; an older file ends the same way (compared below).
  const std::map<std::string, std::string> columns = {
      {"products",
       "id category_id name price_kurus vat_rate is_active track_stock stock_qty min_qty "
       "avg_cost_milli calories allergens description external_code barcode is_weighed image "
       "scale_code"},
      {"staff", "id name role pin_code is_active hourly_kurus monthly_kurus commission_pct"},
      {"orders",
       "id table_id status total_kurus paid_kurus created_at closed_at order_type customer_label "
       "staff_id discount_kurus customer_id discount_percent campaign_kurus points_kurus call_no "
       "source manual_discount_kurus"},
      {"order_items",
       "id order_id product_id product_name quantity unit_price_kurus note status created_at "
       "is_comp vat_rate course unit_cost_kurus portion_name portion_pct weight_grams"},
      {"payments",
       "id order_id amount_kurus method created_at staff_id tendered_kurus change_kurus"},
      {"refunds",
       "id payment_id order_id session_id amount_kurus method reason staff_id "
       "approved_by_staff_id created_at"},
      {"kitchen_tickets",
       "id order_id printer_target status place_label created_at done_at course picked_at"},
      {"kitchen_ticket_items",
       "id ticket_id order_item_id product_name quantity note modifiers_text status ready_at"},
      {"stock_moves", "id product_id delta reason order_item_id staff_id created_at reverses_id"},
      {"ingredients", "id name unit stock_qty is_active min_qty avg_cost_milli"},
      {"ingredient_moves",
       "id ingredient_id delta reason order_item_id created_at staff_id reverses_id"},
      {"customers",
       "id name phone address note tax_no tax_office email credit_limit_kurus is_active "
       "created_at birth_date"},
  };
  for (const auto& [table, expected] : columns) {
    std::string names;
    // Joins the names with single spaces to match the form of the table above. at() throws if the
    // table does not exist, which fails the test.
    for (const Column& column : layout.at(table)) {
      names += (names.empty() ? "" : " ") + std::get<0>(column);
    }
    EXPECT_EQ(names, expected) << "table " << table;
  }

  // Held as a set, so the order of creation and of the list below does not matter, but an index
  // too many or too few fails. Automatic indexes have no stored SQL and are filtered out.
  std::set<std::string> indexes;
  conn().for_each_row("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL",
                      [&indexes](const db::Statement& row) { indexes.insert(row.text(0)); });
  EXPECT_EQ(indexes, (std::set<std::string>{"idx_audit_entity",
                                            "idx_cash_one_open",
                                            "idx_customer_moves",
                                            "idx_customers_phone",
                                            "idx_deliveries_external",
                                            "idx_expenses_created",
                                            "idx_kitchen_ticket_items_order_item",
                                            "idx_kitchen_ticket_items_ticket",
                                            "idx_kitchen_ticket_items_ready",
                                            "idx_kitchen_tickets_created",
                                            "idx_kitchen_tickets_prep",
                                            "idx_kitchen_tickets_done",
                                            "idx_kitchen_tickets_status",
                                            "idx_modifiers_group",
                                            "idx_order_item_modifiers_delta",
                                            "idx_order_item_modifiers_item",
                                            "idx_order_items_order",
                                            "idx_order_items_sales",
                                            "idx_orders_closed_at",
                                            "idx_orders_closed_sales",
                                            "idx_orders_created_closed",
                                            "idx_orders_customer_closed",
                                            "idx_orders_one_open_per_table",
                                            "idx_orders_open",
                                            "idx_orders_open_takeaway",
                                            "idx_orders_table_status",
                                            "idx_payments_order",
                                            "idx_products_category",
                                            "idx_qr_requests_open",
                                            "idx_qr_requests_open_ids",
                                            "idx_payments_created",
                                            "idx_refunds_created",
                                            "idx_refunds_payment",
                                            "idx_shifts_one_open",
                                            "idx_stock_adjustments_created",
                                            "idx_tables_zone",
                                            "idx_stock_moves_created",
                                            "idx_ingredient_moves_created",
                                            "idx_purchases_created",
                                            "idx_purchases_supplier",
                                            "idx_purchase_lines_purchase",
                                            "idx_purchase_lines_item",
                                            "idx_supplier_payments_supplier",
                                            "idx_supplier_order_lines_order"}));

  // A new file passes through the widening too.
  for (std::string_view table : {"payments", "refunds"}) {
    // Looks for the whole widened list in the CHECK text, since table_layout cannot show it.
    EXPECT_NE(stored_sql(conn(), table)
                  .find("'CASH', 'CARD', 'MEAL_CARD', 'ACCOUNT', 'GIFT_CARD', 'ONLINE'"),
              std::string::npos)
        << table;
  }

  // One open order per table; takeaway orders have no table and are not limited.
  const std::string open_order =
      "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at, order_type) "
      "VALUES ";
  EXPECT_EQ(outcome(conn(), open_order + "(1, 'OPEN', 0, 0, 1, 'DINE_IN')"), "ok");
  // The refusal comes from the partial unique index over table_id, which covers rows with status
  // OPEN. A closed order on the same table would not collide.
  EXPECT_EQ(outcome(conn(), open_order + "(1, 'OPEN', 0, 0, 2, 'DINE_IN')"),
            "veritabanı hatası: UNIQUE constraint failed: orders.table_id");
  // SQLite treats NULLs in a unique index as different from one another, so two open orders
  // without a table may coexist.
  EXPECT_EQ(outcome(conn(), open_order + "(NULL, 'OPEN', 0, 0, 3, 'TAKEAWAY'),"
                                         " (NULL, 'OPEN', 0, 0, 4, 'TAKEAWAY')"),
            "ok");
}

// Takes the oldest file through all the steps in one opening, then compares its layout with the
// new file, checks that the old rows and their links survived, and finally writes to the rebuilt
// tables to see which values they accept or refuse.
TEST_F(MigrationTest, OldestFileReachesTheNewLayoutAndKeepsItsRows) {
  write_oldest_file();
  db::Connection old = db::open_connection(old_path());

  expect_same_layout(old, conn());
  // The old script never sets the version, so the file starts at SQLite's default of 0.
  EXPECT_EQ(old.query_int64("PRAGMA user_version"), 1);
  // Enforcement is a setting of the connection and is not stored in the file, so it has to be on
  // in the connection that the opening hands back.
  EXPECT_EQ(old.query_int64("PRAGMA foreign_keys"), 1);
  EXPECT_TRUE(rows_as_text(old, "PRAGMA foreign_key_check").empty());

  // Old orders become DINE_IN with no label, no staff member and zero discounts; the ids 7 to 9
  // stay, because items, payments and tickets refer to them.
  EXPECT_EQ(rows_as_text(old,
                         "SELECT id, table_id, status, total_kurus, paid_kurus, created_at,"
                         " closed_at, order_type, customer_label, staff_id, discount_kurus,"
                         " manual_discount_kurus FROM orders ORDER BY id"),
            (std::vector<std::string>{"7|1|OPEN|5500|0|1000|NULL|DINE_IN|NULL|NULL|0|0",
                                      "8|2|CLOSED|3000|3000|900|950|DINE_IN|NULL|NULL|0|0",
                                      "9|2|CANCELLED|0|0|800|810|DINE_IN|NULL|NULL|0|0"}));
  // The items had no VAT rate of their own. They now show their product's rate, 10 for Çay and 20
  // for Su, and a portion of 100 percent. The LEFT JOIN keeps items 2 and 3, which have no kitchen
  // ticket, and shows NULL for it.
  EXPECT_EQ(
      rows_as_text(old,
                   "SELECT i.id, i.order_id, i.note, i.is_comp, i.vat_rate, i.portion_pct,"
                   " k.ticket_id FROM order_items i"
                   " LEFT JOIN kitchen_ticket_items k ON k.order_item_id = i.id ORDER BY i.id"),
      (std::vector<std::string>{"1|7|NULL|0|10|100|1", "2|7|soğuk|0|20|100|NULL",
                                "3|8|NULL|0|20|100|NULL"}));
  // Nothing is known about cash handed over for old payments, so both amounts are 0 and the staff
  // member is NULL.
  EXPECT_EQ(
      rows_as_text(old,
                   "SELECT id, order_id, amount_kurus, method, created_at, staff_id,"
                   " tendered_kurus, change_kurus FROM payments ORDER BY id"),
      (std::vector<std::string>{"1|8|2000|CASH|940|NULL|0|0", "2|8|1000|MEAL_CARD|945|NULL|0|0"}));
  // The ticket still finds order 7 through the join, although the orders table was rebuilt
  // underneath it.
  EXPECT_EQ(rows_as_text(old,
                         "SELECT t.order_id, o.status FROM kitchen_tickets t"
                         " JOIN orders o ON o.id = t.order_id"),
            (std::vector<std::string>{"7|OPEN"}));
  EXPECT_EQ(rows_as_text(old, "SELECT id, kind, preview FROM print_jobs"),
            (std::vector<std::string>{"1|KITCHEN|Çay x1"}));
  // The seeds of a new file arrive where their table was missing or empty; the floor and menu
  // of the file stay its own, and a menu without the coffee categories gets no groups.
  EXPECT_EQ(old.query_int64("SELECT COUNT(*) FROM zones"), 1);
  // The old file had neither staff nor printers, so both counts come from the seeds. Zones existed
  // with one row and keep just that one.
  EXPECT_EQ(old.query_int64("SELECT COUNT(*) FROM staff"), 3);
  EXPECT_EQ(old.query_int64("SELECT COUNT(*) FROM printers"), 3);
  EXPECT_EQ(old.query_int64("SELECT COUNT(*) FROM modifier_groups"), 0);

  // What the rebuilt tables accept now. The trigger that came with the old payments table is
  // gone, so an amount is stored as given.
  EXPECT_EQ(
      outcome(old,
              "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at,"
              " order_type, customer_label) VALUES (NULL, 'OPEN', 0, 0, 1, 'TAKEAWAY', 'Ali')"),
      "ok");
  // The highest old order id is 9, so the numbering goes on at 10.
  EXPECT_EQ(old.last_insert_rowid(), 10);
  for (const char* method : {"ACCOUNT", "GIFT_CARD", "ONLINE"}) {
    // None of these three methods was in the CHECK of the old payments table.
    EXPECT_EQ(outcome(old, std::string("INSERT INTO payments (order_id, amount_kurus, method,"
                                       " created_at) VALUES (8, 700, '") +
                               method + "', 2)"),
              "ok")
        << method;
  }
  // With the old trigger still in place, each of these amounts would have been changed to 1 and
  // the count would be 0.
  EXPECT_EQ(old.query_int64("SELECT COUNT(*) FROM payments WHERE amount_kurus = 700"), 3);
  // The message quotes the constraint, so this pins the exact list that is enforced as well as the
  // refusal.
  EXPECT_EQ(outcome(old,
                    "INSERT INTO payments (order_id, amount_kurus, method, created_at)"
                    " VALUES (8, 700, 'CHEQUE', 2)"),
            "veritabanı hatası: CHECK constraint failed: method IN ('CASH', 'CARD', 'MEAL_CARD', "
            "'ACCOUNT', 'GIFT_CARD', 'ONLINE')");
  // Order 999 does not exist. Getting this particular message shows that the rebuilt payments
  // table still refers to an orders table that is there; a reference to a vanished table would
  // fail with another text.
  EXPECT_EQ(outcome(old,
                    "INSERT INTO payments (order_id, amount_kurus, method, created_at)"
                    " VALUES (999, 700, 'CASH', 2)"),
            "veritabanı hatası: FOREIGN KEY constraint failed");
  // The old table allowed the kinds KITCHEN, RECEIPT and TEST, so accepting Z means that
  // print_jobs was rebuilt too.
  EXPECT_EQ(outcome(old,
                    "INSERT INTO print_jobs (kind, target, status, preview, created_at)"
                    " VALUES ('Z', 'RECEIPT', 'PRINTED', 'Z raporu', 3)"),
            "ok");
}

// AUTOINCREMENT keeps the highest id ever given in sqlite_sequence. Copying rows into a new table
// sets that mark from the copied rows alone: for orders 7 to 9 it would fall from 500 to 9, and
// the next order would take id 10 again. The rebuild therefore has to carry the old mark over.
TEST_F(MigrationTest, RebuiltTablesDoNotHandOutIdsOfDeletedRowsAgain) {
  // Rows with higher ids were deleted before the upgrade; their ids stay used.
  write_oldest_file(
      "UPDATE sqlite_sequence SET seq = 500 WHERE name IN ('orders', 'payments', 'print_jobs');"
      "INSERT INTO sqlite_sequence (name, seq) SELECT 'print_jobs', 500 WHERE NOT EXISTS "
      "(SELECT 1 FROM sqlite_sequence WHERE name = 'print_jobs');");
  db::Connection old = db::open_connection(old_path());
  for (const char* table : {"orders", "payments", "print_jobs"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(old.query_int64("SELECT seq FROM sqlite_sequence WHERE name = ?1", table), 500);
  }
  old.execute(
      "INSERT INTO orders (status, total_kurus, paid_kurus, created_at) VALUES ('OPEN', 0, 0, 1)");
  // One above the carried mark of 500, not one above the highest remaining row.
  EXPECT_EQ(old.last_insert_rowid(), 501);
}

TEST_F(MigrationTest, FileBeforeTheModulesReachesTheNewLayoutAndKeepsItsRows) {
  write_file_before_modules();
  {
    db::Connection raw = db::Connection::open(old_path().string());
    // Confirms the starting point: if the file already had these, the comparison below would pass
    // without the module step doing anything. The raw connection closes with this block, before
    // the migrating one opens.
    ASSERT_FALSE(db::column_exists(raw, "customers", "id"));
    ASSERT_FALSE(db::column_exists(raw, "orders", "manual_discount_kurus"));
  }
  db::Connection old = db::open_connection(old_path());

  expect_same_layout(old, conn());
  EXPECT_EQ(old.query_int64("PRAGMA foreign_keys"), 1);
  EXPECT_TRUE(rows_as_text(old, "PRAGMA foreign_key_check").empty());

  // The discount of 500 on order 4 also appears as its manual discount, so the new column is
  // filled from the old one instead of starting at 0. Order 5 had no discount and gets 0.
  EXPECT_EQ(rows_as_text(old,
                         "SELECT id, order_type, customer_label, staff_id, discount_kurus,"
                         " manual_discount_kurus FROM orders ORDER BY id"),
            (std::vector<std::string>{"4|DINE_IN|NULL|2|500|500", "5|TAKEAWAY|Ayşe|3|0|0"}));
  EXPECT_EQ(rows_as_text(old,
                         "SELECT id, order_id, amount_kurus, method, created_at, staff_id,"
                         " tendered_kurus, change_kurus FROM payments"),
            (std::vector<std::string>{"3|4|10500|MEAL_CARD|2090|2|11000|500"}));
  // The refund keeps its links to payment 3, order 4 and session 1 and both staff ids, of the
  // member who made it and of the one who approved it.
  EXPECT_EQ(rows_as_text(old,
                         "SELECT id, payment_id, order_id, session_id, amount_kurus, method,"
                         " reason, staff_id, approved_by_staff_id, created_at FROM refunds"),
            (std::vector<std::string>{"1|3|4|1|1500|MEAL_CARD|soğumuş|2|1|2150"}));
  // Refunds are widened like payments. The session is left out here, which the table allows.
  EXPECT_EQ(outcome(old,
                    "INSERT INTO refunds (payment_id, order_id, amount_kurus, method, reason,"
                    " created_at) VALUES (3, 4, 100, 'GIFT_CARD', 'x', 2200)"),
            "ok");
  EXPECT_EQ(old.query_int64("PRAGMA user_version"), 1);
}

TEST_F(MigrationTest, SecondOpeningChangesNothing) {
  write_oldest_file();
  // The returned connection is a temporary that closes at the end of this statement, so the file
  // is already migrated and closed when the loop reaches it.
  db::open_connection(old_path());

  struct Snapshot {
    // SQLite raises this counter at every schema change, so a table dropped and recreated in the
    // same form is noticed even though its SQL reads the same.
    std::int64_t schema_version;
    std::vector<std::string> schema;
    // The row counts would grow if a seed ran a second time.
    std::vector<std::string> counts;
  };
  auto snapshot = [](db::Connection& c) {
    return Snapshot{
        c.query_int64("PRAGMA schema_version"),
        rows_as_text(c, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"),
        rows_as_text(c,
                     "SELECT (SELECT COUNT(*) FROM staff), (SELECT COUNT(*) FROM printers),"
                     " (SELECT COUNT(*) FROM modifier_groups), (SELECT COUNT(*) FROM zones),"
                     " (SELECT COUNT(*) FROM payments)")};
  };
  // Covers a file created new as well as one brought up from the oldest layout, since each could
  // set off a different step when reopened.
  for (const std::filesystem::path& path : {db_path(), old_path()}) {
    SCOPED_TRACE(path.filename().string());
    // The lambda runs at once and closes its connection before the next opening. It uses the raw
    // open so that the first snapshot is taken without any migration step in between.
    const Snapshot before = [&] {
      db::Connection c = db::Connection::open(path.string());
      return snapshot(c);
    }();
    db::Connection reopened = db::open_connection(path);
    const Snapshot after = snapshot(reopened);
    EXPECT_EQ(after.schema_version, before.schema_version);
    EXPECT_EQ(after.schema, before.schema);
    EXPECT_EQ(after.counts, before.counts);
  }
}

// A rebuild that fails half-way leaves its table as it was, the file at version 0, and the next
// opening completes it once the offending row is mended.
TEST_F(MigrationTest, FailedRebuildLeavesItsTableAndTheNextOpeningCompletesIt) {
  // One case breaks a row of a table, lets the upgrade fail on it, mends it and upgrades again.
  // The rebuilt function tells from the schema whether that table has its new form, by a new
  // column for orders and by a new method in the CHECK for payments.
  struct Case {
    const char* name;
    const char* break_row;  // a row that the rebuilt table's CHECK refuses
    const char* mend_row;
    std::function<bool(db::Connection&)> rebuilt;
  };
  const Case cases[] = {
      {"orders for takeaway", "UPDATE orders SET total_kurus = -1 WHERE id = 9",
       "UPDATE orders SET total_kurus = 0 WHERE id = 9",
       [](db::Connection& c) { return db::column_exists(c, "orders", "order_type"); }},
      {"payment methods", "UPDATE payments SET amount_kurus = 0 WHERE id = 1",
       "UPDATE payments SET amount_kurus = 2000 WHERE id = 1",
       [](db::Connection& c) {
         return stored_sql(c, "payments").find("'ACCOUNT'") != std::string::npos;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case leaves its file behind, and the script's CREATE TABLE statements would
    // fail on it. Removing a file that does not exist, as in the first round, is not an error.
    std::filesystem::remove(old_path());
    write_oldest_file(std::string("PRAGMA ignore_check_constraints = ON;") + c.break_row);

    try {
      db::open_connection(old_path());
      ADD_FAILURE() << "the rebuild must fail on the refused row";
    } catch (const db::DbError& e) {
      // rfind with position 0 tests for a prefix. The rest of the message names the constraint,
      // which differs between the two cases.
      EXPECT_EQ(std::string(e.what()).rfind("veritabanı hatası: CHECK constraint failed", 0), 0u)
          << e.what();
    }
    {
      db::Connection raw = db::Connection::open(old_path().string());
      // Opened raw on purpose: db::open_connection would start the upgrade again and hide the
      // state that the failure left.
      EXPECT_FALSE(c.rebuilt(raw));
      // The names belong to tables used during a rebuild. None may remain, or a later attempt to
      // create one would meet a table that already exists.
      EXPECT_EQ(raw.query_int64("SELECT COUNT(*) FROM sqlite_master WHERE name IN"
                                " ('orders_takeaway_mig', 'payments_next', 'refunds_next')"),
                0);
      // The version stays at 0 until the upgrade has succeeded, so a failed file is not marked as
      // finished.
      EXPECT_EQ(raw.query_int64("PRAGMA user_version"), 0);
      // The three orders and two payments of the old script are all still there, the refused row
      // included.
      EXPECT_EQ(raw.query_int64("SELECT COUNT(*) FROM orders"), 3);
      EXPECT_EQ(raw.query_int64("SELECT COUNT(*) FROM payments"), 2);
      // Puts back the value from the old script, 0 for the total or 2000 for the amount, so the
      // row passes the CHECK.
      raw.execute_script(c.mend_row);
    }
    db::Connection mended = db::open_connection(old_path());
    EXPECT_TRUE(c.rebuilt(mended));
    // An upgrade finished at the second attempt must give the same layout as one that never
    // failed, compared here with the new file.
    expect_same_layout(mended, conn());
    EXPECT_EQ(mended.query_int64("PRAGMA user_version"), 1);
  }
}

}  // namespace
}  // namespace zelvorin
