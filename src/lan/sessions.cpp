/*
 * Decides whether a command sent by a LAN client may run, and keeps the login sessions and PIN
 * attempt counts behind that decision. answer_command is the main path: it works out the client's
 * address, admits a login through the budget or any other command through its session cookie,
 * counts calls that carry a PIN, dispatches, and then settles the counts. A successful login whose
 * result has an id opens a session and sends its token back as a cookie, which require_session
 * checks on later calls against both the session table and the staff table. Sessions and attempts
 * live in memory behind one mutex per class.
 */
#include "lan/sessions.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "commands/command_table.hpp"
#include "core/error.hpp"
#include "core/json_int.hpp"
#include "core/pin_hash.hpp"
#include "core/text.hpp"
#include "lan/http.hpp"
#include "staff/staff.hpp"

namespace zelvorin::lan {

namespace {

constexpr std::string_view kCookiePrefix = "zelvorin_session=";
constexpr std::string_view kCookieAttributes = "; Path=/; HttpOnly; SameSite=Lax";
constexpr std::string_view kSecureAttribute = "; Secure";
constexpr std::string_view kSodiumUnavailable = "güvenlik kitaplığı başlatılamadı";
constexpr std::string_view kVerifyPin = "verify_pin";
constexpr std::string_view kManagerPin = "manager_pin";
constexpr std::size_t kTokenBytes = 32;

// Compares lengths only: the prefix must be the shared cookie name plus its "=", so a renamed
// cookie has to be changed in both places.
static_assert(kCookiePrefix.size() == kSessionCookieName.size() + 1);

// Accepts tab and bytes 32 to 126. The cast matters where char is signed: a UTF-8 byte such as
// 0xC3 would otherwise compare as a negative number.
bool visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 32 && byte <= 126);
  });
}

// An IP address parsed by the system's own parser, with its canonical text.
struct ParsedIp {
  int family = AF_INET;
  // In network order. An IPv4 address fills the first four bytes and the rest stay unused.
  std::array<unsigned char, 16> bytes{};
  std::string text;
};

// Tries IPv4 first, then IPv6. The text is printed back from the parsed bytes, so different
// spellings of one address give one key: "0:0:0:0:0:0:0:1" becomes "::1".
std::optional<ParsedIp> parse_ip(std::string_view text) {
  // inet_pton needs a terminated string; an embedded NUL would cut the text short and let
  // "1.2.3.4\0junk" pass, so such text is refused outright.
  if (text.find('\0') != std::string_view::npos || text.size() > INET6_ADDRSTRLEN) {
    return std::nullopt;
  }
  const std::string terminated(text);
  ParsedIp ip;
  for (const int family : {AF_INET, AF_INET6}) {
    if (inet_pton(family, terminated.c_str(), ip.bytes.data()) == 1) {
      ip.family = family;
      std::array<char, INET6_ADDRSTRLEN> buffer{};
      if (inet_ntop(family, ip.bytes.data(), buffer.data(), buffer.size()) == nullptr) {
        return std::nullopt;
      }
      ip.text = buffer.data();
      return ip;
    }
  }
  return std::nullopt;
}

// For IPv4 the whole 127.x.x.x range counts; for IPv6 only ::1 itself.
bool is_loopback(const ParsedIp& ip) {
  if (ip.family == AF_INET) return ip.bytes[0] == 127;
  static constexpr std::array<unsigned char, 16> kIpv6Loopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                               0, 0, 0, 0, 0, 0, 0, 1};
  return ip.bytes == kIpv6Loopback;
}

// The static makes sodium_init run once, even when several threads arrive together. A negative
// result is kept, so every later call throws too.
void ensure_sodium() {
  static const int result = sodium_init();
  if (result < 0) throw db::file_error(kSodiumUnavailable);
}

nlohmann::json error_body(std::string_view text) {
  return nlohmann::json{{"error", std::string(text)}};
}

GateAnswer error_answer(unsigned status, std::string_view text) {
  GateAnswer answer;
  answer.status = status;
  answer.body = error_body(text);
  return answer;
}

// The id of a login result, when it is an integer that fits a signed 64-bit number.
std::optional<std::int64_t> login_id(const nlohmann::json& value) {
  // The type check comes first because a login reply may be any JSON value, and find by key is
  // meant for objects.
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find("id");
  if (found == value.end()) return std::nullopt;
  return db::json_int64(*found);
}

// What the budget learns from a finished login: only a PIN that missed is a guess it counts.
LanPinBudget::Outcome login_outcome(const commands::LanReply& reply) {
  if (reply.ok) return LanPinBudget::Outcome::LoggedIn;
  return reply.error_kind == db::DbError::Kind::WrongPin ? LanPinBudget::Outcome::WrongPin
                                                         : LanPinBudget::Outcome::OtherFailure;
}

}  // namespace

// Two lower-case digits per byte, high half first: 0xAF gives "af". The unsigned cast keeps the
// table index within 0 to 15.
std::string encode_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0f]);
  }
  return hex;
}

// 32 random bytes become a token of 64 hex digits. The raw bytes are wiped once encoded, so the
// returned string is the copy left to look after.
std::string new_session_token() {
  ensure_sodium();
  std::array<char, kTokenBytes> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::string token = encode_hex(std::string_view(bytes.data(), bytes.size()));
  sodium_memzero(bytes.data(), bytes.size());
  return token;
}

// Read from the environment on each call; only the exact text "1" turns it on.
bool trust_proxy_enabled() {
  const char* value = std::getenv("ZELVORIN_TRUST_PROXY");
  return value != nullptr && std::string_view(value) == "1";
}

std::string login_cookie(std::string_view token) {
  std::string cookie;
  cookie.reserve(kCookiePrefix.size() + token.size() + kCookieAttributes.size() +
                 kSecureAttribute.size());
  cookie.append(kCookiePrefix).append(token).append(kCookieAttributes);
  // Browsers generally don't keep a Secure cookie that arrives over plain HTTP, so the attribute
  // is added only when a proxy is declared in front.
  if (trust_proxy_enabled()) cookie.append(kSecureAttribute);
  return cookie;
}

// The first piece with a non-empty value wins. For "a=1; zelvorin_session=ab" the first pass skips
// "a=1" and the second trims the blank and answers "ab". A piece with an empty value is passed
// over and the search goes on.
std::optional<std::string> read_session_cookie(std::optional<std::string_view> cookie_header) {
  if (!cookie_header || !visible_ascii(*cookie_header)) return std::nullopt;
  std::string_view rest = *cookie_header;
  while (true) {
    const std::size_t end = rest.find(';');
    const std::string_view piece = trim_blanks(rest.substr(0, end));
    if (piece.size() > kCookiePrefix.size() && piece.starts_with(kCookiePrefix)) {
      return std::string(piece.substr(kCookiePrefix.size()));
    }
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end + 1);
  }
}

bool is_loopback_peer(std::string_view ip) {
  const std::optional<ParsedIp> parsed = parse_ip(ip);
  return parsed && is_loopback(*parsed);
}

bool is_own_machine_address(std::string_view ip) {
  return ip == "127.0.0.1" || ip == "::1" || ip == "::ffff:127.0.0.1";
}

// The header counts only when the peer is loopback and the proxy setting is on; otherwise a client
// could name any address and so choose the key its PIN attempts are counted under. A header that
// doesn't parse falls back to the peer, and a peer that doesn't parse is answered unchanged.
std::string resolve_client_ip(std::string_view peer_ip,
                              std::optional<std::string_view> x_real_ip_header) {
  const std::optional<ParsedIp> peer = parse_ip(peer_ip);
  if (!peer) return std::string(peer_ip);
  if (!is_loopback(*peer) || !trust_proxy_enabled() || !x_real_ip_header) return peer->text;
  if (!visible_ascii(*x_real_ip_header)) return peer->text;
  const std::optional<ParsedIp> named = parse_ip(trim_blanks(*x_real_ip_header));
  return named ? named->text : peer->text;
}

// ---- SessionStore ----

SessionStore::SessionStore(MonotonicClock now) : now_(std::move(now)) {}

// The limit runs from the last use, not from the login, so touch keeps extending a session.
bool SessionStore::expired(const Session& session, std::chrono::steady_clock::time_point now) {
  // Whole elapsed seconds: 43,199.9 s of idleness still admits the session.
  return std::chrono::duration_cast<std::chrono::seconds>(now - session.last_use) >=
         kSessionIdleLimit;
}

std::string SessionStore::open(std::int64_t staff_id, std::string pin_hash) {
  std::string token = new_session_token();
  std::lock_guard guard(mutex_);
  const auto now = now_();
  // Idle sessions are cleared out here, at each login; touch refuses an expired one but leaves it
  // in the map.
  std::erase_if(sessions_, [&](const auto& entry) { return expired(entry.second, now); });
  sessions_.insert_or_assign(token, Session{staff_id, std::move(pin_hash), now});
  return token;
}

std::optional<SessionStaff> SessionStore::touch(std::string_view token) {
  std::lock_guard guard(mutex_);
  const auto now = now_();
  const auto found = sessions_.find(std::string(token));
  if (found == sessions_.end() || expired(found->second, now)) return std::nullopt;
  found->second.last_use = now;
  // Answers a copy, so the caller can query the database without holding the mutex.
  return SessionStaff{found->second.staff_id, found->second.pin_hash};
}

void SessionStore::end(std::string_view token) {
  std::lock_guard guard(mutex_);
  sessions_.erase(std::string(token));
}

// Includes expired sessions that no later open has cleared yet.
std::size_t SessionStore::size() const {
  std::lock_guard guard(mutex_);
  return sessions_.size();
}

// ---- PinLimiter ----

PinLimiter::PinLimiter(MonotonicClock now) : now_(std::move(now)) {}

// Checking and recording happen under one lock, so two requests at once can't both take the last
// free place. A refused try isn't recorded and therefore doesn't lengthen the wait.
bool PinLimiter::try_record(const std::string& client) {
  std::lock_guard guard(mutex_);
  const auto now = now_();
  // Sweeps every client, not just the caller, so addresses that stop trying don't pile up in the
  // map.
  for (auto it = attempts_.begin(); it != attempts_.end();) {
    auto& instants = it->second;
    std::erase_if(instants, [&](const auto instant) {
      return std::chrono::duration_cast<std::chrono::seconds>(now - instant) >= kPinAttemptWindow;
    });
    it = instants.empty() ? attempts_.erase(it) : std::next(it);
  }
  auto& instants = attempts_[client];
  if (instants.size() >= kPinAttemptLimit) return false;
  instants.push_back(now);
  return true;
}

// Removes the client's newest attempt, whichever request made it. Nothing happens when a sweep has
// already dropped the entry.
void PinLimiter::withdraw(const std::string& client) {
  std::lock_guard guard(mutex_);
  const auto found = attempts_.find(client);
  if (found != attempts_.end() && !found->second.empty()) found->second.pop_back();
}

std::size_t PinLimiter::stored_attempts(const std::string& client) const {
  std::lock_guard guard(mutex_);
  const auto found = attempts_.find(client);
  return found == attempts_.end() ? 0 : found->second.size();
}

// ---- Checks against the staff table ----

bool verify_session_staff(db::Database& database, std::int64_t staff_id,
                          std::string_view stored_pin_hash) {
  // Every LAN command but the login passes here first: on a reader, so that the check does not
  // wait behind the writer's lock.
  return database.with_reader([&](db::Connection& connection) {
    return staff::verify_staff_pin(connection, staff_id, stored_pin_hash);
  });
}

std::string login_pin_hash(db::Database& database, std::string_view pin_code) {
  const std::string_view trimmed = db::trim_unicode_space(pin_code);
  return database.with_lock(
      [&](db::Connection& connection) { return staff::pin_hash(connection, trimmed); });
}

// The cheap checks come first: cookie, then session table, then database. A database error answers
// as if there were no session, so the command is refused rather than run unchecked.
std::optional<std::int64_t> require_session(SessionStore& sessions, db::Database& database,
                                            std::optional<std::string_view> cookie_header) {
  const std::optional<std::string> token = read_session_cookie(cookie_header);
  if (!token) return std::nullopt;
  const std::optional<SessionStaff> session = sessions.touch(*token);
  if (!session) return std::nullopt;
  try {
    if (!verify_session_staff(database, session->staff_id, session->pin_hash)) return std::nullopt;
  } catch (const db::DbError&) {
    return std::nullopt;
  }
  return session->staff_id;
}

// Answers nothing on success and the refusal text otherwise. With session staff 7, {} gains
// staff_id 7, {"staff_id": 7} passes, and {"staff_id": 8} or a non-integer is refused.
std::optional<std::string_view> bind_session_staff(nlohmann::json& args, std::int64_t staff_id) {
  if (!args.is_object()) return kBadCommandArgs;
  auto found = args.find("staff_id");
  if (found == args.end() || found->is_null()) {
    args["staff_id"] = staff_id;
    return std::nullopt;
  }
  // Wrapped in an object only to reuse login_id's integer and range check.
  const std::optional<std::int64_t> given = login_id(nlohmann::json{{"id", *found}});
  if (!given || *given != staff_id) return kSessionStaffMismatch;
  *found = staff_id;
  return std::nullopt;
}

// A login counts even when its PIN is missing; a manager PIN counts only when it is a string with
// more than blanks in it.
bool is_pin_bearing(std::string_view cmd, const nlohmann::json& args) {
  if (cmd == kVerifyPin) return true;
  if (!args.is_object()) return false;
  const auto found = args.find(kManagerPin);
  if (found == args.end() || !found->is_string()) return false;
  return !db::trim_unicode_space(found->get_ref<const std::string&>()).empty();
}

// Decides whether a failed call's attempt stays counted. A failed login always does; a manager
// call does only when the failure concerns the PIN or an inactive person, so an unrelated error
// costs no attempt.
bool keeps_pin_attempt(PinCall call, db::DbError::Kind kind) {
  if (call == PinCall::Login) return true;
  return kind == db::DbError::Kind::Pin || kind == db::DbError::Kind::WrongPin ||
         kind == db::DbError::Kind::Inactive;
}

bool keeps_pin_attempt(PinCall call, std::string_view failure_text) {
  if (call == PinCall::Login) return true;
  return failure_text.find("PIN") != std::string_view::npos ||
         failure_text == staff::kStaffInactive;
}

GateAnswer answer_command(SessionState& state, db::Database& database, const ClientRequest& request,
                          std::string_view cmd, nlohmann::json args, const LanDispatch& dispatch) {
  // A call sent without arguments becomes an empty object, which bind_session_staff can fill in.
  if (args.is_null()) args = nlohmann::json::object();
  const std::string client = resolve_client_ip(
      request.peer_ip, request.x_real_ip_header
                           ? std::optional<std::string_view>(*request.x_real_ip_header)
                           : std::nullopt);
  const bool login = cmd == kVerifyPin;
  bool recorded = false;
  // Only logins meet the LAN-wide budget; a manager PIN is counted by the limiter alone.
  std::optional<LanPinBudget::Ticket> ticket;
  if (login) {
    ticket.emplace(state.budget.admit(client));
    if (ticket->refused()) return error_answer(429, kTooManyPinAttempts);
  } else {
    // Runs before the limiter, so a caller without a session can't use up the attempts of its
    // address.
    const std::optional<std::int64_t> staff_id = require_session(
        state.sessions, database,
        request.cookie_header ? std::optional<std::string_view>(*request.cookie_header)
                              : std::nullopt);
    if (!staff_id) return error_answer(401, kLoginFirst);
    if (const auto refusal = bind_session_staff(args, *staff_id)) {
      return error_answer(400, *refusal);
    }
  }
  // The attempt is recorded before the dispatch and taken back afterwards if need be, so parallel
  // guesses already see each other in the count.
  if (is_pin_bearing(cmd, args)) {
    if (!state.limiter.try_record(client)) {
      // No PIN was tested, so the budget is told that the login did not run.
      if (ticket) ticket->settle(LanPinBudget::Outcome::NotRun);
      return error_answer(429, kTooManyPinAttempts);
    }
    recorded = true;
  }

  commands::LanReply reply;
  try {
    reply = dispatch(cmd, args);
  } catch (const db::DbError& failure) {
    reply = commands::LanReply::failed(failure);
  }

  // Settled ahead of the returns below, so failed and successful logins both report their outcome.
  if (ticket) ticket->settle(login_outcome(reply));
  if (!reply.ok) {
    if (recorded &&
        !keeps_pin_attempt(login ? PinCall::Login : PinCall::ManagerPin, reply.error_kind)) {
      state.limiter.withdraw(client);
    }
    return error_answer(400, reply.error);
  }
  // Takes back only this call's attempt: after two misses and a success, the count goes from 3 to
  // 2, not to 0.
  if (recorded) state.limiter.withdraw(client);

  GateAnswer answer;
  if (login) {
    if (const std::optional<std::int64_t> id = login_id(reply.value)) {
      // A login skips bind_session_staff, so its arguments may still be something other than an
      // object here.
      const auto pin = args.is_object() ? args.find("pin_code") : args.end();
      const std::string pin_text =
          pin != args.end() && pin->is_string() ? pin->get<std::string>() : std::string();
      try {
        // The hash is computed before the session opens, so a database failure leaves no session
        // behind.
        answer.set_cookie =
            login_cookie(state.sessions.open(*id, login_pin_hash(database, pin_text)));
      } catch (const db::DbError& failure) {
        return error_answer(400, failure.what());
      }
    }
  }
  // A reply that is already text is passed on as it stands instead of as a JSON value.
  if (reply.text) {
    answer.body_text = std::move(reply.text);
  } else {
    answer.body = std::move(reply.value);
  }
  return answer;
}

// Answers ok and sends the logout cookie even without a readable token, so logging out twice does
// no harm.
GateAnswer answer_logout(SessionState& state, std::optional<std::string_view> cookie_header) {
  if (const std::optional<std::string> token = read_session_cookie(cookie_header)) {
    state.sessions.end(*token);
  }
  GateAnswer answer;
  answer.body = nlohmann::json{{"ok", true}};
  answer.set_cookie = std::string(kLogoutCookie);
  return answer;
}

}  // namespace zelvorin::lan
