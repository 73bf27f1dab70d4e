#pragma once
// The LAN server's fallback route: every path that no other route takes gets a file of the web
// application. The embedded files come first (the index page for any path they lack, so the
// single-page application's own paths open it), then a web folder on disk, guarded so that no
// request can read outside it, then a plain text saying that the interface is missing. Nothing
// is cached; every call reads afresh. Any thread may call these.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lan/http.hpp"
#include "lan/server.hpp"

namespace zelvorin::lan {

// The web application's index page, the answer to every path it does not have a file for.
inline constexpr std::string_view kIndexFile = "index.html";

// The answer when the server has neither embedded files nor a web folder.
inline constexpr std::string_view kNoInterfaceText =
    "Zelvorin LAN açık. Arayüz için dist klasörü gerekli.";

// The content type of a web-folder file by its extension, matched exactly (case counts);
// "application/octet-stream" for any other or no extension.
std::string_view content_type_for(const std::filesystem::path& path);

// The canonical path of the requested file when it exists, is a regular file and lies inside the
// canonical web folder (compared by whole path components); nothing otherwise.
std::optional<std::filesystem::path> guard_static_path(const std::filesystem::path& web_folder,
                                                       const std::filesystem::path& requested);

// The file answer for a request target, read as received: no query, no percent-decoding.
Response handle_static_file(const std::optional<std::filesystem::path>& web_folder,
                            const AssetLookup& assets, std::string_view target);

}  // namespace zelvorin::lan
