#pragma once
// The records of the cash sheet and of the reports: the drawer session and its state, cash
// moves, the daily summary (also the content of the Z report) and the period report with its
// day and hour rows, and the two shared rows ProductSales and VatLine. The cash and report code
// fills every field; record.hpp writes them in either JSON form. Built and written on the
// requesting thread and not shared.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/enums.hpp"
#include "core/records/record.hpp"

namespace zelvorin::db {

// One cash drawer session. The closing values are all absent while the session is open; the
// closer may stay absent on a closed one when no member was named.
struct CashSession {
  std::int64_t id = 0;
  CashSessionStatus status = CashSessionStatus::Open;
  std::int64_t opened_at = 0;
  std::optional<std::int64_t> closed_at;
  std::int64_t opening_float_kurus = 0;
  std::optional<std::int64_t> counted_cash_kurus;
  std::optional<std::int64_t> expected_cash_kurus;
  std::optional<std::int64_t> difference_kurus;
  std::optional<std::int64_t> opened_by_staff_id;
  std::optional<std::int64_t> closed_by_staff_id;
};

// The drawer as the cash sheet shows it: the OPEN session and the cash that should be in the
// drawer now, both absent exactly when the drawer is closed. The staff pages poll it, so it also
// carries whether the LAN server has closed logins from new devices after a flood of wrong PINs:
// only the LAN endpoint knows that and fills it in; every other answer (the window's) says false.
struct CashStatus {
  std::optional<CashSession> session;
  std::optional<std::int64_t> expected_cash_kurus;
  bool new_device_login_closed = false;
};

// One movement of cash into or out of the drawer; kind is the plain text "IN" or "OUT".
struct CashMove {
  std::int64_t id = 0;
  std::int64_t session_id = 0;
  std::string kind;
  std::int64_t amount_kurus = 0;
  std::string reason;
  std::optional<std::int64_t> staff_id;
  std::int64_t created_at = 0;
};

// The VAT of one rate over a set of orders; lists hold one line per rate, ascending.
struct VatLine {
  std::int64_t rate = 0;
  std::int64_t gross_kurus = 0;
  std::int64_t vat_kurus = 0;
  std::int64_t net_kurus = 0;
};

// What one product sold over a period; lists are ordered by product_sales_before.
struct ProductSales {
  std::int64_t product_id = 0;
  std::string product_name;
  std::int64_t quantity = 0;
  std::int64_t total_kurus = 0;
};

// One calendar day. total_kurus is the day's takings: every payment made in the day less every
// refund made in the day; the per-method amounts split it by method.
struct DailySummary {
  std::string date;
  std::int64_t total_kurus = 0;
  std::int64_t cash_kurus = 0;
  std::int64_t card_kurus = 0;
  std::int64_t meal_card_kurus = 0;
  std::int64_t account_kurus = 0;
  std::int64_t gift_card_kurus = 0;
  std::int64_t online_kurus = 0;
  std::int64_t closed_order_count = 0;
  std::int64_t average_ticket_kurus = 0;
  std::int64_t open_remaining_kurus = 0;
  std::vector<ProductSales> top_products;
  std::int64_t discount_kurus = 0;
  std::int64_t comp_kurus = 0;
  std::int64_t cash_difference_kurus = 0;
  std::vector<VatLine> vat_lines;
  std::int64_t refund_kurus = 0;
};

// One day of a period report; total_kurus is the day's takings, as in DailySummary.
struct PeriodDay {
  std::string date;
  std::int64_t order_count = 0;
  std::int64_t total_kurus = 0;
  std::int64_t cash_kurus = 0;
  std::int64_t card_kurus = 0;
  std::int64_t meal_card_kurus = 0;
  std::int64_t account_kurus = 0;
  std::int64_t gift_card_kurus = 0;
  std::int64_t online_kurus = 0;
  std::int64_t refund_kurus = 0;
};

// One local hour of closing over a whole period.
struct PeriodHour {
  std::int64_t hour = 0;
  std::int64_t order_count = 0;
  std::int64_t total_kurus = 0;
};

// A range of days, both ends included: one PeriodDay per day (days without sales too), one
// PeriodHour per hour in which an order closed, every product sold.
struct PeriodReport {
  std::string start_date;
  std::string end_date;
  std::int64_t total_kurus = 0;
  std::int64_t cash_kurus = 0;
  std::int64_t card_kurus = 0;
  std::int64_t meal_card_kurus = 0;
  std::int64_t account_kurus = 0;
  std::int64_t gift_card_kurus = 0;
  std::int64_t online_kurus = 0;
  std::int64_t refund_kurus = 0;
  std::int64_t discount_kurus = 0;
  std::int64_t comp_kurus = 0;
  std::int64_t closed_order_count = 0;
  std::int64_t average_ticket_kurus = 0;
  std::vector<PeriodDay> days;
  std::vector<PeriodHour> hours;
  std::vector<ProductSales> products;
  std::vector<VatLine> vat_lines;
};

// The field of a takings record (DailySummary, PeriodDay, PeriodReport) that holds the amount of
// one payment method.
template <class Takings>
auto& method_kurus(Takings& takings, PaymentMethod method) {
  switch (method) {
    case PaymentMethod::Cash:
      return takings.cash_kurus;
    case PaymentMethod::Card:
      return takings.card_kurus;
    case PaymentMethod::MealCard:
      return takings.meal_card_kurus;
    case PaymentMethod::Account:
      return takings.account_kurus;
    case PaymentMethod::GiftCard:
      return takings.gift_card_kurus;
    case PaymentMethod::Online:
      break;
  }
  return takings.online_kurus;
}

// The order of every ProductSales list: higher quantity first, then higher total, then the name
// ascending by bytes (a prefix first). Rows equal on all three are not ordered.
bool product_sales_before(const ProductSales& a, const ProductSales& b);

// The average ticket of the daily summary and of the period report: total ÷ count truncated
// toward zero, 0 when no order was closed (a count of 0 or less).
std::int64_t average_ticket_kurus(std::int64_t total_kurus, std::int64_t closed_order_count);

}  // namespace zelvorin::db

// The takings of the six payment methods, in the order every record that holds them lists them.
#define ZELVORIN_METHOD_TAKINGS_FIELDS                                                          \
  ("cash_kurus", cash_kurus), ("card_kurus", card_kurus), ("meal_card_kurus", meal_card_kurus), \
      ("account_kurus", account_kurus), ("gift_card_kurus", gift_card_kurus),                   \
      ("online_kurus", online_kurus)

ZELVORIN_RECORD(zelvorin::db::CashSession, ("id", id), ("status", status), ("opened_at", opened_at),
                ("closed_at", closed_at), ("opening_float_kurus", opening_float_kurus),
                ("counted_cash_kurus", counted_cash_kurus),
                ("expected_cash_kurus", expected_cash_kurus),
                ("difference_kurus", difference_kurus), ("opened_by_staff_id", opened_by_staff_id),
                ("closed_by_staff_id", closed_by_staff_id))
ZELVORIN_RECORD(zelvorin::db::CashStatus, ("session", session),
                ("expected_cash_kurus", expected_cash_kurus),
                ("new_device_login_closed", new_device_login_closed))
ZELVORIN_RECORD(zelvorin::db::CashMove, ("id", id), ("session_id", session_id), ("kind", kind),
                ("amount_kurus", amount_kurus), ("reason", reason), ("staff_id", staff_id),
                ("created_at", created_at))
ZELVORIN_RECORD(zelvorin::db::VatLine, ("rate", rate), ("gross_kurus", gross_kurus),
                ("vat_kurus", vat_kurus), ("net_kurus", net_kurus))
ZELVORIN_RECORD(zelvorin::db::ProductSales, ("product_id", product_id),
                ("product_name", product_name), ("quantity", quantity),
                ("total_kurus", total_kurus))
ZELVORIN_RECORD(zelvorin::db::DailySummary, ("date", date), ("total_kurus", total_kurus),
                ZELVORIN_METHOD_TAKINGS_FIELDS, ("closed_order_count", closed_order_count),
                ("average_ticket_kurus", average_ticket_kurus),
                ("open_remaining_kurus", open_remaining_kurus), ("top_products", top_products),
                ("discount_kurus", discount_kurus), ("comp_kurus", comp_kurus),
                ("cash_difference_kurus", cash_difference_kurus), ("vat_lines", vat_lines),
                ("refund_kurus", refund_kurus))
ZELVORIN_RECORD(zelvorin::db::PeriodDay, ("date", date), ("order_count", order_count),
                ("total_kurus", total_kurus), ZELVORIN_METHOD_TAKINGS_FIELDS,
                ("refund_kurus", refund_kurus))
ZELVORIN_RECORD(zelvorin::db::PeriodHour, ("hour", hour), ("order_count", order_count),
                ("total_kurus", total_kurus))
ZELVORIN_RECORD(zelvorin::db::PeriodReport, ("start_date", start_date), ("end_date", end_date),
                ("total_kurus", total_kurus), ZELVORIN_METHOD_TAKINGS_FIELDS,
                ("refund_kurus", refund_kurus), ("discount_kurus", discount_kurus),
                ("comp_kurus", comp_kurus), ("closed_order_count", closed_order_count),
                ("average_ticket_kurus", average_ticket_kurus), ("days", days), ("hours", hours),
                ("products", products), ("vat_lines", vat_lines))
