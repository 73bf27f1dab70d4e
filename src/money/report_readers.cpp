#include "money/report_readers.hpp"

#include <sqlite3.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "core/error.hpp"

namespace zelvorin::reports {
namespace {

// The readers of the groups, kept between reports.
db::LatestFilePool& group_pool() {
  static db::LatestFilePool pool(kReportReaderCapacity);
  return pool;
}

// The file as a URI that opens it for writing but never creates it: a file deleted under the
// caller is not made again by the fence. Every byte but plain path characters is %-escaped.
std::string no_create_uri(const std::string& file) {
  std::string uri = "file:";
  for (const unsigned char c : file) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '.' || c == '_' || c == '-';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "?mode=rw";
}

// How long the fence waits for a writer that holds the write lock: a till's commit takes a few
// milliseconds; a longer write is left to finish while the report reads alone.
constexpr int kFenceWaitMs = 250;

// Begins a read transaction on the reader and makes it take its snapshot now.
bool begin_snapshot(db::Connection& reader) {
  reader.execute("BEGIN DEFERRED");
  reader.query_int64("PRAGMA schema_version");
  return sqlite3_txn_state(reader.raw(), "main") == SQLITE_TXN_READ;
}

}  // namespace

std::optional<ReportReaders> ReportReaders::take(db::Connection& caller, std::size_t wanted,
                                                 Commit commit) {
  if (wanted < 2) return std::nullopt;
  if (wanted > kMaxReportReaders) wanted = kMaxReportReaders;
  const char* name = sqlite3_db_filename(caller.raw(), "main");
  if (name == nullptr || *name == '\0') return std::nullopt;
  const std::string file = name;

  // The caller's own commit is what every new read transaction begins on while the caller holds
  // the write lock and has changed nothing. Otherwise a fence must hold it while the readers
  // begin, and they see the last commit instead.
  bool fenced = false;
  if (!caller.holds_unchanged_write_lock()) {
    if (commit != Commit::Latest) return std::nullopt;
    if (sqlite3_txn_state(caller.raw(), "main") == SQLITE_TXN_WRITE) return std::nullopt;
    fenced = true;
  }

  try {
    ReportReaders group(group_pool().of(file));
    // Taken before the fence, so that the write lock is never held while a reader is opened.
    while (group.leases_.size() < wanted) {
      std::optional<db::ReadPool::Lease> lease = group.pool_->try_acquire();
      if (!lease) break;
      group.leases_.push_back(std::move(*lease));
    }
    if (group.leases_.size() < 2) return std::nullopt;

    std::optional<db::Connection> fence;
    if (fenced) {
      fence.emplace(db::Connection::open(no_create_uri(file)));
      fence->execute("PRAGMA busy_timeout = " + std::to_string(kFenceWaitMs));
      fence->execute("BEGIN IMMEDIATE");
    }
    bool begun = true;
    for (db::ReadPool::Lease& lease : group.leases_) {
      if (!begin_snapshot(lease.connection())) {
        begun = false;
        break;
      }
    }
    if (fence) fence->execute("ROLLBACK");
    if (!begun) return std::nullopt;
    return group;
  } catch (const db::DbError&) {
    // The leases give their readers back rolled back; the fence closes with its transaction.
    return std::nullopt;
  }
}

ReportReaders::~ReportReaders() = default;

void ReportReaders::run_each(const std::function<void(std::size_t, db::Connection&)>& work) {
  std::vector<std::exception_ptr> failures(leases_.size());
  std::vector<char> done(leases_.size(), 0);
  {
    std::vector<std::jthread> helpers;
    for (std::size_t k = 1; k < leases_.size(); ++k) {
      try {
        helpers.emplace_back([&, k] {
          try {
            work(k, leases_[k].connection());
          } catch (...) {
            failures[k] = std::current_exception();
          }
        });
        done[k] = 1;
      } catch (const std::system_error&) {
        // No thread to give: done below on this thread.
        break;
      }
    }
    try {
      work(0, leases_[0].connection());
    } catch (...) {
      failures[0] = std::current_exception();
    }
  }
  for (std::size_t k = 1; k < leases_.size(); ++k) {
    if (done[k]) continue;
    try {
      work(k, leases_[k].connection());
    } catch (...) {
      failures[k] = std::current_exception();
    }
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace zelvorin::reports
