#include "lan/server.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/text.hpp"
#include "lan/answer_headers.hpp"
#include "lan/connection_table.hpp"
#include "lan/router.hpp"
#include "lan/state.hpp"
#include "lan/static_files.hpp"

namespace zelvorin::lan {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr int kListenBacklog = 128;
// Any address outside the local network serves: connecting a UDP socket sends nothing, it only
// makes the system choose the outgoing interface.
constexpr std::string_view kProbeAddress = "1.1.1.1";
constexpr unsigned short kProbePort = 80;
// How long the accept loop rests after a failed accept (for example when no file descriptor is
// left), so that it does not spin.
constexpr std::chrono::milliseconds kAcceptRetry{100};
// How long the accept loop waits while the connections it shut down to make room are still
// closing (a burst of new connections at the cap).
constexpr std::chrono::milliseconds kClosingPause{2};
// How much of a refused request is read and dropped before the connection closes.
constexpr std::size_t kLingerLimit = 8 * 1024 * 1024;
// The largest request line and header block read. Cookies are kept per host, not per port, so a
// browser sends this server every cookie that other local services set on the same address; the
// parser's own default of 8 KiB would refuse such a browser every page.
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
// How often connections past their deadline are shut down: a deadline is kept to within this.
constexpr std::chrono::milliseconds kExpiryPass{250};

// Names the calling thread and gives it the LAN's lower priority (a thread's nice value is its
// own on Linux). A refusal leaves the thread at its priority, which only costs the till time.
void start_lan_thread(const char* name) {
  pthread_setname_np(pthread_self(), name);
  const auto thread_id = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread_id);
  if (errno == 0 && current < kLanThreadNice) {
    ::setpriority(PRIO_PROCESS, thread_id, kLanThreadNice);
  }
}

// Runs the context until it is stopped. A handler of ours never throws, but should one do, the
// thread must go on serving rather than end the server.
void run_until_stopped(asio::io_context& context) {
  for (;;) {
    try {
      context.run();
      return;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "LAN işleyici hatası: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "LAN işleyici hatası\n");
    }
  }
}

// As many connection threads as the LAN keeps readers (half the processors, two to eight): each
// thread that reads holds one reader, and the other half of the machine stays with the counter.
// One thread per processor cost more than it gave: with 64 connections on 15 processors the
// threads' competition for the processors made every request slower (health itself served about
// 40 % fewer a second) and the till's own writes waited longer for the disk.
unsigned connection_thread_count() { return static_cast<unsigned>(lan_reader_count()); }

// Two, so that one guest's post reads while another's writes or waits on a printer.
constexpr unsigned kGuestThreads = 2;

}  // namespace

// Everything one server owns. The connections' context is declared before the worker pool's, so
// the pool's pending jobs (which hold connections) are destroyed while the sockets' context still
// exists.
struct LanServer::Runtime {
  explicit Runtime(const ConnectionLimits& limits)
      : connection_threads(connection_thread_count()),
        connections(limits, limits.total != 0 ? limits.total : connection_cap(raise_file_limit())),
        acceptor(io),
        pool_guard(asio::make_work_guard(pool)),
        guests_guard(asio::make_work_guard(guests)),
        accept_retry(io),
        expiry(io) {}

  void stop() {
    io.stop();
    pool.stop();
    guests.stop();
  }

  // Database work runs on the connection thread that read its request, so that the answer leaves
  // without waking another thread twice (over to the pool and back); but only when no other
  // database work is under way or queued, and only when there are other connection threads:
  // they stay free for health, status, files and new connections however long the database lock
  // is held, and work that comes while some is under way (many tablets at once) queues on the
  // pool as before instead of adding a waiter on the lock. True when the caller may go ahead; it
  // then calls leave_database_work() once done.
  bool enter_database_work() {
    if (connection_threads < 2) return false;
    unsigned idle = 0;
    return database_work.compare_exchange_strong(idle, 1, std::memory_order_acquire,
                                                 std::memory_order_relaxed);
  }
  // Counts work handed to the pool, from before it is queued until it has run.
  void queue_database_work() { database_work.fetch_add(1, std::memory_order_relaxed); }
  void leave_database_work() { database_work.fetch_sub(1, std::memory_order_release); }

  // As many as can work at once: one on each reader and one on the writer, and one more that
  // waits on a printer or the writer's lock meanwhile. More would only wait on the readers.
  unsigned pool_threads() const {
    const db::ReadPool* readers = state->database.readers();
    const auto reading = static_cast<unsigned>(readers != nullptr ? readers->capacity() : 0);
    return std::max(2u, reading + 2);
  }

  const unsigned connection_threads;
  // Database work under way on a connection thread or on the pool, or queued for the pool.
  std::atomic<unsigned> database_work{0};
  // Declared before the contexts, so that it outlives every connection they hold.
  ConnectionTable connections;

  // Set once the listener is bound, before the server thread starts; read-only afterwards.
  std::shared_ptr<LanState> state;
  Router router;
  asio::io_context io;    // connections: accept, read, write, quick handlers
  asio::io_context pool;  // handlers that may wait on the database lock or a printer
  tcp::acceptor acceptor;
  asio::executor_work_guard<asio::io_context::executor_type> pool_guard;
  // Guests' posts (Work::Guest), on threads of their own: however many guests post, they hold
  // these and no more, and a staff command never queues behind them.
  asio::io_context guests;
  asio::executor_work_guard<asio::io_context::executor_type> guests_guard;
  asio::steady_timer accept_retry;
  asio::steady_timer expiry;
};

namespace {

using Runtime = LanServer::Runtime;

// One client connection: requests are read and answered one after another (HTTP/1.1 keep-alive).
// Between requests the connection holds only a pending wait for the socket to become readable: no
// thread and no buffer. Exactly one operation of a connection is under way at any time, so its
// members need no lock even though its handlers run on different threads. Its deadlines are kept
// by the server's connection table, which shuts the socket down when one passes; the pending read
// then ends and the connection closes.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(tcp::socket socket, Runtime& runtime, PeerAddress peer,
                 ConnectionTable::Handle entry)
      : socket_(std::move(socket)), runtime_(runtime), peer_(std::move(peer)), entry_(entry) {}
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;
  ~HttpConnection() { close(); }

  void start() {
    // The socket's own calls return at once instead of waiting (the asynchronous ones are not
    // changed by it), so an answer can be sent without waiting from the thread that made it.
    beast::error_code error;
    socket_.non_blocking(true, error);
    sends_at_once_ = !error;
    read_header();
  }

 private:
  void enter(ConnectionTable::Phase phase) {
    if (entry_) runtime_.connections.enter(*entry_, phase);
  }

  // Between requests: the next one's header is read once its first bytes are there, and must
  // then be complete within the header time; until they come, the idle time runs. Bytes that came
  // with the last request (a client that sends ahead) begin the next one at once.
  void wait_for_request() {
    if (buffer_.size() > 0) {
      enter(ConnectionTable::Phase::Header);
      return read_header();
    }
    // An idle connection keeps no buffer; thousands of them cost little.
    buffer_.shrink_to_fit();
    enter(ConnectionTable::Phase::Idle);
    socket_.async_wait(tcp::socket::wait_read,
                       [self = shared_from_this()](beast::error_code error) {
                         self->guarded([&] {
                           if (error) return self->close();
                           self->enter(ConnectionTable::Phase::Header);
                           self->read_header();
                         });
                       });
  }

  void read_header() {
    header_parser_.emplace();
    // The limit is set per route once the header says which route it is.
    header_parser_->body_limit(boost::none);
    header_parser_->header_limit(kHeaderLimit);
    http::async_read_header(socket_, buffer_, *header_parser_,
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                              self->guarded([&] { self->on_header(error); });
                            });
  }

  void on_header(beast::error_code error) {
    if (error) return fail_read(error);
    enter(ConnectionTable::Phase::Working);
    const auto& header = header_parser_->get();
    request_ = Request{};
    request_.method = std::string(header.method_string());
    request_.target = origin_form(header.target());
    for (const auto& field : header) {
      request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    request_.peer = peer_;
    keep_alive_ = header.keep_alive();
    head_request_ = header.method() == http::verb::head;
    const bool wants_continue = beast::iequals(header[http::field::expect], "100-continue");
    // A request for another host, or a post from another site's page, is refused before anything
    // else is looked at; its body is not read.
    if (auto refused = runtime_.router.refuse_foreign(request_)) {
      keep_alive_ = false;
      linger_ = !header_parser_->is_done();
      return write(std::move(*refused));
    }
    match_ = runtime_.router.match(request_.method, request_.path());

    if (header_parser_->is_done()) return answer();
    if (match_.body == BodyUse::Read) {
      body_parser_.emplace(std::move(*header_parser_));
      header_parser_.reset();
      const auto length = body_parser_->content_length();
      if (length && *length > kBodyLimit) return refuse_body();
      // A chunked body is counted against the limit as it arrives.
      body_parser_->body_limit(kBodyLimit);
      return with_continue(wants_continue, [this] { read_body(); });
    }
    drain_parser_.emplace(std::move(*header_parser_));
    header_parser_.reset();
    drain_parser_->body_limit(boost::none);
    with_continue(wants_continue, [this] { drain_body(); });
  }

  // A client that asked to wait for consent before sending its body gets it first.
  template <class Next>
  void with_continue(bool wants_continue, Next next) {
    if (!wants_continue) return next();
    continue_ = std::make_unique<http::response<http::empty_body>>(http::status::continue_, 11);
    enter(ConnectionTable::Phase::Answering);
    http::async_write(socket_, *continue_,
                      [self = shared_from_this(), next](beast::error_code error, std::size_t) {
                        self->guarded([&] {
                          self->continue_.reset();
                          if (error) return self->close();
                          next();
                        });
                      });
  }

  void read_body() {
    enter(ConnectionTable::Phase::Body);
    // A small body usually came with its header: it is parsed from the buffer at once instead of
    // through another completion, which another connection thread might pick up.
    beast::error_code parsed;
    if (parse_buffered_body(parsed)) return body_read(parsed);
    http::async_read(socket_, buffer_, *body_parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       self->guarded([&] { self->body_read(error); });
                     });
  }

  // True when the body parser is done or failed on what the buffer holds; `error` then tells
  // which. False when it needs more bytes from the socket.
  bool parse_buffered_body(beast::error_code& error) {
    body_parser_->eager(true);
    while (buffer_.size() > 0 && !body_parser_->is_done()) {
      const std::size_t used = body_parser_->put(buffer_.data(), error);
      buffer_.consume(used);
      if (error == http::error::need_more) {
        error = {};
        return false;
      }
      if (error) return true;
      if (used == 0) return false;
    }
    return body_parser_->is_done();
  }

  void body_read(beast::error_code error) {
    if (error == http::error::body_limit) return refuse_body();
    if (error) return fail_read(error);
    enter(ConnectionTable::Phase::Working);
    request_.body = std::move(body_parser_->get().body());
    body_parser_.reset();
    answer();
  }

  // Reads past a body that the route does not use, a piece at a time, so that the connection can
  // carry the next request; its size does not matter.
  void drain_body() {
    if (!drain_buffer_) {
      drain_buffer_ = std::make_unique<DrainBuffer>();
      enter(ConnectionTable::Phase::Body);
    }
    auto& body = drain_parser_->get().body();
    body.data = drain_buffer_->data();
    body.size = drain_buffer_->size();
    http::async_read(socket_, buffer_, *drain_parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       self->guarded([&] {
                         if (error == http::error::need_buffer) error = {};
                         if (error) return self->fail_read(error);
                         if (!self->drain_parser_->is_done()) return self->drain_body();
                         self->drain_parser_.reset();
                         self->drain_buffer_.reset();
                         self->enter(ConnectionTable::Phase::Working);
                         self->answer();
                       });
                     });
  }

  void refuse_body() {
    // The rest of the body is not read, so the connection cannot carry another request.
    keep_alive_ = false;
    linger_ = true;
    write(body_too_large_response());
  }

  void fail_read(beast::error_code error) {
    if (error.category() == http::make_error_code(http::error::end_of_stream).category() &&
        error != http::error::end_of_stream && error != http::error::partial_message) {
      // A request that does not parse gets an answer before the connection closes.
      keep_alive_ = false;
      linger_ = true;
      head_request_ = false;
      enter(ConnectionTable::Phase::Working);
      return write(text_response(400, "Bad Request"));
    }
    close();
  }

  void answer() {
    const Work work = runtime_.router.work_of(match_, request_);
    if (work == Work::Inline) return write(runtime_.router.run(match_, request_));
    if (work == Work::Guest) {
      asio::post(runtime_.guests, [self = shared_from_this()] {
        Response response = self->run_route();
        self->guarded([&] { self->write(std::move(response)); });
      });
      return;
    }
    if (work == Work::Reads) {
      // Work that only reads runs here whenever the writer or a reader is free at once: it then
      // waits for nothing, and the answer leaves from this thread without any hand-over. The
      // writer comes first, as its pages are still in memory after the LAN's own writes; it and
      // a reader alike are held for the whole request, whose reads (the session check and the
      // command) take no other and run in one read transaction.
      std::optional<Response> response;
      {
        const db::ReservedReader reader(runtime_.state->database,
                                        db::ReservedReader::Reserve::WriterWhenFree,
                                        db::ReservedReader::Snapshot::Shared);
        if (reader.held()) response = run_route();
      }
      if (response) return write(std::move(*response));
    }
    if (runtime_.enter_database_work()) {
      Response response;
      {
        const DatabaseWorkTaken taken(runtime_);
        response = run_route();
      }
      return write(std::move(response));
    }
    // Other database work is under way: the pool takes this one, and its thread writes the answer
    // itself, so the reply does not wait for a connection thread to wake. The write's completion
    // comes back to the connection threads.
    runtime_.queue_database_work();
    try {
      asio::post(runtime_.pool, [self = shared_from_this()] {
        Response response;
        {
          const DatabaseWorkTaken taken(self->runtime_);
          response = self->run_route();
        }
        self->guarded([&] { self->write(std::move(response)); });
      });
    } catch (...) {
      runtime_.leave_database_work();
      throw;
    }
  }

  // Counts the database work as done however it ends.
  struct DatabaseWorkTaken {
    explicit DatabaseWorkTaken(Runtime& taken) : runtime(taken) {}
    Runtime& runtime;
    DatabaseWorkTaken(const DatabaseWorkTaken&) = delete;
    DatabaseWorkTaken& operator=(const DatabaseWorkTaken&) = delete;
    ~DatabaseWorkTaken() { runtime.leave_database_work(); }
  };

  Response run_route() {
    try {
      return runtime_.router.run(match_, request_);
    } catch (...) {
      return internal_error_response();
    }
  }

  void write(Response response) {
    // Whatever made the answer, it carries the headers every answer does; one without a caching
    // rule of its own (the HTTP layer's refusals, a web file that could not be read) is never
    // stored.
    add_answer_headers(response, CacheRule::NoStore);
    enter(ConnectionTable::Phase::Answering);
    auto message = std::make_unique<http::response<http::string_body>>();
    message->version(11);
    message->result(static_cast<unsigned>(response.status));
    if (response.content_type) message->set(http::field::content_type, *response.content_type);
    for (auto& [name, value] : response.headers) message->insert(name, value);
    message->body() = std::move(response.body);
    message->keep_alive(keep_alive_);
    message->prepare_payload();
    // A HEAD answer carries the length of the body it would have had, but not the body.
    if (head_request_) message->body().clear();
    response_ = std::move(message);
    serializer_.emplace(*response_);
    // Most answers fit in the socket's send buffer: sent here at once, the next read starts from
    // this thread too, without a completion handed to a connection thread. What the socket does
    // not take now is written as it drains.
    beast::error_code error;
    if (sends_at_once_ && send_without_waiting(error)) return written(error);
    http::async_write(socket_, *serializer_,
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                        self->guarded([&] { self->written(error); });
                      });
  }

  // Writes as much of the answer as the socket takes without waiting. True when it is all sent or
  // the socket failed (`error` then says which); false when the rest must wait for the socket.
  bool send_without_waiting(beast::error_code& error) {
    while (!serializer_->is_done()) {
      bool full = false;
      serializer_->next(error, [&](beast::error_code& failed, const auto& buffers) {
        const std::size_t sent = socket_.write_some(buffers, failed);
        if (failed == asio::error::would_block || failed == asio::error::try_again) {
          failed = {};
          full = true;
        }
        if (sent > 0) serializer_->consume(sent);
      });
      if (error) return true;
      if (full) return false;
    }
    return true;
  }

  void written(beast::error_code error) {
    serializer_.reset();
    response_.reset();
    if (!error && linger_) return linger();
    if (error || !keep_alive_) return close();
    wait_for_request();
  }

  // After an answer sent before the request was read to its end: closing at once would make the
  // system reset the connection over the unread bytes, and the client could lose the answer. So
  // the sending side is shut and what the client still sends is read and dropped, up to a bound,
  // until it closes its side.
  void linger() {
    if (!drain_buffer_) {
      drain_buffer_ = std::make_unique<DrainBuffer>();
      enter(ConnectionTable::Phase::Lingering);
      beast::error_code ignored;
      socket_.shutdown(tcp::socket::shutdown_send, ignored);
    }
    socket_.async_read_some(asio::buffer(*drain_buffer_),
                            [self = shared_from_this()](beast::error_code error, std::size_t got) {
                              self->guarded([&] {
                                self->lingered_ += got;
                                if (error || self->lingered_ > kLingerLimit) return self->close();
                                self->linger();
                              });
                            });
  }

  // Closes the socket and leaves the table, once; the table closes it under its lock.
  void close() {
    const auto close_socket = [this] {
      beast::error_code ignored;
      socket_.shutdown(tcp::socket::shutdown_send, ignored);
      socket_.close(ignored);
    };
    if (!entry_) return close_socket();
    const ConnectionTable::Handle entry = *entry_;
    entry_.reset();
    runtime_.connections.close(entry, close_socket);
  }

  // No exception may leave an Asio handler: it would end the thread that runs it.
  template <class F>
  void guarded(F&& step) noexcept {
    try {
      step();
    } catch (...) {
      close();
    }
  }

  using DrainBuffer = std::array<char, 16 * 1024>;

  tcp::socket socket_;
  Runtime& runtime_;
  const PeerAddress peer_;
  std::optional<ConnectionTable::Handle> entry_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> header_parser_;
  std::optional<http::request_parser<http::string_body>> body_parser_;
  std::optional<http::request_parser<http::buffer_body>> drain_parser_;
  // Only while a body is read past or the connection lingers.
  std::unique_ptr<DrainBuffer> drain_buffer_;
  std::unique_ptr<http::response<http::empty_body>> continue_;
  std::unique_ptr<http::response<http::string_body>> response_;
  std::optional<http::response_serializer<http::string_body>> serializer_;
  RouteMatch match_;
  Request request_;
  bool keep_alive_ = true;
  bool sends_at_once_ = false;
  bool head_request_ = false;
  bool linger_ = false;
  std::size_t lingered_ = 0;
};

void accept_next(Runtime& runtime) {
  if (runtime.connections.closing_behind()) {
    runtime.accept_retry.expires_after(kClosingPause);
    runtime.accept_retry.async_wait([&runtime](beast::error_code error) {
      if (error == asio::error::operation_aborted) return;
      try {
        accept_next(runtime);
      } catch (...) {
      }
    });
    return;
  }
  runtime.acceptor.async_accept(runtime.io, [&runtime](beast::error_code error,
                                                       tcp::socket socket) {
    try {
      if (error == asio::error::operation_aborted) return;
      if (error) {
        runtime.accept_retry.expires_after(kAcceptRetry);
        runtime.accept_retry.async_wait([&runtime](beast::error_code) {
          try {
            accept_next(runtime);
          } catch (...) {
          }
        });
        return;
      }
      beast::error_code peer_error;
      const tcp::endpoint peer = socket.remote_endpoint(peer_error);
      if (!peer_error) {
        PeerAddress address{peer.address().to_string(), peer.port()};
        // A connection the table has no room for is closed unanswered: its address holds its
        // share already, or every place is taken by requests under way.
        if (const auto entry = runtime.connections.admit(address.ip, socket.native_handle())) {
          std::make_shared<HttpConnection>(std::move(socket), runtime, std::move(address), *entry)
              ->start();
        }
      }
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "LAN dinleyici: %s\n", failure.what());
    } catch (...) {
    }
    try {
      accept_next(runtime);
    } catch (...) {
    }
  });
}

// Shuts down the connections past their deadline, again and again until the server stops.
void expire_next(Runtime& runtime) {
  runtime.expiry.expires_after(kExpiryPass);
  runtime.expiry.async_wait([&runtime](beast::error_code error) {
    if (error == asio::error::operation_aborted) return;
    try {
      runtime.connections.expire();
      expire_next(runtime);
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "LAN bağlantı süreleri: %s\n", failure.what());
    } catch (...) {
    }
  });
}

// The body of the thread "zelvorin-lan": the connection threads (this one among them) and the
// pool's threads, until the server is stopped.
void lan_runtime_thread(std::shared_ptr<Runtime> runtime) {
  start_lan_thread("zelvorin-lan");
  std::vector<std::thread> threads;
  try {
    accept_next(*runtime);
    expire_next(*runtime);
    const unsigned count = runtime->connection_threads;
    for (unsigned i = 0; i + 1 < count; ++i) {
      threads.emplace_back([runtime] {
        start_lan_thread("zelvorin-lan-io");
        run_until_stopped(runtime->io);
      });
    }
    for (unsigned i = 0; i < kGuestThreads; ++i) {
      threads.emplace_back([runtime] {
        start_lan_thread("zelvorin-lan-gst");
        run_until_stopped(runtime->guests);
      });
    }
    for (unsigned i = 0; i < runtime->pool_threads(); ++i) {
      threads.emplace_back([runtime] {
        start_lan_thread("zelvorin-lan-db");
        run_until_stopped(runtime->pool);
      });
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "LAN çalışma zamanı: %s\n", error.what());
    runtime->stop();
  }
  run_until_stopped(runtime->io);
  for (std::thread& thread : threads) thread.join();
}

// The address of this machine on the local network, when the system has a route outward.
std::optional<std::string> lan_address(asio::io_context& io) {
  beast::error_code error;
  asio::ip::udp::socket probe(io);
  probe.open(asio::ip::udp::v4(), error);
  if (error) return std::nullopt;
  std::optional<std::string> found;
  probe.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0), error);
  if (!error) {
    const auto target = asio::ip::make_address_v4(kProbeAddress, error);
    if (!error) probe.connect(asio::ip::udp::endpoint(target, kProbePort), error);
  }
  if (!error) {
    const auto local = probe.local_endpoint(error);
    if (!error && local.address().is_v4()) {
      const auto address = local.address().to_v4();
      if (!address.is_unspecified() && address.to_bytes()[0] != 127) found = address.to_string();
    }
  }
  probe.close(error);
  return found;
}

}  // namespace

db::LanStatus make_disabled_status(std::string message) {
  return db::LanStatus{false, 0, {}, std::move(message)};
}

std::optional<std::filesystem::path> pick_dist_folder(
    const std::vector<std::filesystem::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate / kIndexFile, error)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> locate_dist_folder(
    const std::optional<std::filesystem::path>& resource_folder) {
  std::vector<std::filesystem::path> candidates;
  if (const char* dist = std::getenv("ZELVORIN_DIST"); dist != nullptr && db::is_utf8(dist)) {
    candidates.emplace_back(dist);
  }
  std::error_code error;
  if (const auto here = std::filesystem::current_path(error); !error) {
    candidates.push_back(here / "dist");
    candidates.push_back(here / "../dist");
  }
  if (const auto program = std::filesystem::read_symlink("/proc/self/exe", error); !error) {
    candidates.push_back(program.parent_path() / "dist");
    candidates.push_back(program.parent_path() / "../dist");
  }
  if (resource_folder) {
    candidates.push_back(*resource_folder / "dist");
    candidates.push_back(*resource_folder);
  }
  return pick_dist_folder(candidates);
}

LanServer::LanServer(std::shared_ptr<Runtime> runtime, std::thread thread)
    : runtime_(std::move(runtime)), thread_(std::move(thread)) {}

LanServer::~LanServer() {
  if (!thread_.joinable()) return;
  runtime_->stop();
  thread_.join();
}

const db::LanStatus& LanServer::status() const { return runtime_->state->status; }

LanState& LanServer::state() { return *runtime_->state; }

const ConnectionTable& LanServer::connections() const { return runtime_->connections; }

void LanServer::release() { thread_.detach(); }

std::unique_ptr<LanServer> LanServer::start(const std::filesystem::path& database_path,
                                            const BindAddress& bind,
                                            std::optional<std::filesystem::path> dist_folder,
                                            AssetLookup assets, const ConnectionLimits& limits) {
  db::Database database = db::Database::open(database_path);

  auto runtime = std::make_shared<Runtime>(limits);
  tcp::acceptor& listener = runtime->acceptor;
  beast::error_code error;
  const auto address = asio::ip::make_address(bind.address, error);
  if (error) throw db::file_error("LAN açılamadı: " + error.message());
  const tcp::endpoint endpoint(address, bind.port);
  listener.open(endpoint.protocol(), error);
  if (!error) listener.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) listener.bind(endpoint, error);
  if (!error) listener.listen(kListenBacklog, error);
  if (error) throw db::file_error("LAN açılamadı: " + error.message());
  listener.non_blocking(true, error);
  if (error) throw db::file_error("LAN açılamadı: " + error.message());
  const tcp::endpoint bound = listener.local_endpoint(error);
  if (error) throw db::file_error("LAN adresi okunamadı: " + error.message());

  const std::string port = std::to_string(bound.port());
  db::LanStatus status{true, bound.port(), {"http://127.0.0.1:" + port}, std::nullopt};
  if (auto found = lan_address(runtime->io)) status.urls.push_back("http://" + *found + ":" + port);

  runtime->state = std::make_shared<LanState>(std::move(database), status, std::move(dist_folder),
                                              std::move(assets));
  runtime->router = build_router(runtime->state);

  std::thread thread;
  try {
    thread = std::thread(lan_runtime_thread, runtime);
  } catch (const std::system_error& failure) {
    throw db::file_error(std::string("LAN iş parçacığı başlamadı: ") + failure.what());
  }
  return std::unique_ptr<LanServer>(new LanServer(std::move(runtime), std::move(thread)));
}

db::LanStatus start_server(const std::filesystem::path& database_path, const BindAddress& bind,
                           std::optional<std::filesystem::path> dist_folder, AssetLookup assets) {
  auto server = LanServer::start(database_path, bind, std::move(dist_folder), std::move(assets));
  db::LanStatus status = server->status();
  server->release();
  return status;
}

}  // namespace zelvorin::lan
