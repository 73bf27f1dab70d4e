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

Response file_response(std::string_view content_type, std::string bytes,
                       std::string_view served_path) {
  // A content type that cannot stand in a header cannot make an answer.
  if (!is_valid_header_value(content_type)) return empty_response(500);
  Response response;
  response.content_type = std::string(content_type);
  response.headers.emplace_back("Cache-Control", std::string(cache_control_for(served_path)));
  response.body = std::move(bytes);
  return response;
}

// An embedded file's answer. Either form of it varies with Accept-Encoding, so a cache between
// the server and the client keeps the two apart.
Response embedded_response(AssetFile file, std::string_view served_path) {
  Response response = file_response(file.content_type, std::move(file.bytes), served_path);
  if (response.status != 200) return response;
  if (file.coding == ContentCoding::Brotli) response.headers.emplace_back("Content-Encoding", "br");
  if (file.coding == ContentCoding::Gzip) response.headers.emplace_back("Content-Encoding", "gzip");
  response.headers.emplace_back("Vary", "Accept-Encoding");
  return response;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A weight in thousandths: "0", "0.5", "0.125", "1", "1.000"; nothing for any other text.
std::optional<int> parse_qvalue(std::string_view text) {
  if (text.empty() || (text[0] != '0' && text[0] != '1')) return std::nullopt;
  const int whole = text[0] - '0';
  text.remove_prefix(1);
  if (text.empty()) return whole * 1000;
  if (text[0] != '.' || text.size() > 4) return std::nullopt;
  text.remove_prefix(1);
  int thousandths = 0;
  int scale = 100;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    thousandths += (c - '0') * scale;
    scale /= 10;
  }
  if (whole == 1 && thousandths != 0) return std::nullopt;
  return whole * 1000 + thousandths;
}

// One list member: its coding and its weight (1000 when none is given); nothing when it does
// not parse.
std::optional<std::pair<std::string_view, int>> parse_member(std::string_view member) {
  const auto semicolon = member.find(';');
  const std::string_view coding = trim_blanks(member.substr(0, semicolon));
  if (coding.empty()) return std::nullopt;
  for (char c : coding) {
    if (is_blank(c)) return std::nullopt;
  }
  if (semicolon == std::string_view::npos) return std::pair{coding, 1000};
  const std::string_view parameter = trim_blanks(member.substr(semicolon + 1));
  if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') || parameter[1] != '=') {
    return std::nullopt;
  }
  const std::optional<int> weight = parse_qvalue(parameter.substr(2));
  if (!weight) return std::nullopt;
  return std::pair{coding, *weight};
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

bool has_content_hash(std::string_view path) {
  constexpr std::size_t kHashLength = 8;
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view folder = path.substr(0, slash);
  const std::string_view name = path.substr(slash + 1);
  if (folder != "assets" && !folder.ends_with("/assets")) return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view stem = name.substr(0, dot);
  // At least one character of its own name before the hash.
  if (stem.size() < kHashLength + 2 || stem[stem.size() - kHashLength - 1] != '-') return false;
  for (char c : stem.substr(stem.size() - kHashLength)) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::string_view cache_control_for(std::string_view path) {
  return has_content_hash(path) ? kImmutableCacheControl : kRevalidateCacheControl;
}

ContentCoding preferred_coding(const std::vector<std::string_view>& accept_encoding) {
  std::optional<int> brotli;
  std::optional<int> gzip;
  std::optional<int> any;
  std::optional<int> identity;
  for (std::string_view value : accept_encoding) {
    while (!value.empty()) {
      const auto comma = value.find(',');
      const std::string_view member = value.substr(0, comma);
      value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
      const auto parsed = parse_member(member);
      if (!parsed) continue;
      const auto& [coding, weight] = *parsed;
      // The first mention of a coding holds; "x-gzip" is another name of gzip.
      if (same_ascii_case_insensitive(coding, "br")) {
        if (!brotli) brotli = weight;
      } else if (same_ascii_case_insensitive(coding, "gzip") ||
                 same_ascii_case_insensitive(coding, "x-gzip")) {
        if (!gzip) gzip = weight;
      } else if (coding == "*") {
        if (!any) any = weight;
      } else if (same_ascii_case_insensitive(coding, "identity")) {
        if (!identity) identity = weight;
      }
    }
  }
  const std::optional<int> identity_weight = identity ? identity : any;
  // A coding goes out when its weight is above 0 and the plain form is not weighted above it.
  const auto acceptable = [&](std::optional<int> own) {
    const std::optional<int> weight = own ? own : any;
    return weight && *weight > 0 && (!identity_weight || *identity_weight <= *weight);
  };
  // Brotli, the shorter form, whenever the client takes it; gzip otherwise.
  if (acceptable(brotli)) return ContentCoding::Brotli;
  if (acceptable(gzip)) return ContentCoding::Gzip;
  return ContentCoding::Identity;
}

ContentCoding accepted_coding(const Request& request) {
  std::vector<std::string_view> values;
  for (const auto& [name, value] : request.headers) {
    if (same_ascii_case_insensitive(name, "accept-encoding")) values.emplace_back(value);
  }
  return preferred_coding(values);
}

Response handle_static_file(const std::optional<std::filesystem::path>& web_folder,
                            const AssetLookup& assets, std::string_view target,
                            ContentCoding accepted) {
  std::string_view path = target.substr(0, target.find('?'));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = kIndexFile;

  if (assets) {
    // What a path the table lacks gets is the index page, and it is cached as the index page.
    if (auto file = assets(path, accepted)) return embedded_response(std::move(*file), path);
    if (auto index = assets(kIndexFile, accepted)) {
      return embedded_response(std::move(*index), kIndexFile);
    }
  }

  if (web_folder) {
    const std::optional<std::filesystem::path> found =
        guard_static_path(*web_folder, *web_folder / std::string(path));
    const std::filesystem::path chosen = found.value_or(*web_folder / kIndexFile);
    auto bytes = read_whole_file(chosen);
    if (!bytes) return empty_response(404);
    // The file's place inside the folder, not the path as written, decides how long it is kept.
    std::string served(kIndexFile);
    std::error_code error;
    if (found) {
      const std::filesystem::path folder = std::filesystem::canonical(*web_folder, error);
      if (!error) served = found->lexically_relative(folder).generic_string();
    }
    return file_response(content_type_for(chosen), std::move(*bytes), served);
  }

  return text_response(200, std::string(kNoInterfaceText));
}

}  // namespace zelvorin::lan
