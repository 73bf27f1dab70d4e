#pragma once
// Which host names the LAN server answers, and which posts it takes from a page. A page of another
// site can reach this server through a name of its own that resolves to the café's address
// (DNS rebinding), or post to it from the guest's browser; both are refused here, before the
// router looks at anything else. The names served are those a café's network gives its own
// machines (an address, a bare name, the local suffixes, this machine's name) and the ones the
// owner lists in ZELVORIN_LAN_HOSTS.
//
// A HostPolicy is made once at the server's start and only read afterwards, so any LAN thread may
// use it. The free functions are pure apart from reading ZELVORIN_TRUST_PROXY, which (like the
// client address rule) is read on every request.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lan/http.hpp"

namespace zelvorin::lan {

// The answer to a request for a host name this server does not go by (status 421).
inline constexpr std::string_view kUnknownHost = "bilinmeyen sunucu adı";
// The answer to a post whose Origin names another host than the one asked for (status 403).
inline constexpr std::string_view kForeignOrigin = "başka bir siteden gelen istek reddedildi";

// The environment variable with the further names the server answers, separated by commas.
inline constexpr const char* kLanHostsVariable = "ZELVORIN_LAN_HOSTS";

// A host as the checks compare it: an IP address in its canonical text form ("::1", not
// "0:0::1"; no brackets), or a name in ASCII lower case without a final dot. No port.
struct HostName {
  std::string text;
  bool ip_literal = false;

  bool operator==(const HostName&) const = default;
};

// The host of a Host or X-Forwarded-Host value: "name", "name:port", "[IPv6]" or "[IPv6]:port"
// (a bare IPv6 address is taken too). The port, when given, is digits only and never compared.
// Nothing for anything else: an empty name, characters that no host name has (a space, "@", "/",
// "%"), an unclosed bracket or a bracket that holds no IPv6 address.
std::optional<HostName> parse_host(std::string_view value);

// The host of an Origin value "scheme://host[:port]"; nothing for "null" and anything that is not
// exactly an origin (a path after the host included).
std::optional<HostName> parse_origin_host(std::string_view value);

// The names one server answers besides addresses: read once at the start.
class HostPolicy {
 public:
  // `machine_name`: this machine's own host name; `listed`: the entries of ZELVORIN_LAN_HOSTS,
  // each read as a Host value (a port written with one is dropped); an entry that is no host is
  // skipped.
  HostPolicy(std::string_view machine_name, const std::vector<std::string>& listed);

  // The machine's name from gethostname and ZELVORIN_LAN_HOSTS split at commas, its entries
  // trimmed of blanks; an entry that is no host name is skipped with a line on standard error.
  static HostPolicy from_environment();

  // True for an IP literal, "localhost", a name without a dot, a name under .local, .lan, .home,
  // .home.arpa or .internal, the machine's own name and the listed names.
  bool serves(const HostName& host) const;

 private:
  std::optional<HostName> machine_;
  std::vector<HostName> listed_;
};

// The refusal of a request that came for another host, or nothing when the request may go on to
// the router. GET /api/health (any method of that path) is never refused: it answers whatever the
// request carries. In order:
//   - every Host header names a host that the policy serves, and all name the same one (none, or
//     only empty ones, is the server's own name); else 421 kUnknownHost;
//   - behind the trusted proxy (ZELVORIN_TRUST_PROXY=1) and from a peer on this machine only, the
//     first X-Forwarded-Host header's first entry, when sent, must be served too (else 421), and
//     stands for the host of the request;
//   - a POST whose Origin header names another host than the request's (by name, never by port;
//     "null" and anything that is no origin count as another) gets 403 kForeignOrigin. Without a
//     Host the Origin's host must be one the policy serves.
std::optional<Response> refuse_foreign_request(const Request& request, const HostPolicy& policy);

}  // namespace zelvorin::lan
