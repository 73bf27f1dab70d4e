#pragma once
// What the fuzz targets that drive module actions share: the seeds' first active administrator,
// read once while the template database is prepared, and the actions run as that member through
// the program's own dispatcher.
// Each payload is held against the keys the command table's export lists for its action.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "commands/export.hpp"
#include "commands/module_runner.hpp"
#include "core/connection.hpp"
#include "core/database.hpp"
#include "fuzz_support.hpp"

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

// The payload keys the command table's export lists for the action; a target that sends a key the
// action does not declare stops, so a renamed key cannot leave a target fuzzing nothing.
inline void require_exported_keys(std::string_view action, const nlohmann::json& payload) {
  static const nlohmann::ordered_json exported = commands::export_program_table().at("actions");
  for (const auto& entry : exported) {
    if (entry.at("name") != action) continue;
    for (const auto& [key, value] : payload.items()) {
      bool declared = false;
      for (const auto& item : entry.at("payload")) declared = declared || item.at("key") == key;
      if (!declared) broken("a payload key the action does not declare");
    }
    return;
  }
  broken("an action the export does not list");
}

inline nlohmann::json run_as_admin(db::Database& handle, std::string_view action,
                                   nlohmann::json payload) {
  require_exported_keys(action, payload);
  return modules::dispatch_action(handle, action, std::move(payload), seeded_admin_id(),
                                  std::nullopt);
}

}  // namespace zelvorin::fuzzing
