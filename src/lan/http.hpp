#pragma once
// The plain request and response of the LAN server. The socket layer (server.cpp, the only place
// that knows Beast) fills a Request from what it read and writes a Response back; routes, static
// files and the command endpoint see only these two structs, so they are tested without sockets.
// Both are plain values: any thread may build or read its own.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvorin::lan {

// The socket address of the other end of a connection: its IP address in text form ("10.0.0.7",
// "::1") and its port.
struct PeerAddress {
  std::string ip;
  std::uint16_t port = 0;
};

struct Request {
  std::string method;  // as received, e.g. "GET"
  std::string target;  // the request target as received: path and query, not decoded
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;                                          // empty for routes that read none
  PeerAddress peer;

  // The value of the first header with that name (compared without regard to ASCII case).
  std::optional<std::string_view> header(std::string_view name) const;
  // The target without its query.
  std::string_view path() const;
};

struct Response {
  int status = 200;
  // Sent as Content-Type when set.
  std::optional<std::string> content_type;
  // Further headers (Set-Cookie, ...), in order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The content type of every JSON answer.
inline constexpr std::string_view kJsonContentType = "application/json";
// The content type of the plain-text answers of the HTTP layer.
inline constexpr std::string_view kPlainTextContentType = "text/plain; charset=utf-8";

// 200 (or the given status) with the value's JSON text; invalid UTF-8 in texts becomes U+FFFD.
Response json_response(const nlohmann::json& value, int status = 200);
// A response with the status, the plain-text content type and the text.
Response text_response(int status, std::string text);
// A response with the status and nothing else.
Response empty_response(int status);

// The request target in origin form ("/path?query"). A client may send the absolute form
// ("http://host:8788/api/health"), which every server must accept; routes and files then see
// only its path and query, an empty path being "/". Any other target is returned unchanged.
std::string origin_form(std::string_view target);

// True when the text may stand as a header value: visible ASCII, blanks and tabs, nothing else.
bool is_valid_header_value(std::string_view value);

// True when the two texts are equal but for the case of ASCII letters, as header names and the
// tokens of header values ("gzip", "text/html") are compared; other bytes compare as they are.
bool same_ascii_case_insensitive(std::string_view a, std::string_view b);

// The text without the blanks and tabs at either end, as a header value or a piece of one is
// read.
std::string_view trim_blanks(std::string_view text);

}  // namespace zelvorin::lan
