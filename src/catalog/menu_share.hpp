#pragma once
// The shared menu file: one branch publishes its whole catalogue as "zelvorin-menu.json" in the
// folder that the branches share (setting branch_folder); another sees who published it and when,
// and takes it over by name, adding, updating and optionally hiding products.
//
// The shared folder is usually a network share, which may stall for as long as it likes. So the
// three actions lock the handle themselves and never touch the folder while they hold the lock:
// each checks the member and reads the settings in one short lock, works on the folder with the
// lock released, and, for publishing and importing, reads or writes the database in a
// transaction of its own. The checks and their answers come in the same order as they would in
// one transaction. The file comes from another machine, so it is read with a size limit and a
// limit on nesting before anything is built from it.
//
// Any thread may call them on a handle it may use, but not while it holds that handle's lock.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/actions.hpp"
#include "core/database.hpp"
#include "core/shared_files.hpp"

namespace zelvorin::menu {

inline constexpr std::string_view kMenuFileName = "zelvorin-menu.json";
// Written first and renamed over the shared file, so that a reader never sees half a file.
inline constexpr std::string_view kMenuTempFileName = "zelvorin-menu.json.tmp";
// The largest shared file read; a bigger one counts as damaged.
inline constexpr std::size_t kMaxMenuFileBytes = 8 * 1024 * 1024;
// The deepest nesting of arrays and objects a shared file may have; the published form has five.
inline constexpr int kMaxMenuFileNesting = shared_files::kMaxNesting;

// Action `publish_menu` (admin only): writes the catalogue to the shared file and answers
// {branch, path}.
nlohmann::json publish_menu(db::Database& database, const modules::ActionContext& ctx);
// Action `menu_source`: null without a shared file, else {branch, published_at} of the file.
nlohmann::json menu_source(db::Database& database, const modules::ActionContext& ctx);
// Action `import_menu` (admin only): takes the shared file over in one transaction, hiding the
// products it does not name when `hide_missing` is true, and answers {added, hidden, updated}.
nlohmann::json import_menu(db::Database& database, const modules::ActionContext& ctx);

}  // namespace zelvorin::menu
