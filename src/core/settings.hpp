#pragma once
// The settings store. Module settings live in app_settings
// under "mod_" followed by the setting's name; only the store functions below add that prefix, so
// every caller names a setting without it. An unset setting reads as the empty text, a flag as
// off and a number as 0.
//
// The store functions run on the caller's connection inside the caller's transaction (the module
// runner's, for the actions); only get_backup_folder_setting locks a Database itself and must not
// be called while the caller holds that lock.
//
// Device keys are 32 lower-case hexadecimal digits from modules::new_random_key. An empty key never
// matches a presented one, so a device feature stays closed until its key exists; a presented key
// is compared with the stored one in constant time.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/connection.hpp"
#include "core/database.hpp"

namespace zelvorin::settings {

// The plain key (no module prefix) of the second backup folder.
inline constexpr std::string_view kBackupFolderKey = "backup_folder";

// Settings that other areas read by name.
inline constexpr std::string_view kBusinessName = "business_name";
inline constexpr std::string_view kBusinessTaxNo = "business_tax_no";
inline constexpr std::string_view kBusinessTaxOffice = "business_tax_office";
inline constexpr std::string_view kBusinessAddress = "business_address";
inline constexpr std::string_view kBranchName = "branch_name";
inline constexpr std::string_view kBranchFolder = "branch_folder";
inline constexpr std::string_view kScalePrefix = "scale_prefix";
inline constexpr std::string_view kQrMenu = "qr_menu";
inline constexpr std::string_view kQrOrdering = "qr_ordering";
inline constexpr std::string_view kDisplay = "display";
inline constexpr std::string_view kKiosk = "kiosk";
inline constexpr std::string_view kKioskSend = "kiosk_send";
inline constexpr std::string_view kQueue = "queue";
inline constexpr std::string_view kDrawerAuto = "drawer_auto";
inline constexpr std::string_view kFeedback = "feedback";
inline constexpr std::string_view kPointsPercent = "points_percent";
inline constexpr std::string_view kBirthdayPercent = "birthday_percent";
inline constexpr std::string_view kAlertVoids = "alert_voids";
inline constexpr std::string_view kAlertCompKurus = "alert_comp_kurus";
inline constexpr std::string_view kAlertDiscountPct = "alert_discount_pct";
inline constexpr std::string_view kPlatformKey = "platform_key";
inline constexpr std::string_view kDisplayKey = "display_key";
inline constexpr std::string_view kKioskKey = "kiosk_key";
inline constexpr std::string_view kQueueKey = "queue_key";
inline constexpr std::string_view kDisplayOrder = "display_order";

// The denial of every settings change to anyone but an admin, and the one device keys are
// hidden behind.
inline constexpr std::string_view kAdminOnly = "bu ayarı yalnız yönetici değiştirir";
// The answer of the customer display to every key it does not accept.
inline constexpr std::string_view kDisplayNotFound = "ekran bulunamadı";

// The value of the setting, or the empty text when it has no row.
std::string get_value(db::Connection& connection, std::string_view name);
// True when the value is exactly "1".
bool get_flag(db::Connection& connection, std::string_view name);
// The value as a decimal integer with an optional leading "+" or "-" and nothing else; an empty,
// malformed or out-of-range value reads as 0.
std::int64_t get_int(db::Connection& connection, std::string_view name);
// Inserts or replaces the setting's row.
void set_value(db::Connection& connection, std::string_view name, std::string_view value);

// The second backup folder (the plain key backup_folder, not a module setting), read under the
// handle's lock; none when unset. A broken lock fails with "veritabanı kilidi bozuk".
std::optional<std::string> get_backup_folder_setting(db::Database& database);

// True when `presented` equals the device key stored under `key_name`; an empty key, stored or
// presented, never matches. The comparison takes the same time wherever the keys differ.
bool device_key_matches(db::Connection& connection, std::string_view key_name,
                        std::string_view presented);

// The first step of the customer display: passes only while the display is switched on and the
// key is its display key; anything else fails with "ekran bulunamadı" and reveals nothing more.
void require_display_key(db::Connection& connection, std::string_view key);
// The order the cashier put on the customer display, or none when the stored value is empty or
// not a decimal integer. Whether the order exists is not checked here.
std::optional<std::int64_t> display_order_id(db::Connection& connection);

}  // namespace zelvorin::settings
