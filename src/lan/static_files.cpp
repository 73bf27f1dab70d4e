#include "lan/static_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

namespace zelvorin::lan {
namespace {

// The whole file, or nothing when it cannot be opened or read (a folder, a vanished file, no
// permission).
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string contents;
  std::array<char, 64 * 1024> buffer;
  bool failed = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    contents.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (failed) return std::nullopt;
  return contents;
}

Response file_response(std::string_view content_type, std::string bytes) {
  // A content type that cannot stand in a header cannot make an answer.
  if (!is_valid_header_value(content_type)) return empty_response(500);
  Response response;
  response.content_type = std::string(content_type);
  response.body = std::move(bytes);
  return response;
}

}  // namespace

std::string_view content_type_for(const std::filesystem::path& path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
  };
  const std::string name = path.filename().string();
  // A name that starts with its only dot (".env") has no extension.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "application/octet-stream";
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  for (const auto& [known, type] : kTypes) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

std::optional<std::filesystem::path> guard_static_path(const std::filesystem::path& web_folder,
                                                       const std::filesystem::path& requested) {
  // The system calls below stop at a NUL byte, so such a path would name another file than the
  // one asked for.
  if (requested.native().find('\0') != std::string::npos) return std::nullopt;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::canonical(web_folder, error);
  if (error) return std::nullopt;
  const std::filesystem::path file = std::filesystem::canonical(requested, error);
  if (error) return std::nullopt;
  const auto [folder_end, file_at] =
      std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  if (folder_end != folder.end()) return std::nullopt;
  if (!std::filesystem::is_regular_file(file, error) || error) return std::nullopt;
  return file;
}

Response handle_static_file(const std::optional<std::filesystem::path>& web_folder,
                            const AssetLookup& assets, std::string_view target) {
  std::string_view path = target.substr(0, target.find('?'));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = kIndexFile;

  if (assets) {
    auto file = assets(path);
    if (!file) file = assets(kIndexFile);
    if (file) return file_response(file->second, std::move(file->first));
  }

  if (web_folder) {
    const std::filesystem::path chosen =
        guard_static_path(*web_folder, *web_folder / std::string(path))
            .value_or(*web_folder / kIndexFile);
    auto bytes = read_whole_file(chosen);
    if (!bytes) return empty_response(404);
    return file_response(content_type_for(chosen), std::move(*bytes));
  }

  return text_response(200, std::string(kNoInterfaceText));
}

}  // namespace zelvorin::lan
