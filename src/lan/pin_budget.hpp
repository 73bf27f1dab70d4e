#pragma once
// The LAN-wide budget of PIN guesses. The per-address limiter stops one address; a phone on the
// café's Wi-Fi can take as many addresses as it likes, so this budget counts the wrong PINs of
// every login from an address that has not logged in lately, whatever the address. Past
// kLanPinBudget of them within kLanPinBudgetWindow, logins from such addresses are refused for a
// while, and for twice as long each time the guessing resumes without a quiet spell in between.
// An address that logged in within kKnownAddressFor keeps only its own limit, so the café's
// tablets go on logging in during a flood.
//
// Everything lives in memory and is empty at start: a tablet that has not logged in since a
// restart counts as new. The window's PIN lock never comes here.
//
// LanPinBudget is safe to use from every LAN worker thread at once: one mutex, held only for a
// short table operation, never while the database or another lock of the login state is taken.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zelvorin::lan {

// The monotonic clock seam of the login state: tests hand in a function that returns the time
// they set.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// Wrong PINs from new addresses, across the LAN, after which their logins are refused.
inline constexpr std::size_t kLanPinBudget = 30;
// A wrong PIN counts against the budget while fewer than this many whole seconds have passed.
inline constexpr std::chrono::seconds kLanPinBudgetWindow{300};
// How long logins from new addresses stay refused the first time the budget is spent.
inline constexpr std::chrono::seconds kFirstLoginClosing{300};
// The longest closing; each closing that follows another without a quiet spell lasts twice as
// long as the one before, up to this.
inline constexpr std::chrono::seconds kLongestLoginClosing{3600};
// Whole seconds with logins open and no wrong PIN counted after which the next closing is
// kFirstLoginClosing again.
inline constexpr std::chrono::seconds kQuietSpell{300};
// An address is known while fewer than this many whole seconds have passed since its last
// successful login.
inline constexpr std::chrono::seconds kKnownAddressFor{43200};
// The most known addresses remembered; a new one past this pushes out the one whose login is
// oldest. Only a right PIN makes an address known, so this bounds what a guesser could not grow
// anyway; it keeps memory flat all the same.
inline constexpr std::size_t kKnownAddressCapacity = 4096;

// Where the budget says that it has closed logins: one line of the program's log.
using LogLine = std::function<void(std::string_view line)>;

// Writes the line and a line break to standard error, the program's log.
void write_log_line(std::string_view line);

// The log line of a closing of `length` (whole seconds).
std::string login_closing_line(std::chrono::seconds length);

class LanPinBudget {
 public:
  // The process's monotonic clock, and the program's log.
  LanPinBudget() : LanPinBudget(std::chrono::steady_clock::now) {}
  explicit LanPinBudget(MonotonicClock now, LogLine log = write_log_line);

  LanPinBudget(const LanPinBudget&) = delete;
  LanPinBudget& operator=(const LanPinBudget&) = delete;

  // What became of a login that the budget admitted.
  enum class Outcome {
    LoggedIn,
    WrongPin,
    // Any other failure: a malformed or missing PIN, an inactive member, a database failure.
    OtherFailure,
    // The login was refused before it ran (by the per-address limiter).
    NotRun,
  };

  // The budget's hold on one login. A login from a new address holds a place in the budget while
  // it runs, so that logins running side by side can never spend more than the budget between
  // them; the place is given back by settle, or by the destructor when the login never settled.
  class Ticket {
   public:
    Ticket(Ticket&& other) noexcept;
    Ticket& operator=(Ticket&&) = delete;
    Ticket(const Ticket&) = delete;
    ~Ticket();

    // The login may not run: answer it as the limiter answers.
    bool refused() const { return state_ == State::Refused; }
    // The login counts against the budget (it comes from a new address).
    bool counted() const { return state_ == State::Counted; }

    // Reports what became of the login; only the first call counts.
    void settle(Outcome outcome);

   private:
    friend class LanPinBudget;
    enum class State { Known, Counted, Refused, Settled };
    Ticket(LanPinBudget* budget, std::string client, State state)
        : budget_(budget), client_(std::move(client)), state_(state) {}
    LanPinBudget* budget_;
    std::string client_;
    State state_;
  };

  // Admits a login from the client address: a known address always; a new one unless logins
  // from new addresses are closed, or the wrong PINs counted and the logins still running would
  // reach the budget.
  Ticket admit(const std::string& client);

  // True while logins from new addresses are closed.
  bool closed() const;

  // Known addresses remembered, expired ones included.
  std::size_t known_addresses() const;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  void settle(const std::string& client, bool counted, Outcome outcome);
  bool known(const std::string& client, TimePoint now) const;
  void remember(const std::string& client, TimePoint now);
  void prune(TimePoint now);
  void close(TimePoint now);

  MonotonicClock now_;
  LogLine log_;
  mutable std::mutex mutex_;
  // Instants of the wrong PINs counted, oldest first.
  std::deque<TimePoint> wrong_pins_;
  // Logins from new addresses admitted and not yet settled.
  std::size_t running_ = 0;
  std::optional<TimePoint> closed_until_;
  std::chrono::seconds next_closing_ = kFirstLoginClosing;
  // The last moment of noise: a counted wrong PIN, or the end of a closing.
  std::optional<TimePoint> last_noise_;
  std::unordered_map<std::string, TimePoint> known_;
};

}  // namespace zelvorin::lan
