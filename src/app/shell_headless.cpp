#include "app/shell_headless.hpp"

#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <system_error>

#include "core/schema.hpp"
#include "core/transaction.hpp"
#include "staff/staff.hpp"

namespace zelvorin::app {
namespace {

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// The thread that waits in sigwait, for the handler below. Set before the handler is installed.
pthread_t waiting_thread;

// Threads started before the block do not inherit it: the web engine's library, which the program
// links for its window, starts one when it is loaded, before main. A stop signal sent to the
// process while the waiting thread is not yet inside sigwait would go to such a thread and end the
// process at once, with no orderly stop. Caught there, it is passed on to the waiting thread, where
// it stays blocked until sigwait takes it. pthread_kill may be called from a signal handler.
void pass_to_waiting_thread(int signal) { pthread_kill(waiting_thread, signal); }

// Keeps the stop signals blocked while alive, so that they wait for sigwait instead of ending the
// process, and so that every thread started meanwhile inherits the block; a stop signal that lands
// on a thread that does not block them is passed on to this one.
class BlockedSignals {
 public:
  BlockedSignals() : signals_(stop_signals()) {
    if (int code = pthread_sigmask(SIG_BLOCK, &signals_, &previous_); code != 0) {
      throw std::system_error(code, std::generic_category(), "pthread_sigmask");
    }
    waiting_thread = pthread_self();
    struct sigaction action {};
    action.sa_handler = pass_to_waiting_thread;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_int_);
    sigaction(SIGTERM, &action, &previous_term_);
  }
  ~BlockedSignals() {
    sigaction(SIGINT, &previous_int_, nullptr);
    sigaction(SIGTERM, &previous_term_, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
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
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
};

// The label of the database line, in the program's own language like the rest of its output.
constexpr std::string_view kDatabaseLabel = "veritabanı: ";
constexpr std::string_view kOpenInBrowser = "Tarayıcıda aç:";
constexpr std::string_view kAddressIndent = "  ";

// The staff screens' banner says the same while the seed's PINs still log in.
constexpr std::string_view kDefaultPinsValid = "Kurulumla gelen PIN'ler hâlâ geçerli";
constexpr std::string_view kChangeThem = "Yönetim → Personel'den değiştir.";

struct SeedPinShown {
  staff::SeedPin seed;
  std::string_view variable;
  std::string_view demo_value;
  const std::string db::SeedConfig::*configured;
};

constexpr SeedPinShown kSeedPins[] = {
    {staff::SeedPin::Admin, "ZELVORIN_ADMIN_PIN", db::SeedConfig::kDemoAdminPin,
     &db::SeedConfig::admin_pin},
    {staff::SeedPin::Cashier, "ZELVORIN_CASHIER_PIN", db::SeedConfig::kDemoCashierPin,
     &db::SeedConfig::cashier_pin},
    {staff::SeedPin::Waiter, "ZELVORIN_WAITER_PIN", db::SeedConfig::kDemoWaiterPin,
     &db::SeedConfig::waiter_pin},
};

// "PIN 6071" for a demonstration PIN, "ZELVORIN_ADMIN_PIN ile verilen PIN" for one the owner set.
std::string seed_pin_named(staff::SeedPin seed) {
  for (const SeedPinShown& shown : kSeedPins) {
    if (shown.seed != seed) continue;
    const std::string& pin = db::seed_config().*shown.configured;
    if (pin == shown.demo_value) return "PIN " + pin;
    return std::string(shown.variable) + " ile verilen PIN";
  }
  return {};
}

}  // namespace

std::vector<std::string> lan_status_lines(const db::LanStatus& status) {
  if (status.running && !status.urls.empty()) {
    std::vector<std::string> lines{std::string(kOpenInBrowser)};
    for (const std::string& url : status.urls) lines.push_back(std::string(kAddressIndent) + url);
    return lines;
  }
  if (status.running) return {"LAN portu " + std::to_string(status.port)};
  return {status.message.value_or(std::string(commands::kLanSwitchedOff))};
}

std::optional<std::string> default_pin_line(db::Connection& connection) {
  db::ReadScope scope(connection);
  std::optional<std::string> line;
  if (staff::count_default_pins(connection)) {
    line = std::string(kDefaultPinsValid);
    if (const auto seed = staff::seeded_pin_opening_administration(connection)) {
      *line += "; yönetimi " + seed_pin_named(*seed) + " açar. ";
    } else {
      *line += ". ";
    }
    *line += kChangeThem;
  }
  scope.commit();
  return line;
}

std::vector<std::string> startup_lines(const AppIdentity& identity, commands::AppState& state) {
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
  if (state.database) {
    std::optional<std::string> pins = state.database->with_lock(
        [](db::Connection& connection) { return default_pin_line(connection); });
    if (pins) lines.push_back(std::move(*pins));
  }
  lines.emplace_back(kStopHint);
  return lines;
}

void run_headless_shell(const AppIdentity& identity, const std::function<void()>& setup,
                        commands::AppState& state, std::FILE* out) {
  BlockedSignals blocked;
  setup();
  for (const std::string& line : startup_lines(identity, state)) {
    std::fprintf(out, "%s\n", line.c_str());
  }
  std::fflush(out);
  blocked.wait();
}

}  // namespace zelvorin::app
