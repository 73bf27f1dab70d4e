// Printers that fail in the ways real ones do: a host that never answers the connect, one that
// takes the job and never reads it, one that hangs up half way, and a name that does not
// resolve. Each job must end FAILED with its own text within the transport's bound, and while it
// waits on the printer the order screens of other clients must keep answering: the print holds
// neither the handle's lock nor a transaction.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "orders/orders.hpp"
#include "orders/print/print.hpp"
#include "orders/print/print_transport.hpp"
#include "reliability/fault_printers.hpp"
#include "support/command_test_support.hpp"

namespace zelvorin {
namespace {

using json = nlohmann::json;
using std::chrono::steady_clock;

// Room for a slow or busy machine (the sanitizer build on a loaded machine runs several times
// slower) on top of the transport's own bound. The bound is a promise of correctness (a dead
// printer never hangs its caller, as the system's own TCP timeouts of a minute and more would),
// not a speed goal.
constexpr std::chrono::seconds kSlack{15};

// A job large enough that no socket buffers on loopback can take it whole, so a printer that
// stops reading leaves the sender blocked.
const std::string& large_text() {
  static const std::string text(8 << 20, 'x');
  return text;
}

// A print running on a thread of its own, as a LAN request's printing step does.
class PrintInFlight {
 public:
  explicit PrintInFlight(std::function<void()> print)
      : thread_([this, print = std::move(print)] {
          const auto start = steady_clock::now();
          print();
          elapsed_ = steady_clock::now() - start;
          done_ = true;
        }) {}
  ~PrintInFlight() {
    if (thread_.joinable()) thread_.join();
  }
  bool done() const { return done_; }
  steady_clock::duration finish() {
    thread_.join();
    return elapsed_;
  }

 private:
  std::atomic<bool> done_{false};
  steady_clock::duration elapsed_{};
  std::thread thread_;
};

// A printer host that never answers the connect: a backlog of 0 with its place taken, so the
// kernel drops every further connect unanswered. The fillers stay open until the object goes,
// which a test arranges to be after its print has ended.
class UnansweringHost {
 public:
  UnansweringHost()
      // Two fillers, in case the kernel keeps one place more than the backlog asks for.
      : fillers_{listener_.connect_client(), listener_.connect_client()},
        filler_ports_{testing::local_port(fillers_[0]), testing::local_port(fillers_[1])} {}
  UnansweringHost(const UnansweringHost&) = delete;
  UnansweringHost& operator=(const UnansweringHost&) = delete;
  ~UnansweringHost() {
    for (const int filler : fillers_) ::close(filler);
  }

  bool valid() const { return listener_.valid(); }
  std::uint16_t port() const { return listener_.port(); }

  // Whether a connect other than the fillers' is waiting on the host for an answer.
  bool connect_waiting() const { return testing::connect_waiting_for(port(), filler_ports_); }

 private:
  testing::FaultListener listener_{0, 0};
  int fillers_[2];
  std::set<std::uint16_t> filler_ports_;
};

class PrinterFaultTest : public testing::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    other_.emplace(db::Database::open(db_path()));
    const std::int64_t table_id = cafe().seeded_table(0);
    order_id_ = ok("open_or_get_order", {{"table_id", table_id}})["order"]["id"];
    ok("add_order_item",
       {{"order_id", order_id_}, {"product_id", cafe().plain_seeded_product()}, {"quantity", 1}});
  }
  void TearDown() override {
    other_.reset();
    CommandTest::TearDown();
  }

  void set_printers(const std::string& host, std::uint16_t port) {
    conn().execute("UPDATE printers SET host = ?1, port = ?2, enabled = 1", host,
                   static_cast<std::int64_t>(port));
  }

  // The receipt printed on the LAN handle, the one every LAN client's command runs on.
  std::function<void()> print_receipt(std::string text) {
    return [this, text = std::move(text)] {
      job_ = print::print_and_record(*state_.database, print::kKindReceipt, "RECEIPT", order_id_,
                                     std::nullopt, text);
    };
  }

  // While the print is known to be waiting on the printer: another LAN client reads the order on
  // the same handle, and another connection to the file adds a line to it, which needs the
  // file's write lock. Both must be answered before the print ends.
  void expect_others_answer_during(const PrintInFlight& print) {
    const commands::LanReply read = lan("get_order", {{"order_id", order_id_}});
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.value["order"]["id"], order_id_);

    const commands::LanReply write = commands::dispatch_lan_command(
        *other_, "add_order_item",
        {{"order_id", order_id_}, {"product_id", cafe().plain_seeded_product()}, {"quantity", 1}});
    ASSERT_TRUE(write.ok) << write.error;
    const db::OrderDetails details =
        other_->with_lock([&](db::Connection& c) { return ops::get_order(c, order_id_); });
    std::int64_t quantity = 0;
    for (const db::OrderItem& item : details.items) quantity += item.quantity;
    EXPECT_EQ(quantity, 2);

    EXPECT_FALSE(print.done()) << "the other clients were answered only after the print ended";
  }

  void expect_failed_within(steady_clock::duration elapsed, std::string_view error,
                            int bounded_waits) {
    ASSERT_TRUE(job_.has_value());
    EXPECT_EQ(job_->status, print::kStatusFailed);
    EXPECT_EQ(job_->error, std::string(error));
    EXPECT_LT(elapsed, bounded_waits * print::kPrinterTimeout + kSlack);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM print_jobs WHERE status = 'FAILED'"), 1);
  }

  std::optional<db::Database> other_;
  std::int64_t order_id_ = 0;
  std::optional<db::PrintJob> job_;
};

TEST_F(PrinterFaultTest, HostThatNeverAnswersTheConnect) {
  UnansweringHost host;
  ASSERT_TRUE(host.valid());
  set_printers("127.0.0.1", host.port());

  PrintInFlight print(print_receipt("Fis"));
  ASSERT_TRUE(testing::eventually([&] { return host.connect_waiting() || print.done(); }));
  expect_others_answer_during(print);
  // The connect is the only wait: 800 ms.
  expect_failed_within(print.finish(), print::kConnectFailed, 1);
}

TEST_F(PrinterFaultTest, ListenerThatNeverReads) {
  testing::FaultListener deaf(8, 4096);
  ASSERT_TRUE(deaf.valid());
  set_printers("127.0.0.1", deaf.port());

  PrintInFlight print(print_receipt(large_text()));
  const int peer = testing::accept_connection(deaf.fd());
  ASSERT_GE(peer, 0);
  expect_others_answer_during(print);
  // The connect, then the writes: each one that blocks waits 800 ms, and the kernel lets the
  // first two make some progress while the sender's queue is still growing.
  expect_failed_within(print.finish(), print::kSendFailed, 4);
  ::close(peer);
}

TEST_F(PrinterFaultTest, PrinterThatHangsUpMidJob) {
  testing::FaultListener printer(8, 4096);
  ASSERT_TRUE(printer.valid());
  set_printers("127.0.0.1", printer.port());

  PrintInFlight print(print_receipt(large_text()));
  const int peer = testing::accept_connection(printer.fd());
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(testing::read_some(peer));
  expect_others_answer_during(print);
  testing::hang_up(peer);
  expect_failed_within(print.finish(), print::kSendFailed, 4);
}

TEST_F(PrinterFaultTest, NameThatDoesNotResolve) {
  // Names under .invalid never exist. The resolver's answer may be quick or never come; the
  // lookup is bounded either way, and nothing is tried after it.
  set_printers("zelvorin-yazici.invalid", 9100);
  PrintInFlight print(print_receipt("Fis"));
  expect_failed_within(print.finish(), print::kUnresolved, 1);
}

TEST_F(PrinterFaultTest, KitchenSendFromOneClientDoesNotHoldUpAnother) {
  // The whole LAN command, not just the print: the send commits, its printing step waits on a
  // dead kitchen printer, and a second client's get_order on the same handle is answered.
  UnansweringHost host;
  ASSERT_TRUE(host.valid());
  set_printers("127.0.0.1", host.port());

  commands::LanReply sent;
  PrintInFlight send([&] { sent = lan("send_to_kitchen", {{"order_id", order_id_}}); });
  ASSERT_TRUE(testing::eventually([&] { return host.connect_waiting() || send.done(); }));
  const commands::LanReply read = lan("get_order", {{"order_id", order_id_}});
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.value["items"].size(), 1u);
  EXPECT_FALSE(send.done()) << "get_order was answered only after the kitchen print ended";

  const auto elapsed = send.finish();
  ASSERT_TRUE(sent.ok) << sent.error;
  EXPECT_LT(elapsed, print::kPrinterTimeout + kSlack);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM print_jobs WHERE kind = 'KITCHEN' AND status = 'FAILED' "
                 "AND error = 'yazıcıya bağlanılamadı'"),
            1);
}

}  // namespace
}  // namespace zelvorin
