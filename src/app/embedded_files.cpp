/*
 * Looks up files compiled into the program and returns them decoded or in a stored compressed
 * form. All lookups by path go through find(); stored() and gzipped() return views of the table's
 * bytes, while get() takes the view from stored() and decodes it into a string of its own. Content
 * types are worked out separately, from the path alone.
 */
#include "app/embedded_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace zelvorin::app {

// Scans the table in order, so the first of two equal keys would win. The pointer refers to the
// table's own entry and null means no match.
const EmbeddedEntry* EmbeddedFileTable::find(std::string_view path) const {
  const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const EmbeddedEntry& e) { return e.key == path; });
  return entry == entries_.end() ? nullptr : &*entry;
}

std::optional<std::span<const unsigned char>> EmbeddedFileTable::stored(
    std::string_view path) const {
  const EmbeddedEntry* entry = find(path);
  if (entry == nullptr) return std::nullopt;
  return entry->stored;
}

std::optional<std::span<const unsigned char>> EmbeddedFileTable::gzipped(
    std::string_view path) const {
  const EmbeddedEntry* entry = find(path);
  // An empty gzip span marks a file without that form, so it is reported in the same way as a
  // missing file.
  if (entry == nullptr || entry->gzip.empty()) return std::nullopt;
  return entry->gzip;
}

std::optional<std::string> EmbeddedFileTable::get(std::string_view path) const {
  const std::optional<std::span<const unsigned char>> stream = stored(path);
  if (!stream) return std::nullopt;

  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  std::array<uint8_t, 64 * 1024> buffer;
  const uint8_t* next_in = stream->data();
  std::size_t available_in = stream->size();
  // Set to this value only so that the loop is entered for the first time.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The whole stream is supplied at once, so only a full buffer calls for another pass. A file of
  // 150,000 bytes comes out as 65,536, 65,536 and 18,928 bytes. A request for more input means the
  // stream was cut short, and it ends the loop as a failure.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  }
  // Freed before the result is judged, so neither return below leaks the decoder.
  BrotliDecoderDestroyInstance(state);
  // A stream that ends early, carries bytes after its end, or is corrupt gives nothing.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
  };
  // Only the last path segment is searched for a dot, so "/v1.2/data" has no extension, and
  // "app.min.js" counts as ".js".
  const auto slash = path.find_last_of('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot != std::string_view::npos) {
    const auto extension = name.substr(dot);
    for (const auto& [known, type] : kTypes) {
      // The four-iterator form also compares lengths, which keeps ".js" from matching ".json".
      // Only the path's letters are lowered ("P", 80, becomes "p", 112), so the entries of kTypes
      // must be written in lower case.
      if (std::equal(known.begin(), known.end(), extension.begin(), extension.end(),
                     [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); })) {
        return type;
      }
    }
  }
  return "application/octet-stream";
}

}  // namespace zelvorin::app
