/*
 * Keeps the server's open connections in a list, gives each a deadline by phase, and picks which
 * to shut when time or room runs out. A connection enters through admit(), moves between phases
 * through enter() and leaves through close(). Those waiting for a request are also indexed by a
 * rising number, so the lowest key has waited longest. shut() only marks an entry and ends its
 * traffic; the entry keeps counting until its owner calls close(). One mutex guards this shared
 * state.
 */
#include "lan/connection_table.hpp"

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "lan/sessions.hpp"

namespace zelvorin::lan {
namespace {

// Only connections in these phases can be shut to make room; one in Body, Working, Answering or
// Lingering is ended by its deadline at most.
bool is_waiting(ConnectionTable::Phase phase) {
  return phase == ConnectionTable::Phase::Fresh || phase == ConnectionTable::Phase::Idle ||
         phase == ConnectionTable::Phase::Header;
}

std::optional<std::chrono::milliseconds> time_of(const ConnectionLimits& limits,
                                                 ConnectionTable::Phase phase) {
  switch (phase) {
    case ConnectionTable::Phase::Fresh:
    case ConnectionTable::Phase::Header:
      return limits.header;
    case ConnectionTable::Phase::Idle:
      return limits.idle;
    case ConnectionTable::Phase::Body:
      return limits.body;
    case ConnectionTable::Phase::Answering:
      return limits.answer;
    case ConnectionTable::Phase::Lingering:
      return limits.linger;
    case ConnectionTable::Phase::Working:
      // No deadline, so expire() passes over a connection while the server itself is working.
      break;
  }
  return std::nullopt;
}

}  // namespace

std::size_t raise_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  // Linux never gives an unlimited file limit, but the cap must stay a number should one come.
  constexpr rlim_t kLargest = rlim_t{1} << 24;
  return static_cast<std::size_t>(std::min(limit.rlim_cur, kLargest));
}

// Comparing before subtracting keeps the unsigned difference from wrapping: a limit of 1024 gives
// 1024 - 128 = 896, while 100 gives 16.
std::size_t connection_cap(std::size_t file_limit) {
  constexpr std::size_t kLeast = 16;
  return file_limit > kFileReserve + kLeast ? file_limit - kFileReserve : kLeast;
}

ConnectionTable::ConnectionTable(ConnectionLimits limits, std::size_t cap, Clock now)
    : limits_(limits), cap_(cap), now_(std::move(now)) {}

std::optional<ConnectionTable::Handle> ConnectionTable::admit(std::string_view address, int fd) {
  std::lock_guard guard(mutex_);
  const bool own = is_own_machine_address(address);
  // Checked before any room is made, so an address over its share cannot cost another connection
  // its place.
  if (!own) {
    const auto found = per_address_.find(std::string(address));
    if (found != per_address_.end() && found->second >= limits_.per_address) return std::nullopt;
  }
  // Shut entries count here: with a cap of 896, the 960 entries held at most include those still
  // closing.
  if (entries_.size() >= cap_ + kClosingSlack) return std::nullopt;
  // Only live connections count against the cap, so one shut earlier is not replaced twice while
  // its owner is slow to close it.
  if (entries_.size() - shut_open_ >= cap_) {
    if (waiting_.empty()) return std::nullopt;
    shut(*waiting_.begin()->second);
  }
  const auto now = now_();
  entries_.push_back(
      Entry{std::string(address), fd, Phase::Fresh, now + limits_.header, false, next_wait_});
  const Handle handle = std::prev(entries_.end());
  // Must be the same number the entry was just given, since leave_waiting() finds the map node by
  // it.
  waiting_.emplace(next_wait_++, handle);
  if (!own) ++per_address_[handle->address];
  return handle;
}

void ConnectionTable::enter(Handle handle, Phase phase) {
  std::lock_guard guard(mutex_);
  Entry& entry = *handle;
  const auto now = now_();
  const auto time = time_of(limits_, phase);
  entry.deadline = time ? std::optional(now + *time) : std::nullopt;
  // An idle connection whose next header begins gets a new deadline but keeps its old number, so a
  // slow header does not make it look newly arrived.
  const bool keeps_place = phase == Phase::Header && entry.waiting.has_value();
  entry.phase = phase;
  if (keeps_place || entry.shut) return;
  leave_waiting(entry);
  if (is_waiting(phase)) {
    entry.waiting = next_wait_;
    waiting_.emplace(next_wait_++, handle);
  }
}

// The handle is invalid once this returns. The share is given back here and not in shut(), so a
// connection that was shut still counts for its address until its socket closes.
void ConnectionTable::close(Handle handle, const std::function<void()>& close_socket) {
  std::lock_guard guard(mutex_);
  Entry& entry = *handle;
  leave_waiting(entry);
  if (entry.shut) --shut_open_;
  if (!is_own_machine_address(entry.address)) {
    const auto found = per_address_.find(entry.address);
    // Dropping a count that reaches zero keeps the map from growing with each address ever seen.
    if (found != per_address_.end() && --found->second == 0) per_address_.erase(found);
  }
  entries_.erase(handle);
  close_socket();
}

std::size_t ConnectionTable::expire() {
  std::lock_guard guard(mutex_);
  const auto now = now_();
  std::size_t count = 0;
  for (Entry& entry : entries_) {
    // Skipping shut entries keeps a second sweep from counting them again, even if enter() has
    // since given them a new deadline.
    if (entry.shut || !entry.deadline || *entry.deadline > now) continue;
    shut(entry);
    ++count;
  }
  return count;
}

bool ConnectionTable::closing_behind() const {
  std::lock_guard guard(mutex_);
  return entries_.size() >= cap_ + kClosingSlack;
}

std::size_t ConnectionTable::open() const {
  std::lock_guard guard(mutex_);
  return entries_.size();
}

std::size_t ConnectionTable::open_from(std::string_view address) const {
  std::lock_guard guard(mutex_);
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(),
                    [&](const Entry& entry) { return entry.address == address; }));
}

// The caller holds the mutex and passes an entry not yet shut, or shut_open_ would count it twice.
void ConnectionTable::shut(Entry& entry) {
  leave_waiting(entry);
  entry.shut = true;
  entry.deadline.reset();
  ++shut_open_;
  // Both ways: the pending read ends at once, and nothing more is sent on a connection the server
  // gave up.
  ::shutdown(entry.fd, SHUT_RDWR);
}

// Does nothing for an entry without a number, so callers need not check the phase first.
void ConnectionTable::leave_waiting(Entry& entry) {
  if (!entry.waiting) return;
  waiting_.erase(*entry.waiting);
  entry.waiting.reset();
}

}  // namespace zelvorin::lan
