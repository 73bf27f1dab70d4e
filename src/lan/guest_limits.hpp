#pragma once
// The rate limits of the guest posts (a table's QR requests and ratings, the kiosk's baskets):
// how many the LAN server takes in a minute from one QR token, from the kiosk's key and from one
// client address, past which a post is answered 429 "çok fazla istek, biraz bekle" and nothing is
// read or written for it. They keep a phone on the café's Wi-Fi, or a copied kiosk address, from
// keeping the writer busy or filling the kitchen.
//
// Each limit is a token bucket: a burst of `burst` posts goes through at once, then posts come
// back at the rate that keeps every minute, burst included, to at most `per_minute`. Time is the
// process clock (db::now_unix_seconds), so tests set it instead of sleeping. Counters are kept in
// memory only, for keys that the caller has found valid (a token that resolves, the kiosk's key)
// and for client addresses; each table of counters holds a bounded number, and the one used
// longest ago makes room for a new one, so posts to made-up paths from many addresses cannot
// grow memory. The machine's own addresses (127.0.0.1 and ::1, where a proxy or the benchmarks
// connect from) have no address limit.
//
// Load runs that post to the guest routes on purpose start the program with
// ZELVORIN_LOAD_RUN_GUEST_LIMITS=off: every limit is then lifted. Any other value, or none, keeps
// them. The variable is read once, when the LAN server starts.
//
// RateLimiter and GuestLimits are safe to use from every LAN thread at once: each table has its
// own mutex, held only for one lookup and never while the database is used.

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zelvorin::lan {

inline constexpr std::string_view kTooManyGuestRequests = "çok fazla istek, biraz bekle";
inline constexpr std::string_view kGuestLimitsVariable = "ZELVORIN_LOAD_RUN_GUEST_LIMITS";

struct RateLimit {
  std::int64_t per_minute = 0;  // the most posts let through in any 60 seconds
  std::int64_t burst = 0;       // of them, how many may come at once; below per_minute
};

// A table posts a few calls and orders at a time (three unanswered ones stop it), so its burst is
// most of its minute.
inline constexpr RateLimit kQrTokenLimit{10, 8};
// One key serves every kiosk of the café: an even flow of baskets matters more than a burst.
inline constexpr RateLimit kKioskKeyLimit{20, 10};
inline constexpr RateLimit kGuestAddressLimit{30, 20};

inline constexpr std::size_t kMaxLimitedTokens = 1024;
inline constexpr std::size_t kMaxLimitedKioskKeys = 16;
inline constexpr std::size_t kMaxLimitedAddresses = 4096;

// Token buckets by key, at most max_keys of them.
class RateLimiter {
 public:
  RateLimiter(RateLimit limit, std::size_t max_keys);

  // One post of the key at `now` (Unix seconds): true when its bucket let it through. A key
  // without a bucket gets a full one. A clock set back refills nothing until it passes the last
  // post again.
  bool take(std::string_view key, std::int64_t now);

  // Buckets held.
  std::size_t size() const;
  // Whether the key has a bucket.
  bool holds(std::string_view key) const;

 private:
  struct Bucket {
    std::string key;
    std::int64_t credit = 0;  // in post-seconds: one post costs 60
    std::int64_t last = 0;    // Unix seconds of the last refill
  };
  const std::int64_t capacity_;
  const std::int64_t refill_per_second_;
  const std::size_t max_keys_;
  mutable std::mutex mutex_;
  std::list<Bucket> buckets_;  // used most recently first
  std::unordered_map<std::string_view, std::list<Bucket>::iterator> by_key_;
};

enum class GuestLimiting { Shipped, Lifted };

// Lifted when ZELVORIN_LOAD_RUN_GUEST_LIMITS is exactly "off"; Shipped otherwise.
GuestLimiting guest_limiting_from_environment();

// The three limits of one server. Each take_ counts one post and answers whether it may go on;
// with the limits lifted every post may, and nothing is counted. A clock that cannot be read
// fails with its DbError.
class GuestLimits {
 public:
  explicit GuestLimits(GuestLimiting limiting);

  // The client address as resolve_client_ip names it; the machine's own addresses pass.
  bool take_address(std::string_view client_ip);
  // A QR token that resolved to a table.
  bool take_qr_token(std::string_view token);
  // The kiosk's key, once it was accepted.
  bool take_kiosk_key(std::string_view key);

  const RateLimiter& addresses() const { return addresses_; }
  const RateLimiter& qr_tokens() const { return qr_tokens_; }
  const RateLimiter& kiosk_keys() const { return kiosk_keys_; }

 private:
  const bool lifted_;
  RateLimiter addresses_;
  RateLimiter qr_tokens_;
  RateLimiter kiosk_keys_;
};

}  // namespace zelvorin::lan
