#pragma once
// The grants of role_permissions and the grant-or-base checks built on them. ADMIN holds every
// right without grants; a grant widens CASHIER or WAITER by one permission key. The checks read
// the member and the grants on the caller's connection, inside the caller's lock and transaction,
// and write nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::rights {

// The permission keys, in the catalogue's order.
inline constexpr std::string_view kDiscount = "discount";
inline constexpr std::string_view kVoidSent = "void_sent";
inline constexpr std::string_view kRefund = "refund";
inline constexpr std::string_view kReports = "reports";
inline constexpr std::string_view kStock = "stock";

struct PermissionInfo {
  std::string_view key;
  std::string_view label;  // as the permission screen shows it
};
inline constexpr std::array<PermissionInfo, 5> kPermissionCatalogue = {{
    {kDiscount, "İndirim ve ikram (PIN'siz)"},
    {kVoidSent, "Mutfağa giden ürünü iptal (PIN'siz)"},
    {kRefund, "İade ve ödeme düzeltme (PIN'siz, yalnız kasiyer)"},
    {kReports, "Raporları görme"},
    {kStock, "Stok, alış ve fire"},
}};

// The refusal of require_reports when neither the base check nor the grant admits the member.
inline constexpr std::string_view kReportsDenied = "rapor için yetkin yok";
// The denial of the base check inside the grant-or-base checks; it is never shown, since a failed
// base check falls through to the grant.
inline constexpr std::string_view kActionDenied = "bu işlem için yetkin yok";

// The number of grants of that permission held by the role of the member, counted only while the
// member exists and is active. One fixed statement, kept prepared by the connection's cache.
std::int64_t count_grants(db::Connection& connection, std::int64_t staff_id,
                          std::string_view permission);

// True when count_grants is above 0: an inactive or unknown member holds no grant.
bool has_permission(db::Connection& connection, std::int64_t staff_id, std::string_view permission);

// The grant-or-base rule: no member "önce PIN ile giriş yap"; the base check passes ADMIN and
// CASHIER; any failure of it is dropped and the grant decides, refusing with `denial` (also for
// an unknown or inactive member). The stock-planning check is this rule with kStock.
void require_grant_or_base(db::Connection& connection, std::optional<std::int64_t> staff_id,
                           std::string_view permission, std::string_view denial);

// The grant-or-base check of the report module actions: kReports, "rapor için yetkin yok".
void require_reports(db::Connection& connection, const modules::ActionContext& ctx);
void require_reports(db::Connection& connection, std::optional<std::int64_t> staff_id);

}  // namespace zelvorin::rights
