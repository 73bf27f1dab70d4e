#pragma once
// The branch loop: publishes this branch's summary at once and then every five minutes, each pass
// on a handle of its own that it opens and closes, while the branch settings are set.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "core/background_loop.hpp"

namespace zelvorin::branch {

// The pause of the branch loop between two passes.
inline constexpr std::chrono::seconds kBranchLoopPeriod{300};
// The name of the branch loop's thread.
inline constexpr const char* kBranchThreadName = "zelvorin-sube";

// Called on the loop's thread after every pass (see core/background_loop.hpp).
using PassObserver = db::PassObserver;

// One pass on its own handle: publishes when branch_folder and branch_name are both set, does
// nothing otherwise. A failure is written to standard error as "şube özeti yazılamadı: " + its
// text + "\n" and answered; nothing is thrown.
std::optional<std::string> run_branch_pass(const std::filesystem::path& database_path);

// The loop body: a pass at once, then one after every period, until stop is requested. The pause
// ends as soon as stop is requested. Never throws.
void run_branch_loop(const std::filesystem::path& database_path, std::stop_token stop,
                     std::chrono::seconds period = kBranchLoopPeriod,
                     const PassObserver& observer = {});

// Starts the thread "zelvorin-sube" running run_branch_loop on its own copy of the path and
// returns without waiting. Destroying the returned thread asks the loop to stop and waits for a
// pass in progress. When no thread can be started the result holds none, and the program runs
// without the loop.
std::jthread spawn_branch_thread(std::filesystem::path database_path, PassObserver observer = {});

}  // namespace zelvorin::branch
