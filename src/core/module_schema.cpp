// The feature-module step of the migration chain (declared in db/migrations.hpp): the module
// tables, the columns that later versions added to older tables, and the six-method CHECK of
// payments and refunds.

#include <optional>
#include <span>
#include <string>

#include "core/error.hpp"
#include "core/migrations.hpp"
#include "core/transaction.hpp"

namespace zelvorin::schema {
namespace {

using db::Connection;

// Thrown both when a table has no row in sqlite_master and when its stored text has no opening
// parenthesis, so the caller sees one message for either case. The text is Turkish for "table
// definition could not be read".
constexpr std::string_view kUnreadableDefinition = "tablo tanımı okunamadı";

// Run on every opening, so each statement carries IF NOT EXISTS and an existing table is left
// exactly as it is. A column or CHECK edited here therefore reaches new files alone: a later
// column belongs in kAddedColumns, as customers.birth_date does, and a changed CHECK needs a
// rebuild. Partial unique indexes hold rules that a plain UNIQUE could not: any number of
// customers may have an empty phone but no two the same non-empty one, and a staff member may have
// many ended shifts but a single one with ended_at NULL.
constexpr std::string_view kModuleScript = R"sql(
CREATE TABLE IF NOT EXISTS customers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  tax_no TEXT NOT NULL DEFAULT '',
  tax_office TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  credit_limit_kurus INTEGER NOT NULL DEFAULT 0 CHECK (credit_limit_kurus >= 0),
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  created_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_customers_phone ON customers(phone) WHERE phone != '';
CREATE TABLE IF NOT EXISTS customer_moves (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  customer_id INTEGER NOT NULL REFERENCES customers(id),
  kind TEXT NOT NULL CHECK (kind IN ('DEBT', 'POINTS')),
  delta_kurus INTEGER NOT NULL,
  reason TEXT NOT NULL,
  method TEXT,
  order_id INTEGER,
  payment_id INTEGER,
  staff_id INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_customer_moves ON customer_moves(customer_id, kind);
CREATE TABLE IF NOT EXISTS gift_cards (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL UNIQUE,
  balance_kurus INTEGER NOT NULL CHECK (balance_kurus >= 0),
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS gift_moves (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  card_id INTEGER NOT NULL REFERENCES gift_cards(id),
  delta_kurus INTEGER NOT NULL,
  reason TEXT NOT NULL,
  method TEXT,
  payment_id INTEGER,
  staff_id INTEGER,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS deliveries (
  order_id INTEGER PRIMARY KEY REFERENCES orders(id),
  channel TEXT NOT NULL,
  external_no TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  courier_id INTEGER REFERENCES staff(id),
  status TEXT NOT NULL CHECK (status IN ('NEW', 'PREPARING', 'ON_WAY', 'DELIVERED', 'CANCELLED')),
  is_prepaid INTEGER NOT NULL DEFAULT 0 CHECK (is_prepaid IN (0, 1)),
  created_at INTEGER NOT NULL,
  sent_at INTEGER,
  delivered_at INTEGER
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_deliveries_external
  ON deliveries(channel, external_no) WHERE external_no != '';
CREATE TABLE IF NOT EXISTS tips (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES orders(id),
  staff_id INTEGER REFERENCES staff(id),
  method TEXT NOT NULL CHECK (method IN ('CASH', 'CARD')),
  amount_kurus INTEGER NOT NULL CHECK (amount_kurus > 0),
  created_at INTEGER NOT NULL,
  paid_at INTEGER
);
CREATE TABLE IF NOT EXISTS campaigns (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('PERCENT', 'BUY_GET')),
  percent INTEGER NOT NULL DEFAULT 0,
  buy_qty INTEGER NOT NULL DEFAULT 0,
  get_qty INTEGER NOT NULL DEFAULT 0,
  scope TEXT NOT NULL CHECK (scope IN ('ALL', 'CATEGORY', 'PRODUCT')),
  target_id INTEGER,
  days_mask INTEGER NOT NULL DEFAULT 127,
  start_minute INTEGER NOT NULL DEFAULT 0,
  end_minute INTEGER NOT NULL DEFAULT 1440,
  start_date TEXT NOT NULL DEFAULT '',
  end_date TEXT NOT NULL DEFAULT '',
  min_total_kurus INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1))
);
CREATE TABLE IF NOT EXISTS combo_items (
  combo_id INTEGER NOT NULL REFERENCES products(id),
  product_id INTEGER NOT NULL REFERENCES products(id),
  qty INTEGER NOT NULL CHECK (qty > 0),
  PRIMARY KEY (combo_id, product_id)
);
CREATE TABLE IF NOT EXISTS order_item_components (
  order_item_id INTEGER NOT NULL REFERENCES order_items(id),
  product_id INTEGER NOT NULL REFERENCES products(id),
  product_name TEXT NOT NULL,
  qty INTEGER NOT NULL CHECK (qty > 0),
  PRIMARY KEY (order_item_id, product_id)
);
CREATE TABLE IF NOT EXISTS reservations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL CHECK (kind IN ('BOOKING', 'WAITLIST')),
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  party INTEGER NOT NULL CHECK (party > 0),
  at INTEGER NOT NULL,
  table_id INTEGER REFERENCES tables(id) ON DELETE SET NULL,
  note TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL CHECK (status IN ('WAITING', 'SEATED', 'CANCELLED', 'NO_SHOW')),
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS qr_tables (
  table_id INTEGER PRIMARY KEY REFERENCES tables(id) ON DELETE CASCADE,
  token TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS qr_requests (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  table_id INTEGER NOT NULL REFERENCES tables(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('ORDER', 'BILL', 'WAITER')),
  note TEXT NOT NULL DEFAULT '',
  items TEXT NOT NULL DEFAULT '[]',
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'ACCEPTED', 'REJECTED')),
  created_at INTEGER NOT NULL,
  handled_by INTEGER
);
CREATE TABLE IF NOT EXISTS suppliers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1))
);
CREATE TABLE IF NOT EXISTS purchases (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  supplier_id INTEGER NOT NULL REFERENCES suppliers(id),
  doc_no TEXT NOT NULL DEFAULT '',
  total_kurus INTEGER NOT NULL CHECK (total_kurus >= 0),
  created_at INTEGER NOT NULL,
  staff_id INTEGER,
  is_cancelled INTEGER NOT NULL DEFAULT 0 CHECK (is_cancelled IN (0, 1))
);
CREATE TABLE IF NOT EXISTS purchase_lines (
  purchase_id INTEGER NOT NULL REFERENCES purchases(id),
  item_kind TEXT NOT NULL CHECK (item_kind IN ('PRODUCT', 'INGREDIENT')),
  item_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  qty INTEGER NOT NULL CHECK (qty > 0),
  cost_kurus INTEGER NOT NULL CHECK (cost_kurus >= 0)
);
CREATE TABLE IF NOT EXISTS supplier_payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  supplier_id INTEGER NOT NULL REFERENCES suppliers(id),
  amount_kurus INTEGER NOT NULL CHECK (amount_kurus > 0),
  method TEXT NOT NULL CHECK (method IN ('CASH', 'BANK')),
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  staff_id INTEGER
);
CREATE TABLE IF NOT EXISTS stock_adjustments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL CHECK (kind IN ('WASTE', 'COUNT')),
  item_kind TEXT NOT NULL CHECK (item_kind IN ('PRODUCT', 'INGREDIENT')),
  item_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  unit TEXT NOT NULL,
  delta INTEGER NOT NULL,
  cost_kurus INTEGER NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  staff_id INTEGER
);
CREATE TABLE IF NOT EXISTS expenses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  category TEXT NOT NULL,
  amount_kurus INTEGER NOT NULL CHECK (amount_kurus > 0),
  method TEXT NOT NULL CHECK (method IN ('CASH', 'BANK')),
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  staff_id INTEGER,
  is_cancelled INTEGER NOT NULL DEFAULT 0 CHECK (is_cancelled IN (0, 1))
);
CREATE TABLE IF NOT EXISTS shifts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  staff_id INTEGER NOT NULL REFERENCES staff(id),
  started_at INTEGER NOT NULL,
  ended_at INTEGER,
  edited_by INTEGER
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_shifts_one_open ON shifts(staff_id) WHERE ended_at IS NULL;
CREATE TABLE IF NOT EXISTS portions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  price_kurus INTEGER NOT NULL CHECK (price_kurus >= 0),
  stock_pct INTEGER NOT NULL CHECK (stock_pct BETWEEN 1 AND 1000),
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS channel_prices (
  product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE CASCADE,
  channel TEXT NOT NULL,
  price_kurus INTEGER NOT NULL CHECK (price_kurus >= 0),
  PRIMARY KEY (product_id, channel)
);
CREATE TABLE IF NOT EXISTS translations (
  kind TEXT NOT NULL CHECK (kind IN ('PRODUCT', 'CATEGORY', 'MODIFIER', 'GROUP', 'PORTION')),
  ref_id INTEGER NOT NULL,
  lang TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (kind, ref_id, lang)
);
CREATE TABLE IF NOT EXISTS supplier_orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  supplier_id INTEGER NOT NULL REFERENCES suppliers(id),
  note TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'RECEIVED', 'CANCELLED')),
  created_at INTEGER NOT NULL,
  staff_id INTEGER,
  purchase_id INTEGER
);
CREATE TABLE IF NOT EXISTS supplier_order_lines (
  order_id INTEGER NOT NULL REFERENCES supplier_orders(id),
  item_kind TEXT NOT NULL CHECK (item_kind IN ('PRODUCT', 'INGREDIENT')),
  item_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  unit TEXT NOT NULL,
  qty INTEGER NOT NULL CHECK (qty > 0)
);
CREATE TABLE IF NOT EXISTS transfers (
  id TEXT PRIMARY KEY,
  direction TEXT NOT NULL CHECK (direction IN ('OUT', 'IN')),
  branch TEXT NOT NULL,
  lines TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  staff_id INTEGER
);
CREATE TABLE IF NOT EXISTS role_permissions (
  role TEXT NOT NULL CHECK (role IN ('CASHIER', 'WAITER')),
  permission TEXT NOT NULL,
  PRIMARY KEY (role, permission)
);
CREATE TABLE IF NOT EXISTS leaves (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  staff_id INTEGER NOT NULL REFERENCES staff(id),
  kind TEXT NOT NULL CHECK (kind IN ('ANNUAL', 'SICK', 'UNPAID', 'OTHER')),
  start_date TEXT NOT NULL,
  end_date TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS feedback (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  table_id INTEGER,
  source TEXT NOT NULL,
  rating INTEGER NOT NULL CHECK (rating BETWEEN 1 AND 5),
  comment TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS calls (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  phone TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  is_seen INTEGER NOT NULL DEFAULT 0 CHECK (is_seen IN (0, 1))
);
CREATE TABLE IF NOT EXISTS documents (
  order_id INTEGER PRIMARY KEY REFERENCES orders(id),
  kind TEXT NOT NULL CHECK (kind IN ('RECEIPT', 'E_ARCHIVE', 'E_INVOICE')),
  title TEXT NOT NULL DEFAULT '',
  tax_no TEXT NOT NULL DEFAULT '',
  tax_office TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL CHECK (status IN ('WAITING', 'ISSUED')),
  doc_no TEXT NOT NULL DEFAULT '',
  issued_at INTEGER
);
)sql";

// One column to add to a table that may already hold rows. SQLite accepts NOT NULL in ADD COLUMN
// only with a non-null default, which the existing rows then show; columns without a default, such
// as calories, read as NULL in them. A column with REFERENCES must default to NULL while foreign
// keys are enforced, which is why orders.customer_id is nullable.
struct AddedColumn {
  // Must name the same table as the statement, because the existence test looks here while the
  // change happens there.
  std::string_view table;
  // Must match the column in the statement. With a different spelling the test would keep
  // reporting it as missing, and the second opening would fail on a duplicate column.
  std::string_view column;
  // A complete ALTER TABLE kept as fixed text, so nothing is put together from parts at run time.
  std::string_view statement;
};

// In the order they end up in on every file; a new file gets them here too.
constexpr AddedColumn kAddedColumns[] = {
    {"orders", "customer_id",
     "ALTER TABLE orders ADD COLUMN customer_id INTEGER REFERENCES customers(id)"},
    {"orders", "discount_percent",
     "ALTER TABLE orders ADD COLUMN discount_percent INTEGER NOT NULL DEFAULT 0"},
    {"orders", "campaign_kurus",
     "ALTER TABLE orders ADD COLUMN campaign_kurus INTEGER NOT NULL DEFAULT 0"},
    {"orders", "points_kurus",
     "ALTER TABLE orders ADD COLUMN points_kurus INTEGER NOT NULL DEFAULT 0"},
    {"order_items", "course",
     "ALTER TABLE order_items ADD COLUMN course INTEGER NOT NULL DEFAULT 0"},
    {"order_items", "unit_cost_kurus",
     "ALTER TABLE order_items ADD COLUMN unit_cost_kurus INTEGER NOT NULL DEFAULT 0"},
    {"kitchen_tickets", "course",
     "ALTER TABLE kitchen_tickets ADD COLUMN course INTEGER NOT NULL DEFAULT 0"},
    {"products", "avg_cost_milli",
     "ALTER TABLE products ADD COLUMN avg_cost_milli INTEGER NOT NULL DEFAULT 0"},
    {"products", "calories", "ALTER TABLE products ADD COLUMN calories INTEGER"},
    {"products", "allergens", "ALTER TABLE products ADD COLUMN allergens TEXT NOT NULL DEFAULT ''"},
    {"products", "description",
     "ALTER TABLE products ADD COLUMN description TEXT NOT NULL DEFAULT ''"},
    {"products", "external_code",
     "ALTER TABLE products ADD COLUMN external_code TEXT NOT NULL DEFAULT ''"},
    {"ingredients", "avg_cost_milli",
     "ALTER TABLE ingredients ADD COLUMN avg_cost_milli INTEGER NOT NULL DEFAULT 0"},
    {"order_items", "portion_name",
     "ALTER TABLE order_items ADD COLUMN portion_name TEXT NOT NULL DEFAULT ''"},
    {"order_items", "portion_pct",
     "ALTER TABLE order_items ADD COLUMN portion_pct INTEGER NOT NULL DEFAULT 100"},
    {"order_items", "weight_grams", "ALTER TABLE order_items ADD COLUMN weight_grams INTEGER"},
    {"orders", "call_no", "ALTER TABLE orders ADD COLUMN call_no INTEGER"},
    {"orders", "source", "ALTER TABLE orders ADD COLUMN source TEXT NOT NULL DEFAULT ''"},
    {"kitchen_ticket_items", "ready_at",
     "ALTER TABLE kitchen_ticket_items ADD COLUMN ready_at INTEGER"},
    {"kitchen_tickets", "picked_at", "ALTER TABLE kitchen_tickets ADD COLUMN picked_at INTEGER"},
    {"products", "barcode", "ALTER TABLE products ADD COLUMN barcode TEXT NOT NULL DEFAULT ''"},
    {"products", "is_weighed",
     "ALTER TABLE products ADD COLUMN is_weighed INTEGER NOT NULL DEFAULT 0"},
    {"products", "image", "ALTER TABLE products ADD COLUMN image TEXT NOT NULL DEFAULT ''"},
    {"products", "scale_code",
     "ALTER TABLE products ADD COLUMN scale_code TEXT NOT NULL DEFAULT ''"},
    {"staff", "hourly_kurus",
     "ALTER TABLE staff ADD COLUMN hourly_kurus INTEGER NOT NULL DEFAULT 0"},
    {"staff", "monthly_kurus",
     "ALTER TABLE staff ADD COLUMN monthly_kurus INTEGER NOT NULL DEFAULT 0"},
    {"staff", "commission_pct",
     "ALTER TABLE staff ADD COLUMN commission_pct INTEGER NOT NULL DEFAULT 0"},
    {"customers", "birth_date",
     "ALTER TABLE customers ADD COLUMN birth_date TEXT NOT NULL DEFAULT ''"},
};

// A table whose method CHECK must allow the six methods. The rebuild uses only our own final
// definition of the table and never replays SQL read from the file: a restored backup is outside
// input, and its stored definitions could carry statements of their own. Indexes that were not
// ours go with the old table.
struct MethodTable {
  // The live name, used to look up the stored definition and to find the old AUTOINCREMENT
  // counter.
  std::string_view name;
  // The temporary name. It has to be the one that create_next, copy_rows and rename_next spell
  // out, since the counter is carried over to the table of this name.
  std::string_view next_name;
  // The full definition under the temporary name. It must contain 'ACCOUNT' in quotes: that is
  // what the next opening looks for, and without it the table would be rebuilt each time.
  std::string_view create_next;
  // Names its columns on both sides, so the copy doesn't depend on their position, and includes id
  // so that rows elsewhere that refer to a payment or refund still find it. A column left out here
  // is lost with the old table.
  std::string_view copy_rows;
  // Also removes the indexes of the old table and its row in sqlite_sequence, so the counter has
  // to be carried over before this runs.
  std::string_view drop_old;
  // SQLite keeps the CHECK text and changes the name in the stored definition, and moves the
  // AUTOINCREMENT counter to the new name as well.
  std::string_view rename_next;
  // Has to run after the drop. While the old table exists its index still holds the name, so IF
  // NOT EXISTS would skip the creation and the drop would then leave the new table without an
  // index.
  std::string_view create_indexes;
};

// The columns are those the table has at this point on every file, in the same order: the core
// columns, then tendered_kurus and change_kurus of the core-tables step.
constexpr MethodTable kPayments = {
    "payments",
    "payments_next",
    R"sql(CREATE TABLE payments_next (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES orders(id),
  amount_kurus INTEGER NOT NULL CHECK (amount_kurus > 0),
  method TEXT NOT NULL
    CHECK (method IN ('CASH', 'CARD', 'MEAL_CARD', 'ACCOUNT', 'GIFT_CARD', 'ONLINE')),
  created_at INTEGER NOT NULL,
  staff_id INTEGER REFERENCES staff(id),
  tendered_kurus INTEGER NOT NULL DEFAULT 0,
  change_kurus INTEGER NOT NULL DEFAULT 0
))sql",
    "INSERT INTO payments_next (id, order_id, amount_kurus, method, created_at, staff_id,"
    " tendered_kurus, change_kurus)\n"
    "SELECT id, order_id, amount_kurus, method, created_at, staff_id, tendered_kurus,"
    " change_kurus FROM payments",
    "DROP TABLE payments",
    "ALTER TABLE payments_next RENAME TO payments",
    "CREATE INDEX IF NOT EXISTS idx_payments_order ON payments(order_id)",
};

// The foreign key names payments, not payments_next: it is resolved by table name, so it points to
// the rebuilt payments table once that has taken over the name. Both rebuilds keep the ids, so
// payment_id values stay valid whichever table is rebuilt first.
constexpr MethodTable kRefunds = {
    "refunds",
    "refunds_next",
    R"sql(CREATE TABLE refunds_next (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  payment_id INTEGER NOT NULL REFERENCES payments(id),
  order_id INTEGER NOT NULL REFERENCES orders(id),
  session_id INTEGER REFERENCES cash_sessions(id),
  amount_kurus INTEGER NOT NULL CHECK (amount_kurus > 0),
  method TEXT NOT NULL
    CHECK (method IN ('CASH', 'CARD', 'MEAL_CARD', 'ACCOUNT', 'GIFT_CARD', 'ONLINE')),
  reason TEXT NOT NULL,
  staff_id INTEGER REFERENCES staff(id),
  approved_by_staff_id INTEGER REFERENCES staff(id),
  created_at INTEGER NOT NULL
))sql",
    "INSERT INTO refunds_next (id, payment_id, order_id, session_id, amount_kurus, method,"
    " reason, staff_id, approved_by_staff_id, created_at)\n"
    "SELECT id, payment_id, order_id, session_id, amount_kurus, method, reason, staff_id,"
    " approved_by_staff_id, created_at FROM refunds",
    "DROP TABLE refunds",
    "ALTER TABLE refunds_next RENAME TO refunds",
    "CREATE INDEX IF NOT EXISTS idx_refunds_payment ON refunds(payment_id)",
};

// The indexes of the back room's windowed lists: the 14-day use of the reorder list, the purchase
// list of a date range with its lines, the latest purchase of an item, a supplier's debt and the
// lines of a supplier order. Each query then reads the rows of its window or its item only.
constexpr std::string_view kStockHistoryIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_stock_moves_created ON stock_moves(created_at);
CREATE INDEX IF NOT EXISTS idx_ingredient_moves_created ON ingredient_moves(created_at);
CREATE INDEX IF NOT EXISTS idx_purchases_created ON purchases(created_at);
CREATE INDEX IF NOT EXISTS idx_purchases_supplier ON purchases(supplier_id);
CREATE INDEX IF NOT EXISTS idx_purchase_lines_purchase ON purchase_lines(purchase_id);
CREATE INDEX IF NOT EXISTS idx_purchase_lines_item ON purchase_lines(item_kind, item_id, purchase_id);
CREATE INDEX IF NOT EXISTS idx_supplier_payments_supplier ON supplier_payments(supplier_id);
CREATE INDEX IF NOT EXISTS idx_supplier_order_lines_order ON supplier_order_lines(order_id);
)sql";

// The stored definition decides: one that already names 'ACCOUNT' is done.
bool lacks_wide_methods(Connection& connection, std::string_view table) {
  // Stays empty when no row comes back, which keeps a missing table apart from one whose stored
  // text is NULL or empty.
  std::optional<std::string> definition;
  // The table name is bound as ?1 and compared as a value, so it isn't part of the SQL text.
  connection.for_each_row(
      "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1",
      [&definition](const db::Statement& row) {
        // Keeps the first row. A NULL definition becomes an empty string here and is rejected
        // below by the parenthesis test.
        if (!definition) definition = row.opt_text(0).value_or("");
      },
      table);
  // No such table: the chain stops with an error instead of taking the table as done or trying to
  // rebuild something that isn't there.
  if (!definition) throw db::database_error(kUnreadableDefinition);
  // The quotes are part of the search, so a column called account_id would not count as a match,
  // while the literal inside a CHECK list does.
  if (definition->find("'ACCOUNT'") != std::string::npos) return false;
  // A usable CREATE TABLE text for these tables has a column list in parentheses. Text without
  // one, the empty string included, says nothing about the allowed methods, so it raises an error
  // rather than starting a rebuild.
  if (definition->find('(') == std::string::npos) throw db::database_error(kUnreadableDefinition);
  // For example, a definition with CHECK (method IN ('CASH', 'CARD', 'MEAL_CARD')) has a
  // parenthesis but no 'ACCOUNT', so it ends up here and the table is rebuilt.
  return true;
}

// Replaces the table by a copy with the wider CHECK, since SQLite's ALTER TABLE cannot be used to
// swap the list inside an existing one in place. It must be called with no transaction open,
// because the foreign-key switch has no effect inside one.
void widen_payment_methods(Connection& connection, const MethodTable& table) {
  // The usual case on a file that is already up to date: one read, with no write lock taken and
  // foreign keys left on.
  if (!lacks_wide_methods(connection, table.name)) return;
  // Enforcement has to be off for the drop. With it on, SQLite first deletes the rows of the
  // dropped table, and refunds that refer to payments would make that fail.
  db::rebuild_with_foreign_keys_off(connection, [&connection, &table] {
    // Asked again under the write lock, because another connection may have finished the same
    // rebuild after the first check. From here on the answer cannot change until the transaction
    // ends.
    if (!lacks_wide_methods(connection, table.name)) return;
    // Needs the temporary name to be free. The steps share one transaction, so a rebuild that is
    // rolled back leaves no half-filled copy behind to block the next attempt.
    connection.execute_script(table.create_next);
    // The new constraints are checked for each copied row, so a row that breaks one, such as an
    // amount of 0, makes the copy fail while the old table is still in place.
    connection.execute_script(table.copy_rows);
    // Inserting explicit ids sets the new counter to the highest id copied. If ids 1 to 10 were
    // given out and row 10 was deleted, the copy leaves it at 9 and the next insert would get 10
    // again; the old counter of 10 makes it 11.
    db::carry_autoincrement_counter(connection, table.name, table.next_name);
    // The order matters: the drop frees both the table name and the index names, the rename takes
    // the first, and the index is then created on the table under its final name.
    for (std::string_view statement : {table.drop_old, table.rename_next, table.create_indexes}) {
      connection.execute_script(statement);
    }
  });
}

}  // namespace

// Runs in stages that each test what the file already has, with no transaction around the whole.
// If one stage throws, the finished ones stay and the next opening picks up what is still missing.
// A caller must not wrap it in a transaction: this would defeat the foreign-key switch of the
// rebuilds and clash with the BEGIN IMMEDIATE below. Tables such as orders, products, staff and
// payments are altered but not created here, so they have to exist beforehand.
void migrate_modules(Connection& connection) {
  // Comes first because later stages rely on these tables: birth_date is added to customers,
  // orders.customer_id refers to it, and the last script indexes purchases and supplier tables.
  connection.execute_script(kModuleScript);

  // ADD COLUMN puts the new column last, so the list order becomes the column order. A new entry
  // goes at the end: put between course and unit_cost_kurus, it would sit there on a new file but
  // after weight_grams on a file that already has the others.
  for (const AddedColumn& added : kAddedColumns) {
    // Tested separately for each entry, so a run that stopped after five columns skips those five
    // next time and goes on with the sixth.
    if (!db::column_exists(connection, added.table, added.column)) {
      connection.execute_script(added.statement);
    }
  }

  // The discount stored so far was entered by hand, so it counts as the manual one.
  if (!db::column_exists(connection, "orders", "manual_discount_kurus")) {
    // Adding the column and filling it must succeed together. If the column were kept without the
    // copy, the next opening would find it present and skip this block, and old orders would show
    // a manual discount of 0 for good. That is also why it isn't an entry of kAddedColumns, which
    // has no place for a copy.
    db::Transaction transaction(connection, db::Begin::Immediate);
    // Repeated now that the write lock is held: another connection may have added the column since
    // the outer test, and a second ALTER would fail on the duplicate name.
    if (!db::column_exists(connection, "orders", "manual_discount_kurus")) {
      // The default satisfies NOT NULL for the rows already there until the next statement gives
      // them their real value.
      connection.execute_script(
          "ALTER TABLE orders ADD COLUMN manual_discount_kurus INTEGER NOT NULL DEFAULT 0;");
      // An order with discount_kurus 500 gets manual_discount_kurus 500. This may run just once
      // per file, right after the column is added; a later run would overwrite manual amounts that
      // by then differ from discount_kurus.
      connection.execute_script("UPDATE orders SET manual_discount_kurus = discount_kurus;");
    }
    // Outside the inner test, so the transaction is also ended when another connection had already
    // done the work.
    transaction.commit();
  }

  // After the transaction above has been committed, because each rebuild opens its own. The two
  // tables are tested and rebuilt independently, so a failure in refunds leaves a finished
  // payments table as it is.
  widen_payment_methods(connection, kPayments);
  widen_payment_methods(connection, kRefunds);
  // Needs purchases, purchase_lines and the supplier tables from the module script, and
  // stock_moves and ingredient_moves from earlier steps. An index on a missing table is an error
  // even with IF NOT EXISTS, which covers the index name alone.
  connection.execute_script(kStockHistoryIndexes);
}

}  // namespace zelvorin::schema
