#pragma once
// The small platform layer that a web-view shell offers the program: where the per-user data,
// the program's resources and the user's downloads live, how the embedded web files are served
// by path, and the one text with which a failed start ends. Both shells (the window and
// --headless) use it. Every function here may be called from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/embedded_files.hpp"
#include "lan/server.hpp"

namespace zelvorin::app {

// The start of the one line on standard error with which a failed start ends.
inline constexpr std::string_view kStartFailed = "Zelvorin başlatılamadı";
// Raised when the per-user data folder cannot be derived from the environment.
inline constexpr std::string_view kNoDataFolder = "kullanıcı veri klasörü bulunamadı";
// The database file in the data folder.
inline constexpr std::string_view kDatabaseFileName = "zelvorin.db";

// "Zelvorin başlatılamadı: " followed by the error.
std::string start_failure_text(std::string_view error);

// The per-user data folder of the application identifier: $XDG_DATA_HOME (when set and
// absolute), else ~/.local/share, then the identifier. Throws DbError (kNoDataFolder) when
// neither can be found. Reads the environment on every call.
std::filesystem::path app_data_dir(std::string_view identifier);

// The folder of the running executable; nothing when it cannot be read.
std::optional<std::filesystem::path> resource_dir();

// The user's downloads folder as the desktop's user directories name it, else ~/Downloads;
// nothing without a home folder. Never created here.
std::optional<std::filesystem::path> user_downloads_dir();

// An embedded file ready to serve: its decoded bytes and its content type. The configuration sets
// no content-security policy, so the shell adds no header of its own to the files it serves.
struct Asset {
  std::string bytes;
  std::string mime_type;
};

// The shell's resolver of embedded files by request path. A path without its leading "/" gets
// one, the query and fragment are dropped, and the root ("" or "/") is the entry page
// "/index.html". The key is then looked up exactly; anything not in the table gives nothing.
std::optional<Asset> resolve_asset(const EmbeddedFileTable& files, std::string_view path);

// The lookup that start-up hands to the LAN server: the resolver's keys over the table, with the
// stored Brotli stream for a client that accepts it, the stored gzip member for one that takes
// gzip (where the file has one), the decoded bytes for any other, and the content type. The table
// must outlive the server (the program's table is static).
lan::AssetLookup lan_asset_lookup(const EmbeddedFileTable& files);

}  // namespace zelvorin::app
