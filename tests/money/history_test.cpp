// The closed-order history of one local day: which orders it lists and in what order, how each is
// named, what was paid and refunded on it, and who may read it; and the method labels that the
// audit list takes from history.

#include "money/history.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/calendar_day.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

class HistoryTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    day_start_ = admin::local_day_range("2025-03-10", 0).start;
    db::set_clock_unix_seconds(day_start_ + 12 * 3600);
    admin_ = cafe().admin.id;
  }

  // A table in a zone of its own; zones come only with the seed, so the zone is written straight.
  std::int64_t add_table(const char* zone, const char* table) {
    conn().execute("INSERT INTO zones (name, sort_order) VALUES (?1, 99)", zone);
    return cafe().add_table(conn().last_insert_rowid(), table);
  }
  // Orders, payments and refunds as stored: the history is judged on orders closed at the seconds
  // given with nothing paid, labels as older files kept them, and sums past the limit.
  std::int64_t add_order(std::optional<std::int64_t> table_id,
                         std::optional<std::string> customer_label, const char* status,
                         std::optional<std::int64_t> closed_at, std::int64_t discount = 0) {
    conn().execute(
        "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at, closed_at,\n"
        "  order_type, customer_label, discount_kurus)\n"
        "VALUES (?1, ?2, 5000, 0, ?3, ?4, ?5, ?6, ?7)",
        table_id, status, day_start_, closed_at, table_id ? "DINE_IN" : "TAKEAWAY", customer_label,
        discount);
    return conn().last_insert_rowid();
  }
  std::int64_t add_payment(std::int64_t order_id, std::int64_t amount) {
    conn().execute(
        "INSERT INTO payments (order_id, amount_kurus, method, created_at)\n"
        "VALUES (?1, ?2, 'CASH', ?3)",
        order_id, amount, day_start_);
    return conn().last_insert_rowid();
  }
  void add_refund(std::int64_t payment_id, std::int64_t order_id, std::int64_t amount) {
    conn().execute(
        "INSERT INTO refunds (payment_id, order_id, amount_kurus, method, reason, created_at)\n"
        "VALUES (?1, ?2, ?3, 'CASH', 'iade', ?4)",
        payment_id, order_id, amount, day_start_);
  }
  std::vector<db::ClosedOrder> day_list(std::optional<std::string_view> date = "2025-03-10") {
    return history::get_closed_orders(conn(), date, admin_);
  }

  std::int64_t day_start_ = 0;
  std::int64_t admin_ = 0;
};

TEST_F(HistoryTest, ListsTheDaysClosedOrdersNewestFirstWithTheirLabels) {
  const std::int64_t garden = add_table("Bahçe", "Masa 4");
  const std::int64_t gone = add_table("Salon", "Masa 9");
  const std::int64_t at_start = add_order(garden, std::nullopt, "CLOSED", day_start_);
  const std::int64_t named = add_order(std::nullopt, "  Ayşe ", "CLOSED", day_start_ + 600);
  const std::int64_t blank = add_order(std::nullopt, " \t", "CLOSED", day_start_ + 600);
  const std::int64_t unnamed = add_order(std::nullopt, std::nullopt, "CLOSED", day_start_ + 500);
  const std::int64_t orphan = add_order(gone, std::nullopt, "CLOSED", day_start_ + 400, 150);
  // Neither another day, nor an order that is open or cancelled, is listed.
  add_order(garden, std::nullopt, "CLOSED", day_start_ + 86400);
  add_order(garden, std::nullopt, "CLOSED", day_start_ - 1);
  add_order(garden, std::nullopt, "OPEN", std::nullopt);
  add_order(std::nullopt, "İptal", "CANCELLED", day_start_ + 700);
  conn().execute("PRAGMA foreign_keys = OFF");
  conn().execute("DELETE FROM tables WHERE id = ?1", gone);
  conn().execute("PRAGMA foreign_keys = ON");

  const std::vector<db::ClosedOrder> list = day_list();
  ASSERT_EQ(list.size(), 5u);
  // Of two orders closed in the same second the higher id comes first.
  EXPECT_EQ(list[0].id, blank);
  EXPECT_EQ(list[0].label, "Adisyon " + std::to_string(blank));
  EXPECT_EQ(list[1].id, named);
  EXPECT_EQ(list[1].label, "  Ayşe ");
  EXPECT_EQ(list[2].id, unnamed);
  EXPECT_EQ(list[2].label, "Adisyon " + std::to_string(unnamed));
  EXPECT_EQ(list[3].id, orphan);
  EXPECT_EQ(list[3].label, "Masa " + std::to_string(gone));
  EXPECT_EQ(list[3].discount_kurus, 150);
  EXPECT_EQ(list[3].closed_at, day_start_ + 400);
  EXPECT_EQ(list[4].id, at_start);
  EXPECT_EQ(list[4].label, "Bahçe · Masa 4");

  // Without a date the day is today's, by the clock.
  db::set_clock_unix_seconds(day_start_ + 86400 + 5);
  const std::vector<db::ClosedOrder> next_day = day_list(std::nullopt);
  ASSERT_EQ(next_day.size(), 1u);
  EXPECT_EQ(next_day[0].label, "Bahçe · Masa 4");
  EXPECT_DB_ERROR(day_list("2025-02-30"), ErrorKind::InvalidInput, "tarih YYYY-AA-GG olmalı");
}

TEST_F(HistoryTest, ShowsEveryPaymentTakenAndTheRefundsBesideIt) {
  const std::int64_t order = add_order(std::nullopt, "Ali", "CLOSED", day_start_ + 60);
  const std::int64_t first = add_payment(order, 600);
  add_payment(order, 400);
  add_refund(first, order, 250);
  const std::int64_t unpaid = add_order(std::nullopt, "Veli", "CLOSED", day_start_ + 30);

  const std::vector<db::ClosedOrder> list = day_list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].paid_kurus, 1000);
  EXPECT_EQ(list[0].refunded_kurus, 250);
  EXPECT_EQ(list[1].id, unpaid);
  EXPECT_EQ(list[1].paid_kurus, 0);
  EXPECT_EQ(list[1].refunded_kurus, 0);

  add_payment(unpaid, INT64_MAX);
  add_payment(unpaid, 1);
  EXPECT_DB_ERROR(day_list(), ErrorKind::InvalidInput, "tahsilat tutarı taştı");
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(HistoryTest, KeepsTheLastHundredAndTwentyClosed) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 125; ++i)
    ids.push_back(add_order(std::nullopt, "x", "CLOSED", day_start_ + i));
  const std::vector<db::ClosedOrder> list = day_list();
  ASSERT_EQ(list.size(), 120u);
  EXPECT_EQ(list.front().id, ids[124]);
  EXPECT_EQ(list.back().id, ids[5]);
}

TEST_F(HistoryTest, OnlyCashiersAndAdministratorsMayReadIt) {
  const std::int64_t inactive = cafe().add_member("Eski", db::StaffRole::Cashier, "4321", false).id;
  struct Case {
    std::optional<std::int64_t> staff_id;
    ErrorKind kind;
    std::string error;
  };
  const std::vector<Case> refused = {
      {std::nullopt, ErrorKind::Denied, "raporlar için yetkin yok"},
      {cafe().waiter.id, ErrorKind::Denied, "raporlar için yetkin yok"},
      {999, ErrorKind::NotFound, "personel bulunamadı"},
      {inactive, ErrorKind::Inactive, "personel pasif"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.error);
    // The rights check comes before the date is read.
    EXPECT_DB_ERROR(history::get_closed_orders(conn(), "bozuk", c.staff_id), c.kind, c.error);
  }
  add_order(std::nullopt, "Ali", "CLOSED", day_start_ + 60);
  EXPECT_EQ(history::get_closed_orders(conn(), "2025-03-10", cafe().cashier.id).size(), 1u);
}

TEST(PaymentMethodLabels, NamesTheMethodsFoundAsTextsInKeyOrder) {
  const nlohmann::json details = {{"from_method", "MEAL_CARD"}, {"to_method", "GIFT_CARD"},
                                  {"other", "BITCOIN"},         {"amount", 5},
                                  {"null_method", nullptr},     {"cash", "CASH"}};
  EXPECT_EQ(history::payment_method_labels(details, {"to_method", "amount", "missing", "other",
                                                     "null_method", "from_method", "cash"}),
            (std::vector<std::string>{"Hediye kartı", "BITCOIN", "Yemek kartı", "Nakit"}));
  EXPECT_TRUE(history::payment_method_labels(nlohmann::json::array({"CASH"}), {"0"}).empty());
}

}  // namespace
}  // namespace zelvorin
