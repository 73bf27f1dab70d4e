// The money columns of an order: the gross of its counted lines, the order discount (a percent
// or a fixed amount), the campaign discount and the points discount, written back in one UPDATE.
// The remaining amount and the credit are derived from these by the loader, never stored.

#include <algorithm>
#include <cstdint>
#include <limits>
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

struct CountedLine {
  std::int64_t id = 0;
  std::int64_t quantity = 0;
  std::int64_t unit_price_kurus = 0;
  std::int64_t is_comp = 0;
};

}  // namespace

std::int64_t recompute_order_totals(db::Connection& connection, std::int64_t order_id) {
  std::vector<CountedLine> lines;
  connection.for_each_row(
      "SELECT id, quantity, unit_price_kurus, is_comp\n"
      "FROM order_items\n"
      "WHERE order_id = ?1 AND status != 'VOID'",
      [&lines](const db::Statement& row) {
        lines.push_back({row.int64(0), row.int64(1), row.int64(2), row.int64(3)});
      },
      order_id);

  std::int64_t gross = 0;
  for (const CountedLine& line : lines) {
    // A comp is free: its modifiers are not even read, so a broken comp line cannot block the
    // order.
    if (line.is_comp == 1) continue;
    std::int64_t delta_sum = 0;
    for (const db::OrderItemModifier& modifier : load_item_modifiers(connection, line.id)) {
      if (__builtin_add_overflow(delta_sum, modifier.price_delta_kurus, &delta_sum)) {
        throw db::invalid_input_error(kModifierSumOverflow);
      }
    }
    const std::int64_t amount = line_amount(line.quantity, line.unit_price_kurus, delta_sum);
    if (__builtin_add_overflow(gross, amount, &gross)) {
      throw db::invalid_input_error(kOrderAmountOverflow);
    }
  }

  std::int64_t manual_requested = 0;
  std::int64_t percent = 0;
  std::int64_t points_requested = 0;
  std::int64_t paid = 0;
  {
    auto row = connection.prepare(
        "SELECT manual_discount_kurus, discount_percent, points_kurus, paid_kurus\n"
        "FROM orders WHERE id = ?1");
    row.bind(1, order_id);
    if (!row.step()) throw db::Connection::no_row_error();
    manual_requested = row.int64(0);
    percent = row.int64(1);
    points_requested = row.int64(2);
    paid = row.int64(3);
  }

  // A percent, once set, wins over the fixed amount, which it overwrites below.
  const std::int64_t order_discount = percent >= 1 ? modules::mul_div_round(gross, percent, 100)
                                                   : std::min(manual_requested, gross);

  // The campaign counts only while it leaves something to pay: one equal to what is left after
  // the payments and the order discount is dropped whole, not cut down.
  const std::int64_t campaign_offer = pricing::apply_campaigns(connection, order_id, gross);
  const Int128 rest_after_payments = Int128{gross} - paid - order_discount;
  const std::int64_t campaign = campaign_offer < rest_after_payments ? campaign_offer : 0;

  const std::int64_t points = fit_or_overflow(
      std::min<Int128>(points_requested, Int128{gross} - order_discount - campaign));
  const std::int64_t whole_discount = fit_or_overflow(Int128{order_discount} + campaign + points);

  // The applied amounts replace the requests: a discount or points cut down by a smaller gross
  // stay cut down until they are asked for anew.
  const int changed = connection.execute(
      "UPDATE orders SET total_kurus = ?1, discount_kurus = ?2, manual_discount_kurus = ?3,\n"
      "campaign_kurus = ?4, points_kurus = ?5 WHERE id = ?6",
      gross, whole_discount, order_discount, campaign, points, order_id);
  if (changed != 1) throw db::not_found_error(kOrderNotFound);
  return gross;
}

}  // namespace zelvorin::ops
