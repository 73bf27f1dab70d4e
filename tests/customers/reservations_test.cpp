// Bookings and the waitlist as the reservations screen runs them: saving at the edges of the
// booking window and of the two-hour table rule, editing by the stored kind, the day list with the
// current waitlist, status changes and seating a party, each refusal leaving nothing behind.

#include "customers/reservations.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/settings.hpp"
#include "customers/customers.hpp"
#include "orders/order_pay.hpp"
#include "support/action_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {
namespace {

using nlohmann::json;

// 2025-06-15 12:00 UTC, 15:00 local.
constexpr std::int64_t kNow = 1'749'988'800;
// Runs the four reservation actions on a fixed clock and compares the stored rows with what each
// call should have changed. The fixture registers the booking and customer actions, and its
// helpers save an entry and then read its id, time, status or table back from the database.
// Refusals are wrapped in stored(), which must be equal before and after. Tests that need an older
// entry move the clock back, save it and set the clock forward again, since an entry's time
// depends on the clock at saving. Calls go out as the waiter unless a test names another member.
constexpr std::int64_t kHour = 3'600;
constexpr std::int64_t kDay = 86'400;
// The local day of kNow, in the form the list action takes.
constexpr std::string_view kToday = "2025-06-15";

// Holds the registered actions, the ids of two members and two seeded tables, and the helpers
// shared by the tests below.
class ReservationsTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    db::set_clock_unix_seconds(kNow);
    booking::register_actions(table_);
    // Needed for save_customer, with which the seating test creates the customers it looks for by
    // phone.
    customers::register_actions(table_);
    waiter_ = cafe().waiter.id;
    admin_ = cafe().admin.id;
    table_a_ = cafe().seeded_table(0);
    table_b_ = cafe().seeded_table(1);
  }

  // Hides the base class's run, so a call as another member, or as nobody, has to be written
  // ActionTest::run.
  json run(std::string_view action, json payload) {
    return ActionTest::run(action, std::move(payload), waiter_);
  }

  // A booking saved as the screen saves one; answers the new row's id.
  std::int64_t book(std::string_view name, std::int64_t at, std::optional<std::int64_t> table_id,
                    std::string_view phone = "") {
    // The party is fixed at 4, which the day list test relies on.
    json payload = {
        {"kind", "BOOKING"}, {"name", name}, {"phone", phone}, {"party", 4}, {"at", at}};
    // Without a table the key is left out altogether and not sent as null.
    if (table_id) payload["table_id"] = *table_id;
    run("save_reservation", payload);
    // Saving does not answer the id, so it is read back as the highest one.
    return last_id();
  }
  // Sends no time: a waitlist entry takes the clock's time at saving, so set the clock first to
  // make an older one.
  std::int64_t wait(std::string_view name, std::string_view phone = "") {
    run("save_reservation", {{"kind", "WAITLIST"}, {"name", name}, {"phone", phone}, {"party", 2}});
    return last_id();
  }
  // Right only just after an insert. After an edit it still gives the newest row, which need not
  // be the edited one.
  std::int64_t last_id() { return conn().query_int64("SELECT MAX(id) FROM reservations"); }
  std::int64_t at_of(std::int64_t id) {
    return conn().query_int64("SELECT at FROM reservations WHERE id = ?1", id);
  }
  std::string status_of(std::int64_t id) {
    return conn().query_text("SELECT status FROM reservations WHERE id = ?1", id);
  }
  // Steps through the row by hand to tell an entry without a table, answered as nullopt, from an
  // entry that does not exist, which fails the check.
  std::optional<std::int64_t> table_of(std::int64_t id) {
    auto row = conn().prepare("SELECT table_id FROM reservations WHERE id = ?1");
    row.bind_all(id);
    EXPECT_TRUE(row.step());
    return row.opt_int64(0);
  }
  // Both days are local dates and both belong to the range, so the same day twice lists that one
  // day.
  json list(std::string_view start, std::string_view end) {
    return run("reservations", {{"start", start}, {"end", end}});
  }
  // Keeps the order of the list, so comparing the names checks the sorting as well.
  std::vector<std::string> listed_names(const json& rows) {
    std::vector<std::string> names;
    for (const json& row : rows) names.push_back(row.at("name").get<std::string>());
    return names;
  }

  // Everything the four actions may write, to show that a refusal stored nothing.
  std::map<std::string, std::string> stored() {
    // Maps a label to each stored value, so a failed comparison shows which row changed.
    // Reservations are kept with their fields and tables with their status; orders, audit logs and
    // customers only as row counts.
    std::map<std::string, std::string> state;
    // COALESCE keeps a reservation without a table from turning the whole joined text into NULL,
    // which would hide changes in its other fields.
    conn().for_each_row(
        "SELECT id, kind || '|' || name || '|' || phone || '|' || party || '|' || at || '|' ||\n"
        "  COALESCE(table_id, '-') || '|' || note || '|' || status || '|' || created_at\n"
        "FROM reservations",
        [&](const db::Statement& row) {
          // The prefix keeps reservation 1 and table 1 from sharing a key.
          state["reservation " + std::to_string(row.int64(0))] = row.text(1);
        });
    conn().for_each_row("SELECT id, status FROM tables", [&](const db::Statement& row) {
      state["table " + std::to_string(row.int64(0))] = row.text(1);
    });
    for (const char* table : {"orders", "audit_logs", "customers"}) {
      state[table] =
          std::to_string(conn().query_int64(std::string("SELECT COUNT(*) FROM ") + table));
    }
    return state;
  }

  std::int64_t waiter_ = 0;
  std::int64_t admin_ = 0;
  std::int64_t table_a_ = 0;
  std::int64_t table_b_ = 0;
};

TEST_F(ReservationsTest, ABookingTimeMustLieFromAnHourAgoToFourHundredDaysAhead) {
  struct Case {
    const char* what;
    std::int64_t offset;
    bool accepted;
  };
  // The window includes its start and excludes its end: 3,600 seconds ago passes and 3,601 does
  // not, while 400 days ahead passes only when a second short.
  const std::vector<Case> cases = {
      {"59 minutes ago", -59 * 60, true},
      {"exactly an hour ago", -kHour, true},
      {"61 minutes ago", -61 * 60, false},
      {"an hour and a second ago", -kHour - 1, false},
      {"now", 0, true},
      {"a second short of 400 days", 400 * kDay - 1, true},
      {"400 days ahead", 400 * kDay, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, because the accepted ones add rows.
    const auto before = stored();
    if (c.accepted) {
      // Booked without a table, since several of these times lie within two hours of each other
      // and would clash on a shared one.
      const std::int64_t id = book(c.what, kNow + c.offset, std::nullopt);
      EXPECT_EQ(at_of(id), kNow + c.offset);
      EXPECT_EQ(status_of(id), "WAITING");
      // The creation time is the clock's, whatever time is booked.
      EXPECT_EQ(conn().query_int64("SELECT created_at FROM reservations WHERE id = ?1", id), kNow);
    } else {
      EXPECT_DB_ERROR(book(c.what, kNow + c.offset, std::nullopt), ErrorKind::InvalidInput,
                      "rezervasyon zamanı geçersiz");
      EXPECT_EQ(stored(), before);
    }
  }
}

TEST_F(ReservationsTest, ATableTakesNoSecondWaitingBookingWithinTwoHours) {
  const std::int64_t evening = kNow + kDay;
  const std::int64_t first = book("Ayşe Yılmaz", evening, table_a_);
  struct Case {
    const char* what;
    std::int64_t offset;
    bool on_same_table;
    bool clashes;
  };
  // The rule is strict on both sides: at 7,199 seconds apart the table is refused, at 7,200 it is
  // free again. The last case shows that the rule looks at one table at a time.
  const std::vector<Case> cases = {
      {"7,199 s later", 7'199, true, true},     {"7,199 s earlier", -7'199, true, true},
      {"the same time", 0, true, true},         {"7,200 s later", 7'200, true, false},
      {"7,200 s earlier", -7'200, true, false}, {"the same time on another table", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = stored();
    const std::int64_t table_id = c.on_same_table ? table_a_ : table_b_;
    if (c.clashes) {
      // The message carries the name of the booking already there, not that of the refused one.
      EXPECT_DB_ERROR(book("İkinci", evening + c.offset, table_id), ErrorKind::RuleRefused,
                      "masa o saatte Ayşe Yılmaz adına ayrılmış");
      EXPECT_EQ(stored(), before);
    } else {
      const std::int64_t id = book("İkinci", evening + c.offset, table_id);
      EXPECT_EQ(table_of(id), table_id);
      // Taken back out, so the next case meets only the first booking.
      run("reservation_status", {{"id", id}, {"status", "CANCELLED"}});
    }
  }

  // Editing the booking itself never clashes with itself, and may move it within the rule.
  run("save_reservation", {{"id", first},
                           {"kind", "BOOKING"},
                           {"name", "Ayşe Yılmaz"},
                           {"party", 6},
                           {"at", evening + 60},
                           {"table_id", table_a_}});
  // The new time is 60 seconds from the booking's own old one and 7,140 from the cancelled booking
  // at two hours later. The edit passes only because neither of them counts.
  EXPECT_EQ(at_of(first), evening + 60);
  // Cancelled and no-show bookings hold no table.
  run("reservation_status", {{"id", first}, {"status", "NO_SHOW"}});
  // Only 60 seconds from the first booking, which no longer holds the table now that it is a
  // no-show.
  const std::int64_t walk_in_time = book("Üçüncü", evening, table_a_);
  EXPECT_EQ(table_of(walk_in_time), table_a_);
  // A waitlist entry is never checked, even with a table in its payload.
  run("save_reservation",
      {{"kind", "WAITLIST"}, {"name", "Kapıda"}, {"party", 2}, {"table_id", table_a_}});
  EXPECT_EQ(conn().query_text("SELECT kind FROM reservations WHERE id = ?1", last_id()),
            "WAITLIST");
  EXPECT_EQ(table_of(last_id()), table_a_);
}

TEST_F(ReservationsTest, EachBadFieldIsRefusedAndStoresNothing) {
  // Passes all checks as it stands, so when one field is spoilt below, the error can only come
  // from that field.
  const json good = {{"kind", "BOOKING"}, {"name", "Ali"},      {"phone", "0532 111 22 33"},
                     {"party", 2},        {"at", kNow + kHour}, {"note", "pencere kenarı"}};
  struct Case {
    const char* key;
    json value;  // null removes the key
    ErrorKind kind;
    const char* text;
  };
  // A number sent as text and a fraction are refused with the same words as an absent field. The
  // id 999 turns the save into an edit of an entry that does not exist.
  const std::vector<Case> cases = {
      {"kind", "booking", ErrorKind::InvalidInput, "kind geçersiz"},
      {"kind", nullptr, ErrorKind::InvalidInput, "kind geçersiz"},
      {"name", "   ", ErrorKind::InvalidInput, "ad boş olamaz"},
      {"name", std::string(81, 'a'), ErrorKind::InvalidInput,
       "metin en fazla 80 karakter olabilir"},
      {"phone", std::string(31, '5'), ErrorKind::InvalidInput,
       "metin en fazla 30 karakter olabilir"},
      {"party", nullptr, ErrorKind::InvalidInput, "party gerekli"},
      {"party", "4", ErrorKind::InvalidInput, "party gerekli"},
      {"party", 0, ErrorKind::InvalidInput, "kişi sayısı 1 ile 200 arasında olmalı"},
      {"party", 201, ErrorKind::InvalidInput, "kişi sayısı 1 ile 200 arasında olmalı"},
      {"at", nullptr, ErrorKind::InvalidInput, "at gerekli"},
      {"at", 1.5, ErrorKind::InvalidInput, "at gerekli"},
      {"note", std::string(201, 'n'), ErrorKind::InvalidInput,
       "metin en fazla 200 karakter olabilir"},
      {"id", 999, ErrorKind::NotFound, "bekleyen kayıt bulunamadı"},
      // A table that does not exist is held back by the table reference.
      {"table_id", 999, ErrorKind::Database, "veritabanı hatası: FOREIGN KEY constraint failed"},
  };
  const auto before = stored();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Starts from the good payload again, so that one case's fault does not carry over into the
    // next.
    json payload = good;
    if (c.value.is_null()) {
      payload.erase(c.key);
    } else {
      payload[c.key] = c.value;
    }
    EXPECT_DB_ERROR(run("save_reservation", payload), c.kind, c.text);
    EXPECT_EQ(stored(), before);
  }

  // The limits themselves are accepted; texts are trimmed and the phone normalised.
  json longest = good;
  // 83 characters as sent, but 80 once trimmed: the limit applies to the trimmed text.
  longest["name"] = "  " + std::string(80, 'a') + " ";
  longest["party"] = 200;
  longest["note"] = std::string(200, 'n');
  // The country code, brackets and spaces go, leaving 5321112233, the same form that 0532 111 22
  // 33 gives.
  longest["phone"] = "+90 (532) 111 22 33";
  run("save_reservation", longest);
  const std::int64_t id = last_id();
  EXPECT_EQ(conn().query_text("SELECT name FROM reservations WHERE id = ?1", id),
            std::string(80, 'a'));
  EXPECT_EQ(conn().query_text("SELECT phone FROM reservations WHERE id = ?1", id), "5321112233");
  EXPECT_EQ(conn().query_int64("SELECT party FROM reservations WHERE id = ?1", id), 200);
  // The smallest party allowed. There is nothing to compare; a refusal would throw and fail the
  // test.
  run("save_reservation", {{"kind", "WAITLIST"}, {"name", "Bir"}, {"party", 1}});
}

TEST_F(ReservationsTest, AWaitlistEntryTakesTheTimeOfAdding) {
  // The time five hours ahead is sent on purpose and must be ignored.
  run("save_reservation",
      {{"kind", "WAITLIST"}, {"name", "Kapıda"}, {"party", 3}, {"at", kNow + 5 * kHour}});
  EXPECT_EQ(at_of(last_id()), kNow);
}

TEST_F(ReservationsTest, AnEditRunsByTheStoredKind) {
  // A waitlist entry edited as a booking keeps its time of adding and is not held to a table.
  const std::int64_t booked = book("Masa Sahibi", kNow + kDay, table_a_);
  // Moved an hour back so that the time of adding differs from the time of the edit; otherwise a
  // time overwritten by the edit would go unnoticed.
  db::set_clock_unix_seconds(kNow - kHour);
  const std::int64_t waiting = wait("Bekleyen");
  db::set_clock_unix_seconds(kNow);
  // The payload claims to be a booking on the very table and at the very time of Masa Sahibi. Held
  // to the booking rules it would be refused; the stored kind, WAITLIST, lets it through.
  run("save_reservation", {{"id", waiting},
                           {"kind", "BOOKING"},
                           {"name", "Bekleyen Kişi"},
                           {"party", 5},
                           {"at", kNow + kDay},
                           {"table_id", table_a_}});
  EXPECT_EQ(at_of(waiting), kNow - kHour);
  // The kind in the payload does not change the stored one.
  EXPECT_EQ(conn().query_text("SELECT kind FROM reservations WHERE id = ?1", waiting), "WAITLIST");
  EXPECT_EQ(table_of(waiting), table_a_);
  // ... nor to the booking window: its `at` is ignored.
  run("save_reservation",
      {{"id", waiting}, {"kind", "BOOKING"}, {"name", "Bekleyen"}, {"party", 5}});
  EXPECT_EQ(at_of(waiting), kNow - kHour);

  // A booking edited as a waitlist entry keeps its kind and gets the time of the payload, checked
  // against the window and against the table's other bookings.
  const std::int64_t other = book("Öteki", kNow + 2 * kDay, table_a_);
  // Covers the three refusals that follow, and is taken again in the loop further down.
  auto before = stored();
  // 7,199 seconds after Masa Sahibi's booking, one short of the two hours, so the table rule
  // applies although the payload says WAITLIST.
  EXPECT_DB_ERROR(run("save_reservation", {{"id", other},
                                           {"kind", "WAITLIST"},
                                           {"name", "Öteki"},
                                           {"party", 2},
                                           {"at", kNow + kDay + 7'199},
                                           {"table_id", table_a_}}),
                  ErrorKind::RuleRefused, "masa o saatte Masa Sahibi adına ayrılmış");
  // No table is given here, which leaves the booking window as the only ground for refusal.
  EXPECT_DB_ERROR(run("save_reservation", {{"id", other},
                                           {"kind", "WAITLIST"},
                                           {"name", "Öteki"},
                                           {"party", 2},
                                           {"at", kNow - 2 * kHour}}),
                  ErrorKind::InvalidInput, "rezervasyon zamanı geçersiz");
  // A real waitlist entry may leave the time out; an entry stored as a booking may not.
  EXPECT_DB_ERROR(run("save_reservation",
                      {{"id", other}, {"kind", "WAITLIST"}, {"name", "Öteki"}, {"party", 2}}),
                  ErrorKind::InvalidInput, "at gerekli");
  EXPECT_EQ(stored(), before);
  run("save_reservation", {{"id", other},
                           {"kind", "WAITLIST"},
                           {"name", "Öteki"},
                           {"party", 2},
                           {"at", kNow + 3 * kDay},
                           {"table_id", table_a_}});
  EXPECT_EQ(at_of(other), kNow + 3 * kDay);
  EXPECT_EQ(conn().query_text("SELECT kind FROM reservations WHERE id = ?1", other), "BOOKING");
  EXPECT_EQ(table_of(other), table_a_);
  // The refused and accepted edits of the other booking leave this one where it was.
  EXPECT_EQ(at_of(booked), kNow + kDay);

  // Only a waiting entry may be edited.
  for (const char* status : {"CANCELLED", "NO_SHOW"}) {
    SCOPED_TRACE(status);
    // On its second round this turns a cancelled entry into a no-show, which is allowed without
    // going back to waiting first.
    run("reservation_status", {{"id", other}, {"status", status}});
    // Taken after the status change, so that only the refused edit is measured.
    before = stored();
    EXPECT_DB_ERROR(run("save_reservation", {{"id", other},
                                             {"kind", "BOOKING"},
                                             {"name", "Öteki"},
                                             {"party", 2},
                                             {"at", kNow + 3 * kDay}}),
                    ErrorKind::NotFound, "bekleyen kayıt bulunamadı");
    EXPECT_EQ(stored(), before);
  }
}

TEST_F(ReservationsTest, TheDayListHoldsItsBookingsAndTheCurrentWaitlist) {
  // The local day 2025-06-15 runs from 2025-06-14 21:00 UTC, 15 hours before kNow.
  const std::int64_t day_start = kNow - 15 * kHour;
  // The clock has to go back for this booking: seen from kNow it would lie 15 hours in the past,
  // outside the one-hour limit.
  db::set_clock_unix_seconds(day_start);
  const std::int64_t first_of_day = book("Gün başı", day_start, table_a_);
  // Three entries around the 12-hour limit of the waitlist: 13 hours old drops out, exactly 12 and
  // 11 stay.
  db::set_clock_unix_seconds(kNow - 13 * kHour);
  wait("On üç saat önce");
  db::set_clock_unix_seconds(kNow - 12 * kHour);
  wait("Tam on iki saat önce");
  db::set_clock_unix_seconds(kNow - 11 * kHour);
  wait("On bir saat önce");
  // Back to the present before the rest is saved and the list is asked for.
  db::set_clock_unix_seconds(kNow);
  const std::int64_t gone = wait("Vazgeçen");
  run("reservation_status", {{"id", gone}, {"status", "CANCELLED"}});
  // Saved before the earlier booking of Gelmeyen, so a list sorted by id would show the two the
  // wrong way round.
  book("Akşam", kNow + 6 * kHour, std::nullopt, "0532 111 22 33");
  const std::int64_t no_show = book("Gelmeyen", kNow + kHour, table_b_);
  run("reservation_status", {{"id", no_show}, {"status", "NO_SHOW"}});
  // Falls on the first second of the next local day, which the list of today must leave out.
  book("Ertesi gün", day_start + kDay, std::nullopt);

  const json today = list(kToday, kToday);
  // Bookings come first by their time, at 00:00, 16:00 and 21:00 local, then the waitlist with the
  // longest waiting first. The no-show booking stays on the list, while the cancelled waitlist
  // entry does not.
  EXPECT_EQ(listed_names(today),
            (std::vector<std::string>{"Gün başı", "Gelmeyen", "Akşam", "Tam on iki saat önce",
                                      "On bir saat önce"}));
  const json& row = today.at(0);
  EXPECT_EQ(row.at("id"), first_of_day);
  EXPECT_EQ(row.at("kind"), "BOOKING");
  EXPECT_EQ(row.at("table_id"), table_a_);
  EXPECT_EQ(row.at("table_name"), "Masa 1");
  EXPECT_EQ(row.at("at"), day_start);
  EXPECT_EQ(row.at("status"), "WAITING");
  EXPECT_EQ(row.at("party"), 4);
  EXPECT_EQ(row.at("note"), "");
  // Equals the booked time only because the clock stood at day_start when it was saved.
  EXPECT_EQ(row.at("created_at"), day_start);
  // Index 2 is Akşam, the booking without a table; it is still listed, with null as the table's
  // name.
  EXPECT_TRUE(today.at(2).at("table_name").is_null());
  EXPECT_EQ(today.at(2).at("phone"), "5321112233");

  // A past day still shows the current waitlist; a later range shows the next day's booking.
  EXPECT_EQ(listed_names(list("2025-06-01", "2025-06-01")),
            (std::vector<std::string>{"Tam on iki saat önce", "On bir saat önce"}));
  // The next day's booking at 00:00 belongs to this range, as the start of a day is included.
  EXPECT_EQ(listed_names(list("2025-06-16", "2025-06-16")),
            (std::vector<std::string>{"Ertesi gün", "Tam on iki saat önce", "On bir saat önce"}));
  // A range that runs backwards is an error, not an empty list.
  EXPECT_DB_ERROR(list("2025-06-16", "2025-06-15"), ErrorKind::InvalidInput,
                  "başlangıç bitişten sonra olamaz");
}

TEST_F(ReservationsTest, AStatusChangeNeverReachesOrLeavesSeated) {
  const std::int64_t id = book("Ali", kNow + kHour, std::nullopt);
  // Goes back to WAITING after each of the other two, which also leaves the entry ready to be
  // seated below.
  for (const char* status : {"CANCELLED", "WAITING", "NO_SHOW", "WAITING"}) {
    run("reservation_status", {{"id", id}, {"status", status}});
    EXPECT_EQ(status_of(id), status);
  }
  struct Case {
    json payload;
    ErrorKind kind;
    const char* text;
  };
  run("seat_reservation", {{"id", id}, {"table_id", table_a_}});
  // SEATED cannot be set here, only reached through seat_reservation. Once seated, an entry can't
  // be cancelled either, and it gets the same answer as an id that does not exist.
  const std::vector<Case> cases = {
      {{{"id", id}, {"status", "SEATED"}}, ErrorKind::InvalidInput, "status geçersiz"},
      {{{"id", id}, {"status", "cancelled"}}, ErrorKind::InvalidInput, "status geçersiz"},
      {{{"status", "CANCELLED"}}, ErrorKind::InvalidInput, "id gerekli"},
      {{{"id", id}, {"status", "CANCELLED"}}, ErrorKind::RuleRefused, "kayıt değiştirilemedi"},
      {{{"id", 999}, {"status", "CANCELLED"}}, ErrorKind::RuleRefused, "kayıt değiştirilemedi"},
  };
  const auto before = stored();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    EXPECT_DB_ERROR(run("reservation_status", c.payload), c.kind, c.text);
    EXPECT_EQ(stored(), before);
  }
}

TEST_F(ReservationsTest, SeatingOpensTheTableWithTheCustomerOfTheExactPhone) {
  const std::int64_t regular =
      run("save_customer", {{"name", "Müdavim"}, {"phone", "0532 111 22 33"}})
          .at("id")
          .get<std::int64_t>();
  const std::int64_t archived =
      run("save_customer", {{"name", "Eski"}, {"phone", "0533 444 55 66"}})
          .at("id")
          .get<std::int64_t>();
  // Archiving is a second save of the same customer, made here as the admin; run would send it as
  // the waiter.
  ActionTest::run(
      "save_customer",
      {{"id", archived}, {"name", "Eski"}, {"phone", "0533 444 55 66"}, {"archived", true}},
      admin_);
  // A birthday today gives no discount here: nothing but the customer is applied on seating.
  settings::set_value(conn(), settings::kBirthdayPercent, "10");
  // 06-15 is the local day of kNow, so the birthday percentage set above could apply if seating
  // took it into account.
  ActionTest::run(
      "save_customer",
      {{"id", regular}, {"name", "Müdavim"}, {"phone", "0532 111 22 33"}, {"birth_date", "06-15"}},
      admin_);
  // Each case fills a table, so the four cases need four empty ones.
  const std::int64_t table_c = cafe().seeded_table(2);
  const std::int64_t table_d = cafe().seeded_table(3);

  struct Case {
    const char* what;
    const char* phone;
    std::int64_t table_id;
    std::optional<std::int64_t> customer_id;
  };
  // Phones are compared in their normalised form but in full: +90 532 111 22 33 finds the regular,
  // while a number that differs in its last digit finds nobody. An archived customer is still
  // found.
  const std::vector<Case> cases = {
      {"a customer's phone in another form", "+90 532 111 22 33", table_a_, regular},
      {"an archived customer's phone", "05334445566", table_b_, archived},
      {"a phone of no customer", "0532 111 22 34", table_c, std::nullopt},
      {"no phone", "", table_d, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t entry = wait(c.what, c.phone);
    // The count is kept so that the check below can ask for exactly one more opened order.
    const std::int64_t opened_before = cafe().audit_count("ORDER_OPENED");
    const json seated = run("seat_reservation", {{"id", entry}, {"table_id", c.table_id}});
    EXPECT_EQ(seated.at("table_id"), c.table_id);
    EXPECT_EQ(seated.at("is_closed"), false);
    const json& order = seated.at("order").at("order");
    // The answer names the opened order for printing as well as carrying it whole.
    EXPECT_EQ(seated.at("print_order"), order.at("id"));
    EXPECT_EQ(order.at("table_id"), c.table_id);
    EXPECT_EQ(order.at("status"), "OPEN");
    // Stays 0 for the regular too, in spite of the birthday and the 10 percent set above.
    EXPECT_EQ(order.at("discount_kurus"), 0);
    if (c.customer_id) {
      EXPECT_EQ(order.at("customer_id"), *c.customer_id);
    } else {
      // A phone without a match, or no phone, must not hinder the seating; the order just has no
      // customer.
      EXPECT_TRUE(order.at("customer_id").is_null());
    }
    EXPECT_EQ(order.at("staff_id"), waiter_);
    EXPECT_EQ(cafe().table_status(c.table_id), "OCCUPIED");
    EXPECT_EQ(cafe().audit_count("ORDER_OPENED"), opened_before + 1);
    EXPECT_EQ(status_of(entry), "SEATED");
    // The entry was saved without a table and takes on the one it is seated at.
    EXPECT_EQ(table_of(entry), c.table_id);
  }

  // A booking is seated at the chosen table, not at its planned one.
  const std::int64_t planned = book("Planlı", kNow + kHour, table_a_);
  const std::int64_t table_e = cafe().seeded_table(4);
  run("seat_reservation", {{"id", planned}, {"table_id", table_e}});
  // The chosen table replaces the planned one in the stored booking.
  EXPECT_EQ(table_of(planned), table_e);
}

TEST_F(ReservationsTest, ARefusedSeatingLeavesTheEntryWaitingAndTheTableEmpty) {
  const std::int64_t entry = wait("Bekleyen", "0532 111 22 33");
  const std::int64_t seated = wait("Oturan");
  // Does double duty for the cases: it makes an entry that is no longer waiting and a table that
  // is occupied.
  run("seat_reservation", {{"id", seated}, {"table_id", table_a_}});
  const std::int64_t cancelled = wait("Vazgeçen");
  run("reservation_status", {{"id", cancelled}, {"status", "CANCELLED"}});
  const std::int64_t bill_table = cafe().seeded_table(2);
  // Brings a third table to the state where the bill has been asked for, which is neither empty
  // nor plainly occupied.
  const std::int64_t bill_order = cafe().table_order(bill_table);
  cafe().add(bill_order, cafe().plain_seeded_product());
  ops::request_bill(conn(), bill_order);
  // Stops the test here if the table is in another state, as the case built on it would then prove
  // nothing.
  ASSERT_EQ(cafe().table_status(bill_table), "BILL_REQUESTED");

  struct Case {
    json payload;
    ErrorKind kind;
    const char* text;
  };
  // Only an empty table will do: an occupied one, one waiting for its bill and one that does not
  // exist get the same answer. The entries that are not waiting are tried with the empty table_b_,
  // so the refusal comes from the entry. A table id sent as text counts as absent.
  const std::vector<Case> cases = {
      {{{"id", entry}, {"table_id", table_a_}}, ErrorKind::RuleRefused, "masa dolu, boş masa seç"},
      {{{"id", entry}, {"table_id", bill_table}},
       ErrorKind::RuleRefused,
       "masa dolu, boş masa seç"},
      {{{"id", entry}, {"table_id", 999}}, ErrorKind::RuleRefused, "masa dolu, boş masa seç"},
      {{{"id", seated}, {"table_id", table_b_}}, ErrorKind::NotFound, "bekleyen kayıt bulunamadı"},
      {{{"id", cancelled}, {"table_id", table_b_}},
       ErrorKind::NotFound,
       "bekleyen kayıt bulunamadı"},
      {{{"id", 999}, {"table_id", table_b_}}, ErrorKind::NotFound, "bekleyen kayıt bulunamadı"},
      {{{"table_id", table_b_}}, ErrorKind::InvalidInput, "id gerekli"},
      {{{"id", entry}}, ErrorKind::InvalidInput, "table_id gerekli"},
      {{{"id", entry}, {"table_id", "2"}}, ErrorKind::InvalidInput, "table_id gerekli"},
  };
  const auto before = stored();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    EXPECT_DB_ERROR(run("seat_reservation", c.payload), c.kind, c.text);
    EXPECT_EQ(stored(), before);
  }
  EXPECT_EQ(status_of(entry), "WAITING");
  EXPECT_EQ(cafe().table_status(table_b_), "EMPTY");
}

TEST_F(ReservationsTest, EveryActiveMemberMayUseThemAndNoOneElse) {
  // A member with the right role but switched off, so only the inactive flag can cause the
  // refusal.
  const std::int64_t inactive =
      cafe().add_member("Ayrılan", db::StaffRole::Waiter, "4826", /*is_active=*/false).id;
  const std::int64_t id = book("Ali", kNow + kHour, std::nullopt);
  // These payloads are valid, so whatever is refused below is refused because of the member.
  const std::vector<std::pair<std::string, json>> actions = {
      {"reservations", {{"start", kToday}, {"end", kToday}}},
      {"save_reservation", {{"kind", "WAITLIST"}, {"name", "Veli"}, {"party", 2}}},
      {"reservation_status", {{"id", id}, {"status", "CANCELLED"}}},
      {"seat_reservation", {{"id", id}, {"table_id", table_a_}}},
  };
  const auto before = stored();
  for (const auto& [action, payload] : actions) {
    SCOPED_TRACE(action);
    // Three different answers: a member who is switched off, an id that does not exist, and no
    // member at all, who is told to log in with a PIN.
    EXPECT_DB_ERROR(ActionTest::run(action, payload, inactive), ErrorKind::Inactive,
                    "personel pasif");
    EXPECT_DB_ERROR(ActionTest::run(action, payload, 999), ErrorKind::NotFound,
                    "personel bulunamadı");
    EXPECT_DB_ERROR(ActionTest::run(action, payload, std::nullopt), ErrorKind::Pin,
                    "önce PIN ile giriş yap");
    EXPECT_EQ(stored(), before);
  }
  // Each role may run all four; the waiter has run them throughout.
  for (const std::int64_t member : {cafe().admin.id, cafe().cashier.id, waiter_}) {
    // Saved by the waiter through book; the member under test takes over from the next call.
    const std::int64_t entry = book("Rol", kNow + kHour + member * 10, std::nullopt);
    EXPECT_TRUE(
        ActionTest::run("reservations", {{"start", kToday}, {"end", kToday}}, member).is_array());
    ActionTest::run("reservation_status", {{"id", entry}, {"status", "NO_SHOW"}}, member);
    // Back to WAITING, since an entry that is not waiting can be neither edited nor seated.
    ActionTest::run("reservation_status", {{"id", entry}, {"status", "WAITING"}}, member);
    ActionTest::run("save_reservation",
                    {{"id", entry},
                     {"kind", "BOOKING"},
                     {"name", "Rol"},
                     {"party", 3},
                     {"at", kNow + 2 * kHour}},
                    member);
    // A new table for each round, because the one used before is occupied by then.
    const std::int64_t empty = cafe().add_table(cafe().hall, "Boş " + std::to_string(member));
    ActionTest::run("seat_reservation", {{"id", entry}, {"table_id", empty}}, member);
    EXPECT_EQ(status_of(entry), "SEATED");
  }
}

}  // namespace
}  // namespace zelvorin::testing
