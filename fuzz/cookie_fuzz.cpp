// The readers of what a LAN request's headers say about its client: the session cookie and the
// client address. Any bytes must give an answer without a crash; a token found is one a login
// cookie could carry, and the login cookie of a token reads back as that token.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "lan/sessions.hpp"

namespace {

using namespace zelvorin;

[[noreturn]] void broken(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The x-real-ip header counts only behind a trusted proxy, so the fuzzer runs as one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("ZELVORIN_TRUST_PROXY", "1", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (const std::optional<std::string> token = lan::read_session_cookie(bytes)) {
    if (token->empty()) broken("an empty token");
    if (token->find(';') != std::string::npos) broken("a token that crosses a ';'");
    if (is_blank(token->back())) broken("a token with trailing blanks");
    for (const char c : *token) {
      if (!is_blank(c) &&
          (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)) {
        broken("a token with a byte outside visible ASCII");
      }
    }
    const std::optional<std::string> again = lan::read_session_cookie(lan::login_cookie(*token));
    if (again != token) broken("the login cookie does not read back as its token");
  }

  // The peer address and an x-real-ip header, split at the first NUL byte. The answer is never
  // empty unless the peer text itself was.
  const std::size_t split = bytes.find('\0');
  const std::string_view peer = bytes.substr(0, split);
  const std::optional<std::string_view> header =
      split == std::string_view::npos ? std::nullopt
                                      : std::optional<std::string_view>(bytes.substr(split + 1));
  const std::string client = lan::resolve_client_ip(peer, header);
  if (client.empty() && !peer.empty()) broken("a client without an address");
  return 0;
}
