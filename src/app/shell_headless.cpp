#include "app/shell_headless.hpp"

#include <signal.h>

#include <filesystem>
#include <system_error>

namespace zelvorin::app {
namespace {

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// Keeps the stop signals blocked while alive, so that they wait for sigwait instead of ending the
// process, and so that every thread started meanwhile inherits the block.
class BlockedSignals {
 public:
  BlockedSignals() : signals_(stop_signals()) {
    if (int code = pthread_sigmask(SIG_BLOCK, &signals_, &previous_); code != 0) {
      throw std::system_error(code, std::generic_category(), "pthread_sigmask");
    }
  }
  ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

  void wait() const {
    int received = 0;
    while (sigwait(&signals_, &received) != 0) {
    }
  }

 private:
  sigset_t signals_;
  sigset_t previous_{};
};

// The label of the database line, in the program's own language like the rest of its output.
constexpr std::string_view kDatabaseLabel = "veritabanı: ";

}  // namespace

std::vector<std::string> lan_status_lines(const db::LanStatus& status) {
  if (status.running && !status.urls.empty()) return status.urls;
  if (status.running) return {"LAN portu " + std::to_string(status.port)};
  return {status.message.value_or(std::string(commands::kLanSwitchedOff))};
}

std::vector<std::string> startup_lines(const AppIdentity& identity,
                                       const commands::AppState& state) {
  std::vector<std::string> lines;
  lines.push_back(std::string(identity.product_name) + " " + std::string(identity.version));
  if (state.database) {
    // The handle keeps the path it was opened with; the data folder may come from a relative
    // HOME, and the line is meant to find the file from anywhere.
    std::error_code error;
    std::filesystem::path shown = std::filesystem::absolute(state.database->path(), error);
    if (error) shown = state.database->path();
    lines.push_back(std::string(kDatabaseLabel) + shown.string());
  }
  if (state.lan_status) {
    for (std::string& line : lan_status_lines(*state.lan_status)) lines.push_back(std::move(line));
  }
  return lines;
}

void run_headless_shell(const AppIdentity& identity, const std::function<void()>& setup,
                        const commands::AppState& state, std::FILE* out) {
  BlockedSignals blocked;
  setup();
  for (const std::string& line : startup_lines(identity, state)) {
    std::fprintf(out, "%s\n", line.c_str());
  }
  std::fflush(out);
  blocked.wait();
}

}  // namespace zelvorin::app
