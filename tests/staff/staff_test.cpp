// Staff accounts: the PIN format, PIN login and its refusals, the default-PIN warning, saving a
// member, the session re-check, and PINs kept only as keyed hashes.

#include "staff/staff.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/pin_hash.hpp"
#include "core/records/record.hpp"
#include "core/schema.hpp"
#include "lan/sessions.hpp"
#include "support/cafe_members.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using db::StaffRole;

// The seeded accounts, found by role.
class StaffTest : public testing::WithCafeMembers<testing::DbTest> {
 protected:
  const db::SeedConfig& seeds() { return db::seed_config(); }
  // The call saves the member's whole record, so a test that changes one thing repeats the rest.
  // Leaving out active saves the member as active, and an empty PIN keeps the stored one.
  db::Staff save(std::optional<std::int64_t> id, std::string_view name, StaffRole role,
                 std::string_view pin, bool active = true) {
    return staff::upsert_staff(conn(), id, name, role, pin, active);
  }
  std::int64_t staff_count() { return conn().query_int64("SELECT COUNT(*) FROM staff"); }
};

TEST(PinFormatTest, TrimsWhiteSpaceAndAcceptsOnlyFourAsciiDigits) {
  struct Case {
    const char* input;
    const char* trimmed;  // nullptr: refused
  };
  // White space is removed at the ends only, so "60 71" is refused. The PIN is handled as text and
  // not as a number: "0000" keeps its zeros and "+607" does not pass for a number of four
  // characters.
  const Case cases[] = {
      {"6071", "6071"},
      {" 6071 ", "6071"},
      {"\t6071\n", "6071"},
      {"\u00A06071\u3000", "6071"},  // no-break and ideographic space are Unicode white space
      {"0000", "0000"},
      {"60711", nullptr},
      {"607", nullptr},
      {"60a1", nullptr},
      {"60 71", nullptr},
      {"", nullptr},
      {"    ", nullptr},
      {"+607", nullptr},
      {"\u0666\u0660\u0667\u0661", nullptr},  // Arabic-Indic digits
      {"\uFF16\uFF10\uFF17\uFF11", nullptr},  // full-width digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    if (c.trimmed != nullptr) {
      EXPECT_EQ(staff::check_pin_format(c.input), c.trimmed);
    } else {
      EXPECT_DB_ERROR(staff::check_pin_format(c.input), ErrorKind::Pin, "PIN 4 haneli sayı olmalı");
    }
  }
}

TEST_F(StaffTest, LoginChecksFormatThenPinThenActiveFlag) {
  const db::StaffLogin admin = staff::login_with_pin(conn(), " " + seeds().admin_pin + " ");
  EXPECT_EQ(admin.id, admin_);
  EXPECT_EQ(admin.name, "Yönetici");
  EXPECT_EQ(admin.role, StaffRole::Admin);

  // An unused PIN of the wrong length is a format refusal, never a lookup.
  EXPECT_DB_ERROR(staff::login_with_pin(conn(), "12345"), ErrorKind::Pin,
                  "PIN 4 haneli sayı olmalı");
  // Picks a well-formed PIN that differs from the administrator's configured one, so that the
  // format check passes and the lookup is what fails.
  const std::string unused = seeds().admin_pin == "1111" ? "2222" : "1111";
  EXPECT_DB_ERROR(staff::login_with_pin(conn(), unused), ErrorKind::WrongPin, "PIN hatalı");

  // The empty PIN keeps the stored one, so the login below still finds the cashier and is refused
  // for the inactive account, not for a wrong PIN.
  save(cashier_, "Kasiyer Deniz", StaffRole::Cashier, "", false);
  EXPECT_DB_ERROR(staff::login_with_pin(conn(), seeds().cashier_pin), ErrorKind::Inactive,
                  "personel pasif");
  // Neither a successful login nor a refused one may leave a transaction open on the connection.
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(StaffTest, DefaultPinsWarnTheAdminWhileAnyActiveSeededPinRemains) {
  auto admin_login = [this](const std::string& pin) {
    return staff::login_with_pin(conn(), pin).default_pins;
  };
  EXPECT_TRUE(admin_login(seeds().admin_pin));
  // The cashier and the waiter log in with seeded PINs themselves, yet the flag stays false for
  // them: the warning is meant for the administrator's login.
  EXPECT_FALSE(staff::login_with_pin(conn(), seeds().cashier_pin).default_pins);
  EXPECT_FALSE(staff::login_with_pin(conn(), seeds().waiter_pin).default_pins);

  // The administrator's own PIN changed: the others still use theirs.
  save(admin_, "Yönetici", StaffRole::Admin, "4321");
  EXPECT_TRUE(admin_login("4321"));
  save(cashier_, "Kasiyer Deniz", StaffRole::Cashier, "4322");
  EXPECT_TRUE(admin_login("4321"));
  // A deactivated member's seeded PIN no longer counts.
  save(waiter_, "Garson Mert", StaffRole::Waiter, "", false);
  EXPECT_FALSE(admin_login("4321"));
  EXPECT_FALSE(staff::count_default_pins(conn()));
}

TEST_F(StaffTest, LastActiveAdminCannotBeDemotedOrDeactivated) {
  struct Case {
    StaffRole role;
    bool active;
  };
  // Changing the role and clearing the active flag are two ways to lose the only administrator, so
  // both are tried. The row is read again afterwards to show that a refused save changed nothing.
  for (const Case c : {Case{StaffRole::Cashier, true}, Case{StaffRole::Admin, false}}) {
    EXPECT_DB_ERROR(save(admin_, "Yönetici", c.role, "", c.active), ErrorKind::RuleRefused,
                    "son yönetici pasif yapılamaz veya rolü değişemez");
    const staff::Member unchanged = staff::get_staff(conn(), admin_);
    EXPECT_EQ(unchanged.role, StaffRole::Admin);
    EXPECT_TRUE(unchanged.is_active);
  }

  // With a second active administrator in place, the same demotion that was refused above goes
  // through.
  save(std::nullopt, "İkinci Yönetici", StaffRole::Admin, "4444");
  const db::Staff demoted = save(admin_, "Yönetici", StaffRole::Cashier, "");
  EXPECT_EQ(demoted.role, StaffRole::Cashier);
}

TEST_F(StaffTest, APinBelongsToOneMemberActiveOrNot) {
  // Deactivating the waiter does not free his PIN, so the cashier cannot take it over.
  save(waiter_, "Garson Mert", StaffRole::Waiter, "", false);
  EXPECT_DB_ERROR(save(cashier_, "Kasiyer Deniz", StaffRole::Cashier, seeds().waiter_pin),
                  ErrorKind::Pin, "bu PIN başka personelde kayıtlı");
  // The leading space is trimmed before the PINs are compared, so it does not get round the check
  // for duplicates. The count that follows shows that no row was added.
  EXPECT_DB_ERROR(save(std::nullopt, "Yeni", StaffRole::Waiter, " " + seeds().admin_pin),
                  ErrorKind::Pin, "bu PIN başka personelde kayıtlı");
  EXPECT_EQ(staff_count(), 3);

  // His own PIN, sent again, is no conflict.
  const db::Staff same = save(cashier_, "Kasiyer Deniz", StaffRole::Cashier, seeds().cashier_pin);
  EXPECT_EQ(same.id, cashier_);
  EXPECT_EQ(staff::login_with_pin(conn(), seeds().cashier_pin).id, cashier_);
}

TEST_F(StaffTest, EmptyPinKeepsTheStoredOneButANewMemberNeedsOne) {
  // A PIN of white space only counts as empty and keeps the stored one. The name loses its
  // ordinary spaces and the no-break space at its end.
  const db::Staff renamed = save(cashier_, "  Deniz Kaya\u00A0", StaffRole::Cashier, " ");
  EXPECT_EQ(renamed.name, "Deniz Kaya");
  EXPECT_EQ(staff::login_with_pin(conn(), seeds().cashier_pin).name, "Deniz Kaya");

  EXPECT_DB_ERROR(save(std::nullopt, "Yeni", StaffRole::Waiter, ""), ErrorKind::Pin,
                  "PIN 4 haneli sayı olmalı");
  // A PIN that is not empty is checked even for an existing member; it does not fall back to the
  // stored one.
  EXPECT_DB_ERROR(save(cashier_, "Deniz Kaya", StaffRole::Cashier, "12"), ErrorKind::Pin,
                  "PIN 4 haneli sayı olmalı");

  const db::Staff added = save(std::nullopt, "Yeni", StaffRole::Waiter, "5555", false);
  EXPECT_EQ(added.name, "Yeni");
  EXPECT_FALSE(added.is_active);
  EXPECT_DB_ERROR(staff::login_with_pin(conn(), "5555"), ErrorKind::Inactive, "personel pasif");
}

TEST_F(StaffTest, NameIsTrimmedAndMeasuredInCharacters) {
  std::string forty;
  // The letter takes two bytes in UTF-8, so 40 of them are 80 bytes. A limit counted in bytes
  // would refuse this name, while the limit in characters accepts 40 and refuses 41.
  for (int i = 0; i < 40; ++i) forty += "ğ";
  EXPECT_EQ(save(waiter_, forty, StaffRole::Waiter, "").name, forty);
  EXPECT_DB_ERROR(save(waiter_, forty + "ş", StaffRole::Waiter, ""), ErrorKind::InvalidInput,
                  "personel adı çok uzun");
  EXPECT_DB_ERROR(save(waiter_, " \u3000 ", StaffRole::Waiter, ""), ErrorKind::InvalidInput,
                  "personel adı boş olamaz");
}

TEST_F(StaffTest, UnknownIdIsRefusedAndInsertsNothing) {
  // The PIN is valid and unused, so the id is the sole reason for the refusal. A save with an id
  // updates and does not create a member under that number.
  EXPECT_DB_ERROR(save(999, "Kimse", StaffRole::Waiter, "7777"), ErrorKind::NotFound,
                  "personel bulunamadı");
  EXPECT_EQ(staff_count(), 3);
  EXPECT_DB_ERROR(staff::get_staff(conn(), 999), ErrorKind::NotFound, "personel bulunamadı");
}

// The LAN server's re-check of a session, as it asks it on its handle: the session holds the
// stored form of its login PIN, which must be the member's stored PIN exactly.
TEST_F(StaffTest, SessionRecheckTakesThePinExactlyAsGiven) {
  save(std::nullopt, "Pasif", StaffRole::Waiter, "5555", false);
  const std::int64_t inactive = conn().query_int64("SELECT id FROM staff WHERE name = 'Pasif'");
  // A second handle on the same file, separate from the fixture's connection. The hash is made
  // through conn() and compared through this handle, which works because the key belongs to the
  // file.
  db::Database handle = db::Database::open(db_path());
  const auto recheck = [&](std::int64_t id, std::string_view pin) {
    return lan::verify_session_staff(handle, id, staff::pin_hash(conn(), pin));
  };
  struct Case {
    std::int64_t id;
    std::string pin;
    bool expected;
  };
  // The hash is made from the PIN as given, without trimming, so a leading space gives another
  // hash and is refused here although login accepts it. The inactive member has the right PIN, so
  // only his account's state stops him.
  const Case cases[] = {
      {admin_, seeds().admin_pin, true},
      {admin_, " " + seeds().admin_pin, false},
      {admin_, seeds().cashier_pin, false},
      {admin_, "", false},
      {inactive, "5555", false},
      {999, seeds().admin_pin, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    EXPECT_EQ(recheck(c.id, c.pin), c.expected);
  }
  // Changing the PIN ends the sessions opened with the old one at their next check, because the
  // stored hash they were made from is gone.
  save(admin_, "Yönetici", StaffRole::Admin, "4321");
  EXPECT_FALSE(recheck(admin_, seeds().admin_pin));
  EXPECT_TRUE(recheck(admin_, "4321"));
}

TEST_F(StaffTest, NoPinLeavesTheStaffList) {
  const std::vector<db::Staff> list = staff::get_staff_list(conn());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, admin_);
  EXPECT_LT(list[1].id, list[2].id);
  // The list is turned into the text of its typed JSON form and searched as a whole. Looking for
  // "pin" catches a field of that name whatever it holds, and the seeded PINs catch a value under
  // another name.
  nlohmann::ordered_json typed = nlohmann::ordered_json::array();
  for (const db::Staff& member : list) typed.push_back(db::to_typed_json(member));
  const std::string text = db::json_text(typed);
  EXPECT_EQ(text.find("pin"), std::string::npos) << text;
  for (const std::string& pin : {seeds().admin_pin, seeds().cashier_pin, seeds().waiter_pin}) {
    EXPECT_EQ(text.find(pin), std::string::npos) << text;
  }
}

// Every stored PIN is a keyed hash: none is left in clear after opening, the hash differs from one
// file to another, and it survives a restart.
class PinStorageTest : public StaffTest {
 protected:
  // The order by id makes two readings comparable entry by entry and puts the member added last at
  // the back.
  std::vector<std::string> stored_pins() {
    std::vector<std::string> pins;
    conn().for_each_row("SELECT pin_code FROM staff ORDER BY id",
                        [&pins](const db::Statement& row) { pins.push_back(row.text(0)); });
    return pins;
  }
};

TEST_F(PinStorageTest, OpeningLeavesNoClearPin) {
  for (const std::string& stored : stored_pins()) {
    EXPECT_TRUE(staff::is_pin_hash(stored)) << stored;
    EXPECT_FALSE(staff::is_clear_pin(stored)) << stored;
  }
  EXPECT_EQ(conn().query_int64("SELECT length(key) FROM pin_hash_key WHERE id = 1"), 32);
}

TEST_F(PinStorageTest, ClearPinsOfAnOlderFileAreConvertedOnce) {
  // Inserted by SQL, past upsert_staff, so that the PIN lands in the table in clear as the
  // conversion expects to find it.
  conn().execute(
      "INSERT INTO staff (name, role, pin_code, is_active) VALUES ('Eski', 'WAITER', '3141', 1)");
  staff::hash_stored_pins(conn());
  const std::vector<std::string> first = stored_pins();
  // The second pass has to recognise what is already hashed and leave it alone. Hashing a hash
  // again would change the stored value, and the member's PIN would no longer log him in.
  staff::hash_stored_pins(conn());
  EXPECT_EQ(stored_pins(), first);
  EXPECT_TRUE(staff::is_pin_hash(first.back()));
  EXPECT_EQ(staff::login_with_pin(conn(), "3141").name, "Eski");

  // After reopening, the key read from the file must be the same one; a new key would make the
  // stored hashes useless for login.
  reopen();
  staff::hash_stored_pins(conn());
  EXPECT_EQ(stored_pins(), first);
  EXPECT_EQ(staff::login_with_pin(conn(), "3141").name, "Eski");
}

TEST_F(PinStorageTest, TheHashIsKeyedByTheFile) {
  const std::string here = staff::pin_hash(conn(), "6071");
  // The same PIN and key must give the same hash, because login and the check for duplicates
  // depend on comparing hashes. In another database file the same PIN gives a different one.
  EXPECT_EQ(staff::pin_hash(conn(), "6071"), here);
  EXPECT_NE(staff::pin_hash(conn(), "6072"), here);
  db::Connection other = db::open_connection(dir() / "other.db");
  EXPECT_NE(staff::pin_hash(other, "6071"), here);
}

}  // namespace
}  // namespace zelvorin
