#include "core/migrations.hpp"

#include <span>
#include <string>

#include "core/error.hpp"
#include "core/pin_hash.hpp"
#include "core/schema.hpp"
#include "core/transaction.hpp"

namespace zelvorin::db {
namespace {

// A column that a step adds when the file lacks it, with the whole statement that adds it.
struct AddedColumn {
  std::string_view table;
  std::string_view column;
  std::string_view statement;
};

void add_missing_columns(Connection& connection, std::span<const AddedColumn> columns) {
  for (const AddedColumn& added : columns) {
    if (!column_exists(connection, added.table, added.column)) {
      connection.execute_script(added.statement);
    }
  }
}

// The column is added together with the statement that fills it, in one transaction, so an
// interrupted step leaves the column absent and the next opening does both again. The second
// look under the write lock covers another connection that finished the step meanwhile.
void add_column_with_backfill(Connection& connection, const AddedColumn& added,
                              std::string_view backfill) {
  if (column_exists(connection, added.table, added.column)) return;
  Transaction transaction(connection, Begin::Immediate);
  if (!column_exists(connection, added.table, added.column)) {
    connection.execute_script(added.statement);
    connection.execute_script(backfill);
  }
  transaction.commit();
}

// ---- orders for takeaway ----

// Both need orders.order_type, which a file from before takeaway orders lacks until its rebuild.
constexpr std::string_view kOrderTypeIndexes = R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS idx_orders_one_open_per_table
  ON orders(table_id) WHERE status = 'OPEN' AND table_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_orders_open_takeaway
  ON orders(order_type, status) WHERE order_type = 'TAKEAWAY' AND status = 'OPEN';
)sql";

constexpr std::string_view kRebuildOrdersForTakeaway[] = {
    R"sql(CREATE TABLE orders_takeaway_mig (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  table_id INTEGER REFERENCES tables(id),
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'CLOSED', 'CANCELLED')),
  total_kurus INTEGER NOT NULL CHECK (total_kurus >= 0),
  paid_kurus INTEGER NOT NULL CHECK (paid_kurus >= 0),
  created_at INTEGER NOT NULL,
  closed_at INTEGER,
  order_type TEXT NOT NULL DEFAULT 'DINE_IN'
    CHECK (order_type IN ('DINE_IN', 'TAKEAWAY')),
  customer_label TEXT
))sql",
    "INSERT INTO orders_takeaway_mig (id, table_id, status, total_kurus, paid_kurus, created_at,"
    " closed_at, order_type, customer_label)\n"
    "SELECT id, table_id, status, total_kurus, paid_kurus, created_at, closed_at, 'DINE_IN', NULL"
    " FROM orders",
    "DROP TABLE orders",
    "ALTER TABLE orders_takeaway_mig RENAME TO orders",
    "CREATE INDEX IF NOT EXISTS idx_orders_table_status ON orders(table_id, status)",
    kOrderTypeIndexes,
};

enum class OrdersLayout { Missing, WithTakeaway, BeforeTakeaway };

OrdersLayout orders_layout(Connection& connection) {
  bool any_column = false;
  bool has_order_type = false;
  bool table_id_nullable = false;
  connection.for_each_row("PRAGMA table_info(orders)", [&](const Statement& row) {
    any_column = true;
    const std::string name = row.text(1);
    if (name == "order_type") has_order_type = true;
    if (name == "table_id" && row.int64(3) == 0) table_id_nullable = true;
  });
  if (!any_column) return OrdersLayout::Missing;
  return has_order_type && table_id_nullable ? OrdersLayout::WithTakeaway
                                             : OrdersLayout::BeforeTakeaway;
}

// ---- staff ----

constexpr AddedColumn kStaffColumns[] = {
    {"audit_logs", "staff_id", "ALTER TABLE audit_logs ADD COLUMN staff_id INTEGER"},
    {"audit_logs", "approved_by_staff_id",
     "ALTER TABLE audit_logs ADD COLUMN approved_by_staff_id INTEGER"},
    {"orders", "staff_id", "ALTER TABLE orders ADD COLUMN staff_id INTEGER"},
    {"payments", "staff_id", "ALTER TABLE payments ADD COLUMN staff_id INTEGER"},
};

// ---- discount and comp ----

constexpr AddedColumn kDiscountCompColumns[] = {
    {"orders", "discount_kurus",
     "ALTER TABLE orders ADD COLUMN discount_kurus INTEGER NOT NULL DEFAULT 0"},
    {"order_items", "is_comp",
     "ALTER TABLE order_items ADD COLUMN is_comp INTEGER NOT NULL DEFAULT 0"},
};

// ---- core tables ----

constexpr AddedColumn kPaymentAndStockColumns[] = {
    {"payments", "tendered_kurus",
     "ALTER TABLE payments ADD COLUMN tendered_kurus INTEGER NOT NULL DEFAULT 0"},
    {"payments", "change_kurus",
     "ALTER TABLE payments ADD COLUMN change_kurus INTEGER NOT NULL DEFAULT 0"},
    {"products", "track_stock",
     "ALTER TABLE products ADD COLUMN track_stock INTEGER NOT NULL DEFAULT 0"},
};

constexpr AddedColumn kLineVatRate = {
    "order_items", "vat_rate",
    "ALTER TABLE order_items ADD COLUMN vat_rate INTEGER NOT NULL DEFAULT 0"};
constexpr std::string_view kFillLineVatRate =
    "UPDATE order_items\n"
    "SET vat_rate = COALESCE((SELECT vat_rate FROM products WHERE products.id = "
    "order_items.product_id), 0)";

constexpr std::string_view kRecipeTables = R"sql(
CREATE TABLE IF NOT EXISTS ingredients (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  unit TEXT NOT NULL,
  stock_qty INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1))
);
CREATE TABLE IF NOT EXISTS recipe_lines (
  product_id INTEGER NOT NULL REFERENCES products(id),
  ingredient_id INTEGER NOT NULL REFERENCES ingredients(id),
  qty INTEGER NOT NULL CHECK (qty > 0),
  PRIMARY KEY (product_id, ingredient_id)
);
CREATE TABLE IF NOT EXISTS ingredient_moves (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ingredient_id INTEGER NOT NULL REFERENCES ingredients(id),
  delta INTEGER NOT NULL,
  reason TEXT NOT NULL,
  order_item_id INTEGER,
  created_at INTEGER NOT NULL
);
)sql";

constexpr AddedColumn kProductStock[] = {
    {"products", "stock_qty",
     "ALTER TABLE products ADD COLUMN stock_qty INTEGER NOT NULL DEFAULT 0"},
};

constexpr AddedColumn kMoveColumns[] = {
    {"stock_moves", "reverses_id", "ALTER TABLE stock_moves ADD COLUMN reverses_id INTEGER"},
    {"ingredient_moves", "staff_id", "ALTER TABLE ingredient_moves ADD COLUMN staff_id INTEGER"},
    {"ingredient_moves", "reverses_id",
     "ALTER TABLE ingredient_moves ADD COLUMN reverses_id INTEGER"},
    {"modifiers", "is_active",
     "ALTER TABLE modifiers ADD COLUMN is_active INTEGER NOT NULL DEFAULT 1"},
};

constexpr std::string_view kCashAndSettingsTables = R"sql(
CREATE TABLE IF NOT EXISTS cash_moves (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id INTEGER NOT NULL REFERENCES cash_sessions(id),
  kind TEXT NOT NULL CHECK (kind IN ('IN', 'OUT')),
  amount_kurus INTEGER NOT NULL CHECK (amount_kurus > 0),
  reason TEXT NOT NULL,
  staff_id INTEGER,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS app_settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

// The three-method CHECK is widened by the module step, on every file.
constexpr std::string_view kRefundsTable = R"sql(
CREATE TABLE IF NOT EXISTS refunds (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  payment_id INTEGER NOT NULL REFERENCES payments(id),
  order_id INTEGER NOT NULL REFERENCES orders(id),
  session_id INTEGER REFERENCES cash_sessions(id),
  amount_kurus INTEGER NOT NULL CHECK (amount_kurus > 0),
  method TEXT NOT NULL CHECK (method IN ('CASH', 'CARD', 'MEAL_CARD')),
  reason TEXT NOT NULL,
  staff_id INTEGER REFERENCES staff(id),
  approved_by_staff_id INTEGER REFERENCES staff(id),
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_refunds_payment ON refunds(payment_id);
)sql";

constexpr AddedColumn kMinimumQuantities[] = {
    {"products", "min_qty", "ALTER TABLE products ADD COLUMN min_qty INTEGER NOT NULL DEFAULT 0"},
    {"ingredients", "min_qty",
     "ALTER TABLE ingredients ADD COLUMN min_qty INTEGER NOT NULL DEFAULT 0"},
};

// ---- print-job kinds ----

constexpr std::string_view kRebuildPrintJobs[] = {
    R"sql(CREATE TABLE print_jobs_next (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL CHECK (kind IN ('KITCHEN', 'RECEIPT', 'TEST', 'Z')),
  target TEXT NOT NULL CHECK (target IN ('BAR', 'KITCHEN', 'RECEIPT')),
  order_id INTEGER,
  ticket_id INTEGER,
  status TEXT NOT NULL CHECK (status IN ('PRINTED', 'FAILED', 'SKIPPED')),
  preview TEXT NOT NULL,
  error TEXT,
  created_at INTEGER NOT NULL
))sql",
    "INSERT INTO print_jobs_next (id, kind, target, order_id, ticket_id, status, preview, error,"
    " created_at)\n"
    "SELECT id, kind, target, order_id, ticket_id, status, preview, error, created_at FROM"
    " print_jobs",
    "DROP TABLE print_jobs",
    "ALTER TABLE print_jobs_next RENAME TO print_jobs",
};

bool print_jobs_lack_z_kind(Connection& connection) {
  const std::string definition = connection.query_text(
      "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'print_jobs'");
  return definition.find("'Z'") == std::string::npos;
}

// ---- report indexes ----

// The range reads of the reports: orders closed in a period (the partial index matches their
// "status = 'CLOSED'" condition and carries what the profit report reads of the order), and the
// payments (with what the takings read of them), refunds, stock adjustments and expenses made in
// it.
constexpr std::string_view kReportIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_orders_closed_at
  ON orders(closed_at, total_kurus, discount_kurus) WHERE status = 'CLOSED';
CREATE INDEX IF NOT EXISTS idx_refunds_created ON refunds(created_at);
CREATE INDEX IF NOT EXISTS idx_payments_created ON payments(created_at, amount_kurus, method);
CREATE INDEX IF NOT EXISTS idx_stock_adjustments_created
  ON stock_adjustments(created_at, cost_kurus);
CREATE INDEX IF NOT EXISTS idx_expenses_created ON expenses(created_at);
)sql";

// The one read of a period's sold lines (the VAT breakdown and the profit report): the closed
// orders in closing time and id order with what is read of them (the status too, without which
// the planner does not take the partial index as covering), each order's lines in id order
// with every column read of them, and each line's modifiers in id order with their price delta,
// so that the read is served from the indexes alone, without a sort.
constexpr std::string_view kSalesReadIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_orders_closed_sales
  ON orders(closed_at, id, total_kurus, discount_kurus, status) WHERE status = 'CLOSED';
CREATE INDEX IF NOT EXISTS idx_order_items_sales
  ON order_items(order_id, id, status, is_comp, product_id, quantity, unit_price_kurus, vat_rate,
                 unit_cost_kurus);
CREATE INDEX IF NOT EXISTS idx_order_item_modifiers_delta
  ON order_item_modifiers(order_item_id, id, price_delta_kurus);
)sql";

// The range reads of the insight screens: closed orders by the time they were opened (the weekday
// and hour grid, which reads their paid total too) and kitchen tickets by the time they were
// made. The menu analysis reads an order's lines through the covering index of the sales read.
// The preparation times read finished tickets of a period with their times and station, and the
// ready lines of each ticket with their product, from the indexes alone: without them the
// stations' read went through every finished ticket ever made, whatever the period.
constexpr std::string_view kInsightIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_orders_created_closed
  ON orders(created_at, paid_kurus) WHERE status = 'CLOSED';
CREATE INDEX IF NOT EXISTS idx_kitchen_tickets_created ON kitchen_tickets(created_at);
CREATE INDEX IF NOT EXISTS idx_kitchen_tickets_prep
  ON kitchen_tickets(status, created_at, done_at, printer_target);
CREATE INDEX IF NOT EXISTS idx_kitchen_ticket_items_ready
  ON kitchen_ticket_items(ticket_id, ready_at, product_name);
)sql";

// The guests' open requests: every guest request counts those of its table (of its kind too)
// and the staff's strip lists them all, while answered requests pile up for good.
constexpr std::string_view kGuestIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_qr_requests_open ON qr_requests(table_id, kind)
  WHERE status = 'OPEN';
CREATE INDEX IF NOT EXISTS idx_qr_requests_open_ids ON qr_requests(id) WHERE status = 'OPEN';
)sql";

// What the staff's devices ask for every few seconds, each reaching its few rows through an index
// however long the history grows: the tickets finished in the last two hours (the ready list reads
// finished tickets by their finishing time, in that order), the open orders of the floor in id
// order, and a customer's latest closed order (the incoming-call strip shows it for each call).
constexpr std::string_view kPollIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_kitchen_tickets_done ON kitchen_tickets(status, done_at);
CREATE INDEX IF NOT EXISTS idx_orders_open ON orders(id) WHERE status = 'OPEN';
CREATE INDEX IF NOT EXISTS idx_orders_customer_closed
  ON orders(customer_id, closed_at) WHERE status = 'CLOSED';
)sql";

void run_each(Connection& connection, std::span<const std::string_view> statements) {
  for (std::string_view statement : statements) connection.execute_script(statement);
}

// Runs a rebuild's statements (create, copy, drop, rename, ...) and carries the AUTOINCREMENT
// counter over right after the copy, at index 1.
void run_rebuild(Connection& connection, std::span<const std::string_view> statements,
                 std::string_view table, std::string_view next) {
  run_each(connection, statements.first(2));
  carry_autoincrement_counter(connection, table, next);
  run_each(connection, statements.subspan(2));
}

}  // namespace

void carry_autoincrement_counter(Connection& connection, std::string_view table,
                                 std::string_view next) {
  connection.execute(
      "INSERT INTO sqlite_sequence (name, seq) SELECT ?2, 0 WHERE NOT EXISTS "
      "(SELECT 1 FROM sqlite_sequence WHERE name = ?2)",
      table, next);
  connection.execute(
      "UPDATE sqlite_sequence SET seq = (SELECT MAX(seq) FROM sqlite_sequence WHERE name IN (?1, "
      "?2)) "
      "WHERE name = ?2",
      table, next);
}

bool column_exists(Connection& connection, std::string_view table, std::string_view column) {
  return connection
      .query_optional_int64("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", table, column)
      .has_value();
}

void rebuild_with_foreign_keys_off(Connection& connection, const std::function<void()>& rebuild) {
  // The pragma is a no-op inside a transaction, so it is switched before BEGIN and after the
  // transaction has ended (committed or rolled back).
  connection.execute_script("PRAGMA foreign_keys = OFF");
  try {
    Transaction transaction(connection, Begin::Immediate);
    rebuild();
    transaction.commit();
  } catch (...) {
    try {
      connection.execute_script("PRAGMA foreign_keys = ON");
    } catch (const DbError&) {
      // The rebuild's failure is the one to report.
    }
    throw;
  }
  connection.execute_script("PRAGMA foreign_keys = ON");
}

void migrate_orders_takeaway(Connection& connection) {
  switch (orders_layout(connection)) {
    case OrdersLayout::Missing:
      return;
    case OrdersLayout::WithTakeaway:
      connection.execute_script(kOrderTypeIndexes);
      return;
    case OrdersLayout::BeforeTakeaway:
      break;
  }
  rebuild_with_foreign_keys_off(connection, [&connection] {
    if (orders_layout(connection) != OrdersLayout::BeforeTakeaway) return;
    run_rebuild(connection, kRebuildOrdersForTakeaway, "orders", "orders_takeaway_mig");
  });
}

void migrate_staff(Connection& connection) {
  connection.execute_script(kStaffTableSql);
  add_missing_columns(connection, kStaffColumns);
  if (count_staff(connection) != 0) return;
  const SeedConfig& pins = seed_config();
  connection.execute(
      "INSERT INTO staff (name, role, pin_code, is_active) VALUES\n"
      "('Yönetici', 'ADMIN', ?1, 1),\n"
      "('Kasiyer Deniz', 'CASHIER', ?2, 1),\n"
      "('Garson Mert', 'WAITER', ?3, 1)",
      pins.admin_pin, pins.cashier_pin, pins.waiter_pin);
}

void migrate_discount_comp(Connection& connection) {
  add_missing_columns(connection, kDiscountCompColumns);
}

void migrate_report_indexes(Connection& connection) { connection.execute_script(kReportIndexes); }

void migrate_sales_read_indexes(Connection& connection) {
  connection.execute_script(kSalesReadIndexes);
}
void migrate_insight_indexes(Connection& connection) { connection.execute_script(kInsightIndexes); }
void migrate_guest_indexes(Connection& connection) { connection.execute_script(kGuestIndexes); }
void migrate_poll_indexes(Connection& connection) { connection.execute_script(kPollIndexes); }

void migrate_print_job_kinds(Connection& connection) {
  if (!print_jobs_lack_z_kind(connection)) return;
  // Nothing refers to print_jobs, so foreign keys stay on.
  Transaction transaction(connection, Begin::Immediate);
  if (print_jobs_lack_z_kind(connection)) {
    run_rebuild(connection, kRebuildPrintJobs, "print_jobs", "print_jobs_next");
  }
  transaction.commit();
}

void migrate_core_tables(Connection& connection) {
  connection.execute_script(kPrintingAndStockTablesSql);
  add_missing_columns(connection, kPaymentAndStockColumns);
  add_column_with_backfill(connection, kLineVatRate, kFillLineVatRate);
  connection.execute_script(kRecipeTables);
  add_missing_columns(connection, kProductStock);
  migrate_print_job_kinds(connection);
  add_missing_columns(connection, kMoveColumns);
  connection.execute_script(kCashAndSettingsTables);
  connection.execute_script(kRefundsTable);
  add_missing_columns(connection, kMinimumQuantities);
  if (count_printers(connection) != 0) return;
  connection.execute(
      "INSERT INTO printers (target, host, port, enabled) VALUES\n"
      "('BAR', 'spool', 9100, 1),\n"
      "('KITCHEN', 'spool', 9100, 1),\n"
      "('RECEIPT', 'spool', 9100, 1)");
}

std::int64_t count_staff(Connection& connection) {
  return connection.query_int64("SELECT COUNT(*) FROM staff");
}

std::int64_t count_printers(Connection& connection) {
  return connection.query_int64("SELECT COUNT(*) FROM printers");
}

void run_migrations(Connection& connection) {
  migrate_orders_takeaway(connection);
  migrate_staff(connection);
  migrate_discount_comp(connection);
  migrate_core_tables(connection);
  schema::migrate_modules(connection);
  // After the steps that rebuild orders and refunds, which drop the indexes of the old tables.
  migrate_report_indexes(connection);
  migrate_sales_read_indexes(connection);
  migrate_insight_indexes(connection);
  migrate_guest_indexes(connection);
  migrate_poll_indexes(connection);
  // Last, so that PINs seeded above, and those of an older file or a restored older backup, are
  // never left in clear.
  staff::hash_stored_pins(connection);
}

}  // namespace zelvorin::db
