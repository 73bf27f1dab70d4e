#include "core/settings.hpp"

#include <sodium.h>

#include <charconv>
#include <system_error>

#include "core/database.hpp"
#include "core/error.hpp"
#include "core/text.hpp"

namespace zelvorin::settings {
namespace {

constexpr std::string_view kModulePrefix = "mod_";

std::string module_key(std::string_view name) {
  std::string key(kModulePrefix);
  key += name;
  return key;
}

// A decimal integer with an optional sign and nothing else, within the signed 64-bit range.
std::optional<std::int64_t> parse_decimal(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !db::all_ascii_digits(digits)) return std::nullopt;
  // The minus sign stays with the digits so that the most negative value still fits; a plus sign
  // is not understood by from_chars and is left out.
  const std::string_view number = text.front() == '-' ? text : digits;
  std::int64_t value = 0;
  const char* end = number.data() + number.size();
  const auto [ptr, error] = std::from_chars(number.data(), end, value);
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

bool keys_equal(std::string_view stored, std::string_view presented) {
  if (stored.empty() || presented.empty() || stored.size() != presented.size()) return false;
  // sodium_init only reports whether the library came up; a library that did not fails closed.
  if (sodium_init() < 0) return false;
  return sodium_memcmp(stored.data(), presented.data(), stored.size()) == 0;
}

}  // namespace

std::string get_value(db::Connection& connection, std::string_view name) {
  auto stmt = connection.prepare("SELECT value FROM app_settings WHERE key = ?1");
  stmt.bind_all(module_key(name));
  if (!stmt.step()) return std::string();
  return stmt.text(0);
}

bool get_flag(db::Connection& connection, std::string_view name) {
  return get_value(connection, name) == "1";
}

std::int64_t get_int(db::Connection& connection, std::string_view name) {
  return parse_decimal(get_value(connection, name)).value_or(0);
}

void set_value(db::Connection& connection, std::string_view name, std::string_view value) {
  connection.execute(
      "INSERT INTO app_settings (key, value) VALUES (?1, ?2)\n"
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      module_key(name), value);
}

std::optional<std::string> get_backup_folder_setting(db::Database& database) {
  return database.with_lock([](db::Connection& connection) -> std::optional<std::string> {
    auto stmt = connection.prepare("SELECT value FROM app_settings WHERE key = ?1");
    stmt.bind_all(kBackupFolderKey);
    if (!stmt.step()) return std::nullopt;
    return stmt.text(0);
  });
}

bool device_key_matches(db::Connection& connection, std::string_view key_name,
                        std::string_view presented) {
  return keys_equal(get_value(connection, key_name), presented);
}

void require_display_key(db::Connection& connection, std::string_view key) {
  if (key.empty() || !get_flag(connection, kDisplay) ||
      !device_key_matches(connection, kDisplayKey, key)) {
    throw db::not_found_error(kDisplayNotFound);
  }
}

std::optional<std::int64_t> display_order_id(db::Connection& connection) {
  return parse_decimal(get_value(connection, kDisplayOrder));
}

}  // namespace zelvorin::settings
