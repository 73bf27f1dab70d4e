#pragma once
// One keep-alive HTTP/1.1 connection to the LAN server on 127.0.0.1, as the benchmarks' guests,
// devices and tablets use it, speaking just enough of the protocol for requests whose answers
// carry a Content-Length. A connection that breaks is opened again on the next request, and the
// broken request counts as failed (status 0). One thread at a time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zelvorin::bench {

// One answer: its status (0 when the connection failed), its body and its Set-Cookie value.
struct LanAnswer {
  int status = 0;
  std::string body;
  std::string set_cookie;
};

class LanClient {
 public:
  explicit LanClient(std::uint16_t port) : port_(port) {}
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
  int fd_ = -1;
};

}  // namespace zelvorin::bench
