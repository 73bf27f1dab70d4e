/*
 * Reads a JSON integer as a signed 64-bit one, or nothing if it does not fit.
 */
#include "core/json_int.hpp"

#include <limits>
#include <nlohmann/json.hpp>

namespace zelvorin::db {

std::optional<std::int64_t> json_int64(const nlohmann::json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned()) {
    const auto unsigned_value = value.get<std::uint64_t>();
    // Checked before the cast, which would turn 9223372036854775808 into a negative number.
    if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(unsigned_value);
  }
  return value.get<std::int64_t>();
}

}  // namespace zelvorin::db
