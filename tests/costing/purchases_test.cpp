// Suppliers, purchases with their moving-average cost, cancellations and supplier payments, run
// through the action table and the module runner, so every refusal shows what the rollback
// leaves behind: no purchase header, no line, no move, no average and no cash move.

#include "costing/purchases.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "costing/costing_test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;
// Exercises the purchase and supplier actions by name with JSON payloads, then compares the
// resulting rows, averages and debts with figures worked out by hand. The first test calls the two
// averaging functions directly; the others build ingredients, products and suppliers with the
// fixture's helpers, act through `run` or `buy`, and read the outcome back by SQL or from the
// supplier and purchase lists. Averages are kuruş per thousand units while a line's cost is the
// price of the whole line, so 100 kuruş for 10 units gives 10,000. The tests share the fixture's
// database, clock and default supplier, and a cash payment succeeds only after a test has opened a
// drawer large enough for it.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Gives each test one ready supplier and short ways to read its debt and open a drawer. No drawer
// is opened here, so the refusals for a closed one can be tested first.
class PurchaseTest : public testing::CostingTest {
 protected:
  // The base set-up has to run first, because creating the supplier already uses what it prepares.
  void SetUp() override {
    CostingTest::SetUp();
    supplier_ = supplier("Toptancı");
  }
  // The supplier's row of the list.
  json listed(std::int64_t supplier_id) {
    // Reads through the `suppliers` action rather than the table, so the debt seen is the one the
    // application reports.
    for (const json& row : run("suppliers", nullptr)) {
      if (row.at("id") == supplier_id) return row;
    }
    // An unknown id gives JSON null. `debt` then throws at its `.at` call, so a missing supplier
    // fails the test instead of passing as a debt of 0.
    return nullptr;
  }
  std::int64_t debt(std::int64_t supplier_id) {
    return listed(supplier_id).at("debt_kurus").get<std::int64_t>();
  }
  void open_drawer(std::int64_t float_kurus) { cafe().open_drawer(float_kurus); }
  // Id of the supplier made in SetUp; 0 only until then.
  std::int64_t supplier_ = 0;
};

// Checks the arithmetic without a database: the average after a purchase, and its inverse for a
// cancellation. Both round to the nearest whole number by adding half the divisor before an
// integer division.
TEST_F(PurchaseTest, MovingAverageAtTheWorkedExamples) {
  struct Case {
    std::int64_t counted, old_avg, qty, cost, expected;
  };
  // The expected value is (counted × old average + cost × 1,000 + half the new quantity) / new
  // quantity. In the first row 2,000 × 40,000 + 50,000 × 1,000 is 130,000,000; with 1,500 added
  // and divided by 3,000 it is 43,333.83, cut to 43,333.
  const std::vector<Case> cases = {
      {2000, 40000, 1000, 50000, 43333},     // (130,000,000 + 1,500) / 3,000
      {0, 40000, 1000, 50000, 50000},        // nothing counted: the purchase price alone
      {10, 7000, 10, 0, 3500},               // (70,000 + 10) / 20
      {0, 0, 5, 0, 0},                       // m = 0: the old average stays
      {0, 123, 5, 0, 123},                   // m = 0 again, with an old average
      {1, 1, 2, 0, 0},                       // (1 + 1) / 3 rounds down
      {1, 2, 2, 0, 1},                       // (2 + 1) / 3
      {3, kMax, 1, 0, 6917529027641081855},  // (3 × max + 2) / 4 in 128 bits
  };
  for (const Case& c : cases) {
    // The inputs are streamed into the message because all rows share this one assertion and a
    // bare mismatch would not tell which row failed.
    EXPECT_EQ(costing::moving_average_cost(c.counted, c.old_avg, c.qty, c.cost), c.expected)
        << c.counted << " " << c.old_avg << " " << c.qty << " " << c.cost;
  }
  // Taking the first example back restores the earlier average.
  EXPECT_EQ(costing::average_after_cancel(3000, 43333, 1000, 50000), 40000);
  // Nothing left, or no value left: the average stays.
  EXPECT_EQ(costing::average_after_cancel(1000, 43333, 1000, 50000), 43333);
  // The goods are worth 2,000 × 10 = 20,000, but the purchase would take out 50,000 × 1,000,
  // leaving a negative value. The average is kept rather than turned negative.
  EXPECT_EQ(costing::average_after_cancel(2000, 10, 1000, 50000), 10);
  // One unit would have to carry the value of two at the maximum, 2 × max, which fits the wider
  // intermediate but not the 64-bit result.
  EXPECT_DB_ERROR(costing::average_after_cancel(2, kMax, 1, 0), ErrorKind::InvalidInput,
                  "maliyet taştı");
}

// Four items cover the ways existing stock enters the average: a tracked ingredient, a tracked
// product at zero, an untracked product and a product with negative stock. The old average of
// 9,999 on the zero and negative products would show up in the result if it were wrongly weighed
// in.
TEST_F(PurchaseTest, PurchaseRaisesTrackedStockAndAveragesWhatIsCounted) {
  const std::int64_t coffee = ingredient("Kahve", 2000, 40000);
  const std::int64_t cola = product("Kola", true, 0, 9999);
  const std::int64_t simit = product("Simit", false, 50, 4000);
  const std::int64_t minus = product("Eksi", true, -5, 9999);
  const std::int64_t id =
      buy(supplier_,
          json::array({line("INGREDIENT", coffee, 1000, 50000), line("PRODUCT", cola, 1000, 50000),
                       line("PRODUCT", simit, 10, 100), line("PRODUCT", minus, 5, 100)}));
  EXPECT_EQ(stock_of("INGREDIENT", coffee), 3000);
  EXPECT_EQ(avg_of("INGREDIENT", coffee), 43333);
  EXPECT_EQ(stock_of("PRODUCT", cola), 1000);
  EXPECT_EQ(avg_of("PRODUCT", cola), 50000);
  // An untracked product gets the new average from its purchase alone, and no stock or move.
  EXPECT_EQ(stock_of("PRODUCT", simit), 50);
  // 100 × 1,000 / 10 = 10,000. Had the 50 in stock been counted at 4,000, the result would be
  // (200,000 + 100,000 + 30) / 60 = 5,000.
  EXPECT_EQ(avg_of("PRODUCT", simit), 10000);
  // A negative stock counts as 0.
  EXPECT_EQ(stock_of("PRODUCT", minus), 0);
  // 100 × 1,000 / 5 = 20,000: the divisor is the 5 bought, although the stock itself goes from -5
  // to 0.
  EXPECT_EQ(avg_of("PRODUCT", minus), 20000);
  // The moves of Kola and Eksi; the untracked Simit adds none. Products and ingredients keep their
  // moves in separate tables, hence the second count.
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM stock_moves WHERE reason = 'ALIS'"), 2);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM ingredient_moves WHERE reason = 'ALIS'"), 1);
  EXPECT_EQ(conn().query_text("SELECT supplier_id || ' ' || total_kurus || ' ' || is_cancelled "
                              "FROM purchases WHERE id = ?1",
                              id),
            std::to_string(supplier_) + " 100200 0");
  // The whole total, 50,000 + 50,000 + 100 + 100, is owed because no payment was booked with the
  // purchase.
  EXPECT_EQ(debt(supplier_), 100200);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM supplier_payments"), 0);
  EXPECT_EQ(conn().query_text("SELECT details FROM audit_logs WHERE action = 'PURCHASE_SAVED'"),
            R"({"supplier_id":)" + std::to_string(supplier_) + R"(,"total_kurus":100200})");
}

// Covers the limits on the number of lines, on each field of a line and on the header. One
// purchase is accepted on the way, so the final count of 1 proves that none of the refusals left a
// header.
TEST_F(PurchaseTest, LineCountAndLineRefusals) {
  const std::int64_t flour = ingredient("Un", 0);
  EXPECT_DB_ERROR(buy(supplier_, json::array()), ErrorKind::InvalidInput,
                  "alışta 1 ile 200 arası kalem olmalı");
  json many = json::array();
  for (int i = 0; i < 201; ++i) many.push_back(line("INGREDIENT", flour, 1, 1));
  EXPECT_DB_ERROR(buy(supplier_, many), ErrorKind::InvalidInput,
                  "alışta 1 ile 200 arası kalem olmalı");
  // Dropping one of the 201 lines gives exactly the permitted maximum. All 200 name the same
  // ingredient, so this also shows that repeated items are accepted and add up.
  many.erase(many.begin());
  buy(supplier_, many);
  EXPECT_EQ(stock_of("INGREDIENT", flour), 200);

  json good = line("INGREDIENT", flour, 1, 1);
  // Copies the valid line and replaces a single field, so a refusal can only come from that field.
  // `good` itself stays unchanged for the header checks further down.
  const auto with = [&good](const char* key, json value) {
    json changed = good;
    changed[key] = std::move(value);
    return changed;
  };
  struct Case {
    json line;
    ErrorKind kind;
    std::string error;
  };
  // The types are strict: a numeric string is no id, and 1.0 is no quantity although its value is
  // whole. The two large numbers lie just above the upper limits, 100,000,000,000 for a cost and
  // 1,000,000,000 for a quantity. Too large a quantity gets the same text as one that is too
  // small.
  const std::vector<Case> cases = {
      {with("item_kind", "INGREDIENTS"), ErrorKind::InvalidInput, "item_kind geçersiz"},
      {with("item_id", "1"), ErrorKind::InvalidInput, "item_id gerekli"},
      {with("qty", 1.0), ErrorKind::InvalidInput, "qty gerekli"},
      {with("cost_kurus", nullptr), ErrorKind::InvalidInput, "cost_kurus gerekli"},
      {with("cost_kurus", -1), ErrorKind::InvalidInput, "tutar geçersiz"},
      {with("cost_kurus", 100000000001), ErrorKind::InvalidInput, "tutar geçersiz"},
      {with("qty", 0), ErrorKind::InvalidInput, "alış miktarı en az 1 olmalı"},
      {with("qty", 1000000001), ErrorKind::InvalidInput, "alış miktarı en az 1 olmalı"},
      {with("item_id", 424242), ErrorKind::NotFound, "stok kalemi bulunamadı"},
  };
  for (const Case& c : cases) {
    {
      // The assertion is shared by all cases, so the trace names the line that was being tried.
      SCOPED_TRACE(c.line.dump());
      EXPECT_DB_ERROR(buy(supplier_, json::array({c.line})), c.kind, c.error);
    }
  }
  // Calls the action directly so that the supplier key can be left out altogether.
  EXPECT_DB_ERROR(run("save_purchase", {{"lines", json::array({good})}}), ErrorKind::InvalidInput,
                  "supplier_id gerekli");
  EXPECT_DB_ERROR(buy(777, json::array({good})), ErrorKind::NotFound, "tedarikçi bulunamadı");
  EXPECT_DB_ERROR(run("save_purchase", {{"supplier_id", supplier_},
                                        {"doc_no", std::string(41, '1')},
                                        {"lines", json::array({good})}}),
                  ErrorKind::InvalidInput, "metin en fazla 40 karakter olabilir");
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM purchases"), 1);
}

// The bad line comes second, after a valid one for the same ingredient. That first line alone
// would give a stock of 20 and an average of (10,000 + 5,000,000 + 10) / 20 = 250,500, so the old
// values of 10 and 1,000 show that nothing of it was kept.
TEST_F(PurchaseTest, BadSecondLineRollsBackTheWholePurchase) {
  const std::int64_t flour = ingredient("Un", 10, 1000);
  EXPECT_DB_ERROR(buy(supplier_, json::array({line("INGREDIENT", flour, 10, 5000),
                                              line("INGREDIENT", flour, 0, 5000)})),
                  ErrorKind::InvalidInput, "alış miktarı en az 1 olmalı");
  EXPECT_EQ(stock_of("INGREDIENT", flour), 10);
  EXPECT_EQ(avg_of("INGREDIENT", flour), 1000);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM purchases"), 0);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM purchase_lines"), 0);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM ingredient_moves"), 0);
  EXPECT_EQ(cafe().audit_count("PURCHASE_SAVED"), 0);
}

// Follows a purchase and its immediate payment through the free, refused, bank and cash cases. The
// order matters: the drawer stays closed until the missing-drawer refusal and the bank purchase
// have been checked.
TEST_F(PurchaseTest, PaymentWithThePurchase) {
  const std::int64_t flour = ingredient("Un", 0);
  // A purchase that costs nothing reads no `paid` and books no payment.
  EXPECT_NO_THROW(
      run("save_purchase",
          {{"supplier_id", supplier_}, {"lines", json::array({line("INGREDIENT", flour, 5, 0)})}}));
  EXPECT_EQ(avg_of("INGREDIENT", flour), 0);
  // With a total, `paid` must be one of its three spellings.
  for (const json& paid : {json(nullptr), json(""), json("cash"), json(1)}) {
    json payload = {{"supplier_id", supplier_},
                    {"lines", json::array({line("INGREDIENT", flour, 5, 100)})}};
    if (!paid.is_null()) payload["paid"] = paid;
    {
      SCOPED_TRACE(paid.dump());
      EXPECT_DB_ERROR(run("save_purchase", payload), ErrorKind::InvalidInput, "paid geçersiz");
    }
  }
  // Cash needs an open drawer; without one nothing of the purchase remains.
  EXPECT_DB_ERROR(buy(supplier_, json::array({line("INGREDIENT", flour, 5, 100)}), "CASH"),
                  ErrorKind::RuleRefused, "açık kasa yok");
  // The 5 units and the single header belong to the free purchase at the top.
  EXPECT_EQ(stock_of("INGREDIENT", flour), 5);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM purchases"), 1);

  // Succeeds while no drawer is open, since a bank payment does not touch the cash.
  buy(supplier_, json::array({line("INGREDIENT", flour, 5, 700)}), "BANK");
  open_drawer(1000);
  // One kuruş more than the 1,000 in the drawer, so the payment is refused and the purchase goes
  // with it. The 400 that follow fit.
  EXPECT_DB_ERROR(buy(supplier_, json::array({line("INGREDIENT", flour, 5, 1001)}), "CASH"),
                  ErrorKind::RuleRefused, "çıkış beklenen nakdi aşamaz");
  buy(supplier_, json::array({line("INGREDIENT", flour, 5, 400)}), "CASH");
  // The note marks both payments as made with the purchase. The 700 and the 400 also show that the
  // refused 1,001 left no payment row.
  EXPECT_EQ(conn().query_text("SELECT group_concat(method || ':' || amount_kurus || ':' || note, "
                              "' ') FROM (SELECT * FROM supplier_payments ORDER BY id)"),
            "BANK:700:Peşin alış CASH:400:Peşin alış");
  EXPECT_EQ(
      conn().query_text("SELECT kind || ' ' || amount_kurus || ' ' || reason FROM cash_moves"),
      "OUT 400 Tedarikçi: Toptancı");
  // Paid purchases leave no debt.
  EXPECT_EQ(debt(supplier_), 0);
}

TEST_F(PurchaseTest, CancellationRestoresStockAndAverage) {
  const std::int64_t coffee = ingredient("Kahve", 2000, 40000);
  const std::int64_t id = buy(supplier_, json::array({line("INGREDIENT", coffee, 1000, 50000)}));
  EXPECT_EQ(run("cancel_purchase", {{"id", id}}), json(nullptr));
  EXPECT_EQ(stock_of("INGREDIENT", coffee), 2000);
  // 3,000 × 43,333 − 50,000,000 leaves 79,999,000 for 2,000 units, or 39,999.5, which rounds up to
  // 40,000. The rounding makes good the fraction lost when the purchase was averaged in.
  EXPECT_EQ(avg_of("INGREDIENT", coffee), 40000);
  EXPECT_EQ(conn().query_text("SELECT reason || ' ' || delta FROM ingredient_moves ORDER BY id "
                              "DESC LIMIT 1"),
            "ALIS_IPTAL -1000");
  EXPECT_EQ(cafe().audit_count("PURCHASE_CANCELLED"), 1);
  EXPECT_DB_ERROR(run("cancel_purchase", {{"id", id}}), ErrorKind::RuleRefused, "alış zaten iptal");
  // An id that does not exist gets the same refusal as a second cancellation, so a caller cannot
  // tell the two apart by kind or text.
  EXPECT_DB_ERROR(run("cancel_purchase", {{"id", 9999}}), ErrorKind::RuleRefused,
                  "alış zaten iptal");
  EXPECT_DB_ERROR(run("cancel_purchase", {{"id", "1"}}), ErrorKind::InvalidInput, "id gerekli");
  // Still 1: the refused attempts wrote no audit entry.
  EXPECT_EQ(cafe().audit_count("PURCHASE_CANCELLED"), 1);
  // A cancelled purchase no longer counts towards the debt.
  EXPECT_EQ(debt(supplier_), 0);
}

// A cancellation is refused as a whole when one of its items has too little stock left. Milk is
// the second line, so sugar would show it if the lines before the refusal kept their change.
TEST_F(PurchaseTest, CancellationOfUsedGoodsIsRefusedWhole) {
  const std::int64_t milk = ingredient("Süt", 0, 0);
  const std::int64_t sugar = ingredient("Şeker", 0, 0);
  const std::int64_t id =
      buy(supplier_,
          json::array({line("INGREDIENT", sugar, 10, 100), line("INGREDIENT", milk, 10, 100)}));
  // Stands in for using up 6 of the 10 units; the cancellation would have to take 10 from the
  // remaining 4. Written straight to the table, it adds no move that could disturb the count
  // below.
  conn().execute("UPDATE ingredients SET stock_qty = 4 WHERE id = ?1", milk);
  EXPECT_DB_ERROR(run("cancel_purchase", {{"id", id}}), ErrorKind::RuleRefused,
                  "Süt stoğu yetersiz");
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM purchases WHERE is_cancelled = 1"), 0);
  EXPECT_EQ(stock_of("INGREDIENT", sugar), 10);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM ingredient_moves WHERE reason = 'ALIS_IPTAL'"), 0);
}

// The purchase is made while the product is tracked and cancelled after tracking was turned off.
// The setting at the time of cancelling decides, not the one at the time of buying.
TEST_F(PurchaseTest, CancellationLooksAtTrackingAsItIsNow) {
  const std::int64_t cola = product("Kola", true, 0, 0);
  const std::int64_t id = buy(supplier_, json::array({line("PRODUCT", cola, 10, 1000)}));
  EXPECT_EQ(stock_of("PRODUCT", cola), 10);
  conn().execute("UPDATE products SET track_stock = 0 WHERE id = ?1", cola);
  run("cancel_purchase", {{"id", id}});
  // Tracking is off now, so neither the stock nor the average moves back.
  EXPECT_EQ(stock_of("PRODUCT", cola), 10);
  // Still the purchase's own average, 1,000 × 1,000 / 10.
  EXPECT_EQ(avg_of("PRODUCT", cola), 100000);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM stock_moves WHERE reason = 'ALIS_IPTAL'"), 0);
  // The purchase itself is cancelled all the same; only the stock side is skipped.
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM purchases WHERE is_cancelled = 1"), 1);
}

// Shows through the action what the first test shows on the bare function: the overflow is an
// ordinary refusal that leaves the stock and the purchase as they were.
TEST_F(PurchaseTest, CancellationAverageBeyondSixtyFourBitsIsRefused) {
  const std::int64_t gold = ingredient("Altın varak", 1, kMax);
  const std::int64_t id = buy(supplier_, json::array({line("INGREDIENT", gold, 1, 0)}));
  // (max + 1) / 2 for two units; taking one back leaves 2^63 for the last one.
  EXPECT_EQ(avg_of("INGREDIENT", gold), 4611686018427387904);
  EXPECT_DB_ERROR(run("cancel_purchase", {{"id", id}}), ErrorKind::InvalidInput, "maliyet taştı");
  EXPECT_EQ(stock_of("INGREDIENT", gold), 2);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM purchases WHERE is_cancelled = 1"), 0);
}

TEST_F(PurchaseTest, PurchaseListOfTheRangeNewestFirst) {
  const std::int64_t flour = ingredient("Un", 0);
  const std::int64_t cola = product("Kola", true, 0);
  // Purchases are stamped from this clock, so setting it back a day puts the first one outside
  // today's list. It has to be set forward again before the next two are saved.
  db::set_clock_unix_seconds(kNow - 86400);
  const std::int64_t old_id = buy(supplier_, json::array({line("INGREDIENT", flour, 1, 10)}));
  db::set_clock_unix_seconds(kNow);
  const std::int64_t first =
      buy(supplier_, json::array({line("INGREDIENT", flour, 2, 20), line("PRODUCT", cola, 3, 30)}));
  // Uses the action directly to pass a document number; the spaces around it must be gone in the
  // list.
  run("save_purchase", {{"supplier_id", supplier_},
                        {"doc_no", "  F-12 "},
                        {"paid", "NONE"},
                        {"lines", json::array({line("PRODUCT", cola, 1, 5)})}});
  // The purchase just saved has the highest id.
  const std::int64_t second = conn().query_int64("SELECT MAX(id) FROM purchases");
  // Cancelled only after both are saved, to show that a cancelled purchase stays in the list,
  // flagged and with its lines.
  run("cancel_purchase", {{"id", first}});

  // Without dates the range is today alone, so yesterday's purchase is absent.
  const json today = run("purchases", json::object());
  ASSERT_EQ(today.size(), 2u);
  // Both of today's purchases carry the same `created_at`, so the one saved later must come first
  // even when the times are equal. Sorting by time alone would leave their order open.
  EXPECT_EQ(today[0], json({{"id", second},
                            {"supplier_id", supplier_},
                            {"supplier_name", "Toptancı"},
                            {"doc_no", "F-12"},
                            {"total_kurus", 5},
                            {"created_at", kNow},
                            {"is_cancelled", false},
                            {"lines", json::array({{{"item_kind", "PRODUCT"},
                                                    {"item_id", cola},
                                                    {"name", "Kola"},
                                                    {"qty", 1},
                                                    {"cost_kurus", 5}}})}}));
  EXPECT_EQ(today[1].at("id"), first);
  EXPECT_EQ(today[1].at("is_cancelled"), true);
  EXPECT_EQ(today[1].at("lines").size(), 2u);
  // The purchases lie exactly one day apart, so finding all three shows that the start and end
  // dates are both included.
  const json both = run("purchases", {{"start", "2025-06-14"}, {"end", "2025-06-15"}});
  ASSERT_EQ(both.size(), 3u);
  EXPECT_EQ(both[2].at("id"), old_id);
}

// Works through the refusals in the order the action makes its checks, then pays a debt of 1,000
// in two parts. None of the refused payments may count, or the 600 left after paying 400 would not
// come out.
TEST_F(PurchaseTest, SupplierPayments) {
  const std::int64_t flour = ingredient("Un", 0);
  // A zero payment is refused before the supplier is looked up.
  EXPECT_DB_ERROR(run("pay_supplier", {{"supplier_id", 777}, {"amount_kurus", 0}}),
                  ErrorKind::InvalidInput, "tutar sıfırdan büyük olmalı");
  EXPECT_DB_ERROR(run("pay_supplier", {{"supplier_id", 777}, {"amount_kurus", 1}}),
                  ErrorKind::NotFound, "tedarikçi bulunamadı");
  EXPECT_DB_ERROR(run("pay_supplier", {{"amount_kurus", 1}}), ErrorKind::InvalidInput,
                  "supplier_id gerekli");
  EXPECT_DB_ERROR(run("pay_supplier", {{"supplier_id", supplier_}}), ErrorKind::InvalidInput,
                  "amount_kurus gerekli");
  // A negative amount has its own text, different from the one for zero.
  EXPECT_DB_ERROR(run("pay_supplier", {{"supplier_id", supplier_}, {"amount_kurus", -5}}),
                  ErrorKind::InvalidInput, "tutar geçersiz");
  // A supplier with no debt cannot be paid.
  EXPECT_DB_ERROR(
      run("pay_supplier", {{"supplier_id", supplier_}, {"amount_kurus", 1}, {"method", "BANK"}}),
      ErrorKind::RuleRefused, "ödeme borcu aşamaz");

  buy(supplier_, json::array({line("INGREDIENT", flour, 1, 1000)}));
  // The debt is checked before the method is read.
  EXPECT_DB_ERROR(run("pay_supplier", {{"supplier_id", supplier_}, {"amount_kurus", 1001}}),
                  ErrorKind::RuleRefused, "ödeme borcu aşamaz");
  EXPECT_DB_ERROR(
      run("pay_supplier", {{"supplier_id", supplier_}, {"amount_kurus", 400}, {"method", "CARD"}}),
      ErrorKind::InvalidInput, "method geçersiz");
  EXPECT_DB_ERROR(
      run("pay_supplier", {{"supplier_id", supplier_}, {"amount_kurus", 400}, {"method", "CASH"}}),
      ErrorKind::RuleRefused, "açık kasa yok");
  // The answer is the whole supplier list with the new debt, 1,000 − 400 = 600. The `note` in that
  // row is the supplier's and stays empty; the payment's note is stored with the payment.
  const json after = run("pay_supplier", {{"supplier_id", supplier_},
                                          {"amount_kurus", 400},
                                          {"method", "BANK"},
                                          {"note", " havale "}});
  EXPECT_EQ(after, json::array({{{"id", supplier_},
                                 {"name", "Toptancı"},
                                 {"phone", ""},
                                 {"note", ""},
                                 {"is_active", true},
                                 {"debt_kurus", 600}}}));
  // Exactly the debt is allowed.
  run("pay_supplier", {{"supplier_id", supplier_}, {"amount_kurus", 600}, {"method", "BANK"}});
  EXPECT_EQ(debt(supplier_), 0);
  // `group_concat` skips NULL, so the trailing separator shows that a payment without a note
  // stores an empty string. The spaces around "havale" were trimmed.
  EXPECT_EQ(conn().query_text("SELECT group_concat(note, '|') FROM supplier_payments"), "havale|");
}

// The drawer's reason text holds a shortened supplier name, and the cut must fall between
// characters. A cut by bytes could also split a letter and leave invalid UTF-8.
TEST_F(PurchaseTest, CashPaymentNamesTheSupplierByItsFirstFiftyCharacters) {
  // Sixty two-byte characters: a cut by bytes would keep only twenty-five of them.
  std::string name;
  for (int i = 0; i < 60; ++i) name += "Ş";
  const std::int64_t long_named = supplier(name);
  const std::int64_t flour = ingredient("Un", 0);
  buy(long_named, json::array({line("INGREDIENT", flour, 1, 300)}));
  open_drawer(1000);
  run("pay_supplier", {{"supplier_id", long_named}, {"amount_kurus", 300}, {"method", "CASH"}});
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "Ş";
  EXPECT_EQ(conn().query_text("SELECT reason FROM cash_moves"), "Tedarikçi: " + fifty);
  EXPECT_EQ(conn().query_int64("SELECT amount_kurus FROM cash_moves"), 300);
}

// Cancelling does not take back a payment already made: the 1,000 owed disappear, the 700 paid
// remain, and the debt is 0 − 700. Code that reads the debt must therefore expect negative values.
TEST_F(PurchaseTest, CancelledPurchaseAfterAPaymentLeavesANegativeDebt) {
  const std::int64_t flour = ingredient("Un", 0);
  const std::int64_t id = buy(supplier_, json::array({line("INGREDIENT", flour, 10, 1000)}));
  run("pay_supplier", {{"supplier_id", supplier_}, {"amount_kurus", 700}, {"method", "BANK"}});
  run("cancel_purchase", {{"id", id}});
  EXPECT_EQ(debt(supplier_), -700);
}

// Covers the text limits, archiving and reactivating, an update of an unknown id, and purchases
// from an archived supplier. Each text is one character over its limit.
TEST_F(PurchaseTest, SavingSuppliers) {
  EXPECT_DB_ERROR(run("save_supplier", {{"name", "  "}}), ErrorKind::InvalidInput,
                  "tedarikçi adı boş olamaz");
  EXPECT_DB_ERROR(run("save_supplier", {{"name", "A"}, {"phone", std::string(31, '5')}}),
                  ErrorKind::InvalidInput, "metin en fazla 30 karakter olabilir");
  EXPECT_DB_ERROR(run("save_supplier", {{"name", "A"}, {"note", std::string(201, 'n')}}),
                  ErrorKind::InvalidInput, "metin en fazla 200 karakter olabilir");
  EXPECT_DB_ERROR(run("save_supplier", {{"name", std::string(81, 'n')}}), ErrorKind::InvalidInput,
                  "metin en fazla 80 karakter olabilir");
  const std::int64_t bakery = supplier("Bakkal");
  const std::int64_t dairy = supplier("Mandıra");
  // Archived suppliers list after every active one.
  json list = run("save_supplier", {{"id", bakery},
                                    {"name", " Bakkal "},
                                    {"phone", "0212"},
                                    {"note", "sabah"},
                                    {"archived", true}});
  std::vector<std::string> order;
  for (const json& row : list) order.push_back(row.at("name").get<std::string>());
  // By name alone Bakkal would come first; being archived moves it to the end. The active ones are
  // in order of name.
  EXPECT_EQ(order, (std::vector<std::string>{"Mandıra", "Toptancı", "Bakkal"}));
  EXPECT_EQ(list.back(), json({{"id", bakery},
                               {"name", "Bakkal"},
                               {"phone", "0212"},
                               {"note", "sabah"},
                               {"is_active", false},
                               {"debt_kurus", 0}}));
  // Without a boolean `archived` an update makes the supplier active again.
  run("save_supplier", {{"id", bakery}, {"name", "Bakkal"}, {"archived", "evet"}});
  // "evet" is a string, so it counts as no value at all and the supplier becomes active. A client
  // that leaves `archived` out of an edit therefore restores an archived supplier.
  EXPECT_EQ(listed(bakery).at("is_active"), true);
  // An id that matches no supplier changes nothing and is no error.
  const std::int64_t before = count_rows("SELECT COUNT(*) FROM suppliers");
  // The unknown id is not used to create a supplier either: the returned list is as long as the
  // table was before.
  EXPECT_EQ(run("save_supplier", {{"id", 98765}, {"name", "Hayalet"}}).size(),
            static_cast<std::size_t>(before));
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM suppliers"), before);
  EXPECT_EQ(listed(dairy).at("name"), "Mandıra");
  // An archived supplier still takes purchases.
  run("save_supplier", {{"id", dairy}, {"name", "Mandıra"}, {"archived", true}});
  const std::int64_t milk = ingredient("Süt", 0);
  EXPECT_NO_THROW(buy(dairy, json::array({line("INGREDIENT", milk, 1, 10)})));
}

}  // namespace
}  // namespace zelvorin
