#pragma once
// What the fuzz targets that drive module actions share: the seeds' first active administrator,
// read once while the template database is prepared, and the actions run as that member through
// the program's own dispatcher.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "commands/module_runner.hpp"
#include "core/connection.hpp"
#include "core/database.hpp"

namespace zelvorin::fuzzing {

inline std::int64_t& seeded_admin_id() {
  static std::int64_t id = 0;
  return id;
}

// Called from the template's `prepare`, where the seeds are in place.
inline void read_seeded_admin(db::Connection& connection) {
  seeded_admin_id() = connection.query_int64(
      "SELECT id FROM staff WHERE role = 'ADMIN' AND is_active = 1 ORDER BY id LIMIT 1");
}

inline nlohmann::json run_as_admin(db::Database& handle, std::string_view action,
                                   nlohmann::json payload) {
  return modules::dispatch_action(handle, action, std::move(payload), seeded_admin_id(),
                                  std::nullopt);
}

}  // namespace zelvorin::fuzzing
