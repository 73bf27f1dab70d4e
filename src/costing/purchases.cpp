/*
 * Keeps stock, moving-average cost and supplier debt in step with the goods that are bought. A
 * purchase inserts its header first, then for each line sets the average, moves the stock and
 * stores the line, and fills in the total at the end. A payment made with the purchase and a later
 * one go through the same insert. Cancelling reads the stored lines back and undoes them item by
 * item. The debt is summed from the purchase and payment rows whenever it is needed, so there is
 * no balance to update. Many checks come after the first write, so the handlers depend on the
 * surrounding transaction for a clean refusal.
 */
#include "costing/purchases.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/text.hpp"
#include "costing/costing.hpp"
#include "money/cash.hpp"
#include "staff/audit.hpp"
#include "stock/stock.hpp"

namespace zelvorin::costing {
namespace {

constexpr std::string_view kSupplierNameEmpty = "tedarikçi adı";
constexpr std::string_view kPurchaseLineCount = "alışta 1 ile 200 arası kalem olmalı";
constexpr std::string_view kPurchaseQtyTooSmall = "alış miktarı en az 1 olmalı";
constexpr std::string_view kAlreadyCancelled = "alış zaten iptal";
constexpr std::string_view kAmountNotPositive = "tutar sıfırdan büyük olmalı";
constexpr std::string_view kPaymentAboveDebt = "ödeme borcu aşamaz";
constexpr std::string_view kPaidWithPurchase = "Peşin alış";
constexpr std::string_view kCashReasonPrefix = "Tedarikçi: ";
constexpr std::string_view kPaidNone = "NONE";
constexpr std::string_view kMethodCash = "CASH";
constexpr std::string_view kMethodBank = "BANK";

constexpr std::size_t kSupplierNameChars = 80;
constexpr std::size_t kPhoneChars = 30;
constexpr std::size_t kSupplierNoteChars = 200;
constexpr std::size_t kDocNoChars = 40;
constexpr std::size_t kPaymentNoteChars = 80;
constexpr std::size_t kCashReasonNameChars = 50;
constexpr std::size_t kMaxPurchaseLines = 200;
constexpr std::int64_t kMaxPurchaseQty = 1000000000;
// Line costs are whole kuruş while averages are held in thousandths of a kuruş. The factor keeps
// the fraction of a unit price: 3 units for 250 kuruş average (250000 + 1) / 3 = 83333.
constexpr std::int64_t kMilliPerKurus = 1000;

// The compiler's 128-bit integer, marked as the extension it is.
__extension__ typedef __int128 Int128;

// floor((m + floor(n / 2)) / n) for m and n above 0, else the old average.
std::int64_t rounded_average(Int128 m, Int128 n, std::int64_t old_avg) {
  // n reaches 0 when a cancellation empties the stock and goes below 0 when part of the goods has
  // already left, so this also guards the division. m is 0 when free goods arrive with nothing
  // counted; the item then keeps its old average instead of dropping to 0.
  if (n <= 0 || m <= 0) return old_avg;
  // Adding half of n turns the truncating division into rounding to the nearest, halves upwards: m
  // = 7 and n = 2 give (7 + 1) / 2 = 4.
  const Int128 average = (m + n / 2) / n;
  // Tested before the cast, which would otherwise silently cut the value to 64 bits. The upper end
  // is enough, because m and n are both above 0 here.
  if (average > std::numeric_limits<std::int64_t>::max()) {
    throw db::invalid_input_error(kCostOverflow);
  }
  return static_cast<std::int64_t>(average);
}

// A line of a purchase as its payload element gives it.
struct PurchaseLine {
  ItemKind kind = ItemKind::Ingredient;
  std::int64_t item_id = 0;
  std::int64_t qty = 0;
  std::int64_t cost_kurus = 0;
};

// Reads one element of `lines`. The element becomes the payload of a context of its own, so the
// argument readers used for whole actions also serve a single line. The first bad field throws,
// and by then the purchase header and any earlier lines are already written.
PurchaseLine read_purchase_line(const nlohmann::json& element,
                                std::optional<std::int64_t> staff_id) {
  modules::ActionContext line;
  line.staff_id = staff_id;
  line.payload = element;
  PurchaseLine read;
  read.kind = read_item_kind(element);
  read.item_id = modules::arg_required_int(line, "item_id");
  read.qty = modules::arg_required_int(line, "qty");
  read.cost_kurus = modules::arg_amount(line, "cost_kurus");
  if (read.qty < 1 || read.qty > kMaxPurchaseQty) {
    throw db::invalid_input_error(kPurchaseQtyTooSmall);
  }
  return read;
}

// Doubles as the existence check: an id without a row fails with kSupplierNotFound, so callers
// fetch the name before they write anything.
std::string supplier_name(db::Connection& connection, std::int64_t supplier_id) {
  const modules::JsonRow row = modules::query_one_json(
      connection, "SELECT name FROM suppliers WHERE id = ?1", {supplier_id}, kSupplierNotFound);
  return row.at("name").get<std::string>();
}

}  // namespace

// With 10 counted at an average of 2000 and 5 more bought for 25 kuruş, m = 20000 + 25000 = 45000
// and n = 15, which gives 3000. One operand is widened before each operation, so the products are
// formed in 128 bits and cannot wrap.
std::int64_t moving_average_cost(std::int64_t counted, std::int64_t old_avg_cost_milli,
                                 std::int64_t qty, std::int64_t line_cost_kurus) {
  const Int128 n = static_cast<Int128>(counted) + qty;
  const Int128 m = static_cast<Int128>(counted) * old_avg_cost_milli +
                   static_cast<Int128>(kMilliPerKurus) * line_cost_kurus;
  return rounded_average(m, n, old_avg_cost_milli);
}

// Reverses moving_average_cost while the stock is otherwise unchanged: 15 at 3000 less 5 bought
// for 25 kuruş gives (45000 - 25000) / 10 = 2000. If only 3 of those goods remain, n = 3 - 5 = -2
// and the average stays as it is.
std::int64_t average_after_cancel(std::int64_t stock_qty, std::int64_t avg_cost_milli,
                                  std::int64_t qty, std::int64_t line_cost_kurus) {
  const Int128 n = static_cast<Int128>(stock_qty) - qty;
  const Int128 m = static_cast<Int128>(stock_qty) * avg_cost_milli -
                   static_cast<Int128>(kMilliPerKurus) * line_cost_kurus;
  return rounded_average(m, n, avg_cost_milli);
}

std::int64_t supplier_debt(db::Connection& connection, std::int64_t supplier_id) {
  const std::int64_t bought = modules::query_sum(
      connection, "SELECT total_kurus FROM purchases WHERE supplier_id = ?1 AND is_cancelled = 0",
      {supplier_id});
  // Payments count even when the purchase they were made with is cancelled. A purchase of 500 paid
  // at once and then cancelled leaves 0 - 500 = -500, a credit that later purchases use up.
  const std::int64_t paid = modules::query_sum(
      connection, "SELECT amount_kurus FROM supplier_payments WHERE supplier_id = ?1",
      {supplier_id});
  return modules::checked_sub(bought, paid);
}

// Checks neither the amount nor the debt; that is left to the callers. save_purchase passes a
// total above 0, and pay_supplier compares the amount with the debt first.
void insert_supplier_payment(db::Connection& connection, std::int64_t supplier_id,
                             std::string_view supplier_name, std::int64_t amount_kurus,
                             std::string_view method, std::string_view note,
                             std::optional<std::int64_t> staff_id) {
  connection.execute(
      "INSERT INTO supplier_payments (supplier_id, amount_kurus, method, note, created_at, "
      "staff_id)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      supplier_id, amount_kurus, method, note, db::now_unix_seconds(), staff_id);
  if (method == kMethodCash) {
    // Only the name is shortened, not the prefix, so the reason is at most 11 + 50 = 61 characters
    // long.
    const std::string reason =
        std::string(kCashReasonPrefix) +
        std::string(db::first_characters(supplier_name, kCashReasonNameChars));
    cash::insert_cash_move(connection, cash::kMoveOut, amount_kurus, reason, staff_id);
  }
}

// Also produces the answer of save_supplier and pay_supplier, which call it after their write so
// that the list already shows the change. The debt costs two further queries per supplier.
nlohmann::json suppliers(db::Connection& connection, const modules::ActionContext& ctx) {
  require_costing(connection, ctx.staff_id);
  std::vector<modules::JsonRow> rows = modules::query_json_no_params(
      connection,
      "SELECT id, name, phone, note, is_active FROM suppliers ORDER BY is_active DESC, name");
  for (modules::JsonRow& row : rows) {
    row["debt_kurus"] = supplier_debt(connection, row.at("id").get<std::int64_t>());
  }
  return modules::json_or_error(std::move(rows));
}

nlohmann::json save_supplier(db::Connection& connection, const modules::ActionContext& ctx) {
  require_costing(connection, ctx.staff_id);
  const std::string name =
      modules::arg_required_text(ctx, "name", kSupplierNameChars, kSupplierNameEmpty);
  const std::string phone = modules::arg_text(ctx, "phone", kPhoneChars);
  const std::string note = modules::arg_text(ctx, "note", kSupplierNoteChars);
  if (const std::optional<std::int64_t> id = modules::arg_opt_int(ctx, "id")) {
    // An edit without a boolean `archived` writes the supplier as active, so it also brings an
    // archived one back.
    bool active = true;
    const nlohmann::json* archived = modules::arg_value(ctx, "archived");
    if (archived != nullptr && archived->is_boolean()) active = !archived->get<bool>();
    // An id that matches no supplier changes nothing and is answered like any other save.
    connection.execute(
        "UPDATE suppliers SET name = ?1, phone = ?2, note = ?3, is_active = ?4 WHERE id = ?5", name,
        phone, note, active, *id);
  } else {
    // `archived` is not read for a new supplier; is_active is left to the default of its column.
    connection.execute("INSERT INTO suppliers (name, phone, note) VALUES (?1, ?2, ?3)", name, phone,
                       note);
  }
  return suppliers(connection, ctx);
}

nlohmann::json save_purchase(db::Connection& connection, const modules::ActionContext& ctx) {
  require_costing(connection, ctx.staff_id);
  const std::int64_t supplier_id = modules::arg_required_int(ctx, "supplier_id");
  const std::string name = supplier_name(connection, supplier_id);
  const nlohmann::json lines = modules::arg_array(ctx, "lines");
  if (lines.empty() || lines.size() > kMaxPurchaseLines) {
    throw db::invalid_input_error(kPurchaseLineCount);
  }
  const std::string doc_no = modules::arg_text(ctx, "doc_no", kDocNoChars);

  // The header goes in with a total of 0 because the lines need its id; the real total is written
  // once all lines are added up.
  connection.execute(
      "INSERT INTO purchases (supplier_id, doc_no, total_kurus, created_at, staff_id)\n"
      "VALUES (?1, ?2, 0, ?3, ?4)",
      supplier_id, doc_no, db::now_unix_seconds(), ctx.staff_id);
  // Read before any other insert, since the inserts in the loop change the last row id.
  const std::int64_t purchase_id = connection.last_insert_rowid();

  std::int64_t total = 0;
  for (const nlohmann::json& element : lines) {
    const PurchaseLine line = read_purchase_line(element, ctx.staff_id);
    // Loaded inside the loop, so a second line for the same item builds on the stock and average
    // the first one left.
    const StockItem item = load_stock_item(connection, line.kind, line.item_id);
    // Only stock that is counted carries the old average; an untracked item or a stock not above
    // 0 starts again from the purchase price.
    const std::int64_t counted = item.is_tracked && item.stock_qty > 0 ? item.stock_qty : 0;
    // moving_average_cost adds the quantity itself and therefore needs the stock from before this
    // line is booked.
    set_average_cost(connection, line.kind, line.item_id,
                     moving_average_cost(counted, item.avg_cost_milli, line.qty, line.cost_kurus));
    if (item.is_tracked) {
      change_item_stock(connection, line.kind, line.item_id, line.qty, stock::kReasonPurchase,
                        ctx.staff_id);
    }
    // The name is copied, so the list shows it as it was at purchase time. The quantity and cost
    // are what cancel_purchase later takes back.
    connection.execute(
        "INSERT INTO purchase_lines (purchase_id, item_kind, item_id, name, qty, cost_kurus)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        purchase_id, spelling(line.kind), line.item_id, item.name, line.qty, line.cost_kurus);
    total = modules::checked_add(total, line.cost_kurus);
  }
  connection.execute("UPDATE purchases SET total_kurus = ?1 WHERE id = ?2", total, purchase_id);

  if (total > 0) {
    const std::string paid =
        modules::arg_choice(ctx, "paid", {kPaidNone, kMethodCash, kMethodBank});
    if (paid != kPaidNone) {
      // Pays the whole total, so the purchase and its payment offset each other in supplier_debt.
      insert_supplier_payment(connection, supplier_id, name, total, paid, kPaidWithPurchase,
                              ctx.staff_id);
    }
  }
  audit::log_action(connection, audit::kPurchaseSaved, audit::kEntityPurchase, purchase_id,
                    nlohmann::json{{"supplier_id", supplier_id}, {"total_kurus", total}},
                    ctx.staff_id, std::nullopt);
  return nlohmann::json{{"id", purchase_id}};
}

nlohmann::json cancel_purchase(db::Connection& connection, const modules::ActionContext& ctx) {
  require_costing(connection, ctx.staff_id);
  const std::int64_t id = modules::arg_required_int(ctx, "id");
  // Test and mark are one statement, so a purchase cannot be reversed twice. An id that matches no
  // purchase also changes no row and gets the same refusal.
  if (connection.execute("UPDATE purchases SET is_cancelled = 1 WHERE id = ?1 AND is_cancelled = 0",
                         id) != 1) {
    throw db::refused_error(kAlreadyCancelled);
  }
  std::vector<modules::JsonRow> lines = modules::query_json(
      connection,
      "SELECT item_kind, item_id, qty, cost_kurus FROM purchase_lines WHERE purchase_id = ?1",
      {id});
  for (const modules::JsonRow& line : lines) {
    const ItemKind kind = read_item_kind(line);
    const std::int64_t item_id = line.at("item_id").get<std::int64_t>();
    const std::int64_t qty = line.at("qty").get<std::int64_t>();
    const std::int64_t cost = line.at("cost_kurus").get<std::int64_t>();
    const StockItem item = load_stock_item(connection, kind, item_id);
    // The tracking flag of today decides: goods of an item no longer tracked are not in its
    // stock figure, so neither the stock nor the average is touched.
    if (!item.is_tracked) continue;
    // Uses the figures loaded before the goods leave, because average_after_cancel subtracts the
    // quantity itself.
    const std::int64_t average =
        average_after_cancel(item.stock_qty, item.avg_cost_milli, qty, cost);
    change_item_stock(connection, kind, item_id, -qty, stock::kReasonPurchaseCancel, ctx.staff_id);
    set_average_cost(connection, kind, item_id, average);
  }
  audit::log_action(connection, audit::kPurchaseCancelled, audit::kEntityPurchase, id,
                    nlohmann::json::object(), ctx.staff_id, std::nullopt);
  return nullptr;
}

nlohmann::json purchases(db::Connection& connection, const modules::ActionContext& ctx) {
  require_costing(connection, ctx.staff_id);
  // The query takes the start and leaves out the end, so a purchase stamped exactly at range.to
  // falls into the following range and adjoining ranges never share one.
  const modules::DateRange range = modules::read_date_range(ctx);
  std::vector<modules::JsonRow> rows =
      modules::query_json(connection,
                          "SELECT p.id, p.supplier_id, s.name AS supplier_name, p.doc_no, "
                          "p.total_kurus, p.created_at,\n"
                          "  p.is_cancelled\n"
                          "FROM purchases AS p INNER JOIN suppliers AS s ON s.id = p.supplier_id\n"
                          "WHERE p.created_at >= ?1 AND p.created_at < ?2\n"
                          "ORDER BY p.id DESC",
                          {range.from, range.to});
  for (modules::JsonRow& row : rows) {
    row["lines"] = modules::json_or_error(
        modules::query_json(connection,
                            "SELECT item_kind, item_id, name, qty, cost_kurus FROM purchase_lines "
                            "WHERE purchase_id = ?1",
                            {row.at("id").get<std::int64_t>()}));
  }
  return modules::json_or_error(std::move(rows));
}

// An amount equal to the debt is accepted and brings it to 0. When the supplier is owed nothing or
// holds a credit, every amount above 0 is refused.
nlohmann::json pay_supplier(db::Connection& connection, const modules::ActionContext& ctx) {
  require_costing(connection, ctx.staff_id);
  const std::int64_t supplier_id = modules::arg_required_int(ctx, "supplier_id");
  const std::int64_t amount = modules::arg_amount(ctx, "amount_kurus");
  // Refused before the supplier is looked up: a zero payment is wrong for every supplier.
  if (amount == 0) throw db::invalid_input_error(kAmountNotPositive);
  const std::string name = supplier_name(connection, supplier_id);
  // The debt is checked before the method is read, so an overpayment is named as such whatever
  // method came with it.
  if (amount > supplier_debt(connection, supplier_id)) throw db::refused_error(kPaymentAboveDebt);
  const std::string method = modules::arg_choice(ctx, "method", {kMethodCash, kMethodBank});
  const std::string note = modules::arg_text(ctx, "note", kPaymentNoteChars);
  insert_supplier_payment(connection, supplier_id, name, amount, method, note, ctx.staff_id);
  return suppliers(connection, ctx);
}

}  // namespace zelvorin::costing
