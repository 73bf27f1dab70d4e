/*
 * Appends default headers to a response, looking each name up first, so a second call on the same
 * response adds nothing. Whether it is a page is read from content_type, not from the header list,
 * so that field must be set beforehand.
 */
#include "lan/answer_headers.hpp"

#include <algorithm>
#include <string>

namespace zelvorin::lan {
namespace {

// Header names compare without regard to case, so a route's "cache-control" counts as
// Cache-Control.
bool has_header(const Response& response, std::string_view name) {
  return std::any_of(response.headers.begin(), response.headers.end(), [&](const auto& header) {
    return same_ascii_case_insensitive(header.first, name);
  });
}

void add_missing(Response& response, std::string_view name, std::string_view value) {
  if (!has_header(response, name))
    response.headers.emplace_back(std::string(name), std::string(value));
}

// "text/html", with or without parameters, in any case.
bool is_html(const std::optional<std::string>& content_type) {
  if (!content_type) return false;
  constexpr std::string_view kHtml = "text/html";
  const std::string_view type(*content_type);
  if (type.size() < kHtml.size() ||
      !same_ascii_case_insensitive(type.substr(0, kHtml.size()), kHtml)) {
    return false;
  }
  // What follows the prefix must end the type: "text/html; charset=utf-8" leaves "; charset=utf-8"
  // and passes, while "text/html5" leaves "5" and fails.
  const std::string_view rest = type.substr(kHtml.size());
  return rest.empty() || rest.front() == ';' || rest.front() == ' ' || rest.front() == '\t';
}

}  // namespace

void add_answer_headers(Response& response, CacheRule cache) {
  add_missing(response, "X-Content-Type-Options", "nosniff");
  if (is_html(response.content_type)) {
    add_missing(response, "Content-Security-Policy", kContentSecurityPolicy);
    add_missing(response, "Referrer-Policy", kReferrerPolicy);
  }
  if (cache == CacheRule::NoStore) add_missing(response, "Cache-Control", kNoStore);
}

}  // namespace zelvorin::lan
