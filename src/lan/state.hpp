#pragma once
// LanState is what every request handler of one LAN server shares: the server's own database
// handle, its copy of the start-up status, the login state, and where the web files come from.
// One instance is made by the server start and lives as long as the server. Everything but the
// database handle and the login state is read-only after start; those two guard themselves, so
// any LAN thread may use a shared LanState.

#include <filesystem>
#include <optional>

#include "core/database.hpp"
#include "core/records/floor_records.hpp"
#include "lan/server.hpp"
#include "lan/sessions.hpp"

namespace zelvorin::lan {

struct LanState {
  LanState(db::Database database_handle, db::LanStatus start_status,
           std::optional<std::filesystem::path> folder, AssetLookup lookup)
      : database(std::move(database_handle)),
        status(std::move(start_status)),
        web_folder(std::move(folder)),
        assets(std::move(lookup)) {}

  db::Database database;
  const db::LanStatus status;
  SessionState login;
  const std::optional<std::filesystem::path> web_folder;
  const AssetLookup assets;
};

}  // namespace zelvorin::lan
