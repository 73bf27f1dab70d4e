#pragma once
// The fixture of the tests behind the tables' QR pages: a seeded café with its members, the QR and
// menu actions in the action table, and the QR menu switched on.

#include <cstdint>

#include "catalog/menu.hpp"
#include "core/settings.hpp"
#include "guest/qr_actions.hpp"
#include "support/action_test_support.hpp"
#include "support/cafe_members.hpp"

namespace zelvorin::testing {

class QrMenuTest : public WithCafeMembers<ActionTest> {
 protected:
  void SetUp() override {
    WithCafeMembers::SetUp();
    qr::register_actions(table_);
    menu::register_actions(table_);
    settings::set_value(conn(), settings::kQrMenu, "1");
  }
};

}  // namespace zelvorin::testing
