#pragma once
// The shape that the program's background loops share (automatic backups, branch summaries): a
// pass on a handle of its own for the database file, repeated after a pause until the program
// asks the loop to stop, on a named thread of its own.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/database.hpp"

namespace zelvorin::db {

// Called on the loop's thread after every pass with the failure text, or none after a pass that
// succeeded. Used by tests to follow a loop; the program passes none.
using PassObserver = std::function<void(const std::optional<std::string>& failure)>;

// What a pass writes to standard error when it fails: the prefix, the failure's text and a line
// feed; a failure that carries no text of its own is given `unknown_failure`.
struct PassTexts {
  std::string_view failed_prefix;
  std::string_view unknown_failure;
};

// One pass: `work` on a new handle and connection for the file. A failure is written to standard
// error and answered; nothing is thrown.
std::optional<std::string> run_background_pass(const std::filesystem::path& database_path,
                                               const PassTexts& texts,
                                               const std::function<void(Database&)>& work);

// A pass at once, then one after every period, until stop is requested; the pause ends as soon as
// stop is requested. A pass never ends the loop, and the loop never throws.
void run_background_loop(std::stop_token stop, std::chrono::seconds period,
                         const std::function<std::optional<std::string>()>& pass,
                         const PassObserver& observer);

// Starts the thread `name` running `body` and returns without waiting. Destroying the returned
// thread asks the body to stop and waits for it. When no thread can be started the result holds
// none, and the program runs without the loop.
std::jthread spawn_named_thread(const char* name, std::function<void(std::stop_token)> body);

}  // namespace zelvorin::db
