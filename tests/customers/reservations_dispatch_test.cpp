// The reservations actions are reached as the window and the tablets reach them: through the
// `module` command of the desktop dispatcher and through the LAN command endpoint with a waiter's
// PIN session, seating a booked party with its customer.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/clock.hpp"
#include "core/schema.hpp"
#include "support/command_test_support.hpp"
#include "support/lan_test_support.hpp"

namespace zelvorin::testing {
namespace {

using nlohmann::json;

// 2025-06-15 12:00 UTC, 15:00 local.
constexpr std::int64_t kNow = 1'749'988'800;

// Books and seats parties through the two outer command paths instead of calling the action table
// directly. On the desktop the module command names the acting member in staff_id; over the LAN
// the member comes from the login cookie. Either way a reservation is saved first, its id is
// fetched separately because saving does not answer one, and it is then seated at a table.
class ReservationsDesktopTest : public CommandTest {
 protected:
  // For calls that must succeed. A call expected to fail goes through call() instead, so that its
  // reply can be examined.
  json module(const char* action, json payload) {
    return ok(
        "module",
        {{"action", action}, {"payload", std::move(payload)}, {"staff_id", cafe().waiter.id}});
  }
};

TEST_F(ReservationsDesktopTest, ABookingIsSavedListedAndSeatedThroughTheModuleCommand) {
  // Set before saving, because the booking time is checked against the current time.
  db::set_clock_unix_seconds(kNow);
  const std::int64_t table = cafe().seeded_table(0);
  EXPECT_TRUE(module("save_reservation", {{"kind", "BOOKING"},
                                          {"name", "Deniz"},
                                          {"phone", "0532 765 43 21"},
                                          {"party", 4},
                                          {"at", kNow + 3'600},
                                          {"table_id", table}})
                  .is_null());
  // The booking is at 16:00 local time on 15 June, so a list of that single day must hold it.
  const json listed = module("reservations", {{"start", "2025-06-15"}, {"end", "2025-06-15"}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.at(0).at("name"), "Deniz");
  const std::int64_t id = listed.at(0).at("id");

  // 7,000 and 3,600 seconds after kNow are 3,400 apart, inside the two hours a booking holds its
  // table. The refusal names Deniz, who holds the table, and not Ekin.
  const commands::CommandReply clash = call("module", {{"action", "save_reservation"},
                                                       {"payload",
                                                        {{"kind", "BOOKING"},
                                                         {"name", "Ekin"},
                                                         {"party", 2},
                                                         {"at", kNow + 7'000},
                                                         {"table_id", table}}},
                                                       {"staff_id", cafe().waiter.id}});
  EXPECT_FALSE(clash.ok);
  EXPECT_EQ(clash.text, "masa o saatte Deniz adına ayrılmış");

  const json seated = module("seat_reservation", {{"id", id}, {"table_id", table}});
  EXPECT_EQ(seated.at("table_id"), table);
  EXPECT_EQ(cafe().table_status(table), "OCCUPIED");
}

using ReservationsLanTest = LanTest;

TEST_F(ReservationsLanTest, AWaiterSeatsTheWaitlistFromATablet) {
  const std::int64_t table = cafe().seeded_table(1);
  const std::string cookie = login(db::seed_config().waiter_pin);
  // Sends no staff_id: the PIN session behind the cookie tells who is acting.
  const auto module = [&](const char* action, json payload) {
    return send(
        command({{"cmd", "module"}, {"args", {{"action", action}, {"payload", payload}}}}, cookie));
  };

  const lan::Response saved =
      module("save_reservation", {{"kind", "WAITLIST"}, {"name", "Kapıdaki"}, {"party", 2}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  // Read from the table, as the name is the only handle on the new entry.
  const std::int64_t id = conn().query_int64("SELECT id FROM reservations WHERE name = 'Kapıdaki'");
  const lan::Response seated = module("seat_reservation", {{"id", id}, {"table_id", table}});
  ASSERT_EQ(seated.status, 200) << seated.body;
  EXPECT_EQ(body_of(seated).at("table_id"), table);
  EXPECT_EQ(body_of(seated).at("order").at("order").at("table_id"), table);

  // The entry is already seated and the table taken; the answer about the table shows that the
  // table is checked first.
  const lan::Response again = module("seat_reservation", {{"id", id}, {"table_id", table}});
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(body_of(again), (json{{"error", "masa dolu, boş masa seç"}}));
}

}  // namespace
}  // namespace zelvorin::testing
