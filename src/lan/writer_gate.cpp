/*
 * Staff writes are only counted and never wait their turn; guests wait on changed_ until their
 * condition holds. Both destructors change the state under the mutex and then wake every waiter to
 * test again.
 */
#include "lan/writer_gate.hpp"

namespace zelvorin::lan {

WriterGate::WriterGate(std::chrono::milliseconds patience) : patience_(patience) {}

WriterGate::StaffWrite::StaffWrite(WriterGate& gate) : gate_(gate) {
  const std::lock_guard guard(gate_.mutex_);
  ++gate_.staff_;
}

WriterGate::StaffWrite::~StaffWrite() {
  {
    const std::lock_guard guard(gate_.mutex_);
    --gate_.staff_;
  }
  gate_.changed_.notify_all();
}

WriterGate::GuestWrite::GuestWrite(WriterGate& gate) : gate_(gate) {
  std::unique_lock guard(gate_.mutex_);
  ++gate_.waiting_;
  // One deadline covers both reasons to wait: 1500 ms spent behind another guest leave 500 of 2000
  // for staff.
  const auto give_up = std::chrono::steady_clock::now() + gate_.patience_;
  // Behind the staff writes until the patience runs out; behind another guest always.
  gate_.changed_.wait_until(guard, give_up, [this] { return !gate_.guest_ && gate_.staff_ == 0; });
  // Passes at once unless the deadline ran out behind another guest.
  gate_.changed_.wait(guard, [this] { return !gate_.guest_; });
  --gate_.waiting_;
  gate_.guest_ = true;
}

WriterGate::GuestWrite::~GuestWrite() {
  {
    const std::lock_guard guard(gate_.mutex_);
    gate_.guest_ = false;
  }
  gate_.changed_.notify_all();
}

std::size_t WriterGate::staff_writes() const {
  const std::lock_guard guard(mutex_);
  return staff_;
}

std::size_t WriterGate::guests_waiting() const {
  const std::lock_guard guard(mutex_);
  return waiting_;
}

bool WriterGate::guest_writing() const {
  const std::lock_guard guard(mutex_);
  return guest_;
}

}  // namespace zelvorin::lan
