#pragma once
// Printers that misbehave on purpose, for the reliability tests: a peer that accepts a job and
// then never reads it or hangs up half way, and a look at the kernel's socket table that tells
// when a connect to a listener is still waiting for its answer. All of it is plain sockets on
// 127.0.0.1, used from the test's own thread while the print runs on another.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace zelvorin::testing {

// How long a helper waits for the print to reach the printer before the test gives up. It only
// keeps a broken test from hanging; nothing is measured against it.
inline constexpr std::chrono::seconds kReachSafetyNet{20};

// The local port of a socket, or 0.
inline std::uint16_t local_port(int fd) {
  sockaddr_storage storage{};
  socklen_t length = sizeof(storage);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
  if (storage.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
  }
  return 0;
}

// Whether an IPv4 socket of this machine is in SYN_SENT towards the port, from a local port that
// is not one of `except`: a connect that the listener's kernel has not answered yet.
inline bool connect_waiting_for(std::uint16_t port, const std::set<std::uint16_t>& except) {
  constexpr unsigned kSynSent = 0x02;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column heading
  while (std::getline(table, line)) {
    unsigned local_address = 0, local = 0, remote_address = 0, remote = 0, state = 0;
    if (std::sscanf(line.c_str(), " %*u: %8X:%4X %8X:%4X %2X", &local_address, &local,
                    &remote_address, &remote, &state) != 5) {
      continue;
    }
    if (state == kSynSent && remote == port &&
        except.count(static_cast<std::uint16_t>(local)) == 0) {
      return true;
    }
  }
  return false;
}

// A listening socket on 127.0.0.1 with a port of the kernel's choosing. Its backlog and receive
// buffer are chosen by the test: a backlog of 0 with its place taken never answers a connect, and
// a small receive buffer fills at once when nobody reads.
class FaultListener {
 public:
  FaultListener(int backlog, int receive_buffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (receive_buffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd_, backlog) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    port_ = local_port(fd_);
  }
  FaultListener(const FaultListener&) = delete;
  FaultListener& operator=(const FaultListener&) = delete;
  ~FaultListener() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool valid() const { return fd_ >= 0 && port_ != 0; }
  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }

  // Starts a connect without waiting for it and leaves it open, so that it takes a place in the
  // accept queue. Answers the client socket, which the caller closes.
  int connect_client() const {
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    return client;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Polls the condition until it holds or the safety net runs out; true when it held.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kReachSafetyNet;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Accepts the next connection of a listening socket; -1 when none arrived within the safety net.
inline int accept_connection(int listener_fd) {
  pollfd entry{listener_fd, POLLIN, 0};
  const int wait_ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kReachSafetyNet).count());
  if (::poll(&entry, 1, wait_ms) <= 0) return -1;
  return ::accept4(listener_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

// Reads at least one byte of the job; false when nothing came within the safety net.
inline bool read_some(int fd) {
  pollfd entry{fd, POLLIN, 0};
  const int wait_ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kReachSafetyNet).count());
  if (::poll(&entry, 1, wait_ms) <= 0) return false;
  char buffer[512];
  return ::recv(fd, buffer, sizeof(buffer), 0) > 0;
}

// Hangs up at once with a reset, as a printer that is switched off half way through a job does.
inline void hang_up(int fd) {
  const linger abort_now{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_now, sizeof(abort_now));
  ::close(fd);
}

}  // namespace zelvorin::testing
