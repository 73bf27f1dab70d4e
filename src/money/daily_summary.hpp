#pragma once
// The end-of-day picture of one local calendar day: the takings by payment method less refunds,
// the closed orders and their average, what open orders still owe, the day's discounts, comps and
// cash-drawer differences, the best sellers and the VAT rows. The summary screen shows it and the
// Z report prints it; nothing is stored and no audit record is written. The parts are separate
// reads because the period report builds its own ranges from them.
//
// Everything here only reads and checks no rights: the caller locks the connection and checks the
// report right first. get_daily_summary opens its own read transaction; the part reads run inside
// the caller's. All money sums are checked and fail with their " taştı" texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/enums.hpp"
#include "core/records/cash_records.hpp"

namespace zelvorin::admin {

// How many best sellers the daily summary keeps.
inline constexpr std::size_t kTopProductCount = 5;

// One payment (positive amount) or one refund (negated amount), under its own method and time.
struct PaymentMovement {
  std::int64_t created_at = 0;
  std::int64_t amount_kurus = 0;
  db::PaymentMethod method = db::PaymentMethod::Cash;
};

// The summary of the local day of the date text, today when the text is absent or empty. A text
// that is not a calendar date fails with "tarih YYYY-AA-GG olmalı".
db::DailySummary get_daily_summary(db::Connection& connection,
                                   std::optional<std::string_view> date);

// Every payment and every refund whose own created_at lies in [start, end); a stored method that
// is no payment method fails with "bilinmeyen değer: " and the text.
std::vector<PaymentMovement> payment_movements(db::Connection& connection, std::int64_t start,
                                               std::int64_t end);

// The value of the comped lines (not void) of the orders closed in [start, end), modifiers
// included; "ikram tutarı taştı" for a line, "tutar taştı" for the sum.
std::int64_t comp_total(db::Connection& connection, std::int64_t start, std::int64_t end);

// The sales of every product on the non-void lines of the orders closed in [start, end), ordered
// by db::product_sales_before. A comped line adds its quantity but no value; each product is
// named after its last line read. "satır tutarı negatif olamaz" and "satır tutarı taştı" for a
// line, "adet taştı" and "tutar taştı" for a product's sums.
std::vector<db::ProductSales> product_sales(db::Connection& connection, std::int64_t start,
                                            std::int64_t end);
// The same list under the name the other subsystems call it by; it is not cut either.
inline std::vector<db::ProductSales> top_products(db::Connection& connection, std::int64_t start,
                                                  std::int64_t end) {
  return product_sales(connection, start, end);
}

// The stored discounts of the orders closed in [start, end); "tutar taştı" on overflow.
std::int64_t discount_total(db::Connection& connection, std::int64_t start, std::int64_t end);

// The counted-minus-expected differences of the cash sessions closed in [start, end); a session
// without a difference is skipped. "kasa farkı taştı" on overflow.
std::int64_t cash_difference_total(db::Connection& connection, std::int64_t start,
                                   std::int64_t end);

}  // namespace zelvorin::admin
