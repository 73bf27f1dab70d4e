#pragma once
// A stand-in network printer for the printing tests: a TCP socket on a loopback address with a
// port of the kernel's choosing. A finished connect lands in its accept queue even before the
// test accepts it, so a test prints first and reads the job afterwards on the same thread.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace zelvorin::testing {

class PrinterListener {
 public:
  struct Options {
    // The loopback address to bind, IPv4 or IPv6 literal.
    std::string address = "127.0.0.1";
    // 0 lets the kernel choose.
    std::uint16_t port = 0;
    // When false the socket is bound but never listens, so a connect to it is refused.
    bool listen = true;
    int backlog = 8;
    // A small receive buffer makes a listener that never reads fill up quickly; 0 keeps the
    // default.
    int receive_buffer = 0;
  };

  PrinterListener() : PrinterListener(Options{}) {}
  explicit PrinterListener(const Options& options) {
    if (!open(options)) close();
  }
  PrinterListener(const PrinterListener&) = delete;
  PrinterListener& operator=(const PrinterListener&) = delete;
  ~PrinterListener() { close(); }

  bool valid() const { return fd_ >= 0; }
  std::uint16_t port() const { return port_; }

  // True when a connection is waiting to be accepted.
  bool has_waiting_connection() const {
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
  }

  // Accepts the next connection and reads it to its end. The waits are a safety net against a
  // hanging test, not a measure of anything: a job that was sent is already queued.
  std::optional<std::vector<std::uint8_t>> receive_job() const {
    if (!wait_readable(fd_)) return std::nullopt;
    const int conn = ::accept(fd_, nullptr, nullptr);
    if (conn < 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    for (;;) {
      if (!wait_readable(conn)) break;
      const ssize_t n = ::recv(conn, buffer, sizeof(buffer), 0);
      if (n <= 0) {
        ::close(conn);
        if (n < 0) return std::nullopt;
        return bytes;
      }
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(conn);
    return std::nullopt;
  }

  // Starts a connection to this listener without waiting for it, and leaves it open: it takes a
  // place in the accept queue. Answers the client socket, which the caller closes.
  int connect_client() const {
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in in4{};
    in4.sin_family = AF_INET;
    in4.sin_port = htons(port_);
    ::inet_pton(AF_INET, "127.0.0.1", &in4.sin_addr);
    ::connect(client, reinterpret_cast<sockaddr*>(&in4), sizeof(in4));
    return client;
  }

  // The first of the listeners that has a connection waiting, or none. Waits as receive_job does.
  static const PrinterListener* first_reached(const PrinterListener& a, const PrinterListener& b) {
    pollfd entries[2] = {{a.fd_, POLLIN, 0}, {b.fd_, POLLIN, 0}};
    if (::poll(entries, 2, 10000) <= 0) return nullptr;
    return (entries[0].revents & POLLIN) != 0 ? &a : &b;
  }

 private:
  bool open(const Options& options) {
    const bool v6 = options.address.find(':') != std::string::npos;
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (options.receive_buffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &options.receive_buffer,
                   sizeof(options.receive_buffer));
    }
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
      const int only_v6 = 1;
      ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &only_v6, sizeof(only_v6));
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(options.port);
      if (::inet_pton(AF_INET6, options.address.c_str(), &in6->sin6_addr) != 1) return false;
      length = sizeof(sockaddr_in6);
    } else {
      auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
      in4->sin_family = AF_INET;
      in4->sin_port = htons(options.port);
      if (::inet_pton(AF_INET, options.address.c_str(), &in4->sin_addr) != 1) return false;
      length = sizeof(sockaddr_in);
    }
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0) return false;
    if (options.listen && ::listen(fd_, options.backlog) != 0) return false;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return false;
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    return true;
  }
  static bool wait_readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 10000) > 0;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace zelvorin::testing
