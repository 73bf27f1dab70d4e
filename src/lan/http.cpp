/*
 * Stateless helpers that read pieces of a request and build responses. The header lookup, the path
 * and the trimming return views into the text they were given, so that text must outlive the
 * result.
 */
#include "lan/http.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/records/record.hpp"

namespace zelvorin::lan {

bool same_ascii_case_insensitive(std::string_view a, std::string_view b) {
  // The form of std::equal with both ends given returns false for texts of different length
  // instead of reading past the shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // A text of blanks only must leave here, since substr throws when it starts at npos.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::optional<std::string_view> Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_ascii_case_insensitive(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

std::string_view Request::path() const {
  const std::string_view whole(target);
  return whole.substr(0, whole.find('?'));
}

Response json_response(const nlohmann::json& value, int status) {
  Response response;
  response.status = status;
  response.content_type = std::string(kJsonContentType);
  response.body = db::json_text(value);
  return response;
}

Response text_response(int status, std::string text) {
  Response response;
  response.status = status;
  response.content_type = std::string(kPlainTextContentType);
  response.body = std::move(text);
  return response;
}

Response empty_response(int status) {
  Response response;
  response.status = status;
  return response;
}

std::string origin_form(std::string_view target) {
  const std::size_t scheme_end = target.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::string(target);
  const std::string_view scheme = target.substr(0, scheme_end);
  const bool scheme_chars = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
  });
  const bool starts_with_letter = (scheme.front() >= 'a' && scheme.front() <= 'z') ||
                                  (scheme.front() >= 'A' && scheme.front() <= 'Z');
  if (!scheme_chars || !starts_with_letter) return std::string(target);
  const std::string_view after_authority = target.substr(scheme_end + 3);
  const std::size_t path_start = after_authority.find_first_of("/?");
  if (path_start == std::string_view::npos) return "/";
  const std::string_view rest = after_authority.substr(path_start);
  if (rest.front() == '?') return "/" + std::string(rest);
  return std::string(rest);
}

bool is_valid_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    // Where char is signed, bytes above 127 would be negative; the cast makes the range test hold
    // for them. Carriage return and line feed fail, so a value cannot begin a new header line.
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 32 && byte <= 126);
  });
}

}  // namespace zelvorin::lan
