#pragma once
// Staff accounts: lookup by id and by PIN, PIN login, the staff list and saving, and the rights
// checks that start from a member. All run on the caller's connection inside the caller's lock.
//
// PINs are kept only as keyed hashes (pin_hash.hpp): a PIN given by a user is checked for its
// format, trimmed, hashed and then compared with the stored hashes. No answer of this header
// carries a PIN.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/enums.hpp"
#include "core/records/floor_records.hpp"

namespace zelvorin::staff {

// Texts that the rights checks, the approval and the module runner share.
inline constexpr std::string_view kLoginFirst = "önce PIN ile giriş yap";
// The denial of the management commands (catalogue, floor plan, printers, stock, backups) to a
// waiter or to a caller without a PIN.
inline constexpr std::string_view kManagementDenied = "yönetim için yetkin yok";
inline constexpr std::string_view kStaffNotFound = "personel bulunamadı";
inline constexpr std::string_view kStaffInactive = "personel pasif";
inline constexpr std::string_view kPinFormat = "PIN 4 haneli sayı olmalı";
inline constexpr std::string_view kPinWrong = "PIN hatalı";
// The admin check's text for the staff list and saving a member.
inline constexpr std::string_view kStaffRecordsAdminOnly =
    "personel kayıtlarına yalnız yönetici erişir";

// The longest name a member may have, in Unicode scalar values.
inline constexpr std::size_t kMaxNameChars = 40;

// The member as the rights checks see it (no PIN).
struct Member {
  std::int64_t id = 0;
  std::string name;
  db::StaffRole role = db::StaffRole::Waiter;
  bool is_active = false;
};

// "personel bulunamadı" when no such member.
Member get_staff(db::Connection& connection, std::int64_t staff_id);

// The PIN trimmed of surrounding white space when it is then exactly four ASCII digits, else
// "PIN 4 haneli sayı olmalı".
std::string check_pin_format(std::string_view pin);

// The active member with that PIN: the format check, then "PIN hatalı" for no member, "personel
// pasif" for an inactive one. default_pins is read for an ADMIN only.
db::StaffLogin staff_by_pin(db::Connection& connection, std::string_view pin);

// staff_by_pin inside a read transaction of its own; the login writes nothing (apart from making
// the PIN key of a file that has never had one).
db::StaffLogin login_with_pin(db::Connection& connection, std::string_view pin);

// True while at least one active member of any role still has one of the three PINs of the
// seed configuration.
bool count_default_pins(db::Connection& connection);

// The PINs of the seed configuration, by the account each was seeded for.
enum class SeedPin { Admin, Cashier, Waiter };

// Which PIN of the seed configuration still opens the administration: the first of the admin's,
// the cashier's and the waiter's that an active ADMIN logs in with (roles may have changed since
// the seed). None once no active ADMIN has one, whatever other members still have.
std::optional<SeedPin> seeded_pin_opening_administration(db::Connection& connection);

// Every member by id; the records carry no PIN.
std::vector<db::Staff> get_staff_list(db::Connection& connection);

// Saves a member in one WriteScope and answers him as read back. With an id, a PIN that is empty
// after trimming keeps the stored PIN (the list never shows PINs, so the screen sends an empty
// one when the PIN is not being changed); any other PIN, and every PIN of a new member, must pass
// check_pin_format. Refusals: "personel adı boş olamaz", "personel adı çok uzun", the PIN format,
// "bu PIN başka personelde kayıtlı", "personel bulunamadı" and "son yönetici pasif yapılamaz veya
// rolü değişemez".
db::Staff upsert_staff(db::Connection& connection, std::optional<std::int64_t> id,
                       std::string_view name, db::StaffRole role, std::string_view pin_code,
                       bool is_active);

// The LAN server's re-check of an open session: true when the member is active and his stored
// PIN equals, in constant time, the PIN that the session logged in with. A session never keeps
// the PIN in clear, only its stored form (pin_hash of the PIN as the login took it), so that form
// is what is given here and compared exactly as given.
bool verify_staff_pin(db::Connection& connection, std::int64_t staff_id,
                      std::string_view stored_pin);

// The actor stamp: no id answers no actor; an unknown member fails with "personel bulunamadı", an
// inactive one with "personel pasif"; otherwise the id.
std::optional<std::int64_t> resolve_actor(db::Connection& connection,
                                          std::optional<std::int64_t> staff_id);

// Base check (ADMIN and CASHIER pass) and admin check; no member: "önce PIN ile giriş yap",
// then "personel bulunamadı", "personel pasif" and the caller's denial for a role not admitted.
void require_not_waiter(db::Connection& connection, std::optional<std::int64_t> staff_id,
                        std::string_view denial);
void require_admin(db::Connection& connection, std::optional<std::int64_t> staff_id,
                   std::string_view denial);

// The active ADMIN whose PIN it is, for a manager's approval: the failures of staff_by_pin, and
// "yönetici PIN'i gerekli" for a member of another role.
db::StaffLogin manager_by_pin(db::Connection& connection, std::string_view pin);

}  // namespace zelvorin::staff
