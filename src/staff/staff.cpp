/*
 * Looks up, logs in and saves staff members, and provides the role checks that other modules call
 * before acting. A typed PIN is trimmed, checked for its format and hashed, then matched against
 * pin_code; login and the manager check share that path. The checks by id read the row afresh on
 * every call, so a changed role or active flag takes effect at once. Login, the staff list and the
 * save open their own scope, while the other functions run directly on the caller's connection.
 */
#include "staff/staff.hpp"

#include <sqlite3.h>

#include <array>
#include <utility>

#include "core/error.hpp"
#include "core/pin_hash.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"

namespace zelvorin::staff {

namespace {

constexpr std::string_view kNameEmpty = "personel adı boş olamaz";
constexpr std::string_view kNameTooLong = "personel adı çok uzun";
constexpr std::string_view kPinTaken = "bu PIN başka personelde kayıtlı";
constexpr std::string_view kLastAdmin = "son yönetici pasif yapılamaz veya rolü değişemez";
constexpr std::string_view kManagerPinNeeded = "yönetici PIN'i gerekli";

// pin_code is the only unique column of staff, so any uniqueness failure of a save is a PIN that
// another member already has. SQLite reports a primary key that is taken as a uniqueness failure
// too.
db::DbError duplicate_pin_rule(const db::DbError& failure) {
  // Builds the error and leaves the throwing to the caller. Any failure other than these two codes
  // comes back unchanged.
  const int code = failure.sqlite_code();
  if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
    return db::pin_error(kPinTaken);
  }
  return failure;
}

// Runs one INSERT or UPDATE and returns its result. Keep only the statement inside the callable,
// since a uniqueness failure of anything else in there would be reported as a taken PIN.
template <class F>
int run_save_statement(F&& statement) {
  try {
    return statement();
  } catch (const db::DbError& failure) {
    throw duplicate_pin_rule(failure);
  }
}

db::Staff read_back(db::Connection& connection, std::int64_t id) {
  auto stmt = connection.prepare("SELECT id, name, role, is_active FROM staff WHERE id = ?1");
  stmt.bind(1, id);
  if (!stmt.step()) throw db::not_found_error(kStaffNotFound);
  db::Staff saved;
  saved.id = stmt.int64(0);
  saved.name = stmt.text(1);
  saved.role = db::parse_staff_role(stmt.text(2));
  saved.is_active = stmt.int64(3) == 1;
  return saved;
}

// Refuses in a fixed order: no id, unknown id, inactive member. Role checks built on it therefore
// judge only active members, and a denial for the wrong role comes last.
Member active_member(db::Connection& connection, std::optional<std::int64_t> staff_id) {
  if (!staff_id) throw db::pin_error(kLoginFirst);
  Member member = get_staff(connection, *staff_id);
  if (!member.is_active) throw db::inactive_error(kStaffInactive);
  return member;
}

}  // namespace

Member get_staff(db::Connection& connection, std::int64_t staff_id) {
  auto stmt = connection.prepare("SELECT id, name, role, is_active FROM staff WHERE id = ?1");
  stmt.bind(1, staff_id);
  if (!stmt.step()) throw db::not_found_error(kStaffNotFound);
  Member member;
  member.id = stmt.int64(0);
  member.name = stmt.text(1);
  member.role = db::parse_staff_role(stmt.text(2));
  // Any stored value other than 1 counts as inactive.
  member.is_active = stmt.int64(3) == 1;
  return member;
}

// Returns the trimmed copy, and that copy is what callers must hash. Login and save both do so,
// which makes a PIN typed with a trailing space match the one stored without it.
std::string check_pin_format(std::string_view pin) {
  const std::string_view trimmed = db::trim_unicode_space(pin);
  if (!is_clear_pin(trimmed)) throw db::pin_error(kPinFormat);
  return std::string(trimmed);
}

db::StaffLogin staff_by_pin(db::Connection& connection, std::string_view pin) {
  const std::string trimmed = check_pin_format(pin);
  // The lookup is by equality, so pin_hash must give the same text here as it gave when the PIN
  // was saved.
  const std::string stored = pin_hash(connection, trimmed);
  db::StaffLogin login;
  {
    // The enclosing block destroys this statement before count_default_pins runs its own queries
    // on the connection.
    auto stmt =
        connection.prepare("SELECT id, name, role, is_active FROM staff WHERE pin_code = ?1");
    stmt.bind(1, stored);
    if (!stmt.step()) throw db::wrong_pin_error(kPinWrong);
    // Tested after the match, so a deactivated member with the right PIN gets the inactive error
    // and not the wrong-PIN one.
    if (stmt.int64(3) != 1) throw db::inactive_error(kStaffInactive);
    login.id = stmt.int64(0);
    login.name = stmt.text(1);
    login.role = db::parse_staff_role(stmt.text(2));
  }
  // The count is skipped for other roles. For an administrator the flag covers the whole active
  // staff, not just the PIN used for this login.
  login.default_pins = login.role == db::StaffRole::Admin && count_default_pins(connection);
  return login;
}

db::StaffLogin login_with_pin(db::Connection& connection, std::string_view pin) {
  // Keeps the member lookup and the default-PIN count inside one scope, so both see the same
  // state.
  db::ReadScope scope(connection);
  db::StaffLogin login = staff_by_pin(connection, pin);
  scope.commit();
  return login;
}

// Despite the name it answers yes or no: true as soon as one active member of any role still has
// one of the three seeded PINs.
bool count_default_pins(db::Connection& connection) {
  const db::SeedConfig& seeds = db::seed_config();
  const std::int64_t count = connection.query_int64(
      "SELECT COUNT(*) FROM staff WHERE is_active = 1 AND pin_code IN (?1, ?2, ?3)",
      pin_hash(connection, seeds.admin_pin), pin_hash(connection, seeds.cashier_pin),
      pin_hash(connection, seeds.waiter_pin));
  return count > 0;
}

std::optional<SeedPin> seeded_pin_opening_administration(db::Connection& connection) {
  const db::SeedConfig& seeds = db::seed_config();
  // The order decides the answer when several seeded PINs open an administrator account: the first
  // match wins. The result names the PIN, not the role of its holder, so an administrator using
  // the seeded waiter PIN yields Waiter.
  const std::pair<SeedPin, const std::string&> in_order[] = {
      {SeedPin::Admin, seeds.admin_pin},
      {SeedPin::Cashier, seeds.cashier_pin},
      {SeedPin::Waiter, seeds.waiter_pin},
  };
  for (const auto& [seed, pin] : in_order) {
    if (connection.query_int64("SELECT COUNT(*) FROM staff WHERE is_active = 1 AND role = 'ADMIN' "
                               "AND pin_code = ?1",
                               pin_hash(connection, pin)) > 0) {
      return seed;
    }
  }
  return std::nullopt;
}

std::vector<db::Staff> get_staff_list(db::Connection& connection) {
  db::ReadScope scope(connection);
  std::vector<db::Staff> list;
  connection.for_each_row("SELECT id, name, role, is_active FROM staff ORDER BY id",
                          [&list](const db::Statement& row) {
                            db::Staff member;
                            member.id = row.int64(0);
                            member.name = row.text(1);
                            member.role = db::parse_staff_role(row.text(2));
                            member.is_active = row.int64(3) == 1;
                            list.push_back(std::move(member));
                          });
  scope.commit();
  return list;
}

db::Staff upsert_staff(db::Connection& connection, std::optional<std::int64_t> id,
                       std::string_view name, db::StaffRole role, std::string_view pin_code,
                       bool is_active) {
  // Opened before the checks, so every throw below leaves the scope without a commit and nothing
  // of the save remains.
  db::WriteScope scope(connection);

  const std::string_view trimmed_name = db::trim_unicode_space(name);
  if (trimmed_name.empty()) throw db::invalid_input_error(kNameEmpty);
  if (db::count_characters(trimmed_name) > kMaxNameChars) {
    throw db::invalid_input_error(kNameTooLong);
  }

  // A blank PIN means "unchanged" only for an existing member. For a new one it goes through
  // check_pin_format like any other input.
  const bool keep_pin = id.has_value() && db::trim_unicode_space(pin_code).empty();
  std::string stored_pin;
  if (!keep_pin) stored_pin = pin_hash(connection, check_pin_format(pin_code));

  const std::string_view role_text = db::spelling(role);
  const int active = is_active ? 1 : 0;
  std::int64_t saved_id = 0;
  if (id) {
    const int changed = run_save_statement([&] {
      // Uses a separate statement that leaves pin_code out, because stored_pin is empty in this
      // case and would overwrite the hash.
      if (keep_pin) {
        return connection.execute(
            "UPDATE staff SET name = ?1, role = ?2, is_active = ?3 WHERE id = ?4", trimmed_name,
            role_text, active, *id);
      }
      return connection.execute(
          "UPDATE staff SET name = ?1, role = ?2, pin_code = ?3, is_active = ?4 WHERE id = ?5",
          trimmed_name, role_text, stored_pin, active, *id);
    });
    if (changed != 1) throw db::not_found_error(kStaffNotFound);
    // Counted after the change inside the same transaction, so demoting or deactivating the last
    // active administrator is refused and undone with the scope.
    if (connection.query_int64(
            "SELECT COUNT(*) FROM staff WHERE role = 'ADMIN' AND is_active = 1") == 0) {
      throw db::refused_error(kLastAdmin);
    }
    saved_id = *id;
  } else {
    // No count of administrators is needed here, since adding a member cannot lower it.
    run_save_statement([&] {
      return connection.execute(
          "INSERT INTO staff (name, role, pin_code, is_active) VALUES (?1, ?2, ?3, ?4)",
          trimmed_name, role_text, stored_pin, active);
    });
    // Has to be read before another insert on this connection replaces the value.
    saved_id = connection.last_insert_rowid();
  }

  db::Staff saved = read_back(connection, saved_id);
  scope.commit();
  return saved;
}

// Expects a hash in stored_pin, not the typed PIN. An unknown or inactive member, or one whose
// pin_code is NULL, gives false instead of an error.
bool verify_staff_pin(db::Connection& connection, std::int64_t staff_id,
                      std::string_view stored_pin) {
  auto stmt = connection.prepare("SELECT pin_code FROM staff WHERE id = ?1 AND is_active = 1");
  stmt.bind(1, staff_id);
  if (!stmt.step()) return false;
  const std::optional<std::string> stored = stmt.opt_text(0);
  return stored.has_value() && same_pin_hash(*stored, stored_pin);
}

// Unlike active_member, it accepts a missing id and passes it on as empty. An id that is given
// must still belong to an active member.
std::optional<std::int64_t> resolve_actor(db::Connection& connection,
                                          std::optional<std::int64_t> staff_id) {
  if (!staff_id) return std::nullopt;
  const Member member = get_staff(connection, *staff_id);
  if (!member.is_active) throw db::inactive_error(kStaffInactive);
  return member.id;
}

void require_not_waiter(db::Connection& connection, std::optional<std::int64_t> staff_id,
                        std::string_view denial) {
  // Shuts out one role and lets the rest through, so a role added to StaffRole would pass here but
  // fail require_admin.
  if (active_member(connection, staff_id).role == db::StaffRole::Waiter) {
    throw db::denied_error(denial);
  }
}

void require_admin(db::Connection& connection, std::optional<std::int64_t> staff_id,
                   std::string_view denial) {
  if (active_member(connection, staff_id).role != db::StaffRole::Admin) {
    throw db::denied_error(denial);
  }
}

db::StaffLogin manager_by_pin(db::Connection& connection, std::string_view pin) {
  db::StaffLogin login = staff_by_pin(connection, pin);
  // A valid PIN of another role is answered with a PIN error, not a denial. Wrong PINs and
  // inactive members have already thrown in staff_by_pin.
  if (login.role != db::StaffRole::Admin) throw db::pin_error(kManagerPinNeeded);
  return login;
}

}  // namespace zelvorin::staff
