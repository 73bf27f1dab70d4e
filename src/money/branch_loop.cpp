/*
 * The thread runs the loop, the loop runs one pass per period, and each pass reads the settings
 * anew, so a changed folder or name takes effect at the next pass without a restart.
 */
#include "money/branch_loop.hpp"

#include <string_view>

#include "core/database.hpp"
#include "money/branch.hpp"

namespace zelvorin::branch {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnknownFailure = "bilinmeyen hata";

}  // namespace

std::optional<std::string> run_branch_pass(const fs::path& database_path) {
  return db::run_background_pass(database_path, {kSummaryFailed, kUnknownFailure},
                                 [](db::Database& database) {
                                   // Tested first because publish_branch_summary throws without
                                   // settings, and every pass of an installation that takes no
                                   // part would then be reported as failed.
                                   if (get_branch_settings(database)) {
                                     publish_branch_summary(database);
                                   }
                                 });
}

void run_branch_loop(const fs::path& database_path, std::stop_token stop,
                     std::chrono::seconds period, const PassObserver& observer) {
  db::run_background_loop(
      stop, period, [&] { return run_branch_pass(database_path); }, observer);
}

std::jthread spawn_branch_thread(fs::path database_path, PassObserver observer) {
  // Without a thread the program still runs; it only publishes no summaries by itself.
  return db::spawn_named_thread(
      kBranchThreadName,
      [path = std::move(database_path), observer = std::move(observer)](std::stop_token stop) {
        // The path and observer live in the closure, so the references handed over here stay valid
        // until the loop returns.
        run_branch_loop(path, stop, kBranchLoopPeriod, observer);
      });
}

}  // namespace zelvorin::branch
