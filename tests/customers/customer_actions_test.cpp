// The customer screens' actions as the program runs them: the search list with its folding,
// digit needle and caps, saving a customer with its checks in their order and the waiter's
// limits, archiving, and the customer card.

#include "customers/customer_actions.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "customers_fixture.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// Adds a shortcut for the list's names and two direct inserts, which skip the checks and
// normalising that the save action applies.
class CustomerActionsTest : public testing::CustomersTest {
 protected:
  // Keeps the order of the rows in the answer, so comparing with a list of names checks the
  // sorting as well as the matches.
  std::vector<std::string> names_found(json payload) {
    std::vector<std::string> names;
    for (const json& row : run("customers", std::move(payload))) names.push_back(row.at("name"));
    return names;
  }
  // A customer written straight into the table, for lists longer than any screen makes by hand.
  void insert_customer(const std::string& name, const std::string& phone = "",
                       bool is_active = true) {
    // The phone goes in exactly as given, so a caller that wants to find it by its digits must
    // pass the stored form.
    conn().execute(
        "INSERT INTO customers (name, phone, is_active, created_at) VALUES (?1, ?2, ?3, ?4)", name,
        phone, is_active ? 1 : 0, kNow);
  }
  // A move of a customer's ledger written straight into the table, for balances and ledgers that
  // no screen makes in one step; without a method.
  void ledger_move(std::int64_t customer_id, const char* kind, std::int64_t delta_kurus,
                   const char* reason, std::optional<std::int64_t> staff_id = std::nullopt,
                   std::int64_t created_at = kNow) {
    // created_at is open to the caller because the card lists moves by time, and a test needs rows
    // at distinct seconds.
    conn().execute(
        "INSERT INTO customer_moves (customer_id, kind, delta_kurus, reason, method, staff_id, "
        "created_at) VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6)",
        customer_id, kind, delta_kurus, reason, staff_id, created_at);
  }
};

// The search text is tried in two ways: folded against the names, and as digits against the phones
// once at least three digits are left.
TEST_F(CustomerActionsTest, SearchFoldsNamesAndMatchesPhonesByThreeDigitsOrMore) {
  customer("AYŞE KIŞ", "0532 111 22 33");
  customer("Mehmet Yılmaz", "0216 542 77 88");
  customer("Kısmet Büfe");
  struct Case {
    const char* search;
    std::vector<std::string> names;
  };
  // A digit needle may match anywhere in a phone: 542 is found in the middle of 2165427788. "+90
  // 532" becomes 90532, which no stored number contains. Blank text is no search, so it lists
  // everyone by name.
  const std::vector<Case> cases = {
      // The lower-case word finds the capitals with a dotless I.
      {"kış", {"AYŞE KIŞ"}},
      {"KIŞ", {"AYŞE KIŞ"}},
      {"yilmaz", {"Mehmet Yılmaz"}},
      {"İSMET", {"Kısmet Büfe"}},
      // ş typed as s is another letter.
      {"ayse", {}},
      // "0542": the digit needle without its leading 0 is 542.
      {"0542", {"Mehmet Yılmaz"}},
      {"532 111", {"AYŞE KIŞ"}},
      // The country code is dropped only from a whole number.
      {"+90 532", {}},
      // Two digits match by name only.
      {"53", {}},
      {"  ", {"AYŞE KIŞ", "Kısmet Büfe", "Mehmet Yılmaz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(names_found({{"search", c.search}}), c.names);
  }
  // Each row is a whole customer with its balances.
  const json rows = run("customers", {{"search", "kış"}});
  // ASSERT and not EXPECT, because the lines below read rows[0] and must not run on an empty list.
  ASSERT_EQ(rows.size(), 1u);
  // The phone was typed as "0532 111 22 33" and is held without its spaces and leading 0.
  EXPECT_EQ(rows[0].at("phone"), "5321112233");
  EXPECT_EQ(rows[0].at("is_active"), true);
  EXPECT_EQ(rows[0].at("debt_kurus"), 0);
  EXPECT_EQ(rows[0].at("points_kurus"), 0);
  EXPECT_FALSE(rows[0].contains("created_at"));

  // 61 characters is one over the limit. A search text that is too long is refused, not cut.
  EXPECT_DB_ERROR(run("customers", {{"search", std::string(61, 'a')}}), ErrorKind::InvalidInput,
                  "metin en fazla 60 karakter olabilir");
}

// The flag has to be the JSON boolean true. Values that merely look true, such as 1 or the text
// "true", list the active customers only.
TEST_F(CustomerActionsTest, ArchivedCustomersOnlyWithTheLiteralTrue) {
  customer("Aktif");
  // Written directly, because the save action makes every new customer active whatever its payload
  // says.
  insert_customer("Arşivli", "", false);
  for (const json& all : {json(1), json("true"), json(false), json(nullptr)}) {
    SCOPED_TRACE(all.dump());
    EXPECT_EQ(names_found({{"all", all}}), std::vector<std::string>{"Aktif"});
  }
  // Active and archived customers come in one list sorted by name. The parentheses keep the comma
  // between the braces from splitting the macro's arguments.
  EXPECT_EQ(names_found({{"all", true}}), (std::vector<std::string>{"Aktif", "Arşivli"}));
}

// Two caps work one after the other: at most 5000 customers are read by name, then at most 200
// matches are returned.
TEST_F(CustomerActionsTest, ListHoldsTheFirst200ByNameOfThe5000Read) {
  // The numbers are padded to three digits so that the order by name is also the order by number.
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Müşteri %03d", i);
    insert_customer(name);
  }
  std::vector<std::string> names = names_found({{"search", "müşteri"}});
  // Stops the test on a wrong size, since front and back on an empty list would be undefined.
  ASSERT_EQ(names.size(), 200u);
  EXPECT_EQ(names.front(), "Müşteri 000");
  // 000 to 199 are the first 200 of the 300 matches.
  EXPECT_EQ(names.back(), "Müşteri 199");
  // The cap of 200 holds without a search text as well.
  EXPECT_EQ(names_found(json::object()).size(), 200u);

  // Only the first 5000 by name are read: a match beyond them is not found.
  conn().execute("BEGIN");
  // One transaction around the inserts spares a commit for each row. The names begin with "A", so
  // they sort before all the others and fill the 5000 on their own.
  for (int i = 0; i < 5000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "A %04d", i);
    insert_customer(name);
  }
  conn().execute("COMMIT");
  insert_customer("Zeynep");
  // There is just one match, far below 200, but it sorts last of 5301 customers. It is missed
  // because the reading stops before it, not because of the cap on results.
  EXPECT_TRUE(names_found({{"search", "zeynep"}}).empty());
}

// The cases pair faults on purpose, so each expected error shows which of two checks runs first.
TEST_F(CustomerActionsTest, SaveRefusesInItsOrderAndStoresNothing) {
  // Stored as 5320000001, the number that several cases try to take in other spellings.
  customer("Var Olan", "0532 000 00 01");
  struct Case {
    const char* name;
    json payload;
    std::int64_t staff_id;
    ErrorKind kind;
    const char* error;
  };
  // The order of checks is name, form of the phone, tax number, credit limit, phone held by
  // another, birthday, existing id, and last the waiter's permission. For example, a waiter who
  // sends a limit with a taken phone hears of the phone, and one who sends a limit for a missing
  // id hears of the id.
  const std::vector<Case> cases = {
      {"name over 80",
       {{"name", std::string(81, 'a')}, {"phone", "1"}},
       0,
       ErrorKind::InvalidInput,
       "metin en fazla 80 karakter olabilir"},
      {"empty name before the phone",
       {{"name", "  "}, {"phone", "12"}},
       0,
       ErrorKind::InvalidInput,
       "müşteri adı boş olamaz"},
      {"phone of three digits",
       {{"name", "A"}, {"phone", "123"}, {"tax_no", "1"}},
       0,
       ErrorKind::InvalidInput,
       "telefon numarası geçersiz"},
      {"phone of 16 digits",
       {{"name", "A"}, {"phone", "1234567890123456"}},
       0,
       ErrorKind::InvalidInput,
       "telefon numarası geçersiz"},
      {"phone over 30 characters",
       {{"name", "A"}, {"phone", std::string(31, '1')}},
       0,
       ErrorKind::InvalidInput,
       "metin en fazla 30 karakter olabilir"},
      {"tax number of 12 digits",
       {{"name", "A"}, {"tax_no", "123456789012"}},
       0,
       ErrorKind::InvalidInput,
       "metin en fazla 11 karakter olabilir"},
      {"tax number of 9 digits",
       {{"name", "A"}, {"tax_no", "123456789"}},
       0,
       ErrorKind::InvalidInput,
       "vergi no 10, TC kimlik no 11 hane olmalı"},
      {"tax number with a letter",
       {{"name", "A"}, {"tax_no", "1234567890a"}, {"credit_limit_kurus", -1}},
       0,
       ErrorKind::InvalidInput,
       "vergi no 10, TC kimlik no 11 hane olmalı"},
      {"negative limit before the phone check",
       {{"name", "A"}, {"phone", "05320000001"}, {"credit_limit_kurus", -1}},
       0,
       ErrorKind::InvalidInput,
       "tutar geçersiz"},
      {"limit above the largest amount",
       {{"name", "A"}, {"credit_limit_kurus", 100000000001}},
       0,
       ErrorKind::InvalidInput,
       "tutar geçersiz"},
      {"phone held by another, before the birthday and the missing id",
       {{"id", 999999}, {"name", "A"}, {"phone", "+90 532 000 00 01"}, {"birth_date", "99-99"}},
       0,
       ErrorKind::RuleRefused,
       "bu telefon Var Olan adına kayıtlı"},
      {"waiter with a limit and a taken phone",
       {{"name", "A"}, {"phone", "5320000001"}, {"credit_limit_kurus", 100}},
       2,
       ErrorKind::RuleRefused,
       "bu telefon Var Olan adına kayıtlı"},
      {"address over 300",
       {{"name", "A"}, {"address", std::string(301, 'a')}},
       0,
       ErrorKind::InvalidInput,
       "metin en fazla 300 karakter olabilir"},
      {"birthday of six characters",
       {{"name", "A"}, {"birth_date", "04-231"}},
       0,
       ErrorKind::InvalidInput,
       "metin en fazla 5 karakter olabilir"},
      {"birthday 4-23",
       {{"name", "A"}, {"birth_date", "4-23"}},
       0,
       ErrorKind::InvalidInput,
       "doğum günü AA-GG biçiminde olmalı, örnek 04-23"},
      {"birthday 13-01 before the missing id",
       {{"id", 999999}, {"name", "A"}, {"birth_date", "13-01"}},
       0,
       ErrorKind::InvalidInput,
       "doğum günü AA-GG biçiminde olmalı, örnek 04-23"},
      {"missing id",
       {{"id", 999999}, {"name", "A"}, {"credit_limit_kurus", 5}},
       2,
       ErrorKind::NotFound,
       "müşteri bulunamadı"},
      {"waiter creating with a limit",
       {{"name", "A"}, {"credit_limit_kurus", 100}},
       2,
       ErrorKind::Denied,
       "bu işlem için yetkin yok"},
  };
  const auto before = stored();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // staff_id only selects the role: 2 runs the case as the waiter, and any other value as the
    // admin.
    EXPECT_DB_ERROR(run("save_customer", c.payload, c.staff_id == 2 ? waiter_ : admin_), c.kind,
                    c.error);
    // Checked after each case against the same state, so a refusal that wrote something fails
    // under its own name.
    EXPECT_EQ(stored(), before);
  }
}

// Creates a customer with every field filled, then edits it with values at the edge of what is
// accepted, and last sends ids that are not integers.
TEST_F(CustomerActionsTest, SaveStoresTheNormalisedCustomer) {
  const json saved = run("save_customer",
                         {{"name", "  Deniz Kafe Ltd.  "},
                          {"phone", "+90 (532) 123 45 67"},
                          {"address", "Moda Cd. 1"},
                          {"note", "cam kenarı"},
                          {"tax_no", "1234567890"},
                          {"tax_office", "Kadıköy"},
                          {"email", "deniz@example.com"},
                          {"credit_limit_kurus", 50000},
                          {"birth_date", "04-23"},
                          {"archived", true}},
                         admin_);
  // The whole object is compared, so a field that is missing or extra fails too. The id is taken
  // from the answer because the database assigns it.
  const json expected = {{"id", saved.at("id")},
                         {"name", "Deniz Kafe Ltd."},
                         {"phone", "5321234567"},
                         {"address", "Moda Cd. 1"},
                         {"note", "cam kenarı"},
                         {"tax_no", "1234567890"},
                         {"tax_office", "Kadıköy"},
                         {"email", "deniz@example.com"},
                         {"credit_limit_kurus", 50000},
                         // A new customer is always active.
                         {"is_active", true},
                         {"birth_date", "04-23"},
                         {"debt_kurus", 0},
                         {"points_kurus", 0}};
  EXPECT_EQ(saved, expected);

  // An 11-digit national number passes; a limit sent as text is no limit; an empty birthday
  // clears it; keeping its own phone passes the uniqueness check.
  const json edited = run("save_customer",
                          {{"id", saved.at("id")},
                           {"name", "Deniz"},
                           {"phone", "05321234567"},
                           {"tax_no", "12345678901"},
                           {"credit_limit_kurus", "5000"},
                           {"birth_date", ""}},
                          admin_);
  // The limit was 50,000. The text "5000" is neither converted nor ignored: it reads as 0, and
  // that replaces the stored limit.
  EXPECT_EQ(edited.at("credit_limit_kurus"), 0);
  EXPECT_EQ(edited.at("tax_no"), "12345678901");
  EXPECT_EQ(edited.at("birth_date"), "");
  EXPECT_EQ(edited.at("phone"), "5321234567");
  // Still one customer, so the second save updated the row of the given id and did not add
  // another.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 1);

  // An id that is no integer creates another customer; any number may have no phone.
  run("save_customer", {{"id", "1"}, {"name", "İkinci"}}, admin_);
  // 1.5 is a number but not an integer, so it is treated like the text "1" above: as no id.
  run("save_customer", {{"id", 1.5}, {"name", "Üçüncü"}}, admin_);
  // Both new customers have an empty phone, so the rule that a phone belongs to one customer does
  // not cover empty ones.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE phone = ''"), 2);
}

// The waiter's limits depend on change: sending the stored credit limit back is allowed, and a
// different value is denied.
TEST_F(CustomerActionsTest, WaiterEditsAllButTheLimitAndTheArchive) {
  // The third argument is the credit limit, so this customer starts at 1000.
  const std::int64_t id = customer("Garson Müşterisi", "", 1000);
  // Creating without a limit and editing other fields with the same limit pass.
  EXPECT_NO_THROW(run("save_customer", {{"name", "Yeni"}}, waiter_));
  // 1000 equals the stored limit, so nothing that needs permission changes and the new name is
  // saved.
  const json edited = run("save_customer",
                          {{"id", id}, {"name", "Yeni Ad"}, {"credit_limit_kurus", 1000}}, waiter_);
  EXPECT_EQ(edited.at("name"), "Yeni Ad");
  // The first payload changes the limit. The second leaves it out, which reads as 0 and so also
  // differs from 1000. The third repeats the limit, so only the archive flag can cause the
  // refusal.
  for (const json& payload :
       {json{{"id", id}, {"name", "X"}, {"credit_limit_kurus", 2000}},
        json{{"id", id}, {"name", "X"}},
        json{{"id", id}, {"name", "X"}, {"credit_limit_kurus", 1000}, {"archived", true}}}) {
    SCOPED_TRACE(payload.dump());
    EXPECT_DB_ERROR(run("save_customer", payload, waiter_), ErrorKind::Denied,
                    "bu işlem için yetkin yok");
  }
  // The denied saves all carried the name "X", so the earlier name shows that none of them was
  // applied in part.
  EXPECT_EQ(card(id).at("name"), "Yeni Ad");
}

// The debt is brought from -100 to exactly 0 by ledger moves, with archiving tried at each of the
// two balances.
TEST_F(CustomerActionsTest, ArchivingOnlyAtADebtOfExactlyZero) {
  const std::int64_t id = customer("Borçlu");
  // A negative move with nothing before it leaves the customer 100 in credit.
  ledger_move(id, "DEBT", -100, "İade");
  // Points do not count, and money in the customer's favour is a debt balance too.
  ledger_move(id, "POINTS", 500, "Kazanılan");
  const auto before = stored();
  // The balance is -100. A check for a debt above zero would let this pass, so the rule has to be
  // "not equal to zero".
  EXPECT_DB_ERROR(
      run("save_customer", {{"id", id}, {"name", "Borçlu"}, {"archived", true}}, admin_),
      ErrorKind::RuleRefused, "veresiyesi kapanmayan müşteri arşivlenemez");
  EXPECT_EQ(stored(), before);

  // -100 + 100 = 0, so archiving is now allowed. The 500 points are still there and do not stand
  // in its way.
  ledger_move(id, "DEBT", 100, "Adisyon");
  const json archived =
      run("save_customer", {{"id", id}, {"name", "Borçlu"}, {"archived", true}}, admin_);
  EXPECT_EQ(archived.at("is_active"), false);
  // Without "all", an archived customer is left out of the list, and there is no other customer
  // here.
  EXPECT_TRUE(names_found(json::object()).empty());
  // The value 1 is no archive flag: saving makes the customer active again.
  EXPECT_EQ(run("save_customer", {{"id", id}, {"name", "Borçlu"}, {"archived", 1}}, admin_)
                .at("is_active"),
            true);
}

// More moves and orders are made than the card shows, 105 and 32, so that both the caps and the
// sorting can be seen.
TEST_F(CustomerActionsTest, CardHoldsTheLedgerNewestFirstAndTheClosedOrders) {
  const std::int64_t id = customer("Kart Sahibi");
  // A member id that no longer names anyone.
  constexpr std::int64_t gone = 999'999;
  // Each move is one second later than the last and i is also its amount, so an amount tells its
  // place: the newest is 105. Only that one names a staff id that does not exist.
  for (int i = 1; i <= 105; ++i) {
    ledger_move(id, "DEBT", i, "Adisyon", i == 105 ? gone : cashier_, kNow + i);
  }
  cafe().open_drawer();
  std::vector<std::int64_t> closed;
  // The clock is moved between the attach and the payment, so each order closes at a known second,
  // from kNow + 100 to kNow + 131.
  for (int i = 0; i < 32; ++i) {
    const std::int64_t order = order_of(1000);
    attach(order, id);
    db::set_clock_unix_seconds(kNow + 100 + i);
    pay(order, 1000, "CARD");
    closed.push_back(order);
  }
  // The latest order of all, but never paid. If the card did not leave open orders out, it would
  // appear among the orders.
  const std::int64_t open = order_of(1000);
  attach(open, id);

  const json answer = run("customer_card", {{"id", id}});
  EXPECT_EQ(answer.at("customer").at("name"), "Kart Sahibi");
  const json& moves = answer.at("moves");
  // 100 of the 105 moves are shown. The size is asserted first because the lines below index into
  // the list.
  ASSERT_EQ(moves.size(), 100u);
  EXPECT_EQ(moves[0].at("delta_kurus"), 105);
  // A move whose staff member cannot be found stays in the ledger with a null name; it is not
  // dropped from the list.
  EXPECT_TRUE(moves[0].at("staff_name").is_null());
  // The move of 104, written under the cashier's id, shows the name that the staff table holds for
  // it.
  EXPECT_EQ(moves[1].at("staff_name"),
            conn().query_text("SELECT name FROM staff WHERE id = ?1", cashier_));
  EXPECT_EQ(moves[1].at("kind"), "DEBT");
  EXPECT_TRUE(moves[1].at("method").is_null());
  const json& orders = answer.at("orders");
  // 30 of the 32 closed orders are shown, so the two oldest are left out.
  ASSERT_EQ(orders.size(), 30u);
  // The last order was closed with i = 31, at kNow + 100 + 31. The whole object is compared, so
  // each entry holds these three fields and no others.
  EXPECT_EQ(orders[0],
            (json{{"id", closed.back()}, {"closed_at", kNow + 131}, {"net_kurus", 1000}}));

  // The card refuses an id sent as text, while the save action takes the same value as no id and
  // creates a customer.
  EXPECT_DB_ERROR(run("customer_card", {{"id", "1"}}), ErrorKind::InvalidInput, "id gerekli");
  EXPECT_DB_ERROR(run("customer_card", {{"id", 999999}}), ErrorKind::NotFound,
                  "müşteri bulunamadı");
}

}  // namespace
}  // namespace zelvorin
