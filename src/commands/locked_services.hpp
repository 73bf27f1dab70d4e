#pragma once
// Short locked steps on a Database handle for callers outside the desktop commands: the branch
// loop, the module dispatcher and the LAN server's device routes. Each takes the lock of the
// handle it is given (the desktop one, the LAN server's own or a loop's short-lived handle), does
// one read or check without a transaction, and releases it; none may be called while the caller
// already holds that handle's lock. Any thread may call them on a handle it may use.
//
// The backup right lives beside the backups (backup::check_backup_right) and the session check
// beside the LAN sessions.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/database.hpp"
#include "money/branch.hpp"

namespace zelvorin::commands {

// The settings that make this installation publish branch summaries.
using BranchSettings = branch::BranchSettings;

// The settings branch_folder and branch_name, untrimmed; nothing unless both are non-empty.
std::optional<BranchSettings> get_branch_settings(db::Database& database);

// The customer display's payload for the display key (settings::get_customer_display), or its
// failure ("ekran bulunamadı").
nlohmann::json get_customer_display(db::Database& database, std::string_view key);

// The photo of an active product as JPEG bytes: the stored data URL without its 23 characters of
// prefix (not compared), decoded as base64. An unknown or inactive product, no photo, or a text
// that does not decode fails with "fotoğraf yok"; any other failure is the database's. The lock
// is held only for the read; the decoding runs after it.
std::string get_product_image(db::Database& database, std::int64_t product_id);

// The module right of publish_branch and branches: ADMIN or CASHIER, else
// "bu işlem için yetkin yok"; an unknown or inactive member fails as the base check does.
void check_module_right(db::Database& database, std::optional<std::int64_t> staff_id);

}  // namespace zelvorin::commands
