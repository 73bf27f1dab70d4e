#pragma once
// The web application's built files, compiled into the program. The build compresses each file
// of the web build with Brotli into a generated table (embedded_web_files.cpp), with a gzip form
// beside it for the files that gzip makes shorter; the window's URI scheme and the LAN server's
// static route look files up here by their absolute path ("/index.html"), decoded, or (for a LAN
// client that accepts Brotli or gzip) as a stored form. The table is constant and every decoding
// lookup decodes into a new buffer, so any thread may call it.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelvorin::app {

// One file: its key (an absolute path beginning with "/"), its contents as one Brotli stream, and
// as one gzip member, or empty where gzip would not make the file shorter.
struct EmbeddedEntry {
  std::string_view key;
  std::span<const unsigned char> stored;
  std::span<const unsigned char> gzip{};
};

class EmbeddedFileTable {
 public:
  explicit EmbeddedFileTable(std::span<const EmbeddedEntry> entries) : entries_(entries) {}

  // The decoded contents of the entry whose key equals the path exactly; nothing when there is no
  // such entry or its stream does not decode.
  std::optional<std::string> get(std::string_view path) const;

  // The stored Brotli stream of that entry as it is, undecoded; nothing when there is no such
  // entry. The bytes live as long as the table.
  std::optional<std::span<const unsigned char>> stored(std::string_view path) const;

  // The stored gzip member of that entry as it is; nothing when there is no such entry or it has
  // no gzip form. The bytes live as long as the table.
  std::optional<std::span<const unsigned char>> gzipped(std::string_view path) const;

  // The entries in table order.
  std::span<const EmbeddedEntry> entries() const { return entries_; }

 private:
  const EmbeddedEntry* find(std::string_view path) const;

  std::span<const EmbeddedEntry> entries_;
};

// The table of this build, generated from the web build's output folder.
const EmbeddedFileTable& embedded_web_files();

// The content type of a file by its extension ("text/html; charset=utf-8" for .html, ...);
// "application/octet-stream" for an extension not known.
std::string_view mime_type_for(std::string_view path);

}  // namespace zelvorin::app
