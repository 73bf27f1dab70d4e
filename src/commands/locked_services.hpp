#pragma once
// Short locked steps on a Database handle for the LAN server's device routes. Each takes the lock
// (or a reader) of the handle it is given, does one read without a transaction, and releases it;
// none may be called while the caller already holds that handle's lock. Any thread may call them
// on a handle it may use.
//
// The backup right lives beside the backups (backup::check_backup_right), the session check
// beside the LAN sessions, and the branch settings and the branch actions' right beside the
// branch summaries (branch::get_branch_settings, branch::check_module_right), whose loop and
// actions call them.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/database.hpp"

namespace zelvorin::commands {

// The customer display's payload for the display key (settings::get_customer_display), or its
// failure ("ekran bulunamadı").
nlohmann::json get_customer_display(db::Database& database, std::string_view key);

// The photo of an active product as JPEG bytes: the stored data URL without its 23 characters of
// prefix (not compared), decoded as base64. An unknown or inactive product, no photo, or a text
// that does not decode fails with "fotoğraf yok"; any other failure is the database's. The lock
// is held only for the read; the decoding runs after it.
std::string get_product_image(db::Database& database, std::int64_t product_id);

}  // namespace zelvorin::commands
