// The ordering and the average that the daily summary and the period report share.

#include "core/records/cash_records.hpp"

namespace zelvorin::db {

bool product_sales_before(const ProductSales& a, const ProductSales& b) {
  if (a.quantity != b.quantity) return a.quantity > b.quantity;
  if (a.total_kurus != b.total_kurus) return a.total_kurus > b.total_kurus;
  // std::string compares as unsigned bytes, so names order by their UTF-8 bytes.
  return a.product_name < b.product_name;
}

std::int64_t average_ticket_kurus(std::int64_t total_kurus, std::int64_t closed_order_count) {
  if (closed_order_count <= 0) return 0;
  // Integer division truncates toward zero; only the minimum divided by -1 could overflow, and a
  // count of at least 1 rules that out.
  return total_kurus / closed_order_count;
}

}  // namespace zelvorin::db
