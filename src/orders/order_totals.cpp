// The money columns of an order: the gross of its counted lines, the order discount (a percent
// or a fixed amount), the campaign discount and the points discount, written back in one UPDATE.
// The remaining amount and the credit are derived from these by the loader, never stored.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/pricing_campaigns.hpp"
#include "core/error.hpp"
#include "core/payload.hpp"
#include "orders/orders.hpp"

namespace zelvorin::ops {
namespace {

// The compiler's 128-bit integer, marked as the extension it is.
__extension__ typedef __int128 Int128;

// The rests of the gross are formed in 128 bits, so they never overflow; only a result that
// must be stored has to fit.
std::int64_t fit_or_overflow(Int128 value) {
  if (value < std::numeric_limits<std::int64_t>::min() ||
      value > std::numeric_limits<std::int64_t>::max()) {
    throw modules::amount_overflow_error();
  }
  return static_cast<std::int64_t>(value);
}

// The running sum of one line's modifier deltas, whether it overflowed, and the failure that
// reading one of its rows met, kept until the line's turn.
struct DeltaSum {
  std::int64_t total = 0;
  bool overflowed = false;
  std::exception_ptr failure;
};

// One line that counts towards the gross (neither VOID nor a comp), in line id order.
struct PricedLine {
  std::int64_t quantity = 0;
  std::int64_t unit_price_kurus = 0;
  DeltaSum deltas;
};

// The requests of the order's row that the discounts are worked out from, as stored.
struct DiscountRequests {
  std::int64_t manual = 0;   // manual_discount_kurus
  std::int64_t percent = 0;  // discount_percent
  std::int64_t points = 0;   // points_kurus
  std::int64_t paid = 0;     // paid_kurus
};

// The gross of the counted lines; the first line that cannot be priced decides the refusal.
std::int64_t gross_of(const std::vector<PricedLine>& lines) {
  std::int64_t gross = 0;
  for (const PricedLine& line : lines) {
    if (line.deltas.failure) std::rethrow_exception(line.deltas.failure);
    if (line.deltas.overflowed) throw db::invalid_input_error(kModifierSumOverflow);
    const std::int64_t amount =
        line_amount(line.quantity, line.unit_price_kurus, line.deltas.total);
    if (__builtin_add_overflow(gross, amount, &gross)) {
      throw db::invalid_input_error(kOrderAmountOverflow);
    }
  }
  return gross;
}

DiscountRequests read_discount_requests(db::Connection& connection, std::int64_t order_id) {
  auto row = connection.prepare(
      "SELECT manual_discount_kurus, discount_percent, points_kurus, paid_kurus\n"
      "FROM orders WHERE id = ?1");
  row.bind(1, order_id);
  if (!row.step()) throw db::Connection::no_row_error();
  // Braced initialisation reads the columns from left to right.
  return DiscountRequests{row.int64(0), row.int64(1), row.int64(2), row.int64(3)};
}

// The status of a line that counts for nothing.
constexpr std::string_view kVoidStatus = "VOID";

// The discounts of the gross, written back with it in one UPDATE. `stored`, when the caller read
// the row's money columns in this transaction, skips the UPDATE when it would write what the row
// already holds (a payment on an order whose lines and campaigns did not change since).
OrderTotals write_totals(db::Connection& connection, std::int64_t order_id, std::int64_t gross,
                         const DiscountRequests& requests, const OrderTotals* stored) {
  // A percent, once set, wins over the fixed amount, which it overwrites below.
  const std::int64_t order_discount = requests.percent >= 1
                                          ? modules::mul_div_round(gross, requests.percent, 100)
                                          : std::min(requests.manual, gross);

  // The campaign counts only while it leaves something to pay: one equal to what is left after
  // the payments and the order discount is dropped whole, not cut down.
  const std::int64_t campaign_offer = pricing::apply_campaigns(connection, order_id, gross);
  const Int128 rest_after_payments = Int128{gross} - requests.paid - order_discount;
  const std::int64_t campaign = campaign_offer < rest_after_payments ? campaign_offer : 0;

  const std::int64_t points =
      fit_or_overflow(std::min<Int128>(requests.points, Int128{gross} - order_discount - campaign));
  const std::int64_t whole_discount = fit_or_overflow(Int128{order_discount} + campaign + points);

  const OrderTotals totals{gross, whole_discount, order_discount, campaign, points};
  if (stored != nullptr && stored->total_kurus == totals.total_kurus &&
      stored->discount_kurus == totals.discount_kurus &&
      stored->manual_discount_kurus == totals.manual_discount_kurus &&
      stored->campaign_kurus == totals.campaign_kurus &&
      stored->points_kurus == totals.points_kurus) {
    return totals;
  }
  // The applied amounts replace the requests: a discount or points cut down by a smaller gross
  // stay cut down until they are asked for anew.
  const int changed = connection.execute(
      "UPDATE orders SET total_kurus = ?1, discount_kurus = ?2, manual_discount_kurus = ?3,\n"
      "campaign_kurus = ?4, points_kurus = ?5 WHERE id = ?6",
      gross, whole_discount, order_discount, campaign, points, order_id);
  if (changed != 1) throw db::not_found_error(kOrderNotFound);
  return totals;
}

}  // namespace

OrderTotals recompute_totals(db::Connection& connection, std::int64_t order_id) {
  // The counted lines and, in a second query, the deltas of those that are not comps: a comp is
  // free, so its modifiers are not even read and a broken comp line cannot block the order.
  std::vector<std::int64_t> ids;
  std::vector<PricedLine> lines;
  connection.for_each_row(
      "SELECT id, quantity, unit_price_kurus, is_comp\n"
      "FROM order_items\n"
      "WHERE order_id = ?1 AND status != 'VOID'",
      [&](const db::Statement& row) {
        const std::int64_t id = row.int64(0);
        PricedLine line{row.int64(1), row.int64(2), {}};
        if (row.int64(3) == 1) return;
        ids.push_back(id);
        lines.push_back(std::move(line));
      },
      order_id);

  if (!lines.empty()) {
    std::unordered_map<std::int64_t, std::size_t> place;
    for (std::size_t k = 0; k < ids.size(); ++k) place.emplace(ids[k], k);
    // Every column of the modifier row is read at the place the line loader reads it, so a row
    // that does not read fails here too, with the same report; a failure is raised only when its
    // line comes up. The order's lines lead the join (CROSS JOIN), whatever the planner would
    // guess without table statistics.
    connection.for_each_row(
        "SELECT m.id, m.order_item_id, m.modifier_id, m.modifier_name, m.price_delta_kurus, i.id\n"
        "FROM order_items AS i CROSS JOIN order_item_modifiers AS m ON m.order_item_id = i.id\n"
        "WHERE i.order_id = ?1 AND i.status != 'VOID' AND i.is_comp != 1\n"
        "ORDER BY m.id",
        [&](const db::Statement& row) {
          const auto found = place.find(row.int64(5));
          if (found == place.end()) return;
          DeltaSum& sum = lines[found->second].deltas;
          if (sum.failure) return;
          std::int64_t delta = 0;
          try {
            // Braced initialisation reads the columns from left to right.
            const db::OrderItemModifier modifier{row.int64(0), row.int64(1), row.int64(2),
                                                 row.text(3), row.int64(4)};
            delta = modifier.price_delta_kurus;
          } catch (const db::DbError&) {
            sum.failure = std::current_exception();
            return;
          }
          // The line loader reads every row of a line before it adds, so a row that does not
          // read wins over an overflow.
          if (!sum.overflowed) {
            sum.overflowed = __builtin_add_overflow(sum.total, delta, &sum.total);
          }
        },
        order_id);
  }
  const std::int64_t gross = gross_of(lines);
  return write_totals(connection, order_id, gross, read_discount_requests(connection, order_id),
                      nullptr);
}

OrderTotals recompute_totals(db::Connection& connection, const LoadedOrder& loaded,
                             const OrderLines& lines) {
  const db::Order& order = loaded.order;
  std::vector<PricedLine> priced;
  priced.reserve(lines.rows.size());
  for (const OrderItemRow& line : lines.rows) {
    if (line.status == kVoidStatus || line.is_comp == 1) continue;
    PricedLine entry{line.quantity, line.unit_price_kurus, {}};
    if (auto group = lines.modifiers.find(line.id); group != lines.modifiers.end()) {
      for (const db::OrderItemModifier& modifier : group->second) {
        if (__builtin_add_overflow(entry.deltas.total, modifier.price_delta_kurus,
                                   &entry.deltas.total)) {
          entry.deltas.overflowed = true;
          break;
        }
      }
    }
    priced.push_back(std::move(entry));
  }
  const std::int64_t gross = gross_of(priced);
  // A fixed discount that the loader could not take as a whole number is read as the routine by
  // id reads it, which then refuses the order as it always has.
  if (!loaded.manual_discount_kurus) {
    return write_totals(connection, order.id, gross, read_discount_requests(connection, order.id),
                        nullptr);
  }
  const DiscountRequests requests{*loaded.manual_discount_kurus, order.discount_percent,
                                  order.points_kurus, order.paid_kurus};
  // What the loader read of the row, before the caller changed anything of it.
  const OrderTotals stored{order.total_kurus, loaded.stored_discount_kurus,
                           *loaded.manual_discount_kurus, order.campaign_kurus, order.points_kurus};
  return write_totals(connection, order.id, gross, requests, &stored);
}

std::int64_t recompute_order_totals(db::Connection& connection, std::int64_t order_id) {
  return recompute_totals(connection, order_id).total_kurus;
}

void apply_totals(db::Order& order, const OrderTotals& totals) {
  order.total_kurus = totals.total_kurus;
  order.campaign_kurus = totals.campaign_kurus;
  order.points_kurus = totals.points_kurus;
  const db::OrderBalance balance =
      db::order_balance(totals.total_kurus, totals.discount_kurus, order.paid_kurus);
  order.discount_kurus = balance.discount_kurus;
  order.remaining_kurus = balance.remaining_kurus;
  order.credit_kurus = balance.credit_kurus;
}

void apply_paid(db::Order& order, std::int64_t paid_kurus) {
  order.paid_kurus = paid_kurus;
  // The loaded discount is already capped at the total, and capping it again changes nothing.
  const db::OrderBalance balance =
      db::order_balance(order.total_kurus, order.discount_kurus, paid_kurus);
  order.discount_kurus = balance.discount_kurus;
  order.remaining_kurus = balance.remaining_kurus;
  order.credit_kurus = balance.credit_kurus;
}

}  // namespace zelvorin::ops
