#pragma once
// The open connections of one LAN server and what each may still take: a request's header must
// come within 10 s and its body within 30 s, a keep-alive connection idle for 75 s is closed, one
// address other than this machine's own keeps at most 32 connections open, and all of them
// together stay below the process's file limit by a reserve, the oldest connection still waiting
// for a request being closed to make room for a new one. Without these a phone on the café's
// Wi-Fi could hold every descriptor of the process with connections that never finish a header,
// and the tablets and the till's own files would find none.
//
// The table closes nothing itself: it shuts a connection's socket down (shutdown(2) on its
// descriptor, which any thread may do), so that the read the connection has pending ends and the
// connection closes itself on its own thread. The descriptor stays valid for that because a
// connection closes its socket only through close(), under the table's lock. Every member is safe
// to call from any thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zelvorin::lan {

// The limits a server applies to its connections. The defaults are the shipped ones; tests make
// the times short.
struct ConnectionLimits {
  std::chrono::milliseconds header{
      10'000};  // from the connection's start, or the request's first byte
  std::chrono::milliseconds body{30'000};    // from the end of the header
  std::chrono::milliseconds idle{75'000};    // between one answer and the next request's first byte
  std::chrono::milliseconds answer{60'000};  // for the client to take the whole answer
  std::chrono::milliseconds linger{10'000};  // reading past an unread body after an early answer
  std::size_t per_address = 32;              // for any address but 127.0.0.1 and ::1
  // Open connections in all; 0 takes the process's file limit less kFileReserve.
  std::size_t total = 0;
};

// Descriptors kept for everything but the connections: the database and its journal for the
// window, the LAN handle and its readers, backups, spool files and printer sockets, the window's
// own.
inline constexpr std::size_t kFileReserve = 128;
// How far the table may run over its cap while the connections it shut down have not closed yet;
// past that a new connection is refused outright, so that accepting never takes the reserve.
inline constexpr std::size_t kClosingSlack = 64;

// Raises the process's soft limit of open files to its hard limit and answers the soft limit then
// in force (the old one when the raise is refused).
std::size_t raise_file_limit();

// The connection cap for a file limit: the limit less kFileReserve, and never below 16.
std::size_t connection_cap(std::size_t file_limit);

// True for the addresses of this machine itself, which no per-address share limits: the
// benchmarks and a local proxy connect from them.
bool is_own_address(std::string_view ip);

class ConnectionTable {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // What a connection is doing, which says its deadline.
  enum class Phase {
    Fresh,      // accepted, its first request's header not complete: limits.header from the start
    Idle,       // between requests: limits.idle from the answer
    Header,     // a later request has begun and its header is not complete: limits.header
    Body,       // reading a body: limits.body
    Working,    // the server works on the request: no deadline of the client's
    Answering,  // sending the answer: limits.answer
    Lingering,  // reading past a body after an early answer: limits.linger
  };

 private:
  struct Entry {
    std::string address;
    int fd = -1;
    Phase phase = Phase::Fresh;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool shut = false;
    // Its key in waiting_ while it waits for a request (Fresh, Idle, Header) and is not shut.
    std::optional<std::uint64_t> waiting;
  };

 public:
  // A connection's place in the table, from admit() until close().
  using Handle = std::list<Entry>::iterator;

  ConnectionTable(ConnectionLimits limits, std::size_t cap,
                  Clock now = std::chrono::steady_clock::now);
  ConnectionTable(const ConnectionTable&) = delete;
  ConnectionTable& operator=(const ConnectionTable&) = delete;

  // Takes in a new connection from the address with its socket's descriptor, in Phase::Fresh.
  // Nothing when the address already has its share open, or the table is full and no connection
  // waits for a request: the caller then closes the socket unanswered. At the cap the connection
  // that has waited longest for a request is shut down to make room.
  std::optional<Handle> admit(std::string_view address, int fd);

  // The connection goes on to that phase; its deadline starts now. Going to a waiting phase puts
  // it last among those that wait (Header keeps its place: the request it begins is the one it
  // was waiting for). A connection already shut down stays shut.
  void enter(Handle handle, Phase phase);

  // Removes the connection and runs close_socket (which closes its descriptor) under the lock, so
  // that no shutdown of the table can meet a descriptor number that was closed and given again.
  void close(Handle handle, const std::function<void()>& close_socket);

  // True while so many connections that were shut down have not closed yet that a new one would
  // be refused: the listener then leaves new connections in the system's queue for a moment
  // instead of taking one only to close it.
  bool closing_behind() const;

  // Shuts down every connection past its deadline; answers how many.
  std::size_t expire();

  // Connections held, those shut down and not yet closed included.
  std::size_t open() const;
  std::size_t open_from(std::string_view address) const;
  std::size_t cap() const { return cap_; }
  const ConnectionLimits& limits() const { return limits_; }

 private:
  void shut(Entry& entry);
  void leave_waiting(Entry& entry);

  const ConnectionLimits limits_;
  const std::size_t cap_;
  Clock now_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_;
  // The connections that wait for a request, the longest waiting first.
  std::map<std::uint64_t, Handle> waiting_;
  std::uint64_t next_wait_ = 0;
  std::unordered_map<std::string, std::size_t> per_address_;
  std::size_t shut_open_ = 0;
};

}  // namespace zelvorin::lan
