#pragma once
// The fixture of the tests behind the tables' QR pages: a seeded café with its members, the QR and
// menu actions in the action table, and the QR menu switched on.

#include <cstdint>

#include "catalog/menu.hpp"
#include "core/settings.hpp"
#include "guest/qr_actions.hpp"
#include "support/action_test_support.hpp"

namespace zelvorin::testing {

class QrMenuTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    qr::register_actions(table_);
    menu::register_actions(table_);
    admin_ = cafe().admin.id;
    cashier_ = cafe().cashier.id;
    waiter_ = cafe().waiter.id;
    settings::set_value(conn(), settings::kQrMenu, "1");
  }

  std::int64_t admin_ = 0;
  std::int64_t cashier_ = 0;
  std::int64_t waiter_ = 0;
};

}  // namespace zelvorin::testing
