/*
 * Limits wrong PINs from addresses without a recent login, shutting such addresses out for a
 * growing time. A login calls admit, runs if its Ticket is not refused, and reports through
 * Ticket::settle, which passes the outcome to the budget under its mutex. Tickets hold a plain
 * pointer to the budget, so it must outlive them.
 */
#include "lan/pin_budget.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace zelvorin::lan {

namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

// Cuts off fractions: a wrong PIN 299.9 seconds old counts as 299 and is still inside the
// 300-second window.
seconds whole_seconds(std::chrono::steady_clock::duration elapsed) {
  return duration_cast<seconds>(elapsed);
}

}  // namespace

void write_log_line(std::string_view line) {
  // Line and break go out in a single fwrite, so another thread's output cannot fall between them.
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string login_closing_line(seconds length) {
  return "LAN PIN koruması: ağda yeni adreslerden " + std::to_string(kLanPinBudgetWindow.count()) +
         " saniyede " + std::to_string(kLanPinBudget) + " yanlış PIN; yeni cihazlardan giriş " +
         std::to_string(length.count()) + " saniye kapalı";
}

// ---- Ticket ----

LanPinBudget::Ticket::Ticket(Ticket&& other) noexcept
    : budget_(other.budget_), client_(std::move(other.client_)), state_(other.state_) {
  // Without this the moved-from ticket's destructor would give the same place back a second time.
  other.state_ = State::Settled;
}

LanPinBudget::Ticket::~Ticket() {
  // A login that ended without settling (a fault of ours escaped it) gives its place back, so
  // that the budget never stays spent by logins that are no longer running.
  try {
    settle(Outcome::NotRun);
  } catch (...) {
  }
}

void LanPinBudget::Ticket::settle(Outcome outcome) {
  // A refused ticket never took a place, so it has nothing to return.
  if (state_ == State::Settled || state_ == State::Refused) return;
  const bool counted = state_ == State::Counted;
  state_ = State::Settled;
  budget_->settle(client_, counted, outcome);
}

// ---- LanPinBudget ----

LanPinBudget::LanPinBudget(MonotonicClock now, LogLine log)
    : now_(std::move(now)), log_(std::move(log)) {}

bool LanPinBudget::known(const std::string& client, TimePoint now) const {
  const auto found = known_.find(client);
  return found != known_.end() && whole_seconds(now - found->second) < kKnownAddressFor;
}

void LanPinBudget::remember(const std::string& client, TimePoint now) {
  known_.insert_or_assign(client, now);
  if (known_.size() <= kKnownAddressCapacity) return;
  // Expired entries stay in the table until it overflows; known ignores them by their age. Only if
  // none has expired is the oldest login pushed out.
  std::erase_if(known_, [&](const auto& entry) {
    return whole_seconds(now - entry.second) >= kKnownAddressFor;
  });
  if (known_.size() <= kKnownAddressCapacity) return;
  const auto oldest =
      std::min_element(known_.begin(), known_.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  known_.erase(oldest);
}

void LanPinBudget::prune(TimePoint now) {
  // Instants are appended in time order under the mutex, so the scan can stop at the first one
  // still inside the window.
  while (!wrong_pins_.empty() && whole_seconds(now - wrong_pins_.front()) >= kLanPinBudgetWindow) {
    wrong_pins_.pop_front();
  }
}

void LanPinBudget::close(TimePoint now) {
  // Closings without a quiet spell between them last 300, 600, 1200, 2400 and then 3600 seconds.
  // The caller holds the mutex.
  const seconds length = next_closing_;
  closed_until_ = now + length;
  next_closing_ = std::min(length * 2, kLongestLoginClosing);
  // The guesses that spent the budget have done their work: after the closing, the budget is
  // whole again, and the quiet spell is measured from the closing's end.
  wrong_pins_.clear();
  last_noise_ = closed_until_;
}

LanPinBudget::Ticket LanPinBudget::admit(const std::string& client) {
  std::lock_guard guard(mutex_);
  const TimePoint now = now_();
  // Asked before the closing and the budget, so a known address gets in during both.
  if (known(client, now)) return Ticket(this, client, Ticket::State::Known);
  prune(now);
  if (closed_until_ && now < *closed_until_) return Ticket(this, client, Ticket::State::Refused);
  // Running logins count as if they had already failed: with 28 wrong PINs and 2 logins running,
  // the next new address is refused.
  if (wrong_pins_.size() + running_ >= kLanPinBudget) {
    return Ticket(this, client, Ticket::State::Refused);
  }
  ++running_;
  return Ticket(this, client, Ticket::State::Counted);
}

void LanPinBudget::settle(const std::string& client, bool counted, Outcome outcome) {
  std::optional<seconds> closed_for;
  {
    std::lock_guard guard(mutex_);
    const TimePoint now = now_();
    // The place is returned whatever the outcome; a wrong PIN then takes it up again in
    // wrong_pins_.
    if (counted && running_ > 0) --running_;
    if (outcome == Outcome::LoggedIn) remember(client, now);
    if (!counted || outcome != Outcome::WrongPin) return;

    // Must come before last_noise_ is updated, or the spell would always measure zero. last_noise_
    // can lie ahead of now, as close sets it to the closing's end.
    if (last_noise_ && now >= *last_noise_ && whole_seconds(now - *last_noise_) >= kQuietSpell) {
      next_closing_ = kFirstLoginClosing;
    }
    last_noise_ = last_noise_ ? std::max(*last_noise_, now) : now;
    prune(now);
    wrong_pins_.push_back(now);
    const bool already_closed = closed_until_ && now < *closed_until_;
    if (!already_closed && wrong_pins_.size() >= kLanPinBudget) {
      // Read before close, which already doubles next_closing_ for the following time.
      closed_for = next_closing_;
      close(now);
    }
  }
  // Logged after the mutex is released, so slow output does not hold up other logins.
  if (closed_for && log_) log_(login_closing_line(*closed_for));
}

bool LanPinBudget::closed() const {
  std::lock_guard guard(mutex_);
  const TimePoint now = now_();
  // closed_until_ is not cleared when a closing ends; a past instant simply compares as open.
  return closed_until_ && now < *closed_until_;
}

std::size_t LanPinBudget::known_addresses() const {
  std::lock_guard guard(mutex_);
  return known_.size();
}

}  // namespace zelvorin::lan
