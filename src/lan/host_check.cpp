/*
 * Turns the host names a request carries into one comparable form and decides from them whether
 * the request may go on. parse_host makes a canonical HostName, and the policy's own names pass
 * through the same function, so later checks are plain equality. refuse_foreign_request settles
 * the host asked for from Host, then from the forwarded header, and only then compares a post's
 * Origin with it, so the order of these steps matters.
 */
#include "lan/host_check.hpp"

#include <arpa/inet.h>
#include <limits.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "lan/sessions.hpp"

namespace zelvorin::lan {
namespace {

// The suffixes under which a café's router or the owner names machines of the local network;
// a public site cannot have a name under them.
constexpr std::array<std::string_view, 5> kLocalSuffixes = {".local", ".lan", ".home", ".home.arpa",
                                                            ".internal"};
constexpr std::string_view kHealthPath = "/api/health";

// Collects every header of that name, where Request::header stops at the first, so a second Host
// or Origin is checked too. The views point into the request, which must outlive them.
std::vector<std::string_view> header_values(const Request& request, std::string_view name) {
  std::vector<std::string_view> values;
  for (const auto& [key, value] : request.headers) {
    if (same_ascii_case_insensitive(key, name)) values.emplace_back(value);
  }
  return values;
}

// The canonical text of an IP address of that family, or nothing.
std::optional<std::string> canonical_ip(std::string_view text, int family) {
  // INET6_ADDRSTRLEN counts the terminating zero, so a text of that length cannot be an address.
  // The copy below supplies the terminator that inet_pton needs and a string_view lacks.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  const std::string copy(text);
  std::array<unsigned char, sizeof(in6_addr)> bytes{};
  if (inet_pton(family, copy.c_str(), bytes.data()) != 1) return std::nullopt;
  // Writing the bytes back gives each address one spelling: "0:0:0:0:0:0:0:1" and "::1" both end
  // as "::1".
  std::array<char, INET6_ADDRSTRLEN> written{};
  if (inet_ntop(family, bytes.data(), written.data(), written.size()) == nullptr) {
    return std::nullopt;
  }
  return std::string(written.data());
}

// Looks at form only, since the port is dropped afterwards: at most five digits, and none at all
// passes, so "kafe.local:" reads as "kafe.local".
bool is_port(std::string_view text) {
  return text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Has no upper-case range, because parse_host lowers the text before it asks.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

Response refusal(int status, std::string_view text) {
  return json_response(nlohmann::json{{"error", text}}, status);
}

}  // namespace

std::optional<HostName> parse_host(std::string_view value) {
  if (value.empty()) return std::nullopt;
  if (value.front() == '[') {
    // For "[::1]:8788" close is 4, the text after it is ":8788", and the three characters between
    // the brackets are the address.
    const std::size_t close = value.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view after = value.substr(close + 1);
    if (!after.empty() && (after.front() != ':' || !is_port(after.substr(1)))) return std::nullopt;
    auto address = canonical_ip(value.substr(1, close - 1), AF_INET6);
    if (!address) return std::nullopt;
    return HostName{std::move(*address), true};
  }
  // Two colons or more: a bare IPv6 address, which has no room for a port.
  if (std::count(value.begin(), value.end(), ':') > 1) {
    auto address = canonical_ip(value, AF_INET6);
    if (!address) return std::nullopt;
    return HostName{std::move(*address), true};
  }
  std::string_view name = value;
  if (const std::size_t colon = value.find(':'); colon != std::string_view::npos) {
    if (!is_port(value.substr(colon + 1))) return std::nullopt;
    name = value.substr(0, colon);
  }
  // Only ASCII letters are lowered; other bytes stay as they are and then fail is_name_char.
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  // "kafe.local." names the same machine as "kafe.local".
  if (lower.ends_with('.')) lower.pop_back();
  // One final dot is gone by now, so "." alone has become empty and is refused here.
  if (lower.empty() || lower.front() == '.' ||
      !std::all_of(lower.begin(), lower.end(), is_name_char)) {
    return std::nullopt;
  }
  if (auto address = canonical_ip(lower, AF_INET)) return HostName{std::move(*address), true};
  return HostName{std::move(lower), false};
}

std::optional<HostName> parse_origin_host(std::string_view value) {
  // "null" has no "://" and ends here.
  const std::size_t separator = value.find("://");
  if (separator == std::string_view::npos || separator == 0) return std::nullopt;
  const std::string_view scheme = value.substr(0, separator);
  const bool scheme_chars = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
  });
  if (!scheme_chars) return std::nullopt;
  return parse_host(value.substr(separator + 3));
}

// An empty or unreadable machine name leaves machine_ unset, and serves then skips that
// comparison.
HostPolicy::HostPolicy(std::string_view machine_name, const std::vector<std::string>& listed)
    : machine_(parse_host(machine_name)) {
  for (const std::string& entry : listed) {
    if (auto host = parse_host(entry)) listed_.push_back(std::move(*host));
  }
}

HostPolicy HostPolicy::from_environment() {
  // The array starts zeroed and gethostname is told of one byte less, so the name stays terminated
  // even when it is cut off.
  std::array<char, HOST_NAME_MAX + 1> name{};
  std::string machine;
  if (::gethostname(name.data(), name.size() - 1) == 0) machine = name.data();

  std::vector<std::string> listed;
  if (const char* value = std::getenv(kLanHostsVariable); value != nullptr) {
    std::string_view rest(value);
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      // Without a further comma, find gives npos and substr takes the whole rest.
      const std::string_view entry = trim_blanks(rest.substr(0, comma));
      if (!entry.empty()) {
        // Parsed here only to report a bad entry; the constructor parses the text again and keeps
        // the result.
        if (parse_host(entry)) {
          listed.emplace_back(entry);
        } else {
          // The owner sees why a tablet opened by that name is refused.
          std::fprintf(stderr, "%s: sunucu adı değil, atlandı: %.*s\n", kLanHostsVariable,
                       static_cast<int>(entry.size()), entry.data());
        }
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return HostPolicy(machine, listed);
}

bool HostPolicy::serves(const HostName& host) const {
  // Any address passes, not just this machine's: a page that reaches the server through DNS
  // rebinding arrives under a name.
  if (host.ip_literal) return true;
  const std::string_view name = host.text;
  if (name == "localhost" || name.find('.') == std::string_view::npos) return true;
  for (const std::string_view suffix : kLocalSuffixes) {
    // Each suffix begins with its dot, so "kasa.lan" matches and "kasa.mylan" does not.
    if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
  }
  if (machine_ && host == *machine_) return true;
  return std::find(listed_.begin(), listed_.end(), host) != listed_.end();
}

std::optional<Response> refuse_foreign_request(const Request& request, const HostPolicy& policy) {
  // The path excludes the query, so a health request with parameters passes as well.
  if (request.path() == kHealthPath) return std::nullopt;

  // The host the request is for; it stays empty when no usable Host header came.
  std::optional<HostName> asked;
  for (const std::string_view value : header_values(request, "host")) {
    const std::string_view trimmed = trim_blanks(value);
    if (trimmed.empty()) continue;
    const std::optional<HostName> host = parse_host(trimmed);
    if (!host || !policy.serves(*host) || (asked && *asked != *host)) {
      return refusal(421, kUnknownHost);
    }
    asked = host;
  }

  // Any client can write this header, so it is read only when the proxy setting is on and the peer
  // is on this machine.
  if (trust_proxy_enabled() && is_loopback_peer(request.peer.ip)) {
    if (const auto forwarded = request.header("x-forwarded-host")) {
      const std::string_view first = trim_blanks(forwarded->substr(0, forwarded->find(',')));
      if (!first.empty()) {
        const std::optional<HostName> host = parse_host(first);
        if (!host || !policy.serves(*host)) return refusal(421, kUnknownHost);
        // Replaces the Host value, so the Origin check below uses the name the browser asked the
        // proxy for.
        asked = host;
      }
    }
  }

  // Other methods leave here without an Origin check. A post with no Origin header passes the loop
  // below untouched.
  if (request.method != "POST") return std::nullopt;
  for (const std::string_view value : header_values(request, "origin")) {
    const std::optional<HostName> origin = parse_origin_host(trim_blanks(value));
    const bool same = origin && (asked ? *origin == *asked : policy.serves(*origin));
    if (!same) return refusal(403, kForeignOrigin);
  }
  return std::nullopt;
}

}  // namespace zelvorin::lan
