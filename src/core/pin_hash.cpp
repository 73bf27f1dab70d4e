/*
 * Turns a staff PIN into the keyed hash text that the staff table stores, and compares such texts.
 * Hashing reads the key from the database on each call; when the table or its row is missing, both
 * are created first and the key is read back. The bulk conversion gathers the PINs still kept as
 * four digits and sends each through that same hashing. Writes join a transaction the caller
 * already has open, or else run in one that is opened and committed here, so a key made inside a
 * caller's transaction is kept or undone with it.
 */
#include "core/pin_hash.hpp"

#include <sodium.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/transaction.hpp"

namespace zelvorin::staff {

namespace {

constexpr std::string_view kSodiumUnavailable = "güvenlik kitaplığı başlatılamadı";
constexpr std::string_view kKeyDamaged = "PIN anahtarı bozuk";

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kHashBytes = 32;
static_assert(kKeyBytes >= crypto_generichash_KEYBYTES_MIN &&
              kKeyBytes <= crypto_generichash_KEYBYTES_MAX);
static_assert(kHashBytes >= crypto_generichash_BYTES_MIN &&
              kHashBytes <= crypto_generichash_BYTES_MAX);

using Key = std::array<unsigned char, kKeyBytes>;

// sodium_init() is itself safe to call from several threads, but running it once through a
// function-local static keeps the check cheap on every later hash.
void ensure_sodium() {
  static const int result = sodium_init();
  // sodium_init() returns 1 when the library was already initialised, so only a negative result is
  // a failure.
  if (result < 0) throw db::file_error(kSodiumUnavailable);
}

bool key_table_exists(db::Connection& connection) {
  return connection
      .query_optional_int64(
          "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'pin_hash_key'")
      .has_value();
}

// The stored key, or nothing when the table or its row is missing. The key is read as hex text
// because the typed statement layer reads no blobs; a stored value of any other size than 32 bytes
// means the file was damaged, and replacing the key would silently lock every member out, so it
// fails instead.
std::optional<Key> read_key(db::Connection& connection) {
  // Preparing a SELECT on a table that does not exist is an error in SQLite, so the schema is
  // asked first.
  if (!key_table_exists(connection)) return std::nullopt;
  auto stmt = connection.prepare("SELECT hex(key) FROM pin_hash_key WHERE id = 1");
  if (!stmt.step()) return std::nullopt;
  const std::string hex = stmt.text(0);
  Key key{};
  std::size_t written = 0;
  // 32 bytes read as 64 hex digits; a 31-byte blob gives 62 and is refused here.
  if (hex.size() != 2 * kKeyBytes ||
      sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &written, nullptr) !=
          0 ||
      written != kKeyBytes) {
    throw db::pin_error(kKeyDamaged);
  }
  return key;
}

// The key row is the one place a blob is written, so it uses the library directly.
void insert_key(db::Connection& connection, const Key& key) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(connection.raw(), "INSERT INTO pin_hash_key (id, key) VALUES (1, ?1)", -1,
                         &raw, nullptr) != SQLITE_OK) {
    throw connection.last_error();
  }
  // Finalizes the statement on every way out from here, the throws included.
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
  if (sqlite3_bind_blob(stmt.get(), 1, key.data(), static_cast<int>(key.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    throw connection.last_error();
  }
  if (sqlite3_step(stmt.get()) != SQLITE_DONE) throw connection.last_error();
}

void create_key_if_missing(db::Connection& connection) {
  connection.execute_script(kPinKeyTableSql);
  // ensure_pin_key() looked before this transaction began, so a key may have been stored since. An
  // existing row has to win: hashes made with it match under no other key.
  if (connection.query_optional_int64("SELECT 1 FROM pin_hash_key WHERE id = 1")) return;
  ensure_sodium();
  Key key{};
  randombytes_buf(key.data(), key.size());
  insert_key(connection, key);
  sodium_memzero(key.data(), key.size());
}

template <class F>
void in_callers_transaction_or_own(db::Connection& connection, F&& work) {
  // SQLite does not nest BEGIN, so an open transaction is joined and its commit left to the
  // caller.
  if (connection.in_transaction()) {
    work();
    return;
  }
  db::WriteScope scope(connection);
  work();
  scope.commit();
}

// Returns what the table holds after creation, not the bytes just generated. A damaged key throws
// in the first read and so never reaches the creation step.
Key key_of(db::Connection& connection) {
  if (auto key = read_key(connection)) return *key;
  ensure_pin_key(connection);
  if (auto key = read_key(connection)) return *key;
  throw db::pin_error(kKeyDamaged);
}

}  // namespace

void ensure_pin_key(db::Connection& connection) {
  if (key_table_exists(connection) &&
      connection.query_optional_int64("SELECT 1 FROM pin_hash_key WHERE id = 1")) {
    return;
  }
  in_callers_transaction_or_own(connection, [&connection] { create_key_if_missing(connection); });
}

std::string pin_hash(db::Connection& connection, std::string_view pin) {
  ensure_sodium();
  Key key = key_of(connection);
  std::array<unsigned char, kHashBytes> digest{};
  const int failed = crypto_generichash(digest.data(), digest.size(),
                                        reinterpret_cast<const unsigned char*>(pin.data()),
                                        pin.size(), key.data(), key.size());
  // Wiped before the result is checked, so the failure path clears the key too.
  sodium_memzero(key.data(), key.size());
  if (failed != 0) throw db::file_error(kSodiumUnavailable);
  // 64 digits and the terminating NUL that sodium_bin2hex writes; only the digits are appended, so
  // the stored text has 3 + 64 = 67 characters.
  std::array<char, 2 * kHashBytes + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  std::string stored(kPinHashPrefix);
  stored.append(hex.data(), 2 * kHashBytes);
  return stored;
}

bool is_pin_hash(std::string_view stored) {
  if (stored.size() != kPinHashPrefix.size() + 2 * kHashBytes) return false;
  if (stored.substr(0, kPinHashPrefix.size()) != kPinHashPrefix) return false;
  for (char c : stored.substr(kPinHashPrefix.size())) {
    const bool digit = c >= '0' && c <= '9';
    const bool lower_hex = c >= 'a' && c <= 'f';
    if (!digit && !lower_hex) return false;
  }
  return true;
}

bool is_clear_pin(std::string_view stored) {
  if (stored.size() != 4) return false;
  for (char c : stored) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void hash_stored_pins(db::Connection& connection) {
  in_callers_transaction_or_own(connection, [&connection] {
    // The rows are collected first, so no UPDATE changes the table while the SELECT is still
    // stepping through it.
    std::vector<std::pair<std::int64_t, std::string>> clear;
    connection.for_each_row(
        "SELECT id, pin_code FROM staff\n"
        "WHERE length(pin_code) = 4 AND pin_code GLOB '[0-9][0-9][0-9][0-9]'\n"
        "ORDER BY id",
        [&clear](const db::Statement& row) {
          std::string pin = row.text(1);
          if (is_clear_pin(pin)) clear.emplace_back(row.int64(0), std::move(pin));
        });
    for (const auto& [id, pin] : clear) {
      connection.execute("UPDATE staff SET pin_code = ?1 WHERE id = ?2", pin_hash(connection, pin),
                         id);
    }
  });
}

bool same_pin_hash(std::string_view left, std::string_view right) {
  // sodium_memcmp takes one length for both sides, so unequal sizes must be turned away before it
  // reads.
  if (left.size() != right.size()) return false;
  ensure_sodium();
  return sodium_memcmp(left.data(), right.data(), left.size()) == 0;
}

}  // namespace zelvorin::staff
