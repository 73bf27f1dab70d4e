#pragma once
// One keep-alive HTTP/1.1 connection to the LAN server on 127.0.0.1, as the benchmarks' guests,
// devices, tablets and cashiers use it, speaking just enough of the protocol for requests whose
// answers carry a Content-Length (every answer of the server does), optionally from a chosen
// loopback address so that a run can stand in for many phones. A connection that breaks is opened
// again on the next request, and the broken request counts as failed (status 0). One thread at a
// time. Also the body of a command and the staff login that the LAN's command endpoint takes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zelvorin::bench {

// One answer: its status (0 when the connection failed), its body and its Set-Cookie value.
struct LanAnswer {
  int status = 0;
  std::string body;
  std::string set_cookie;
};

class LanClient {
 public:
  // Connects from `from` (an address of 127.0.0.0/8) when given, else from the system's choice.
  explicit LanClient(std::uint16_t port, std::string from = {})
      : port_(port), from_(std::move(from)) {}
  LanClient(const LanClient&) = delete;
  LanClient& operator=(const LanClient&) = delete;
  ~LanClient() { close_socket(); }

  // The status of a GET's answer, or 0 when the connection failed.
  int get(const std::string& target) { return exchange("GET " + target, {}, {}).status; }

  // A POST of a JSON body, with the session cookie when given.
  LanAnswer post(const std::string& target, std::string_view json_body,
                 std::string_view cookie = {}) {
    return exchange("POST " + target, json_body, cookie);
  }

 private:
  LanAnswer exchange(const std::string& request_line, std::string_view body,
                     std::string_view cookie) {
    LanAnswer answer;
    if (fd_ < 0 && !open_socket()) return answer;
    std::string request = request_line + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nConnection: keep-alive\r\n";
    if (!cookie.empty()) request += "Cookie: " + std::string(cookie) + "\r\n";
    if (request_line.starts_with("POST ")) {
      request +=
          "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n";
    }
    request += "\r\n";
    request += body;
    if (!send_all(request)) return fail();
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (!read_more(head)) return fail();
    }
    const std::size_t head_end = head.find("\r\n\r\n") + 4;
    std::string lower = head.substr(0, head_end);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t length_at = lower.find("\r\ncontent-length:");
    if (lower.size() < 12 || length_at == std::string::npos) return fail();
    answer.status = std::atoi(lower.c_str() + 9);
    const std::size_t length = std::strtoull(lower.c_str() + length_at + 17, nullptr, 10);
    if (const std::size_t cookie_at = lower.find("\r\nset-cookie:");
        cookie_at != std::string::npos) {
      const std::size_t from = head.find_first_not_of(' ', cookie_at + 13);
      answer.set_cookie = head.substr(from, head.find_first_of(";\r", from) - from);
    }
    answer.body = head.substr(head_end);
    while (answer.body.size() < length) {
      if (!read_more(answer.body)) return fail();
    }
    return answer;
  }

  bool open_socket() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (!from_.empty() && (::inet_pton(AF_INET, from_.c_str(), &local.sin_addr) != 1 ||
                           ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)) {
      close_socket();
      return false;
    }
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close_socket();
      return false;
    }
    return true;
  }
  void close_socket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  LanAnswer fail() {
    close_socket();
    return {};
  }
  bool send_all(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool read_more(std::string& into) {
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  std::uint16_t port_;
  std::string from_;
  int fd_ = -1;
};

// The body that POST /api/command takes for the command `name` with its arguments.
inline std::string command_body(const char* name, nlohmann::json args) {
  return nlohmann::json{{"cmd", name}, {"args", std::move(args)}}.dump();
}

// Logs the member of `pin` in over the connection and returns the session's cookie
// ("zelvorin_session=..."), for the requests his devices send; throws when the login fails.
inline std::string log_in(LanClient& client, const std::string& pin) {
  const LanAnswer answer =
      client.post("/api/command", command_body("verify_pin", {{"pin_code", pin}}));
  if (answer.status != 200 || answer.set_cookie.empty()) {
    throw std::runtime_error("the login failed: " + answer.body);
  }
  return answer.set_cookie;
}

}  // namespace zelvorin::bench
