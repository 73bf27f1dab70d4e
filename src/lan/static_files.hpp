#pragma once
// The LAN server's fallback route: every path that no other route takes gets a file of the web
// application. The embedded files come first (the index page for any path they lack, so the
// single-page application's own paths open it), then a web folder on disk, guarded so that no
// request can read outside it, then a plain text saying that the interface is missing. The server
// keeps nothing in memory; every call reads afresh. Browsers are told how long they may keep a
// file: the build's content-named files for a year, everything else only after asking again.
// Embedded files go out in their stored Brotli form to clients that accept it, else in their
// stored gzip form to clients that take gzip. Any thread may call these.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The Cache-Control value of a long-lived file: its name changes whenever its contents do.
inline constexpr std::string_view kImmutableCacheControl = "public, max-age=31536000, immutable";
// The Cache-Control value of every other file: kept, but asked for again before each use.
inline constexpr std::string_view kRevalidateCacheControl = "no-cache";

// True for a file that the web build named after its contents: directly inside a folder named
// "assets", with a name whose stem ends in "-" and an eight-character hash of letters, digits,
// "_" and "-" ("assets/index-CmEjksQ_.js"). The build writes only such files there; the files it
// copies as they are ("favicon.svg") and the index page lie outside it.
bool has_content_hash(std::string_view path);

// The Cache-Control value for the file at that path (relative to the web root).
std::string_view cache_control_for(std::string_view path);

// The coding that Accept-Encoding field values (all of a request's, in order) let an embedded
// file go out in. Each list member is a coding with an optional weight ";q=" of 0 to 1 with at
// most three decimals; a member that does not parse counts as absent. "br" and "gzip" (also
// written "x-gzip") each take their own weight, else the weight of "*"; weight 0 refuses, and so
// does an identity weight ("identity", else "*") given above the coding's. Brotli goes out
// whenever it is accepted, being the shorter form, then gzip; otherwise the plain form. No field,
// or an empty one, accepts only the plain form.
ContentCoding preferred_coding(const std::vector<std::string_view>& accept_encoding);

// The coding that the request's Accept-Encoding fields let the embedded files go out in.
ContentCoding accepted_coding(const Request& request);

// The file answer for a request target, read as received: no query, no percent-decoding.
// `accepted` is what the client takes (accepted_coding); an embedded file goes out in the coding
// its lookup answers, web-folder files always as they are on disk.
Response handle_static_file(const std::optional<std::filesystem::path>& web_folder,
                            const AssetLookup& assets, std::string_view target,
                            ContentCoding accepted = ContentCoding::Identity);

}  // namespace zelvorin::lan
