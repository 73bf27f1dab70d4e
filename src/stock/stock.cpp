/*
 * Books the stock of products and supplies the rules that the ingredient book reuses: the rights
 * check, the list limit, the log insert and the reversal of a receipt. The management changes
 * check the member, open a write scope, update products.stock_qty, log the difference and reload
 * before the commit. Sales and cancels have no rights check and no scope, so only the caller's
 * transaction holds their figure and move together. The tracking switch acts differently by path:
 * a sale or cancel of an untracked product does nothing, a receipt for it is refused, and a count
 * or a reversal goes ahead.
 */
#include "stock/stock.hpp"

#include <algorithm>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/records/floor_records.hpp"
#include "core/transaction.hpp"
#include "staff/staff.hpp"

namespace zelvorin::stock {

namespace {

constexpr std::string_view kMoveNotFound = "stok hareketi bulunamadı";
constexpr std::string_view kReceiptQuantityTooSmall = "mal kabul adedi en az 1 olmalı";
constexpr std::string_view kTrackingOff = "önce stok takibini aç";

// Three columns are read here and the shared ones start at 3, one earlier than in the ingredient
// book, whose moves also have a unit. A column put in front of delta in either SELECT would shift
// that index.
db::StockMove read_move(const db::Statement& row) {
  db::StockMove move;
  move.id = row.int64(0);
  move.product_id = row.int64(1);
  move.name = row.text(2);
  read_book_move_columns(row, 3, move);
  return move;
}

}  // namespace

// Passes by returning and refuses by throwing, so callers have no result to test. Only the missing
// id is answered differently here; an unknown or inactive member still gets the text of the shared
// check.
void require_management(db::Connection& connection, std::optional<std::int64_t> staff_id) {
  // The shared check answers a missing member with the login prompt; the stock screens answer
  // it with their own denial, as they do for a waiter.
  if (!staff_id) throw db::denied_error(staff::kManagementDenied);
  staff::require_not_waiter(connection, staff_id, staff::kManagementDenied);
}

// SQLite takes a negative LIMIT as no limit at all, so an unclamped -1 would return the whole log.
// Here -1 and 0 become 1, and a figure above the maximum becomes the maximum.
std::int64_t clamp_move_limit(std::int64_t limit) {
  return std::clamp<std::int64_t>(limit, 1, kMaxMoveListLimit);
}

// Appends one signed move to the log of the chosen book and answers its id. It does not touch the
// stock figure; the caller changes that in the same transaction.
std::int64_t write_book_move(db::Connection& connection, MoveBook book, std::int64_t item_id,
                             std::int64_t delta, std::string_view reason,
                             std::optional<std::int64_t> order_item_id,
                             std::optional<std::int64_t> staff_id,
                             std::optional<std::int64_t> reverses_id) {
  // Every move of a book goes through this one statement, so the columns of a sale, a count and
  // a reversal can never drift apart.
  const std::string_view insert =
      book == MoveBook::Products
          ? "INSERT INTO stock_moves\n"
            "(product_id, delta, reason, order_item_id, staff_id, created_at, reverses_id)\n"
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
          : "INSERT INTO ingredient_moves\n"
            "(ingredient_id, delta, reason, order_item_id, staff_id, created_at, reverses_id)\n"
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
  // One call serves both statements, so their seven parameters must keep the same meaning and
  // order. The time is taken here, at the moment of writing, and not from the caller.
  connection.execute(insert, item_id, delta, reason, order_item_id, staff_id,
                     db::now_unix_seconds(), reverses_id);
  // This id is how reverse_receipt's callers find the new move, so no other insert may come
  // between the two lines.
  return connection.last_insert_rowid();
}

// The order of the tests decides which refusal is shown: wrong kind of move, then already
// reversed, then too little stock. A reversal is not a receipt, so it fails the first test and
// cannot be reversed in turn.
std::int64_t reverse_receipt(db::Connection& connection, MoveBook book, const ReceiptMove& receipt,
                             StockOf stock_of, std::optional<std::int64_t> staff_id) {
  if (receipt.reason != kReasonReceipt) throw db::refused_error(kOnlyReceiptReversible);
  if (receipt.reversed) throw db::refused_error(kAlreadyReversed);
  // A receipt is taken back whole or not at all: for one of 24 a stock of 24 drops to 0, while a
  // stock of 23 is refused. The callback reads the figure on the same connection that the UPDATE
  // runs on.
  if (stock_of(connection, receipt.item_id) < receipt.delta) {
    throw db::refused_error(kReversalGoesNegative);
  }
  connection.execute(book == MoveBook::Products
                         ? "UPDATE products SET stock_qty = stock_qty - ?2 WHERE id = ?1"
                         : "UPDATE ingredients SET stock_qty = stock_qty - ?2 WHERE id = ?1",
                     receipt.item_id, receipt.delta);
  // The negated delta balances the receipt in the log. Storing receipt.id as the reversed move is
  // what makes the EXISTS column true at the next load, and so what stops a second reversal.
  return write_book_move(connection, book, receipt.item_id, -receipt.delta, kReasonReversal,
                         std::nullopt, staff_id, receipt.id);
}

// Throws for an unknown product, so callers need no existence test of their own before they use
// the figure.
StockState load_stock_state(db::Connection& connection, std::int64_t product_id) {
  auto stmt = connection.prepare("SELECT track_stock, stock_qty FROM products WHERE id = ?1");
  stmt.bind_all(product_id);
  if (!stmt.step()) throw db::not_found_error(db::kProductNotFound);
  return StockState{stmt.flag(0), stmt.int64(1)};
}

// Serves the moves that a member makes without an order line, such as counts and receipts. Sales
// and cancels call write_book_move directly, since they carry an order line and no member.
std::int64_t insert_stock_move(db::Connection& connection, std::int64_t product_id,
                               std::int64_t delta, std::string_view reason,
                               std::optional<std::int64_t> staff_id) {
  return write_book_move(connection, MoveBook::Products, product_id, delta, reason, std::nullopt,
                         staff_id, std::nullopt);
}

// Called after the UPDATE in the same scope, it answers the row with the new values before they
// are committed. The column numbers follow the SELECT list.
db::Product load_product(db::Connection& connection, std::int64_t product_id) {
  auto stmt = connection.prepare(
      "SELECT id, category_id, name, price_kurus, vat_rate, is_active, track_stock, stock_qty\n"
      "FROM products WHERE id = ?1");
  stmt.bind_all(product_id);
  if (!stmt.step()) throw db::not_found_error(db::kProductNotFound);
  db::Product product;
  product.id = stmt.int64(0);
  product.category_id = stmt.int64(1);
  product.name = stmt.text(2);
  product.price_kurus = stmt.int64(3);
  product.vat_rate = stmt.int64(4);
  product.is_active = stmt.flag(5);
  product.track_stock = stmt.flag(6);
  product.stock_qty = stmt.int64(7);
  return product;
}

// The name comes from the product row as it is now, so a rename shows in old moves too. A move
// whose product row is gone drops out of the inner join and counts as not found.
db::StockMove load_stock_move(db::Connection& connection, std::int64_t move_id) {
  auto stmt = connection.prepare(
      "SELECT m.id, m.product_id, p.name, m.delta, m.reason, m.staff_id, m.reverses_id,\n"
      "m.created_at, EXISTS (SELECT 1 FROM stock_moves AS r WHERE r.reverses_id = m.id)\n"
      "FROM stock_moves AS m INNER JOIN products AS p ON p.id = m.product_id\n"
      "WHERE m.id = ?1");
  stmt.bind_all(move_id);
  if (!stmt.step()) throw db::not_found_error(kMoveNotFound);
  return read_move(stmt);
}

std::vector<db::StockMove> get_stock_moves(db::Connection& connection, std::int64_t limit,
                                           std::optional<std::int64_t> staff_id) {
  require_management(connection, staff_id);
  db::ReadScope scope(connection);
  std::vector<db::StockMove> moves;
  // The filter on the reason runs before the LIMIT, so moves of other kinds do not push receipts
  // off the list. The column order must match that of load_stock_move, since read_move serves
  // both.
  connection.for_each_row(
      "SELECT m.id, m.product_id, p.name, m.delta, m.reason, m.staff_id, m.reverses_id,\n"
      "m.created_at, EXISTS (SELECT 1 FROM stock_moves AS r WHERE r.reverses_id = m.id)\n"
      "FROM stock_moves AS m INNER JOIN products AS p ON p.id = m.product_id\n"
      "WHERE m.reason IN ('MAL_KABUL', 'TERS')\n"
      "ORDER BY m.id DESC LIMIT ?1",
      [&](const db::Statement& row) { moves.push_back(read_move(row)); }, clamp_move_limit(limit));
  scope.commit();
  return moves;
}

db::Product set_product_stock(db::Connection& connection, std::int64_t product_id, bool track_stock,
                              std::int64_t stock_qty, std::optional<std::int64_t> staff_id) {
  require_management(connection, staff_id);
  if (stock_qty < 0) throw db::invalid_input_error(kStockNegative);
  db::WriteScope scope(connection);
  // Has to be read before the UPDATE; afterwards the old figure is gone and the difference to log
  // could not be worked out.
  const StockState before = load_stock_state(connection, product_id);
  const int changed =
      connection.execute("UPDATE products SET track_stock = ?2, stock_qty = ?3 WHERE id = ?1",
                         product_id, track_stock, stock_qty);
  if (changed == 0) throw db::not_found_error(db::kProductNotFound);
  // A save that changes neither value logs nothing. Going from 12 to 9 logs -3, and switching
  // tracking alone logs a move of 0, so the switch leaves a trace as well.
  if (stock_qty != before.stock_qty || track_stock != before.track_stock) {
    // Both figures are at least 0, so their difference always fits.
    insert_stock_move(connection, product_id, stock_qty - before.stock_qty, kReasonCount, staff_id);
  }
  db::Product product = load_product(connection, product_id);
  scope.commit();
  return product;
}

db::Product receive_product_stock(db::Connection& connection, std::int64_t product_id,
                                  std::int64_t qty, std::optional<std::int64_t> staff_id) {
  require_management(connection, staff_id);
  if (qty < 1) throw db::invalid_input_error(kReceiptQuantityTooSmall);
  db::WriteScope scope(connection);
  const StockState state = load_stock_state(connection, product_id);
  // Sales leave the figure of an untracked product alone, so received pieces are added only while
  // tracking is on.
  if (!state.track_stock) throw db::refused_error(kTrackingOff);
  std::int64_t new_qty = 0;
  // The sum is made and checked before anything is written. With 8 in stock a receipt of 30 stores
  // 38, while the move logs the 30 received and not the new figure.
  if (__builtin_add_overflow(state.stock_qty, qty, &new_qty)) throw db::stock_overflow_error();
  connection.execute("UPDATE products SET stock_qty = ?2 WHERE id = ?1", product_id, new_qty);
  insert_stock_move(connection, product_id, qty, kReasonReceipt, staff_id);
  db::Product product = load_product(connection, product_id);
  scope.commit();
  return product;
}

db::StockMove reverse_stock_move(db::Connection& connection, std::int64_t move_id,
                                 std::optional<std::int64_t> staff_id) {
  require_management(connection, staff_id);
  db::WriteScope scope(connection);
  const db::StockMove receipt = load_stock_move(connection, move_id);
  // The tracking switch is not consulted: a receipt stays reversible after tracking was
  // switched off, since the pieces it booked are still counted in the figure.
  const std::int64_t id = reverse_receipt(
      connection, MoveBook::Products,
      {receipt.id, receipt.product_id, receipt.delta, receipt.reason, receipt.reversed},
      [](db::Connection& on, std::int64_t product_id) {
        return load_stock_state(on, product_id).stock_qty;
      },
      staff_id);
  db::StockMove reversal = load_stock_move(connection, id);
  scope.commit();
  return reversal;
}

// Opens no scope, so the stock test, the UPDATE and the move form one unit only inside a
// transaction of the caller. An unknown product fails even though an untracked one passes without
// a move.
void deduct_for_sale(db::Connection& connection, std::int64_t product_id, std::int64_t quantity,
                     std::optional<std::int64_t> order_item_id) {
  if (quantity < 1) return;
  const StockState state = load_stock_state(connection, product_id);
  if (!state.track_stock) return;
  // Tested before any write: with 5 in stock a sale of 5 leaves 0, and a sale of 6 is refused with
  // the figure and the log unchanged.
  if (state.stock_qty < quantity) throw db::refused_error(kStockInsufficient);
  connection.execute("UPDATE products SET stock_qty = stock_qty - ?2 WHERE id = ?1", product_id,
                     quantity);
  write_book_move(connection, MoveBook::Products, product_id, -quantity, kReasonSale, order_item_id,
                  std::nullopt, std::nullopt);
}

// The counterpart of deduct_for_sale, without a shortage test because pieces only come in. The
// tracking switch counts as it stands at the cancel, not as it stood at the sale.
void restore_for_cancel(db::Connection& connection, std::int64_t product_id, std::int64_t quantity,
                        std::optional<std::int64_t> order_item_id) {
  if (quantity < 1) return;
  const StockState state = load_stock_state(connection, product_id);
  if (!state.track_stock) return;
  // SQLite turns an integer sum beyond 64 bits into a floating-point value, which would leave
  // a stock figure that no typed read accepts; refuse that one impossible give-back instead.
  std::int64_t unused = 0;
  if (__builtin_add_overflow(state.stock_qty, quantity, &unused)) {
    throw db::stock_overflow_error();
  }
  connection.execute("UPDATE products SET stock_qty = stock_qty + ?2 WHERE id = ?1", product_id,
                     quantity);
  // Logged with a positive quantity, so for the same order line and quantity it balances the
  // negative move of the sale.
  write_book_move(connection, MoveBook::Products, product_id, quantity, kReasonCancel,
                  order_item_id, std::nullopt, std::nullopt);
}

}  // namespace zelvorin::stock
