#pragma once
// Product stock: the stock figure of a tracked product and its log of moves in `stock_moves`,
// the reason codes every stock writer shares, the management operations of the stock screens
// (move list, count, goods receipt, reversal of a receipt) and the two draw-downs that the
// pricing module calls for every sold or voided order line.
//
// Every function runs on the caller's connection while the caller holds the database lock. The
// management operations check the acting member's rights first and open their own immediate
// transaction; the draw-downs open none and run inside the order operation's transaction, so a
// refusal of theirs ("stok yetersiz") rolls the whole order operation back when the caller lets
// the exception pass.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/records/floor_records.hpp"
#include "core/records/print_stock_records.hpp"

namespace zelvorin::stock {

// Reason codes of `stock_moves` and `ingredient_moves`.
inline constexpr std::string_view kReasonSale = "SATIS";
inline constexpr std::string_view kReasonCancel = "IPTAL";
inline constexpr std::string_view kReasonReceipt = "MAL_KABUL";
inline constexpr std::string_view kReasonReversal = "TERS";
inline constexpr std::string_view kReasonCount = "SAYIM";
inline constexpr std::string_view kReasonWaste = "FIRE";
inline constexpr std::string_view kReasonPurchase = "ALIS";
inline constexpr std::string_view kReasonPurchaseCancel = "ALIS_IPTAL";
inline constexpr std::string_view kReasonTransfer = "AKTARIM";

// Texts that the product and the ingredient side (and the costing module) share.
inline constexpr std::string_view kStockNegative = "stok negatif olamaz";
inline constexpr std::string_view kStockInsufficient = "stok yetersiz";
// Follows an ingredient's name when a sale needs more of it than there is.
inline constexpr std::string_view kNamedStockInsufficient = " stoğu yetersiz";
inline constexpr std::string_view kOnlyReceiptReversible = "yalnız mal kabul terslenebilir";
inline constexpr std::string_view kAlreadyReversed = "bu giriş zaten terslendi";
inline constexpr std::string_view kReversalGoesNegative = "stok negatife düşer";
// An item kind and id that match no ingredient or product.
inline constexpr std::string_view kStockItemNotFound = "stok kalemi bulunamadı";

// The longest list of receipts and reversals that one call answers.
inline constexpr std::int64_t kMaxMoveListLimit = 80;

// The rights check of every stock, recipe and stock-level management operation: an active
// ADMIN or CASHIER passes. A call without a member, and a WAITER, are refused with "yönetim
// için yetkin yok"; an unknown member fails with "personel bulunamadı", an inactive one with
// "personel pasif".
void require_management(db::Connection& connection, std::optional<std::int64_t> staff_id);

// A move-list limit brought into 1..kMaxMoveListLimit.
std::int64_t clamp_move_limit(std::int64_t limit);

struct StockState {
  bool track_stock = false;
  std::int64_t stock_qty = 0;
};
// "ürün bulunamadı" when there is no such product.
StockState load_stock_state(db::Connection& connection, std::int64_t product_id);

// Writes one move of a management operation (no order line, no reversed move) stamped now, and
// answers its id. The caller changes `stock_qty` by the same delta in the same transaction.
std::int64_t insert_stock_move(db::Connection& connection, std::int64_t product_id,
                               std::int64_t delta, std::string_view reason,
                               std::optional<std::int64_t> staff_id);

// The two books of stock moves, one per kind of stocked item: `stock_moves` of the products and
// `ingredient_moves` of the ingredients. Both have the same columns beside the item's id, and a
// goods receipt in either is taken back by the same rules.
enum class MoveBook { Products, Ingredients };

// Writes one move into the book, stamped now, and answers its id. The caller changes the item's
// `stock_qty` by the same delta in the same transaction.
std::int64_t write_book_move(db::Connection& connection, MoveBook book, std::int64_t item_id,
                             std::int64_t delta, std::string_view reason,
                             std::optional<std::int64_t> order_item_id,
                             std::optional<std::int64_t> staff_id,
                             std::optional<std::int64_t> reverses_id);

// Reads what a move of either book holds beside its item (the fields both records share) from the
// row's columns `first` onwards: delta, reason, staff_id, reverses_id, created_at, then whether a
// later move reverses it.
template <class Move>
void read_book_move_columns(const db::Statement& row, int first, Move& move) {
  move.delta = row.int64(first);
  move.reason = row.text(first + 1);
  move.staff_id = row.opt_int64(first + 2);
  move.reverses_id = row.opt_int64(first + 3);
  move.created_at = row.int64(first + 4);
  move.reversed = row.flag(first + 5);
}

// What the reversal of a goods receipt reads of the move it takes back.
struct ReceiptMove {
  std::int64_t id = 0;
  std::int64_t item_id = 0;
  std::int64_t delta = 0;
  std::string_view reason;
  bool reversed = false;
};
// The item's stock figure now; fails with the book's own text when there is no such item.
using StockOf = std::int64_t (*)(db::Connection& connection, std::int64_t item_id);

// Takes a receipt of the book back, once: refused with "yalnız mal kabul terslenebilir" for any
// other move, "bu giriş zaten terslendi" for a receipt taken back already and "stok negatife
// düşer" when the item no longer holds what the receipt brought. Otherwise takes the amount off
// the item and writes the TERS move of the opposite delta; answers that move's id. Runs in the
// caller's transaction.
std::int64_t reverse_receipt(db::Connection& connection, MoveBook book, const ReceiptMove& receipt,
                             StockOf stock_of, std::optional<std::int64_t> staff_id);

// "ürün bulunamadı" when there is no such product.
db::Product load_product(db::Connection& connection, std::int64_t product_id);
// The move with its product's current name and whether a later move reverses it; "stok
// hareketi bulunamadı" when there is no such move.
db::StockMove load_stock_move(db::Connection& connection, std::int64_t move_id);

// The newest goods receipts and reversals, at most `limit` brought into 1..80. Other moves
// (sales, voids, counts, waste, purchases, transfers) never list here.
std::vector<db::StockMove> get_stock_moves(db::Connection& connection, std::int64_t limit,
                                           std::optional<std::int64_t> staff_id);

// A count: stores the tracking switch and the counted figure (never below 0) and logs the
// difference as a SAYIM move; a change of the switch alone logs a move of 0, a call that
// changes nothing logs none.
db::Product set_product_stock(db::Connection& connection, std::int64_t product_id, bool track_stock,
                              std::int64_t stock_qty, std::optional<std::int64_t> staff_id);

// A goods receipt of a tracked product, logged as a MAL_KABUL move.
db::Product receive_product_stock(db::Connection& connection, std::int64_t product_id,
                                  std::int64_t qty, std::optional<std::int64_t> staff_id);

// Takes one goods receipt back, once, by a TERS move of the opposite delta; answers that move.
db::StockMove reverse_stock_move(db::Connection& connection, std::int64_t move_id,
                                 std::optional<std::int64_t> staff_id);

// Draws `quantity` pieces of a tracked product out of stock for an order line (a SATIS move).
// A quantity below 1 does nothing, even for an unknown product; an untracked product moves
// nothing; a stock smaller than the quantity fails with "stok yetersiz".
void deduct_for_sale(db::Connection& connection, std::int64_t product_id, std::int64_t quantity,
                     std::optional<std::int64_t> order_item_id);

// Gives `quantity` pieces of a tracked product back for a voided or reduced order line (an IPTAL
// move). A give-back is never refused for want of stock.
void restore_for_cancel(db::Connection& connection, std::int64_t product_id, std::int64_t quantity,
                        std::optional<std::int64_t> order_item_id);

}  // namespace zelvorin::stock
