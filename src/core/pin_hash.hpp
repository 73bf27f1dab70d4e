#pragma once
// Staff PINs are secrets, so the staff table keeps only a keyed hash of each PIN. The key is 32
// random bytes that live in the database file itself (table pin_hash_key), made on first use:
// the same PIN hashes to the same text throughout one file, so the unique index on pin_code, the
// lookup by PIN and the duplicate-PIN rule keep working on the hashes, while a copy of the staff
// table alone reveals no PIN. A backup carries its key with it.
//
// Everything here runs on the caller's connection under the caller's lock. libsodium is
// initialised once, thread-safely, on first use.

#include <string>
#include <string_view>

#include "core/connection.hpp"

namespace zelvorin::staff {

// The key table; part of the core script, and also created by ensure_pin_key() on files that
// predate it.
inline constexpr std::string_view kPinKeyTableSql =
    "CREATE TABLE IF NOT EXISTS pin_hash_key (\n"
    "  id INTEGER PRIMARY KEY CHECK (id = 1),\n"
    "  key BLOB NOT NULL\n"
    ");\n";

// A stored hash is this prefix followed by 64 lower-case hexadecimal digits. The letters make it
// impossible to mistake for a four-digit PIN kept in clear by an older file.
inline constexpr std::string_view kPinHashPrefix = "h1:";

// Creates the key table and its one random key when missing. Works inside the caller's
// transaction when there is one, else in a WriteScope of its own.
void ensure_pin_key(db::Connection& connection);

// The stored form of a PIN: kPinHashPrefix + hex of the 32-byte keyed BLAKE2b hash of the PIN's
// bytes, exactly as given (callers trim first where a rule says so). Makes the key when missing.
std::string pin_hash(db::Connection& connection, std::string_view pin);

// True for the stored form of a hash (prefix and 64 lower-case hexadecimal digits).
bool is_pin_hash(std::string_view stored);

// True for a PIN kept in clear: exactly four ASCII digits.
bool is_clear_pin(std::string_view stored);

// Replaces every PIN kept in clear in the staff table by its hash; hashes already stored stay as
// they are, so running it again changes nothing. Meant for the end of every opening, so that an
// older file and a restored older backup are converted too. Works inside the caller's
// transaction when there is one, else in a WriteScope of its own.
void hash_stored_pins(db::Connection& connection);

// Constant-time equality of two stored PIN texts; texts of different lengths are unequal.
bool same_pin_hash(std::string_view left, std::string_view right);

}  // namespace zelvorin::staff
