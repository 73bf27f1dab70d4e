#pragma once
// The seeded café's administrator, cashier and waiter, by id, for the fixtures whose cases act as
// them. The café is made right after the base fixture's own set-up (DbTest, ActionTest, ...), so a
// fixture that must set the clock before the café is made reads the members itself.

#include <cstdint>

#include "support/test_support.hpp"

namespace zelvorin::testing {

template <class Base>
class WithCafeMembers : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    admin_ = this->cafe().admin.id;
    cashier_ = this->cafe().cashier.id;
    waiter_ = this->cafe().waiter.id;
  }

  std::int64_t admin_ = 0;
  std::int64_t cashier_ = 0;
  std::int64_t waiter_ = 0;
};

}  // namespace zelvorin::testing
