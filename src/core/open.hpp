#pragma once
// The one routine that opens and prepares a connection to the database file. The application's
// handle, the LAN server's, restore's check of a backup copy and each pass of the background loops
// all come through here, so every connection has the same settings and the same, fully migrated
// schema. Only the background checkpoint's connection, which reads no table, opens on its own
// (wal_checkpoint.hpp).

#include <cstdint>
#include <filesystem>

#include "core/connection.hpp"

namespace zelvorin::db {

// Creates the file's folder when missing, opens the file, switches on WAL, foreign keys and a
// 5000 ms busy time-out, switches off the automatic checkpoint in favour of the commit hook that
// wakes the background checkpoint of wal_checkpoint.hpp, which keeps the log small (and limits
// the log file to kLogLimitBytes when a writer starts it over), refuses a schema newer than ours,
// then brings the file to the current schema with its seeds. Throws DbError; a failed first opening
// leaves no half-made schema.
Connection open_connection(const std::filesystem::path& path);

// Opens a reader of a read pool (read_pool.hpp: the LAN handle's, and the one the long reports'
// slices read on) on a file that the writer's open_connection() has already brought to the
// current schema: read-only, so a write through it fails; in WAL mode, so it reads beside the
// writer and each read transaction begins on the last commit; with the same busy time-out and
// the same distrust of functions in stored views and triggers. Pages are copied out of the
// system's file cache, not read through a memory map, which measured no faster for the reports
// and slower for the LAN's many short reads. Runs no schema step and no seed. Fails when the
// file is missing or not in WAL mode.
Connection open_read_connection(const std::filesystem::path& path);

// "PRAGMA busy_timeout" read back: the first column of its single row.
std::int64_t read_busy_timeout(Connection& connection);

}  // namespace zelvorin::db
