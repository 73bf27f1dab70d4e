#pragma once
// The manager approval of sensitive actions (discounts and comps, refunds, payment corrections,
// voids of lines sent to the kitchen). An ADMIN, or a member whose role holds the action's grant,
// is approved on his own; anyone else needs the PIN of an active ADMIN typed in on the spot, and
// that ADMIN is recorded as the approver. Runs on the caller's connection inside the caller's
// transaction, before the caller writes anything.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/connection.hpp"

namespace zelvorin::ops {

// The denial texts of the sensitive actions, for their callers.
inline constexpr std::string_view kDiscountNeedsManager =
    "indirim veya ikram için yönetici PIN'i gerekli";
inline constexpr std::string_view kRefundNeedsManager = "iade için yönetici PIN'i gerekli";
inline constexpr std::string_view kCorrectionNeedsManager =
    "ödeme düzeltme için yönetici PIN'i gerekli";
inline constexpr std::string_view kVoidSentNeedsManager =
    "mutfağa giden ürün için yönetici PIN'i gerekli";

struct Approval {
  // The acting member; the action stamps it on what it writes.
  std::optional<std::int64_t> staff_id;
  // The ADMIN whose PIN approved the action; the action writes it into its audit record.
  std::optional<std::int64_t> approved_by_staff_id;
};

// With an acting member: "personel bulunamadı" / "personel pasif"; an ADMIN or a holder of the
// grant `permission` is approved without approver and the manager PIN is not read; otherwise a
// manager PIN that is not blank after trimming must be an active ADMIN's (staff::manager_by_pin
// and its failures), else the caller's `denial`. Without an acting member only a non-blank
// manager PIN can approve, else "önce PIN ile giriş yap".
Approval authorize_sensitive_action(db::Connection& connection,
                                    std::optional<std::int64_t> staff_id,
                                    std::optional<std::string_view> manager_pin,
                                    std::string_view denial, std::string_view permission);

}  // namespace zelvorin::ops
