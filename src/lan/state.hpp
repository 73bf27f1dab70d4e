#pragma once
// LanState is what every request handler of one LAN server shares: the server's own database
// handle, its copy of the start-up status, the login state, where the web files come from and
// which host names it answers.
// One instance is made by the server start and lives as long as the server. Everything but the
// database handle, the login state, the guest limits and the writer gate is read-only after start;
// those guard themselves, so any LAN thread may use a shared LanState.
//
// The handle gets its pool of readers here: the commands that only read, the session check, the
// floor and the guest menu run on them side by side, while every write keeps the one writer.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/database.hpp"
#include "core/records/floor_records.hpp"
#include "lan/guest_limits.hpp"
#include "lan/host_check.hpp"
#include "lan/server.hpp"
#include "lan/sessions.hpp"
#include "lan/writer_gate.hpp"

namespace zelvorin::lan {

// How many readers the LAN handle keeps: one for every two processors, at least two and at most
// eight. A read takes tens of microseconds, so a few readers keep every worker thread busy, and
// each reader costs its own page cache.
inline std::size_t lan_reader_count() {
  const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(processors / 2, 2, 8);
}

struct LanState {
  LanState(db::Database database_handle, db::LanStatus start_status,
           std::optional<std::filesystem::path> folder, AssetLookup lookup)
      : database(std::move(database_handle)),
        status(std::move(start_status)),
        web_folder(std::move(folder)),
        assets(std::move(lookup)) {
    database.open_readers(lan_reader_count());
  }

  db::Database database;
  const db::LanStatus status;
  SessionState login;
  // The guest posts' rate limits and the turn their writes take behind the staff's.
  GuestLimits guest_limits{guest_limiting_from_environment()};
  WriterGate writer_gate;
  const std::optional<std::filesystem::path> web_folder;
  const AssetLookup assets;
  // The host names answered, read from the machine and ZELVORIN_LAN_HOSTS when the server starts.
  const HostPolicy hosts = HostPolicy::from_environment();
};

}  // namespace zelvorin::lan
