#pragma once
// The background checkpoint thread on a file, watched from a test: it counts the thread's passes,
// keeps the last failure it reported, and waits for a pass begun after the wait started that
// caught up with the log and left it under a bound.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/wal_checkpoint.hpp"

namespace zelvorin::testing {

class CheckpointWatch {
 public:
  CheckpointWatch(std::filesystem::path database_path, std::uintmax_t log_bound)
      : log_bound_(log_bound),
        loop_(db::spawn_checkpoint_thread(
            std::move(database_path),
            [this](const std::optional<db::CheckpointPass>& pass,
                   const std::optional<std::string>& failed) { observe(pass, failed); })) {}

  CheckpointWatch(const CheckpointWatch&) = delete;
  CheckpointWatch& operator=(const CheckpointWatch&) = delete;

  bool running() const { return loop_.joinable(); }

  // True once a pass that began after this call caught up and left the log under the bound;
  // false when none did within `limit`. The pass running at the call does not count: it may have
  // looked at the log before the caller's last write.
  bool wait_until_small(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    ended_small_ = false;
    passes_at_wait_ = passes_;
    return changed_.wait_for(lock, limit, [&] { return ended_small_; });
  }

  std::optional<std::string> failure() const {
    std::lock_guard guard(mutex_);
    return failure_;
  }

  // Stops the thread and waits for it; it closes its connections.
  void stop() { loop_ = std::jthread(); }

 private:
  void observe(const std::optional<db::CheckpointPass>& pass,
               const std::optional<std::string>& failed) {
    std::lock_guard guard(mutex_);
    ++passes_;
    if (failed) failure_ = failed;
    if (pass && passes_at_wait_ && passes_ > *passes_at_wait_ + 1 && pass->caught_up &&
        pass->after.bytes < log_bound_) {
      ended_small_ = true;
    }
    changed_.notify_all();
  }

  const std::uintmax_t log_bound_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int passes_ = 0;
  std::optional<int> passes_at_wait_;
  bool ended_small_ = false;
  std::optional<std::string> failure_;
  // Last, so that it is stopped before the state its observer uses goes.
  std::jthread loop_;
};

}  // namespace zelvorin::testing
