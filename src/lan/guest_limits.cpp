#include "lan/guest_limits.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/clock.hpp"
#include "lan/sessions.hpp"

namespace zelvorin::lan {
namespace {

constexpr std::int64_t kSecondsPerMinute = 60;

}  // namespace

// A bucket of `burst` posts that refills per_minute - burst posts a minute lets at most
// per_minute through in any 60 seconds: all it held at the start of them, and what came in
// during them.
RateLimiter::RateLimiter(RateLimit limit, std::size_t max_keys)
    : capacity_(limit.burst * kSecondsPerMinute),
      refill_per_second_(limit.per_minute - limit.burst),
      max_keys_(std::max<std::size_t>(1, max_keys)) {}

bool RateLimiter::take(std::string_view key, std::int64_t now) {
  const std::lock_guard guard(mutex_);
  auto found = by_key_.find(key);
  if (found == by_key_.end()) {
    if (buckets_.size() >= max_keys_) {
      by_key_.erase(buckets_.back().key);
      buckets_.pop_back();
    }
    buckets_.push_front(Bucket{std::string(key), capacity_, now});
    found = by_key_.emplace(buckets_.front().key, buckets_.begin()).first;
  } else {
    buckets_.splice(buckets_.begin(), buckets_, found->second);
  }
  Bucket& bucket = *found->second;
  if (now > bucket.last) {
    // The gap is bounded before it is multiplied, so that no clock jump can overflow.
    const std::int64_t seconds = std::min(now - bucket.last, kSecondsPerMinute * 60);
    bucket.credit = std::min(capacity_, bucket.credit + seconds * refill_per_second_);
    bucket.last = now;
  }
  if (bucket.credit < kSecondsPerMinute) return false;
  bucket.credit -= kSecondsPerMinute;
  return true;
}

std::size_t RateLimiter::size() const {
  const std::lock_guard guard(mutex_);
  return buckets_.size();
}

bool RateLimiter::holds(std::string_view key) const {
  const std::lock_guard guard(mutex_);
  return by_key_.contains(key);
}

GuestLimiting guest_limiting_from_environment() {
  const char* value = std::getenv(std::string(kGuestLimitsVariable).c_str());
  return value != nullptr && std::string_view(value) == "off" ? GuestLimiting::Lifted
                                                              : GuestLimiting::Shipped;
}

GuestLimits::GuestLimits(GuestLimiting limiting)
    : lifted_(limiting == GuestLimiting::Lifted),
      addresses_(kGuestAddressLimit, kMaxLimitedAddresses),
      qr_tokens_(kQrTokenLimit, kMaxLimitedTokens),
      kiosk_keys_(kKioskKeyLimit, kMaxLimitedKioskKeys) {}

bool GuestLimits::take_address(std::string_view client_ip) {
  if (lifted_ || is_own_machine_address(client_ip)) return true;
  return addresses_.take(client_ip, db::now_unix_seconds());
}

bool GuestLimits::take_qr_token(std::string_view token) {
  if (lifted_) return true;
  return qr_tokens_.take(token, db::now_unix_seconds());
}

bool GuestLimits::take_kiosk_key(std::string_view key) {
  if (lifted_) return true;
  return kiosk_keys_.take(key, db::now_unix_seconds());
}

}  // namespace zelvorin::lan
