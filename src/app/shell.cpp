/*
 * Finds the folders the program works with and serves embedded files by request path. The folder
 * lookups go from the environment or the desktop's settings to a default under the home folder.
 * Both asset lookups reduce the path with asset_key() first, so the window and the LAN server
 * agree on which file a path names; the LAN one can also hand out the compressed forms unchanged.
 */
#include "app/shell.hpp"

#include <glib.h>

#include <cstdlib>
#include <system_error>

#include "backup/save_files.hpp"
#include "core/error.hpp"

namespace zelvorin::app {

std::string start_failure_text(std::string_view error) {
  std::string text(kStartFailed);
  text += ": ";
  text += error;
  return text;
}

std::filesystem::path app_data_dir(std::string_view identifier) {
  // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    return std::filesystem::path(xdg) / identifier;
  }
  // An empty HOME counts as unset; otherwise the result would be a path relative to the working
  // directory.
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / identifier;
  }
  throw db::file_error(kNoDataFolder);
}

std::optional<std::filesystem::path> resource_dir() {
  std::error_code error;
  // On Linux this link names the running program's file. The overload with an error code reports
  // failure without throwing, so an unreadable link becomes an empty result.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !executable.has_parent_path()) return std::nullopt;
  return executable.parent_path();
}

std::optional<std::filesystem::path> user_downloads_dir() {
  // GLib reads the desktop's user-dirs file once per process and caches it.
  if (const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder) {
    return std::filesystem::path(folder);
  }
  // Reached when GLib names no folder. A DbError from the fallback becomes an empty result, so
  // callers have no such exception to handle.
  try {
    return backup::downloads_dir();
  } catch (const db::DbError&) {
    return std::nullopt;
  }
}

namespace {

// Reduces a request path to a table key: "app.js?v=2" becomes "/app.js", and "?x=1" becomes empty,
// then "/", then "/index.html". Nothing else is normalised, so percent escapes and ".." segments
// stay as they are and must match a key literally.
std::string asset_key(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  std::string key;
  if (path.empty() || path.front() != '/') key = "/";
  key += path;
  if (key == "/") key = "/index.html";
  return key;
}

}  // namespace

std::optional<Asset> resolve_asset(const EmbeddedFileTable& files, std::string_view path) {
  const std::string key = asset_key(path);
  std::optional<std::string> bytes = files.get(key);
  if (!bytes) return std::nullopt;
  // The type comes from the key, not the request path, so "/" is served as HTML.
  return Asset{std::move(*bytes), std::string(mime_type_for(key))};
}

lan::AssetLookup lan_asset_lookup(const EmbeddedFileTable& files) {
  // The lambda holds a reference to the table and copies the stored bytes into each reply.
  return [&files](std::string_view path,
                  lan::ContentCoding accepted) -> std::optional<lan::AssetFile> {
    if (accepted == lan::ContentCoding::Brotli) {
      const std::string key = asset_key(path);
      const auto stream = files.stored(key);
      if (!stream) return std::nullopt;
      return lan::AssetFile{std::string(stream->begin(), stream->end()),
                            std::string(mime_type_for(key)), lan::ContentCoding::Brotli};
    }
    if (accepted == lan::ContentCoding::Gzip) {
      // A file that gzip does not make shorter has no gzip form; it goes out decoded.
      const std::string key = asset_key(path);
      if (const auto member = files.gzipped(key)) {
        return lan::AssetFile{std::string(member->begin(), member->end()),
                              std::string(mime_type_for(key)), lan::ContentCoding::Gzip};
      }
    }
    // Reached for clients that accept neither coding, and for gzip clients when the file has no
    // gzip form or is not in the table. The coding is reported as Identity to match the decoded
    // bytes.
    std::optional<Asset> asset = resolve_asset(files, path);
    if (!asset) return std::nullopt;
    return lan::AssetFile{std::move(asset->bytes), std::move(asset->mime_type),
                          lan::ContentCoding::Identity};
  };
}

}  // namespace zelvorin::app
