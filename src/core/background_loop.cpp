/*
 * Supplies the parts of a repeating database job: a pass that opens the file, works and turns an
 * exception into a text, a loop that paces passes, and a thread starter that hands its body a stop
 * token.
 */
#include "core/background_loop.hpp"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>

#include "core/open.hpp"

namespace zelvorin::db {

std::optional<std::string> run_background_pass(const std::filesystem::path& database_path,
                                               const PassTexts& texts,
                                               const std::function<void(Database&)>& work) {
  std::optional<std::string> failure;
  try {
    // The handle lives only inside the try block, so none is kept from one pass to the next.
    Database database(database_path, open_connection(database_path));
    work(database);
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = std::string(texts.unknown_failure);
  }
  if (failure) {
    const std::string line = std::string(texts.failed_prefix) + *failure + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  return failure;
}

void run_background_loop(std::stop_token stop, std::chrono::seconds period,
                         const std::function<std::optional<std::string>()>& pass,
                         const PassObserver& observer) {
  std::mutex mutex;
  std::condition_variable_any wake;
  while (!stop.stop_requested()) {
    // A pass never ends the loop: whatever escapes it is dropped and the next pass tries again.
    try {
      const auto failure = pass();
      if (observer) observer(failure);
    } catch (...) {
    }
    try {
      std::unique_lock lock(mutex);
      // The predicate never holds, so a spurious wake-up does not shorten the pause; only the
      // period's end or a stop request does.
      wake.wait_for(lock, stop, period, [] { return false; });
    } catch (...) {
    }
  }
}

std::jthread spawn_named_thread(const char* name, std::function<void(std::stop_token)> body) {
  try {
    // The thread keeps the bare pointer, so `name` must outlive it, as a string literal does;
    // Linux refuses names longer than 15 bytes.
    return std::jthread([name, body = std::move(body)](std::stop_token stop) {
      pthread_setname_np(pthread_self(), name);
      body(stop);
    });
  } catch (...) {
    return std::jthread();
  }
}

}  // namespace zelvorin::db
