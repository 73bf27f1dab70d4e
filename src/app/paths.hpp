#pragma once
// Where the program keeps its files on this machine.

#include <filesystem>

namespace zelvorin::app {

inline constexpr const char* kAppIdentifier = "com.zelvorin.app";
inline constexpr const char* kDatabaseFileName = "zelvorin.db";

// The per-user data folder: $XDG_DATA_HOME (when set and absolute), else ~/.local/share, then the
// application's own folder. Throws DbError when neither can be found.
std::filesystem::path app_data_dir();

}  // namespace zelvorin::app
