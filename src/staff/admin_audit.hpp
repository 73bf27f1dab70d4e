#pragma once
// The administration's audit list: the newest records of the codes worth showing, each with its
// Turkish activity text, the tables it concerns and the names of the member and the approver.
// Runs on the caller's connection under the caller's lock, in one read transaction of its own.

#include <cstdint>
#include <vector>

#include "core/connection.hpp"
#include "core/records/floor_records.hpp"

namespace zelvorin::admin {

// A list asked for with a limit below 1 (audit log, cash moves).
inline constexpr std::string_view kLimitTooSmall = "kayıt limiti en az 1 olmalı";

// The most entries one call answers; a larger limit is lowered to it.
inline constexpr std::int64_t kMaxAuditEntries = 200;

// Newest first. A limit below 1 fails with "kayıt limiti en az 1 olmalı".
std::vector<db::AuditEntry> get_audit_logs(db::Connection& connection, std::int64_t limit);

}  // namespace zelvorin::admin
