// The derived amounts of an order record.

#include "core/records/order_records.hpp"

#include <algorithm>
#include <limits>

namespace zelvorin::db {
namespace {

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t result = 0;
  if (!__builtin_sub_overflow(a, b, &result)) return result;
  // The true difference lies beyond the limit opposite to the sign of b.
  return b < 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

OrderBalance order_balance(std::int64_t total_kurus, std::int64_t stored_discount_kurus,
                           std::int64_t paid_kurus) {
  OrderBalance balance;
  balance.discount_kurus = std::min(stored_discount_kurus, total_kurus);
  const std::int64_t due = saturating_sub(total_kurus, balance.discount_kurus);
  balance.remaining_kurus = std::max<std::int64_t>(0, saturating_sub(due, paid_kurus));
  balance.credit_kurus = std::max<std::int64_t>(0, saturating_sub(paid_kurus, due));
  return balance;
}

}  // namespace zelvorin::db
