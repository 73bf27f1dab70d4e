/*
 * Delivers bytes over TCP in fixed stages: resolve the address, connect without blocking, switch
 * to blocking writes with a time-out, then send. A failed stage ends the attempt with its own
 * text, and the Socket object closes the descriptor on each way out. Literal addresses are parsed
 * in the calling thread, while names go to a detached thread that hands its answer back through a
 * shared PendingLookup. The pending_lookups counter is shared by concurrent attempts and limits
 * those threads.
 */
#include "orders/print/print_transport.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace zelvorin::print {
namespace {

using Clock = std::chrono::steady_clock;

// Name lookups that may still be running in the background after their callers gave up.
constexpr int kMaxPendingLookups = 4;
// A slot is taken before its thread starts and given back by the thread when it ends. A caller
// that times out therefore leaves the slot occupied for as long as the lookup really runs.
std::atomic<int> pending_lookups{0};

// Holds its own copy of the socket address, so it stays valid after the getaddrinfo list is freed.
struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_UNSPEC;
};

std::optional<Address> first_address(const addrinfo* list) {
  // The length check keeps the copy below within the fixed storage.
  if (list == nullptr || list->ai_addr == nullptr ||
      list->ai_addrlen > static_cast<socklen_t>(sizeof(sockaddr_storage))) {
    return std::nullopt;
  }
  Address address;
  std::memcpy(&address.storage, list->ai_addr, list->ai_addrlen);
  address.length = list->ai_addrlen;
  address.family = list->ai_family;
  return address;
}

// One getaddrinfo call for a stream socket; flags choose between parsing a literal and a lookup.
// The int answers getaddrinfo's own result code.
std::pair<int, std::optional<Address>> lookup(const std::string& host, const std::string& port,
                                              int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
  if (rc != 0) return {rc, std::nullopt};
  std::optional<Address> address = first_address(list);
  ::freeaddrinfo(list);
  return {0, address};
}

// The hand-over between a lookup thread and the attempt waiting for it. Both hold it, so
// whichever finishes last frees it.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  std::optional<Address> address;
};

std::optional<Address> lookup_name_bounded(const std::string& host, const std::string& port) {
  // fetch_add answers the count before this call: 3 takes the last slot, 4 is turned away and
  // undoes its increment. Counting first and testing after keeps two callers from both taking the
  // last slot.
  if (pending_lookups.fetch_add(1) >= kMaxPendingLookups) {
    pending_lookups.fetch_sub(1);
    return std::nullopt;
  }
  auto pending = std::make_shared<PendingLookup>();
  try {
    // Everything is captured by value because the caller may time out and return while the lookup
    // still runs. References to its host and port would then dangle.
    std::thread([pending, host, port] {
      std::optional<Address> address = lookup(host, port, AI_NUMERICSERV).second;
      {
        // done and address are set together under the mutex, so a waiter that sees done also sees
        // the finished address.
        std::lock_guard guard(pending->mutex);
        pending->address = address;
        pending->done = true;
      }
      pending->done_signal.notify_all();
      pending_lookups.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    // The thread never started and cannot give back its slot, so it is released here.
    pending_lookups.fetch_sub(1);
    return std::nullopt;
  }
  std::unique_lock guard(pending->mutex);
  // The predicate covers a lookup that finished before the wait began, as well as wake-ups without
  // a signal. The wait releases the mutex, which the thread needs to store its answer.
  if (!pending->done_signal.wait_for(guard, kPrinterTimeout, [&] { return pending->done; })) {
    return std::nullopt;
  }
  return pending->address;
}

std::optional<Address> resolve(std::string host, std::int64_t port) {
  // A zero byte would end the C string early, and getaddrinfo would look up only the part before
  // it.
  if (port < 1 || port > 65535 || host.find('\0') != std::string::npos) return std::nullopt;
  // getaddrinfo expects an IPv6 literal without brackets, so "[::1]" is passed on as "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string port_text = std::to_string(port);
  auto [rc, literal] = lookup(host, port_text, AI_NUMERICHOST | AI_NUMERICSERV);
  if (rc == 0) return literal;
  // With AI_NUMERICHOST, EAI_NONAME is the answer for text that is not a literal, so only that
  // code leads to a name lookup. Other codes end the attempt.
  if (rc != EAI_NONAME) return std::nullopt;
  return lookup_name_bounded(host, port_text);
}

// Owns one descriptor and closes it on destruction. Copying is disabled because two owners would
// close the same number twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Waits until the non-blocking connect has finished or the time-out has passed; true when it
// finished without error.
bool finish_connect(int fd) {
  // The deadline is fixed once, so an interrupted poll resumes with only the remaining time
  // instead of a fresh time-out.
  const Clock::time_point deadline = Clock::now() + kPrinterTimeout;
  for (;;) {
    // Rounded up, so a remainder of 0.4 ms is polled as 1 ms instead of counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // poll also reports a socket as ready when its connect failed. SO_ERROR holds the actual
    // result, with 0 meaning connected.
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    return error == 0;
  }
}

// Puts the socket back into blocking mode with the send time-out, so each write that cannot go
// on waits at most kPrinterTimeout.
bool set_send_timeout(int fd) {
  // SO_SNDTIMEO has no effect on a non-blocking socket, so that flag is cleared first and the
  // others are kept.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(kPrinterTimeout);
  // timeval takes whole seconds and the rest in microseconds: 800 ms is 800000 microseconds,
  // giving 0 and 800000.
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(micros.count() / 1000000);
  timeout.tv_usec = static_cast<suseconds_t>(micros.count() % 1000000);
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) == 0;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a connection closed by the printer into an error return instead of a
    // SIGPIPE, which would end the process by default. A send that times out without taking a byte
    // returns -1 and ends the attempt. A partial send continues from the new offset.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> send_to_printer(const db::Printer& printer,
                                           std::span<const std::uint8_t> bytes) {
  const std::optional<Address> address = resolve(printer.host, printer.port);
  if (!address) return std::string(kUnresolved);

  Socket socket(::socket(address->family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0) return std::string(kConnectFailed);
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address->storage),
                address->length) != 0) {
    // EINPROGRESS is the normal answer of a non-blocking connect and means waiting for the result.
    // A connect that succeeds at once skips the wait.
    if (errno != EINPROGRESS || !finish_connect(socket.fd())) return std::string(kConnectFailed);
  }
  if (!set_send_timeout(socket.fd())) return std::string(kTimeoutNotSet);
  if (!write_all(socket.fd(), bytes)) return std::string(kSendFailed);
  // Success means the system accepted all the bytes for sending; it does not confirm that the
  // printer put them on paper.
  return std::nullopt;
}

}  // namespace zelvorin::print
