// Gift cards as the counter uses them: selling a new card and topping one up, its balance, the
// list, spending it on an order up to its balance and a refund back onto it. Each card's balance
// must stay the sum of its moves, and only a cash sale moves the drawer.

#include "customers/gift_cards.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "customers_fixture.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// Sells, tops up, spends and refunds gift cards through the shared fixture's actions, then reads
// the tables and the drawer to see what was left behind. Cards come from sell, balance_of looks
// them up again, and the fixture's pay and refund move money off and back onto them. Refusals are
// proven by comparing stored() before and after the call. The drawer starts closed, so a test that
// takes cash opens it first, while the others sell by CARD to keep the drawer out of the result.
class GiftCardsTest : public testing::CustomersTest {
 protected:
  // An empty code asks for a new card, a filled one for a top-up of the card it names. The code is
  // json so that a literal, a string or a field of an earlier answer can be passed on unchanged.
  json sell(json code, std::int64_t amount, const char* method, const char* note = "") {
    return run("sell_gift_card",
               {{"code", code}, {"amount_kurus", amount}, {"method", method}, {"note", note}});
  }
  // Asks through the gift_balance action instead of reading the table, so the code goes through
  // the same lookup as one typed at the counter.
  std::int64_t balance_of(const std::string& code) {
    return run("gift_balance", {{"code", code}}).at("balance_kurus").get<std::int64_t>();
  }
};

TEST_F(GiftCardsTest, SellingANewCardMakesACodeABalanceAMoveAndACashMove) {
  // Opened with 0, so the expected cash further down is exactly what the sales brought in.
  cafe().open_drawer(0);
  const json card = sell("", 5000, "CASH", "Doğum günü hediyesi");
  const std::string code = card.at("code");
  ASSERT_EQ(code.size(), 12u);
  for (const char c : code) {
    EXPECT_NE(customers::kGiftCodeAlphabet.find(c), std::string_view::npos) << code;
  }
  EXPECT_EQ(card.at("balance_kurus"), 5000);
  EXPECT_EQ(card.at("note"), "Doğum günü hediyesi");
  EXPECT_EQ(card.at("created_at"), kNow);
  // Pins the shape of the answer: id, code, balance_kurus, note and created_at. A field added to
  // it has to be added here too.
  EXPECT_EQ(card.size(), 5u);
  // A sale's move has a method and no payment_id; a spending move is the reverse, with a
  // payment_id and no method.
  EXPECT_EQ(count("SELECT COUNT(*) FROM gift_moves WHERE delta_kurus = 5000 AND "
                  "reason = 'Yükleme' AND method = 'CASH' AND payment_id IS NULL"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM cash_moves WHERE kind = 'IN' AND amount_kurus = 5000 AND "
                  "reason = 'Hediye kartı satışı'"),
            1);
  // The details are compared as whole text, so key order matters and nothing else, such as the
  // card's code, may appear in them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'GIFT_CARD_SOLD' AND "
                  "entity_type = 'gift_card' AND details = '{\"amount_kurus\":5000,"
                  "\"method\":\"CASH\"}'"),
            1);
  EXPECT_EQ(expected_cash(), 5000);
  expect_gift_books_agree();

  // Codes come from the random source: a hundred sales give a hundred codes.
  std::set<std::string> codes{code};
  // The set already holds the first code, so 100 distinct new ones make 101; a repeated code would
  // leave it smaller. Sold by CARD, they leave the expected cash at 5000.
  for (int i = 0; i < 100; ++i) codes.insert(sell("", 100, "CARD").at("code").get<std::string>());
  EXPECT_EQ(codes.size(), 101u);
  EXPECT_EQ(expected_cash(), 5000);
}

TEST_F(GiftCardsTest, ATopUpFindsTheCardAsTypedAndKeepsItsNote) {
  const json card = sell("", 1000, "CARD", "ilk not");
  std::string typed = card.at("code");
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Regroups the twelve characters as a person might type them: ABCDEFGHJKLM becomes " abcd-efgh
  // jklm ". The lookup has to drop spaces and the dash and ignore case.
  typed = " " + typed.substr(0, 4) + "-" + typed.substr(4, 4) + " " + typed.substr(8) + " ";
  const json topped = sell(typed, 2500, "CARD", "başka not");
  EXPECT_EQ(topped.at("id"), card.at("id"));
  EXPECT_EQ(topped.at("balance_kurus"), 3500);
  // The note of a top-up is dropped; the card keeps the one it was sold with.
  EXPECT_EQ(topped.at("note"), "ilk not");
  EXPECT_EQ(balance_of(typed), 3500);
  EXPECT_EQ(count("SELECT COUNT(*) FROM gift_cards"), 1);
  expect_gift_books_agree();
}

TEST_F(GiftCardsTest, SaleRefusalsInOrderStoreNothing) {
  const json card = sell("", 1000, "CARD");
  struct Case {
    const char* name;
    json payload;
    bool as_waiter;
    ErrorKind kind;
    const char* error;
  };
  // Some payloads hold two faults to fix the order of the checks: a text amount with a bad method
  // is answered about the amount, and an 81-character note with a 31-character code about the
  // note. A code of only punctuation must be refused as unknown, not taken for the empty code that
  // makes a new card.
  const std::vector<Case> cases = {
      {"waiter",
       {{"amount_kurus", 100}, {"method", "CASH"}},
       true,
       ErrorKind::Denied,
       "bu işlem için yetkin yok"},
      {"no amount", {{"method", "CASH"}}, false, ErrorKind::InvalidInput, "amount_kurus gerekli"},
      {"amount as text",
       {{"amount_kurus", "100"}, {"method", "bad"}},
       false,
       ErrorKind::InvalidInput,
       "amount_kurus gerekli"},
      {"negative amount",
       {{"amount_kurus", -1}, {"method", "bad"}},
       false,
       ErrorKind::InvalidInput,
       "tutar geçersiz"},
      {"zero amount",
       {{"amount_kurus", 0}, {"method", "bad"}},
       false,
       ErrorKind::InvalidInput,
       "tutar sıfırdan büyük olmalı"},
      {"lower-case method",
       {{"amount_kurus", 100}, {"method", "cash"}},
       false,
       ErrorKind::InvalidInput,
       "method geçersiz"},
      {"no method", {{"amount_kurus", 100}}, false, ErrorKind::InvalidInput, "method geçersiz"},
      {"note over 80",
       {{"amount_kurus", 100},
        {"method", "CARD"},
        {"note", std::string(81, 'n')},
        {"code", std::string(31, 'C')}},
       false,
       ErrorKind::InvalidInput,
       "metin en fazla 80 karakter olabilir"},
      {"code over 30",
       {{"amount_kurus", 100}, {"method", "CARD"}, {"code", std::string(31, 'C')}},
       false,
       ErrorKind::InvalidInput,
       "metin en fazla 30 karakter olabilir"},
      {"unknown code",
       {{"amount_kurus", 100}, {"method", "CARD"}, {"code", "ZZZZ"}},
       false,
       ErrorKind::NotFound,
       "hediye kartı bulunamadı"},
      {"code of nothing but punctuation",
       {{"amount_kurus", 100}, {"method", "CARD"}, {"code", "(.)"}},
       false,
       ErrorKind::NotFound,
       "hediye kartı bulunamadı"},
      // The drawer is closed: a cash sale cannot go into it.
      {"cash sale without a session",
       {{"amount_kurus", 100}, {"method", "CASH"}},
       false,
       ErrorKind::RuleRefused,
       "açık kasa yok"},
      {"cash top-up without a session",
       {{"amount_kurus", 100}, {"method", "CASH"}, {"code", card.at("code")}},
       false,
       ErrorKind::RuleRefused,
       "açık kasa yok"},
  };
  // One snapshot serves the whole loop, because no case may change anything.
  const auto before = stored();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DB_ERROR(run("sell_gift_card", c.payload, c.as_waiter ? waiter_ : cashier_), c.kind,
                    c.error);
    EXPECT_EQ(stored(), before);
  }
  expect_gift_books_agree();
}

TEST_F(GiftCardsTest, BalanceAndListAnswerOnlyWhatTheyShould) {
  const json card = sell("", 4200, "CARD");
  // Compares the whole answer, so the balance query may not give away the note or the id as well.
  EXPECT_EQ(run("gift_balance", {{"code", card.at("code")}}), (json{{"balance_kurus", 4200}}));
  // Any member may ask a balance.
  EXPECT_EQ(run("gift_balance", {{"code", card.at("code")}}, waiter_).at("balance_kurus"), 4200);
  EXPECT_DB_ERROR(run("gift_balance", {{"code", std::string(31, 'A')}}), ErrorKind::InvalidInput,
                  "metin en fazla 30 karakter olabilir");
  // Here an empty code is an unknown card, unlike in a sale, where it makes a new one.
  EXPECT_DB_ERROR(run("gift_balance", {{"code", ""}}), ErrorKind::NotFound,
                  "hediye kartı bulunamadı");
  EXPECT_DB_ERROR(run("gift_balance", {{"code", "ışİ"}}), ErrorKind::NotFound,
                  "hediye kartı bulunamadı");

  // One transaction around the inserts spares a commit for each of the 310 rows.
  conn().execute("BEGIN");
  for (int i = 0; i < 310; ++i) {
    conn().execute(
        "INSERT INTO gift_cards (code, balance_kurus, note, created_at) VALUES (?1, 0, '', ?2)",
        "KOD" + std::to_string(i), kNow);
  }
  conn().execute("COMMIT");
  const json list = run("gift_cards", json::object());
  // With the card sold above there are 311 cards and the list stops at 300. Newest first, it runs
  // from KOD309 down to KOD10, leaving out KOD0 to KOD9 and the sold card. They share one
  // created_at, so the time alone cannot give this order.
  ASSERT_EQ(list.size(), 300u);
  EXPECT_EQ(list[0].at("code"), "KOD309");
  EXPECT_EQ(list[299].at("code"), "KOD10");
  EXPECT_DB_ERROR(run("gift_cards", json::object(), waiter_), ErrorKind::Denied,
                  "bu işlem için yetkin yok");
}

TEST_F(GiftCardsTest, ACardPaysUpToItsBalanceAndARefundGoesBackOntoIt) {
  cafe().open_drawer(0);
  const json card = sell("", 2500, "CARD");
  const std::string code = card.at("code");

  const std::int64_t order = order_of(4000);
  auto before = stored();
  // One kuruş over the balance of 2500 is enough to be refused; there is no part payment.
  EXPECT_DB_ERROR(pay(order, 2501, "GIFT_CARD", code), ErrorKind::RuleRefused,
                  "hediye kartı bakiyesi yetersiz");
  EXPECT_DB_ERROR(pay(order, 100, "GIFT_CARD", "YANLIS"), ErrorKind::NotFound,
                  "hediye kartı bulunamadı");
  EXPECT_DB_ERROR(pay(order, 100, "GIFT_CARD"), ErrorKind::NotFound, "hediye kartı bulunamadı");
  // The desktop payment command carries no code.
  EXPECT_DB_ERROR(cafe().pay(order, 100, db::PaymentMethod::GiftCard), ErrorKind::NotFound,
                  "hediye kartı bulunamadı");
  EXPECT_EQ(stored(), before);

  const json paid = pay(order, 2500, "GIFT_CARD", code);
  EXPECT_EQ(paid.at("is_closed"), false);
  EXPECT_EQ(paid.at("order").at("order").at("remaining_kurus"), 1500);
  EXPECT_EQ(balance_of(code), 0);
  // Must be read before the cash payment below, which would become the order's last payment.
  const std::int64_t spent = last_payment(order);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM gift_moves WHERE delta_kurus = -2500 AND "
                               "reason = 'Harcama' AND method IS NULL AND payment_id = ?1",
                               spent),
            1);
  // Taken afresh, since the accepted payment has changed the stored state.
  before = stored();
  EXPECT_DB_ERROR(pay(order, 1, "GIFT_CARD", code), ErrorKind::RuleRefused,
                  "hediye kartı bakiyesi yetersiz");
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(pay(order, 1500, "CASH").at("is_closed"), true);

  refund(spent, 1000);
  EXPECT_EQ(balance_of(code), 1000);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM gift_moves WHERE delta_kurus = 1000 AND "
                               "reason = 'İade' AND payment_id = ?1",
                               spent),
            1);
  // 1000 and 1500 together give back the full 2500 of the payment, so the card ends where it
  // began.
  refund(spent, 1500);
  EXPECT_EQ(balance_of(code), 2500);
  expect_gift_books_agree();
  // The card sale was by bank card; only the cash part of the order is in the drawer.
  EXPECT_EQ(expected_cash(), 1500);
}

}  // namespace
}  // namespace zelvorin
