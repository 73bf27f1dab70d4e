#pragma once
// Login state of the LAN server: the session cookie, the in-memory session store, the
// PIN-failure limiter, the LAN-wide budget of guesses (pin_budget.hpp), the rule that names the
// client address, and the gate that the command endpoint runs a command through (session check,
// staff binding, PIN counting, login cookie).
//
// SessionStore, PinLimiter and LanPinBudget are safe to use from every LAN worker thread at once:
// each has its own mutex, held only for a short table operation and never while another one or
// the database lock is taken. The free functions without a database handle are pure and may be
// called from any thread; those that take a db::Database use it for one short step: the session
// check on one of its readers, the login's PIN hash under its lock.
//
// A session keeps the member's stored PIN hash (the pin_code text of the staff row), never the PIN
// itself; nothing here writes a PIN or a hash out.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
// The full type: GateAnswer holds its body as a nlohmann::json by value.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/database.hpp"
#include "core/error.hpp"
#include "lan/pin_budget.hpp"
#include "staff/staff.hpp"

namespace zelvorin::commands {
struct LanReply;
}

namespace zelvorin::lan {

inline constexpr std::string_view kSessionCookieName = "zelvorin_session";
// The answer to a request without a valid session (status 401): the rights checks' own text.
inline constexpr std::string_view kLoginFirst = staff::kLoginFirst;
// The answer to a PIN-bearing call once the address has used up its attempts (status 429).
inline constexpr std::string_view kTooManyPinAttempts = "çok fazla yanlış PIN, birkaç dakika bekle";
// The answers of the staff binding (status 400).
inline constexpr std::string_view kBadCommandArgs = "komut argümanı geçersiz";
inline constexpr std::string_view kSessionStaffMismatch = "oturum personelle uyuşmuyor";
// The cookie that logout sends; it never carries "; Secure".
inline constexpr std::string_view kLogoutCookie =
    "zelvorin_session=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0";

// A session that has not been used for this long is expired (whole seconds).
inline constexpr std::chrono::seconds kSessionIdleLimit{43200};
// A PIN attempt counts while fewer than this many whole seconds have passed since it.
inline constexpr std::chrono::seconds kPinAttemptWindow{300};
// Counted attempts per client address after which PIN-bearing calls are refused.
inline constexpr std::size_t kPinAttemptLimit = 10;

// Lower-case hexadecimal, two digits per byte in byte order.
std::string encode_hex(std::string_view bytes);

// 32 bytes from libsodium's random source as 64 lower-case hexadecimal digits. Throws DbError
// when libsodium cannot be initialised.
std::string new_session_token();

// True exactly when ZELVORIN_TRUST_PROXY is the one character "1"; read on every call.
bool trust_proxy_enabled();

// The Set-Cookie value sent at login: "zelvorin_session=<token>; Path=/; HttpOnly; SameSite=Lax",
// followed by "; Secure" when trust_proxy_enabled() is true at the moment of the call.
std::string login_cookie(std::string_view token);

// The session token from the first Cookie header's value (nullopt: the request has none). Any
// byte other than a tab outside visible ASCII gives no token; the pieces between ";" are trimmed
// of spaces and tabs, and the first one that begins with "zelvorin_session=" and has at least one
// byte after it gives the rest of the piece unchanged. Safe on any bytes.
std::optional<std::string> read_session_cookie(std::optional<std::string_view> cookie_header);

// A peer on this machine as resolve_client_ip counts them (127.0.0.0/8 or ::1): the only peers
// whose x-real-ip and X-Forwarded-Host are read behind the trusted proxy. False for a text that is
// no IP.
bool is_loopback_peer(std::string_view ip);

// The machine's own address (127.0.0.1, ::1, or 127.0.0.1 mapped into IPv6), where a proxy or the
// benchmarks connect from: exempt from the per-address shares of connections and guest posts.
bool is_own_machine_address(std::string_view ip);

// The client address that the PIN limiter counts under, in canonical text form. peer_ip is the
// socket peer's IP text (IPv4 dotted or IPv6). A loopback peer (127.x.x.x or ::1) is named by its
// first x-real-ip header when trust_proxy_enabled() and that header, trimmed, is a valid IPv4 or
// IPv6 address; every other peer is its own client. A peer text that does not parse is returned
// unchanged.
std::string resolve_client_ip(std::string_view peer_ip,
                              std::optional<std::string_view> x_real_ip_header);

// What an admitted request learns from its session.
struct SessionStaff {
  std::int64_t staff_id = 0;
  std::string pin_hash;  // the member's stored pin_code at login
};

// Session token -> session. Every open session has its own random token; any number may belong
// to one member.
class SessionStore {
 public:
  explicit SessionStore(MonotonicClock now = std::chrono::steady_clock::now);

  // Makes a token, prunes the expired sessions and stores the new one with last use = now.
  // Returns the token.
  std::string open(std::int64_t staff_id, std::string pin_hash);

  // Admits a token: an unknown or expired one gives nothing (an expired session stays stored
  // until the next open prunes it); otherwise its last use becomes now, sliding the idle window.
  std::optional<SessionStaff> touch(std::string_view token);

  // Removes the session of the token, when there is one.
  void end(std::string_view token);

  // Sessions held, expired ones included.
  std::size_t size() const;

 private:
  struct Session {
    std::int64_t staff_id = 0;
    std::string pin_hash;
    std::chrono::steady_clock::time_point last_use;
  };
  static bool expired(const Session& session, std::chrono::steady_clock::time_point now);

  MonotonicClock now_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Session> sessions_;
};

// Client address -> instants of its counted PIN attempts, oldest first.
class PinLimiter {
 public:
  explicit PinLimiter(MonotonicClock now = std::chrono::steady_clock::now);

  // Prunes what has left the window, then refuses (false, nothing recorded) when the client has
  // kPinAttemptLimit attempts or more; otherwise records one attempt at now and answers true.
  bool try_record(const std::string& client);

  // Removes the client's newest attempt, when there is one; no pruning.
  void withdraw(const std::string& client);

  // Attempts currently stored for the client (without pruning).
  std::size_t stored_attempts(const std::string& client) const;

 private:
  MonotonicClock now_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> attempts_;
};

// The per-server login state, one instance shared by all request handlers.
struct SessionState {
  SessionStore sessions;
  PinLimiter limiter;
  LanPinBudget budget;
};

// The session re-check, one query on a reader of the handle (under its lock when it has no
// readers): true when an active staff row has that id and its stored pin_code equals the hash. A
// database failure, a broken lock included, throws DbError.
bool verify_session_staff(db::Database& database, std::int64_t staff_id,
                          std::string_view stored_pin_hash);

// The stored form of a login PIN (trimmed of white space), computed under the handle's lock.
std::string login_pin_hash(db::Database& database, std::string_view pin_code);

// The session's staff id when the Cookie header names a live session whose member is still
// active with the same stored PIN; the session's last use is renewed even when the re-check then
// fails. Nothing (no token, unknown, expired, failed re-check, database failure): answer 401 with
// kLoginFirst.
std::optional<std::int64_t> require_session(SessionStore& sessions, db::Database& database,
                                            std::optional<std::string_view> cookie_header);

// Makes the command run as the session's member: args must be an object; an absent or null
// staff_id is set to the id, an equal integer is kept, anything else is refused. Answers the
// refusal text (kBadCommandArgs or kSessionStaffMismatch), or nothing on success.
std::optional<std::string_view> bind_session_staff(nlohmann::json& args, std::int64_t staff_id);

// A PIN-bearing call: verify_pin, or arguments whose manager_pin is a string that is not blank.
bool is_pin_bearing(std::string_view cmd, const nlohmann::json& args);

// Whether a failed PIN-bearing call keeps its recorded attempt: a failed login always does; a
// failed manager-PIN call does when it failed on a PIN or on an inactive member.
enum class PinCall { Login, ManagerPin };
bool keeps_pin_attempt(PinCall call, db::DbError::Kind kind);
// The same rule as the failure texts state it: a manager-PIN failure whose text contains "PIN"
// or is exactly "personel pasif". The kinds are chosen so that both forms agree on every text
// the program raises; a test walks all of them. The gate asks the kind, so that a name given by
// the user (a product called "PINAR") never makes a failure count.
bool keeps_pin_attempt(PinCall call, std::string_view failure_text);

// What the request carries that the login state reads.
struct ClientRequest {
  std::string peer_ip;                          // the socket peer's IP text
  std::optional<std::string> cookie_header;     // first Cookie header
  std::optional<std::string> x_real_ip_header;  // first x-real-ip header
};

// One answer of the gate: the status, the JSON body, and a Set-Cookie value after a login. When
// the dispatch gave its result as text (LanForm::Text), the body is that text in body_text and
// `body` stays null.
struct GateAnswer {
  unsigned status = 200;
  nlohmann::json body;
  std::optional<std::string> set_cookie;
  std::optional<std::string> body_text;
};

// Runs the command through dispatch (on the LAN handle) as its name, arguments and session decide.
using LanDispatch =
    std::function<commands::LanReply(std::string_view cmd, const nlohmann::json& args)>;

// The command endpoint's steps after body decoding: verify_pin goes through the LAN-wide budget
// and the limiter without a session and opens one on success (answer with set_cookie); every
// other command needs a session, is bound to its member, and passes the limiter (never the
// budget) when it carries a manager PIN. A null args is taken as an empty object. get_lan_status is
// not handled here: the endpoint answers it from its copy of the status before calling this.
GateAnswer answer_command(SessionState& state, db::Database& database, const ClientRequest& request,
                          std::string_view cmd, nlohmann::json args, const LanDispatch& dispatch);

// POST /api/logout: ends the cookie's session, when there is one. Always {"ok": true} with
// set_cookie = kLogoutCookie.
GateAnswer answer_logout(SessionState& state, std::optional<std::string_view> cookie_header);

}  // namespace zelvorin::lan
