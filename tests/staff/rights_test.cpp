// Rights checks, grants and the manager approval of sensitive actions, on the seeded accounts plus
// an inactive cashier and an inactive second administrator.

#include "staff/rights.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/pin_hash.hpp"
#include "core/schema.hpp"
#include "staff/approval.hpp"
#include "staff/staff.hpp"
#include "support/cafe_members.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using db::StaffRole;
using std::nullopt;

// Far above the ids of the handful of accounts a fresh test database holds, so a lookup of it
// finds no row.
constexpr std::int64_t kUnknown = 999;
constexpr const char* kDenial = "yetki yok (deneme)";
// kDenial as outcome() and refusal() answer it.
const std::string kDenied = std::string("Denied: ") + kDenial;

class RightsTest : public testing::WithCafeMembers<testing::DbTest> {
 protected:
  // The base SetUp goes first because the two inserts run on the fixture's connection. 5151 and
  // 5252 must differ from the seeded PINs, since a PIN held by another member, active or not, is
  // refused.
  void SetUp() override {
    WithCafeMembers::SetUp();
    inactive_cashier_ =
        staff::upsert_staff(conn(), nullopt, "Eski Kasiyer", StaffRole::Cashier, "5151", false).id;
    inactive_admin_ =
        staff::upsert_staff(conn(), nullopt, "Eski Yönetici", StaffRole::Admin, "5252", false).id;
  }
  const db::SeedConfig& seeds() { return db::seed_config(); }

  std::int64_t inactive_cashier_ = 0, inactive_admin_ = 0;
};

// A refusal as "<kind>: <text>", so that a test compares the kind with the text.
std::string refusal(const db::DbError& e) {
  // kDenied above spells out this same "<kind>: <text>" form by hand, so a change of the separator
  // has to be made in both places.
  return std::string(db::kind_name(e.kind())) + ": " + e.what();
}

// Runs a check and answers "" when it passes, else the refusal's kind and text.
template <class F>
std::string outcome(F&& check) {
  // Only DbError is turned into text; another exception leaves the function and fails the test.
  // The empty answer cannot be mistaken for a refusal, because a refusal contains at least ": ".
  try {
    check();
    return "";
  } catch (const db::DbError& e) {
    return refusal(e);
  }
}

TEST_F(RightsTest, BaseAndAdminChecksRefuseInTheirOrder) {
  struct Case {
    std::optional<std::int64_t> id;
    std::string base;
    std::string admin;
  };
  // The rows follow the order of the checks: a missing id, an unknown id, the active flag, then
  // the role. The inactive administrator would pass both role checks, so his "Inactive" shows that
  // the flag is read before the role. The cashier separates the two checks: he passes the base one
  // and is denied by the admin one.
  const Case cases[] = {
      {nullopt, "Pin: önce PIN ile giriş yap", "Pin: önce PIN ile giriş yap"},
      {kUnknown, "NotFound: personel bulunamadı", "NotFound: personel bulunamadı"},
      {inactive_cashier_, "Inactive: personel pasif", "Inactive: personel pasif"},
      {inactive_admin_, "Inactive: personel pasif", "Inactive: personel pasif"},
      {waiter_, kDenied, kDenied},
      {cashier_, "", kDenied},
      {admin_, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.value_or(-1));
    EXPECT_EQ(outcome([&] { staff::require_not_waiter(conn(), c.id, kDenial); }), c.base);
    EXPECT_EQ(outcome([&] { staff::require_admin(conn(), c.id, kDenial); }), c.admin);
  }
}

TEST_F(RightsTest, ActorStampNeedsNoRoleButAnActiveMember) {
  EXPECT_EQ(staff::resolve_actor(conn(), nullopt), nullopt);
  EXPECT_EQ(staff::resolve_actor(conn(), waiter_), waiter_);
  EXPECT_DB_ERROR(staff::resolve_actor(conn(), kUnknown), ErrorKind::NotFound,
                  "personel bulunamadı");
  EXPECT_DB_ERROR(staff::resolve_actor(conn(), inactive_cashier_), ErrorKind::Inactive,
                  "personel pasif");
}

TEST_F(RightsTest, GrantsBelongToTheActiveMembersOfARole) {
  cafe().grant("WAITER", rights::kReports);
  EXPECT_TRUE(rights::has_permission(conn(), waiter_, rights::kReports));
  EXPECT_FALSE(rights::has_permission(conn(), waiter_, rights::kStock));
  EXPECT_FALSE(rights::has_permission(conn(), cashier_, rights::kReports));
  // An unknown id is answered with false and not with a NotFound error, unlike in resolve_actor.
  EXPECT_FALSE(rights::has_permission(conn(), kUnknown, rights::kReports));

  cafe().grant("CASHIER", rights::kDiscount);
  EXPECT_TRUE(rights::has_permission(conn(), cashier_, rights::kDiscount));
  EXPECT_FALSE(rights::has_permission(conn(), inactive_cashier_, rights::kDiscount));
}

// Administrators and cashiers pass without a grant, while a waiter needs one. Unknown and inactive
// members get the same text as a waiter without the grant, not NotFound or Inactive; a missing id
// alone keeps the login message.
TEST_F(RightsTest, ReportsCheckFallsBackToTheGrantWithItsOwnText) {
  const std::string no_grant = "Denied: rapor için yetkin yok";
  auto reports = [this](std::optional<std::int64_t> id) {
    modules::ActionContext ctx;
    ctx.staff_id = id;
    return outcome([&] { rights::require_reports(conn(), ctx); });
  };
  EXPECT_EQ(reports(nullopt), "Pin: önce PIN ile giriş yap");
  EXPECT_EQ(reports(admin_), "");
  EXPECT_EQ(reports(cashier_), "");
  EXPECT_EQ(reports(waiter_), no_grant);
  EXPECT_EQ(reports(inactive_cashier_), no_grant);
  EXPECT_EQ(reports(kUnknown), no_grant);

  cafe().grant("WAITER", rights::kReports);
  // The inactive cashier's role now holds the grant as well, so his refusal further down can come
  // only from his inactive account.
  cafe().grant("CASHIER", rights::kReports);
  EXPECT_EQ(reports(waiter_), "");
  EXPECT_EQ(reports(inactive_cashier_), no_grant);
  EXPECT_EQ(
      outcome([&] { rights::require_grant_or_base(conn(), waiter_, rights::kStock, "stok yok"); }),
      "Denied: stok yok");
}

TEST_F(RightsTest, ManagerApprovalOfASensitiveAction) {
  // The cases below ask for kDiscount. The cashier's grant matches it and spares him the manager
  // PIN; the waiter's grant is for refunds, so it must not help him and he still needs an
  // administrator's PIN.
  cafe().grant("CASHIER", rights::kDiscount);
  cafe().grant("WAITER", rights::kRefund);
  const std::string admin_pin = seeds().admin_pin;
  struct Case {
    const char* name;
    std::optional<std::int64_t> actor;
    std::optional<std::string> manager_pin;
    std::string error;  // "<kind>: <text>" of the refusal; empty: approved as below
    std::optional<std::int64_t> staff_id;
    std::optional<std::int64_t> approver;
  };
  // Refusal rows leave out the last two fields, which then are nullopt and are not compared. In
  // the first row the spaces around the PIN are trimmed, the waiter stays the actor and the
  // administrator becomes the approver. With no actor, the PIN alone is enough and staff_id stays
  // empty.
  const Case cases[] = {
      {"waiter with an admin PIN", waiter_, " " + admin_pin + " ", "", waiter_, admin_},
      {"cashier's PIN as manager PIN", waiter_, seeds().cashier_pin, "Pin: yönetici PIN'i gerekli"},
      // The caller's text, as a PIN that is needed and not given.
      {"blank manager PIN", waiter_, "  ", std::string("Pin: ") + kDenial},
      {"no manager PIN", waiter_, nullopt, std::string("Pin: ") + kDenial},
      {"inactive admin's PIN", waiter_, "5252", "Inactive: personel pasif"},
      {"unknown PIN", waiter_, "1111", "WrongPin: PIN hatalı"},
      {"malformed PIN", waiter_, "12a4", "Pin: PIN 4 haneli sayı olmalı"},
      {"admin acts: PIN not read", admin_, "xx", "", admin_, nullopt},
      {"cashier holds the grant", cashier_, admin_pin, "", cashier_, nullopt},
      {"inactive actor", inactive_cashier_, admin_pin, "Inactive: personel pasif"},
      {"unknown actor", kUnknown, admin_pin, "NotFound: personel bulunamadı"},
      {"no actor, admin PIN", nullopt, admin_pin, "", nullopt, admin_},
      {"no actor, no PIN", nullopt, nullopt, "Pin: önce PIN ile giriş yap"},
      {"no actor, blank PIN", nullopt, " ", "Pin: önce PIN ile giriş yap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string_view> pin;
    // The view points into the string held by the cases array, which outlives the call. A missing
    // PIN stays nullopt, so it remains distinct from a blank one.
    if (c.manager_pin) pin = *c.manager_pin;
    try {
      const ops::Approval approval =
          ops::authorize_sensitive_action(conn(), c.actor, pin, kDenial, rights::kDiscount);
      // Reached only when the action was approved, so a row that expects a refusal fails here. The
      // reverse, a refusal where approval was expected, fails in the handler because its text is
      // compared with "".
      EXPECT_EQ(c.error, "") << "approved unexpectedly";
      EXPECT_EQ(approval.staff_id, c.staff_id);
      EXPECT_EQ(approval.approved_by_staff_id, c.approver);
    } catch (const db::DbError& e) {
      EXPECT_EQ(refusal(e), c.error);
    }
  }
}

// A waiter's PIN is a known one, yet it is answered with the kind Pin and not Denied, as if the
// needed PIN had not been given. An inactive administrator's PIN is recognised and then refused
// for the account's state.
TEST_F(RightsTest, ManagerPinMustBeAnActiveAdmins) {
  EXPECT_EQ(staff::manager_by_pin(conn(), seeds().admin_pin).id, admin_);
  EXPECT_DB_ERROR(staff::manager_by_pin(conn(), seeds().waiter_pin), ErrorKind::Pin,
                  "yönetici PIN'i gerekli");
  EXPECT_DB_ERROR(staff::manager_by_pin(conn(), "5252"), ErrorKind::Inactive, "personel pasif");
}

}  // namespace
}  // namespace zelvorin
