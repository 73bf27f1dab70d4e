#pragma once
// A few read connections that all see one commit of a database file, so that a long report can
// read the slices of its period at once, each on a thread and a connection of its own, and still
// answer as one read transaction over the whole period would.
//
// The readers come from a read pool kept on the file last asked for (read_pool.hpp), beside the
// pool of the VAT read's slices. They see one commit because they all begin their read
// transactions while no commit can come: either the caller's transaction holds the write lock
// and has changed nothing (the module runner's), and the readers then see exactly what the
// caller sees; or, when the caller allows the latest commit instead of its own, a short-lived
// connection of ours holds the write lock while they begin (a few microseconds), so that they
// see the last commit, whatever the caller's transaction began on.
//
// Made and used on one thread; each reader is used by one thread at a time. The readers' read
// transactions end when the group ends.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/connection.hpp"
#include "core/read_pool.hpp"

namespace zelvorin::reports {

// Which commit the group's readers may see.
enum class Commit {
  // Only the one the caller's transaction sees: readers are given only while that transaction
  // holds the write lock unchanged.
  Callers,
  // The last commit when the group is taken, also when the caller's transaction began on an
  // earlier one: for a caller that reads nothing of its own beside the group. Never while the
  // caller's transaction has changed something.
  Latest,
};

class ReportReaders {
 public:
  // Between 2 and `wanted` readers of the file of `caller` that see one commit as `commit` says;
  // nothing when that cannot be had at once (a database without a file, a transaction with
  // changes, readers all out, the write lock taken by a writer for longer than a moment, a read
  // that fails to begin), and the caller then reads alone.
  static std::optional<ReportReaders> take(db::Connection& caller, std::size_t wanted,
                                           Commit commit);

  ReportReaders(ReportReaders&&) noexcept = default;
  ReportReaders& operator=(ReportReaders&&) noexcept = default;
  ~ReportReaders();

  std::size_t size() const { return leases_.size(); }
  db::Connection& reader(std::size_t k) { return leases_[k].connection(); }

  // Runs work(k, reader k) for every reader at once: reader 0 on the calling thread, each other
  // on a thread of its own (on the calling thread, after the others, when no thread can be had).
  // Every work has ended when it returns; then the failure of the lowest k, if any, is thrown.
  void run_each(const std::function<void(std::size_t, db::Connection&)>& work);

 private:
  explicit ReportReaders(std::shared_ptr<db::ReadPool> pool) : pool_(std::move(pool)) {}
  // The pool outlives its leases: it is destroyed after them.
  std::shared_ptr<db::ReadPool> pool_;
  std::vector<db::ReadPool::Lease> leases_;
};

// The most readers a group holds.
inline constexpr std::size_t kMaxReportReaders = 8;
// The most readers open on the file: two full groups, as the insights tab asks for its
// preparation times and its menu analysis at once. A group taken while fewer than two are free
// is not given, and its report reads alone.
inline constexpr std::size_t kReportReaderCapacity = 2 * kMaxReportReaders;

}  // namespace zelvorin::reports
