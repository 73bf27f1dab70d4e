#include "money/branch_loop.hpp"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string_view>

#include "core/database.hpp"
#include "core/open.hpp"
#include "money/branch.hpp"

namespace zelvorin::branch {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnknownFailure = "bilinmeyen hata";

}  // namespace

std::optional<std::string> run_branch_pass(const fs::path& database_path) {
  std::optional<std::string> failure;
  try {
    db::Database database(database_path, db::open_connection(database_path));
    if (read_branch_settings(database)) publish_branch_summary(database);
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = std::string(kUnknownFailure);
  }
  if (failure) {
    const std::string line = std::string(kSummaryFailed) + *failure + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  return failure;
}

void run_branch_loop(const fs::path& database_path, std::stop_token stop,
                     std::chrono::seconds period, const PassObserver& observer) {
  std::mutex mutex;
  std::condition_variable_any wake;
  while (!stop.stop_requested()) {
    // A pass never ends the loop: whatever escapes it is dropped and the next pass tries again.
    try {
      const auto failure = run_branch_pass(database_path);
      if (observer) observer(failure);
    } catch (...) {
    }
    try {
      std::unique_lock lock(mutex);
      wake.wait_for(lock, stop, period, [] { return false; });
    } catch (...) {
    }
  }
}

std::jthread spawn_branch_thread(fs::path database_path, PassObserver observer) {
  try {
    return std::jthread(
        [path = std::move(database_path), observer = std::move(observer)](std::stop_token stop) {
          pthread_setname_np(pthread_self(), kBranchThreadName);
          run_branch_loop(path, stop, kBranchLoopPeriod, observer);
        });
  } catch (...) {
    // Without a thread the program still runs; it only publishes no summaries by itself.
    return std::jthread();
  }
}

}  // namespace zelvorin::branch
