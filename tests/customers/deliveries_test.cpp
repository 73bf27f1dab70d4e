// The deliveries screen's actions through the real dispatcher: creating a delivery with its label
// and customer, the live list and the couriers, and the update with its state table, the kitchen
// hand-off, the cancellation and the prepaid order's ONLINE payment.

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "customers/delivery_fixture.hpp"
#include "money/cash.hpp"

namespace zelvorin::testing {
namespace {

using CreateDeliveryTest = DeliveryTest;
using UpdateDeliveryTest = DeliveryTest;
using DeliveryListTest = DeliveryTest;

// The prefix "Paket · " takes 8 of the 40 characters, which leaves 32 for the name.
TEST_F(CreateDeliveryTest, LabelIsCutToFortyCharactersAndTheRowKeepsTheWholeName) {
  // 50 two-byte letters: the cut counts characters, never bytes.
  std::string name;
  // Alternating a two-byte and a one-byte letter gives 75 bytes for 50 characters. A cut at 40
  // bytes would leave 31 bytes after the 9-byte prefix and split a "Ş" in half, so the expected
  // label can only come from counting characters.
  for (int i = 0; i < 50; ++i) name += i % 2 == 0 ? "Ş" : "a";
  const std::int64_t order_id = delivery(name);
  std::string expected = "Paket · ";
  for (int i = 0; i < 32; ++i) expected += i % 2 == 0 ? "Ş" : "a";
  EXPECT_EQ(conn().query_text("SELECT customer_label FROM orders WHERE id = ?1", order_id),
            expected);
  EXPECT_EQ(conn().query_text("SELECT name FROM deliveries WHERE order_id = ?1", order_id), name);
  EXPECT_EQ(conn().query_text("SELECT order_type FROM orders WHERE id = ?1", order_id), "TAKEAWAY");
  EXPECT_EQ(status_of(order_id), "NEW");
  EXPECT_EQ(conn().query_int64("SELECT created_at FROM deliveries WHERE order_id = ?1", order_id),
            kNow);
}

// The cases run from the strongest way of naming a customer to the weakest: an id wins over a
// phone, a known phone wins over save_customer, and only an unknown phone with save_customer set
// to true creates a customer.
TEST_F(CreateDeliveryTest, TheCustomerIsFoundByIdThenPhoneThenSavedThenNone) {
  const std::int64_t known =
      run("save_customer", {{"name", "Kayıtlı Ali"}, {"phone", "05321112233"}}, cafe().admin.id)
          .at("id")
          .get<std::int64_t>();
  struct Case {
    const char* what;
    nlohmann::json extra;
    bool new_customer;  // else: `known`, or none when linked_known is false
    bool linked_known;
  };
  // The known customer was saved as "05321112233" and is stored as "5321112233", so "+90 532 111
  // 22 33" and "0532 111 2233" must both reduce to the same number to match. In the fifth case the
  // string "true" is not the boolean, so nothing is saved.
  const std::vector<Case> cases = {
      {"by id, whatever the phone", {{"customer_id", known}, {"phone", "5559998877"}}, false, true},
      {"by the phone in another form", {{"phone", "+90 532 111 22 33"}}, false, true},
      {"the phone wins over save_customer",
       {{"phone", "0532 111 2233"}, {"save_customer", true}},
       false,
       true},
      {"saved as a new customer", {{"phone", "5550001122"}, {"save_customer", true}}, true, false},
      {"no customer", {{"phone", "5550003344"}, {"save_customer", "true"}}, false, false},
      {"a non-integer id reads as none", {{"customer_id", "1"}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted anew for each case, because the cases share one database and the fourth one leaves
    // an extra customer behind.
    const std::int64_t customers_before = count("customers");
    const std::int64_t order_id = delivery("Yazılan Ad", c.extra);
    // The IS NOT NULL condition makes an unlinked order return no row, so "no customer" arrives as
    // an empty optional and not as a NULL column.
    const std::optional<std::int64_t> linked = conn().query_optional_int64(
        "SELECT customer_id FROM orders WHERE id = ?1 AND customer_id IS NOT NULL", order_id);
    EXPECT_EQ(count("customers"), customers_before + (c.new_customer ? 1 : 0));
    if (c.linked_known) {
      EXPECT_EQ(linked, known);
    } else if (c.new_customer) {
      // Has to stop the test when there is no link, since the next check dereferences the
      // optional.
      ASSERT_TRUE(linked);
      EXPECT_EQ(conn().query_text("SELECT name FROM customers WHERE id = ?1", *linked),
                "Yazılan Ad");
    } else {
      EXPECT_FALSE(linked);
    }
    // The label uses the name typed for this delivery in every case, also when the order is linked
    // to the customer saved as "Kayıtlı Ali".
    EXPECT_EQ(conn().query_text("SELECT customer_label FROM orders WHERE id = ?1", order_id),
              "Paket · Yazılan Ad");
  }
  // The linked customer keeps its own name and number.
  EXPECT_EQ(conn().query_text("SELECT name || '/' || phone FROM customers WHERE id = ?1", known),
            "Kayıtlı Ali/5321112233");
}

// The payload carries `id` and `archived`, keys that belong to a customer and not to a delivery.
// If they reached the customer save, the call could overwrite or archive the other customer
// instead of adding one.
TEST_F(CreateDeliveryTest, APayloadWithAForeignIdCreatesANewCustomerAndEditsNoOther) {
  const std::int64_t other =
      run("save_customer", {{"name", "Başka Biri"}, {"phone", "5321112233"}, {"note", "VIP"}},
          cafe().admin.id)
          .at("id")
          .get<std::int64_t>();
  const std::int64_t order_id = delivery("Yeni Müşteri", {{"id", other},
                                                          {"archived", true},
                                                          {"phone", "5447778899"},
                                                          {"note", "kapıya bırak"},
                                                          {"save_customer", true}});
  // Name, phone, note and active flag are joined into one string, so a change to any of them fails
  // the check. The delivery's own note must not replace "VIP".
  EXPECT_EQ(conn().query_text(
                "SELECT name || '/' || phone || '/' || note || '/' || is_active FROM customers "
                "WHERE id = ?1",
                other),
            "Başka Biri/5321112233/VIP/1");
  const std::int64_t linked =
      conn().query_int64("SELECT customer_id FROM orders WHERE id = ?1", order_id);
  EXPECT_NE(linked, other);
  // The trailing 1 shows that `archived` had no effect on the new customer either. The address is
  // the delivery's, which this payload leaves to the fixture's default.
  EXPECT_EQ(conn().query_text(
                "SELECT name || '/' || phone || '/' || address || '/' || is_active FROM customers "
                "WHERE id = ?1",
                linked),
            "Yeni Müşteri/5447778899/Moda Cad. 5/1");
}

TEST_F(CreateDeliveryTest, EveryRefusalStoresNothing) {
  // Despite its name this customer is saved and left active. The last case needs an id that
  // exists, so that the lookup succeeds and the channel is what fails.
  const std::int64_t archived =
      run("save_customer", {{"name", "Eski"}, {"phone", "5320000000"}}, cafe().admin.id)
          .at("id")
          .get<std::int64_t>();
  struct Case {
    nlohmann::json payload;
    ErrorKind kind;
    const char* error;
  };
  const nlohmann::json base = {{"name", "Ayşe"}, {"address", "Moda"}, {"channel", "PHONE"}};
  // Copies the valid base and replaces only the given keys, so each case has a single reason to be
  // refused. A null value overwrites the key instead of removing it, which is how the null channel
  // is tested.
  auto with = [&](nlohmann::json extra) {
    nlohmann::json payload = base;
    for (auto& [key, value] : extra.items()) payload[key] = value;
    return payload;
  };
  // Each overlong text is exactly one character past its limit, for example 81 letters for a name
  // of at most 80. The phone "12345" is paired with save_customer because the number is then to be
  // stored on a customer.
  const std::vector<Case> cases = {
      {with({{"name", "  "}}), ErrorKind::InvalidInput, "müşteri adı boş olamaz"},
      {with({{"name", std::string(81, 'a')}}), ErrorKind::InvalidInput,
       "metin en fazla 80 karakter olabilir"},
      {with({{"phone", std::string(31, '5')}}), ErrorKind::InvalidInput,
       "metin en fazla 30 karakter olabilir"},
      {with({{"address", ""}}), ErrorKind::InvalidInput, "adres boş olamaz"},
      {with({{"address", std::string(301, 'a')}}), ErrorKind::InvalidInput,
       "metin en fazla 300 karakter olabilir"},
      {with({{"customer_id", 987654}}), ErrorKind::NotFound, "müşteri bulunamadı"},
      {with({{"phone", "12345"}, {"save_customer", true}}), ErrorKind::InvalidInput,
       "telefon numarası geçersiz"},
      {with({{"channel", "getir"}}), ErrorKind::InvalidInput, "channel geçersiz"},
      {with({{"channel", nullptr}}), ErrorKind::InvalidInput, "channel geçersiz"},
      {with({{"external_no", std::string(61, '1')}}), ErrorKind::InvalidInput,
       "metin en fazla 60 karakter olabilir"},
      {with({{"note", std::string(201, 'n')}}), ErrorKind::InvalidInput,
       "metin en fazla 200 karakter olabilir"},
      // The customer was found before the channel is read; the refusal still keeps nothing.
      {with({{"customer_id", archived}, {"channel", "UBER"}}), ErrorKind::InvalidInput,
       "channel geçersiz"},
  };
  // Taken after the customer above is saved and used for all cases: as no refusal may store
  // anything, the same baseline has to hold through the whole loop.
  const std::vector<std::int64_t> before = counts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    EXPECT_DB_ERROR(run("create_delivery", c.payload), c.kind, c.error);
    EXPECT_EQ(counts(), before);
  }
}

// The same number "G-1" is accepted for GETIR and for TRENDYOL, and two GETIR deliveries without a
// number do not collide. Only the repeated pair of channel and number is refused.
TEST_F(CreateDeliveryTest, AnExternalNumberIsUniquePerChannelUnlessEmpty) {
  delivery("A", {{"channel", "GETIR"}, {"external_no", "G-1"}});
  delivery("B", {{"channel", "TRENDYOL"}, {"external_no", "G-1"}});
  delivery("C", {{"channel", "GETIR"}});
  delivery("D", {{"channel", "GETIR"}});
  const std::vector<std::int64_t> before = counts();
  // The duplicate is expected as an error of the Database kind, unlike the refusals above with
  // their own kind and text. Only the kind is checked here.
  try {
    delivery("E", {{"channel", "GETIR"}, {"external_no", "G-1"}});
    ADD_FAILURE() << "a second GETIR G-1 was stored";
  } catch (const db::DbError& error) {
    EXPECT_EQ(error.kind(), db::DbError::Kind::Database);
  }
  // The counts must match even though the failure comes from the database, so the failed delivery
  // leaves no partial rows among those counted.
  EXPECT_EQ(counts(), before);
}

// Text and numbers that merely look true are stored as 0. This matters because a prepaid delivery
// books an ONLINE payment when it is delivered.
TEST_F(CreateDeliveryTest, PrepaidIsOnlyTheLiteralTrue) {
  for (const auto& [value, stored] : std::vector<std::pair<nlohmann::json, std::int64_t>>{
           {true, 1}, {"true", 0}, {1, 0}, {false, 0}}) {
    const std::int64_t order_id = delivery("P", {{"prepaid", value}});
    EXPECT_EQ(conn().query_int64("SELECT is_prepaid FROM deliveries WHERE order_id = ?1", order_id),
              stored)
        << value.dump();
  }
}

// ---- update_delivery ----

TEST_F(UpdateDeliveryTest, StateTable) {
  const std::int64_t courier = cafe().waiter.id;
  // The last argument makes this member inactive. The table stores the retired courier directly on
  // a delivery, to show that a stored courier is checked again on update and that naming an active
  // one in the same request replaces it.
  const std::int64_t retired =
      cafe().add_member("Eski Kurye", db::StaffRole::Waiter, "4321", false).id;
  const std::int64_t latte = cafe().product_at(db::PrinterTarget::Kitchen, "Paket Latte", 4500);
  // A delivery with no lines and one with only voided lines are treated alike: both block
  // PREPARING, ON_WAY and DELIVERED, and both allow CANCELLED, while a live line does the reverse.
  enum class Lines { None, Live, AllVoid };
  struct Case {
    const char* from;
    Lines lines;
    std::optional<std::int64_t> stored_courier;
    nlohmann::json request;  // courier_id and status
    std::optional<ErrorKind> kind;
    // This field selects the branch in the loop below. When it is set, `kind` must be set too,
    // because the loop dereferences it.
    const char* error;  // nullptr: accepted
    const char* after;  // the stored status afterwards
  };
  // An empty status changes only the courier, yet it is still refused once the delivery is
  // DELIVERED or CANCELLED. ON_WAY may go back to PREPARING. "PREPARING_NOW" has 13 characters, so
  // the limit of 12 refuses it before its value is judged, whereas "preparing" fits and fails as
  // an unknown status.
  const std::vector<Case> cases = {
      {"NEW",
       Lines::Live,
       std::nullopt,
       {{"status", ""}, {"courier_id", courier}},
       std::nullopt,
       nullptr,
       "NEW"},
      {"NEW",
       Lines::Live,
       std::nullopt,
       {{"status", "PREPARING"}},
       std::nullopt,
       nullptr,
       "PREPARING"},
      {"NEW",
       Lines::None,
       std::nullopt,
       {{"status", "PREPARING"}},
       ErrorKind::RuleRefused,
       "önce siparişe ürün ekle",
       "NEW"},
      {"NEW",
       Lines::AllVoid,
       courier,
       {{"status", "ON_WAY"}},
       ErrorKind::RuleRefused,
       "önce siparişe ürün ekle",
       "NEW"},
      {"NEW",
       Lines::Live,
       std::nullopt,
       {{"status", "ON_WAY"}},
       ErrorKind::RuleRefused,
       "önce kurye seç",
       "NEW"},
      {"PREPARING", Lines::Live, courier, {{"status", "ON_WAY"}}, std::nullopt, nullptr, "ON_WAY"},
      {"ON_WAY",
       Lines::Live,
       courier,
       {{"status", "PREPARING"}},
       std::nullopt,
       nullptr,
       "PREPARING"},
      {"ON_WAY",
       Lines::Live,
       courier,
       {{"status", "DELIVERED"}},
       std::nullopt,
       nullptr,
       "DELIVERED"},
      {"NEW",
       Lines::None,
       std::nullopt,
       {{"status", "DELIVERED"}},
       ErrorKind::RuleRefused,
       "önce siparişe ürün ekle",
       "NEW"},
      {"NEW",
       Lines::Live,
       std::nullopt,
       {{"status", "NEW"}},
       ErrorKind::InvalidInput,
       "paket durumu geçersiz",
       "NEW"},
      {"NEW",
       Lines::Live,
       std::nullopt,
       {{"status", "preparing"}},
       ErrorKind::InvalidInput,
       "paket durumu geçersiz",
       "NEW"},
      {"NEW",
       Lines::Live,
       std::nullopt,
       {{"status", "PREPARING_NOW"}},
       ErrorKind::InvalidInput,
       "metin en fazla 12 karakter olabilir",
       "NEW"},
      {"NEW",
       Lines::Live,
       std::nullopt,
       {{"status", "CANCELLED"}},
       ErrorKind::RuleRefused,
       "önce adisyondaki ürünleri iptal et",
       "NEW"},
      {"PREPARING",
       Lines::AllVoid,
       std::nullopt,
       {{"status", "CANCELLED"}},
       std::nullopt,
       nullptr,
       "CANCELLED"},
      {"NEW",
       Lines::None,
       std::nullopt,
       {{"status", "CANCELLED"}},
       std::nullopt,
       nullptr,
       "CANCELLED"},
      {"NEW",
       Lines::Live,
       std::nullopt,
       {{"courier_id", 987654}},
       ErrorKind::NotFound,
       "kurye bulunamadı",
       "NEW"},
      {"ON_WAY",
       Lines::Live,
       retired,
       {{"status", "PREPARING"}},
       ErrorKind::NotFound,
       "kurye bulunamadı",
       "ON_WAY"},
      {"ON_WAY",
       Lines::Live,
       retired,
       {{"status", "ON_WAY"}, {"courier_id", courier}},
       std::nullopt,
       nullptr,
       "ON_WAY"},
      {"DELIVERED",
       Lines::Live,
       courier,
       {{"status", ""}},
       ErrorKind::RuleRefused,
       "biten paket değişmez",
       "DELIVERED"},
      {"CANCELLED",
       Lines::None,
       std::nullopt,
       {{"status", "PREPARING"}},
       ErrorKind::RuleRefused,
       "biten paket değişmez",
       "CANCELLED"},
  };
  // Every case gets its own delivery, so a status or courier left by one case can't influence the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.request.dump());
    const std::int64_t order_id = delivery();
    if (c.lines != Lines::None) {
      const std::int64_t line = cafe().add(order_id, latte, 1);
      if (c.lines == Lines::AllVoid) cafe().void_line(line);
    }
    // Writes the starting state straight into the row, past the rules of update_delivery. That is
    // the only way here to begin from combinations such as ON_WAY with a retired courier.
    conn().execute("UPDATE deliveries SET status = ?1, courier_id = ?2 WHERE order_id = ?3", c.from,
                   c.stored_courier, order_id);
    // Taken after the lines and the starting state are in place, so the comparison covers the
    // update alone.
    const std::vector<std::int64_t> before = counts();
    const std::int64_t updates_before = cafe().audit_count("DELIVERY_UPDATED");
    if (c.error != nullptr) {
      EXPECT_DB_ERROR(update(order_id, c.request), *c.kind, c.error);
      EXPECT_EQ(counts(), before);
      // A refused request must leave the courier alone as well, not only the status and the row
      // counts.
      EXPECT_EQ(courier_of(order_id), c.stored_courier);
    } else {
      const nlohmann::json result = update(order_id, c.request);
      EXPECT_EQ(result.at("is_closed"), false);
      // The order id is handed back for printing on every accepted update, including the one that
      // only sets a courier.
      EXPECT_EQ(result.at("print_order"), order_id);
      const std::optional<std::int64_t> courier_now = courier_of(order_id);
      // The audit entry holds the courier stored after the update and the status as requested, so
      // a request without a status is logged with an empty one. Comparing dumped text works
      // because nlohmann::json keeps object keys sorted, with courier_id before status.
      EXPECT_EQ(conn().query_text("SELECT details FROM audit_logs WHERE action = "
                                  "'DELIVERY_UPDATED' ORDER BY id DESC LIMIT 1"),
                nlohmann::json({{"courier_id", courier_now ? nlohmann::json(*courier_now)
                                                           : nlohmann::json(nullptr)},
                                {"status", c.request.value("status", "")}})
                    .dump());
      EXPECT_EQ(cafe().audit_count("DELIVERY_UPDATED"), updates_before + 1);
    }
    // Checked on both branches: for a refusal `after` equals `from`, which shows that the status
    // did not move.
    EXPECT_EQ(status_of(order_id), c.after);
  }
}

TEST_F(UpdateDeliveryTest, TimesFollowTheStatusAndPendingLinesGoToTheKitchen) {
  const std::int64_t courier = cafe().waiter.id;
  const std::int64_t latte = cafe().product_at(db::PrinterTarget::Kitchen, "Paket Latte", 4500);
  const std::int64_t order_id = delivery();
  const std::int64_t line = cafe().add(order_id, latte, 2);
  // Drops whatever the setup printed, so the list checked at the end holds only the entries made
  // by the steps.
  printed_orders_.clear();
  // Joins both times into one string and writes a missing time as 'null', so each step can check
  // which times are set and which are not in a single comparison.
  auto times = [&] {
    return conn().query_text(
        "SELECT COALESCE(sent_at, 'null') || '/' || COALESCE(delivered_at, 'null') "
        "FROM deliveries WHERE order_id = ?1",
        order_id);
  };
  struct Step {
    std::int64_t at;
    nlohmann::json request;
    std::string times;
  };
  // The steps build on each other and must keep their order. ON_WAY at +30 sets sent_at, ON_WAY
  // again at +40 moves it to +40, and going back to PREPARING at +50 keeps it. DELIVERED at +60
  // fills delivered_at and leaves sent_at at +40.
  const std::vector<Step> steps = {
      {kNow + 10, {{"courier_id", courier}}, "null/null"},
      {kNow + 20, {{"status", "PREPARING"}}, "null/null"},
      {kNow + 30, {{"status", "ON_WAY"}}, std::to_string(kNow + 30) + "/null"},
      {kNow + 40,
       {{"status", "ON_WAY"}, {"courier_id", nullptr}},
       std::to_string(kNow + 40) + "/null"},
      {kNow + 50, {{"status", "PREPARING"}}, std::to_string(kNow + 40) + "/null"},
      {kNow + 60,
       {{"status", "DELIVERED"}},
       std::to_string(kNow + 40) + "/" + std::to_string(kNow + 60)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.request.dump());
    // The clock must move before the update, because the times stored by the update are compared
    // with this step's second.
    db::set_clock_unix_seconds(step.at);
    update(order_id, step.request);
    EXPECT_EQ(times(), step.times);
    // The fourth step sends a null courier_id, and the courier set in the first step must survive
    // it.
    EXPECT_EQ(conn().query_int64("SELECT courier_id FROM deliveries WHERE order_id = ?1", order_id),
              courier);
  }
  // The line went to the kitchen on the first status change, once, and the dispatcher printed the
  // order's tickets after each commit.
  EXPECT_EQ(cafe().line_status(line), "SENT_TO_KITCHEN");
  // Three different statuses follow one another, but the line is sent with the first and must not
  // produce a second ticket later.
  EXPECT_EQ(
      conn().query_int64("SELECT COUNT(*) FROM kitchen_tickets WHERE order_id = ?1", order_id), 1);
  // Expects the same id six times, one per step, so the first step, which only names a courier, is
  // printed too.
  EXPECT_EQ(printed_orders_, std::vector<std::int64_t>(steps.size(), order_id));
  // Delivery alone doesn't close the order: nothing was paid and the delivery isn't prepaid, so
  // the bill stays open.
  EXPECT_EQ(cafe().order_status(order_id), "OPEN");
}

TEST_F(UpdateDeliveryTest, UpdateNeedsAnIntegerOrderIdOfADelivery) {
  const std::int64_t plain = cafe().takeaway("Gel-Al");
  // The string "1" is not converted to a number, and an array payload, which has no keys, gives
  // the same refusal.
  EXPECT_DB_ERROR(run("update_delivery", {{"order_id", "1"}}), ErrorKind::InvalidInput,
                  "order_id gerekli");
  EXPECT_DB_ERROR(run("update_delivery", nlohmann::json::array()), ErrorKind::InvalidInput,
                  "order_id gerekli");
  // The order exists, but it was made as a plain takeaway without a delivery, so the lookup fails
  // before the status matters.
  EXPECT_DB_ERROR(update(plain, {{"status", "PREPARING"}}), ErrorKind::NotFound,
                  "paket siparişi bulunamadı");
}

// Covers what DELIVERED does to the money: a prepaid order's unpaid remainder is booked as ONLINE,
// which needs an open cash session, while an order with nothing left to pay or without the prepaid
// flag books nothing.
TEST_F(UpdateDeliveryTest, APrepaidDeliveryPaysItsRemainderOnlineWhenASessionIsOpen) {
  const std::int64_t latte = cafe().product_at(db::PrinterTarget::Kitchen, "Paket Latte", 1500);
  struct Case {
    const char* what;
    bool prepaid;
    bool session;
    bool paid_before;
    std::optional<std::int64_t> staff;  // who delivers
    std::optional<ErrorKind> kind;
    const char* error;
    std::int64_t online_kurus;  // the ONLINE payment booked, 0 for none
    const char* order_status;
  };
  const std::int64_t cashier = cafe().cashier.id;
  const std::vector<Case> cases = {
      {"prepaid, session open", true, true, false, cashier, std::nullopt, nullptr, 1500, "CLOSED"},
      {"prepaid, no session", true, false, false, cashier, ErrorKind::RuleRefused,
       "kasa kapalı, önce kasayı aç", 0, "OPEN"},
      {"prepaid, nothing left", true, false, true, cashier, std::nullopt, nullptr, 0, "CLOSED"},
      {"not prepaid", false, true, false, cashier, std::nullopt, nullptr, 0, "OPEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A payment made beforehand also needs the drawer open, so it is opened for that case even
    // though the delivery itself has to happen without a session.
    if (c.session || c.paid_before) cafe().open_drawer();
    const std::int64_t order_id = delivery("Ayşe", {{"prepaid", c.prepaid}});
    cafe().add(order_id, latte, 1);
    if (c.paid_before) cafe().pay(order_id, 1500, db::PaymentMethod::Card);
    // Closes the drawer again for the case paid beforehand. By then the 1500 card payment has
    // covered the order, so delivering it succeeds with no session.
    if (!c.session && cash::get_cash_status(conn()).session) cafe().close_drawer(0);
    const std::vector<std::int64_t> before = counts();
    if (c.error != nullptr) {
      EXPECT_DB_ERROR(
          run("update_delivery", {{"order_id", order_id}, {"status", "DELIVERED"}}, c.staff),
          *c.kind, c.error);
      EXPECT_EQ(counts(), before);
      // The refused payment takes the status change with it: the delivery stays NEW and can be
      // delivered once the drawer is open.
      EXPECT_EQ(status_of(order_id), "NEW");
    } else {
      const nlohmann::json result =
          run("update_delivery", {{"order_id", order_id}, {"status", "DELIVERED"}}, c.staff);
      // The result says false even for the cases whose order ends CLOSED, so the order's real
      // state is read from the database further down.
      EXPECT_EQ(result.at("is_closed"), false);
      EXPECT_EQ(status_of(order_id), "DELIVERED");
    }
    // Filters on the method, so the earlier card payment of the third case is not counted and its
    // expected sum is 0.
    EXPECT_EQ(conn().query_int64("SELECT COALESCE(SUM(amount_kurus), 0) FROM payments "
                                 "WHERE order_id = ?1 AND method = 'ONLINE'",
                                 order_id),
              c.online_kurus);
    EXPECT_EQ(cafe().order_status(order_id), c.order_status);
    // Leaves no session open for the next case, whose own flags decide whether there is one.
    if (cash::get_cash_status(conn()).session) cafe().close_drawer(0);
  }
}

// Two orders are cancelled before their deliveries, one that never had a line and one whose only
// line was voided. The delivery must still be able to follow its order to CANCELLED.
TEST_F(UpdateDeliveryTest, ADeliveryWhoseOrderWasCancelledEmptyCanBeCancelled) {
  const std::int64_t latte = cafe().product_at(db::PrinterTarget::Kitchen, "Paket Latte", 1500);
  const std::int64_t emptied = delivery("Boş");
  cafe().cancel(emptied);
  const std::int64_t voided = delivery("İptal");
  cafe().void_line(cafe().add(voided, latte, 1));
  cafe().cancel(voided);
  const std::int64_t paid = delivery("Ödenmiş");
  cafe().open_drawer();
  cafe().add(paid, latte, 1);
  // Pays only 500 of the 1500, so the order stays open with a live line and serves as the
  // counterexample.
  cafe().pay(paid, 500);
  for (const std::int64_t order_id : {emptied, voided}) {
    ASSERT_EQ(cafe().order_status(order_id), "CANCELLED");
    const nlohmann::json result = update(order_id, {{"status", "CANCELLED"}});
    EXPECT_EQ(result.at("is_closed"), false);
    EXPECT_EQ(status_of(order_id), "CANCELLED");
    EXPECT_EQ(cafe().order_status(order_id), "CANCELLED");
  }
  // An order that still holds a line is not cancelled.
  EXPECT_DB_ERROR(update(paid, {{"status", "CANCELLED"}}), ErrorKind::RuleRefused,
                  "önce adisyondaki ürünleri iptal et");
  // Only the refused delivery is still listed, which also shows that both cancelled ones have left
  // the live list.
  const nlohmann::json listed = run("deliveries", nlohmann::json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].at("order_id"), paid);
}

// ---- the list and the couriers ----

TEST_F(DeliveryListTest, ListsLiveDeliveriesAndDeliveredOnesStillOpenOrRecent) {
  const std::int64_t courier = cafe().waiter.id;
  const std::int64_t latte = cafe().product_at(db::PrinterTarget::Kitchen, "Paket Latte", 1500);
  const std::int64_t tost = cafe().product_at(db::PrinterTarget::Kitchen, "Tost", 4000);
  cafe().open_drawer();
  // Sets the clock before creating the delivery, so each one gets its own age. Two lattes at 1500
  // make every order 3000.
  auto made = [&](const char* name, std::int64_t at) {
    db::set_clock_unix_seconds(at);
    const std::int64_t id = delivery(name);
    cafe().add(id, latte, 2);
    return id;
  };
  // 43200 seconds are 12 hours. A delivered and closed order made exactly that long ago is still
  // listed, and one second more drops it. The oldest delivery, at 50000 seconds, stays listed
  // because its order is never paid.
  const std::int64_t old_open = made("Eski açık", kNow - 50000);
  const std::int64_t old_closed = made("Eski kapalı", kNow - 43201);
  const std::int64_t recent_closed = made("Yeni kapalı", kNow - 43200);
  const std::int64_t live = made("Yolda", kNow - 100);
  const std::int64_t cancelled = made("İptal", kNow - 90);
  // Returns to the present before any update. All three deliveries are therefore delivered at the
  // same moment, and only the time they were made tells them apart.
  db::set_clock_unix_seconds(kNow);
  // Adds a Tost and voids it at once, so the live delivery has a voided line that must count in
  // neither the summary nor the amounts.
  cafe().void_line(cafe().add(live, tost, 1));
  // The helper returns only the order's id, so the line is looked up here. It has to be voided
  // first, because a delivery with a live line can't be cancelled.
  cafe().void_line(conn().query_int64(
      "SELECT id FROM order_items WHERE order_id = ?1 AND status != 'VOID'", cancelled));
  update(cancelled, {{"status", "CANCELLED"}});
  for (const std::int64_t id : {old_open, old_closed, recent_closed}) {
    // These go from NEW to DELIVERED with no courier, which is accepted, and it is why the first
    // row later shows a null courier_name.
    update(id, {{"status", "DELIVERED"}});
  }
  cafe().pay_in_full(old_closed);
  cafe().pay_in_full(recent_closed);
  cafe().discount(live, 500);
  cafe().pay(live, 1000);
  update(live, {{"status", "ON_WAY"}, {"courier_id", courier}});

  const nlohmann::json listed = run("deliveries", nullptr);
  std::vector<std::int64_t> ids;
  for (const nlohmann::json& row : listed) ids.push_back(row.at("order_id").get<std::int64_t>());
  // The closed order that is one second too old and the cancelled delivery are missing, and the
  // rest appear in the order they were made.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{old_open, recent_closed, live}));
  const nlohmann::json& row = listed[2];
  EXPECT_EQ(row.at("courier_name"),
            conn().query_text("SELECT name FROM staff WHERE id = ?1", courier));
  // 3000 for two lattes less the 500 discount gives 2500, and the payment of 1000 leaves the 1500
  // checked next.
  EXPECT_EQ(row.at("net_kurus"), 2500);
  EXPECT_EQ(row.at("remaining_kurus"), 1500);
  EXPECT_EQ(row.at("is_open"), true);
  EXPECT_EQ(row.at("is_prepaid"), false);
  EXPECT_EQ(row.at("summary"), "2× Paket Latte");
  EXPECT_EQ(row.at("sent_at"), kNow);
  EXPECT_EQ(row.at("delivered_at"), nullptr);
  EXPECT_EQ(listed[1].at("is_open"), false);
  EXPECT_EQ(listed[1].at("remaining_kurus"), 0);
  EXPECT_EQ(listed[0].at("courier_name"), nullptr);
}

TEST_F(DeliveryListTest, EveryActiveMemberIsACourierByName) {
  // The first name sorts to the front to prove the ordering, and the second belongs to an inactive
  // member who must not appear.
  cafe().add_member("Aaa Kurye", db::StaffRole::Waiter, "1357");
  cafe().add_member("Zzz Gitti", db::StaffRole::Cashier, "2468", false);
  const nlohmann::json couriers = run("couriers", nullptr);
  // Builds the expected rows from the staff table, without a filter on role, so the seeded members
  // need not be spelled out. The two checks on names below keep the test from resting on this
  // query alone.
  const nlohmann::json expected = [&] {
    nlohmann::json rows = nlohmann::json::array();
    conn().for_each_row("SELECT id, name FROM staff WHERE is_active = 1 ORDER BY name",
                        [&](const db::Statement& r) {
                          rows.push_back({{"id", r.int64(0)}, {"name", r.text(1)}});
                        });
    return rows;
  }();
  EXPECT_EQ(couriers, expected);
  EXPECT_EQ(couriers[0].at("name"), "Aaa Kurye");
  for (const nlohmann::json& row : couriers) EXPECT_NE(row.at("name"), "Zzz Gitti");
}

}  // namespace
}  // namespace zelvorin::testing
