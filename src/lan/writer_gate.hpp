#pragma once
// The order in which the LAN server's writes reach its handle's writer: staff commands first,
// guests behind them and one at a time. A staff command that may write holds a StaffWrite from
// before it asks for the writer until it is done; a guest route holds a GuestWrite around its
// write, which is let in only while no other guest write is under way and no StaffWrite is held.
// So however many guests post at once, at most one of them holds or waits for the writer, and a
// cashier's command waits for no more than that one short write. A guest kept out longer than
// the gate's patience (a staff command that prints for seconds, a run of commands without a
// gap) goes in anyway, so that no guest waits for ever; it still goes alone.
//
// The window's own handle never passes here: it meets the LAN's writes only in SQLite's lock.
//
// One WriterGate lives in each server's LanState; any LAN thread may hold either kind, one at a
// time per thread, made and ended on the same thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zelvorin::lan {

// How long a guest write waits behind staff writes at most.
inline constexpr std::chrono::milliseconds kGuestWritePatience{2000};

class WriterGate {
 public:
  explicit WriterGate(std::chrono::milliseconds patience = kGuestWritePatience);

  class StaffWrite {
   public:
    explicit StaffWrite(WriterGate& gate);
    StaffWrite(const StaffWrite&) = delete;
    StaffWrite& operator=(const StaffWrite&) = delete;
    ~StaffWrite();

   private:
    WriterGate& gate_;
  };

  // Waits for the guests' turn (see the file comment) and holds it for as long as it lives.
  class GuestWrite {
   public:
    explicit GuestWrite(WriterGate& gate);
    GuestWrite(const GuestWrite&) = delete;
    GuestWrite& operator=(const GuestWrite&) = delete;
    ~GuestWrite();

   private:
    WriterGate& gate_;
  };

  // What the gate holds at this moment, for tests and diagnostics.
  std::size_t staff_writes() const;
  std::size_t guests_waiting() const;
  bool guest_writing() const;

 private:
  const std::chrono::milliseconds patience_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t staff_ = 0;
  std::size_t waiting_ = 0;
  bool guest_ = false;
};

}  // namespace zelvorin::lan
