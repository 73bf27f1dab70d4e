#pragma once
// A small embedded-file table built by the test itself: each file compressed with Brotli the way
// the build compresses the web application, so lookups decode real streams, and given its gzip
// form where the build would give it one.

#include <brotli/encode.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/embedded_files.hpp"
#include "app/gzip_writer.hpp"

namespace zelvorin::testing {

class TestFileTable {
 public:
  // Files as (key, contents); a stream given as raw bytes is stored without compressing it, and
  // without a gzip form.
  struct File {
    std::string key;
    std::string contents;
    bool compress = true;
  };

  explicit TestFileTable(std::vector<File> files) {
    keys_.reserve(files.size());
    streams_.reserve(files.size());
    gzips_.reserve(files.size());
    for (File& file : files) {
      keys_.push_back(std::move(file.key));
      const std::string gzip = file.compress ? app::gzip_form_if_smaller(file.contents) : "";
      gzips_.emplace_back(gzip.begin(), gzip.end());
      streams_.push_back(
          file.compress ? compress(file.contents)
                        : std::vector<unsigned char>(file.contents.begin(), file.contents.end()));
    }
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      entries_.push_back({keys_[i], streams_[i], gzips_[i]});
    }
    table_.emplace(entries_);
  }
  TestFileTable(const TestFileTable&) = delete;
  TestFileTable& operator=(const TestFileTable&) = delete;

  const app::EmbeddedFileTable& table() const { return *table_; }

  static std::vector<unsigned char> compress(const std::string& contents) {
    std::size_t size = BrotliEncoderMaxCompressedSize(contents.size());
    std::vector<unsigned char> stream(size == 0 ? 64 : size);
    size = stream.size();
    if (!BrotliEncoderCompress(
            BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, contents.size(),
            reinterpret_cast<const std::uint8_t*>(contents.data()), &size, stream.data())) {
      return {};
    }
    stream.resize(size);
    return stream;
  }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<unsigned char>> streams_;
  std::vector<std::vector<unsigned char>> gzips_;
  std::vector<app::EmbeddedEntry> entries_;
  std::optional<app::EmbeddedFileTable> table_;
};

}  // namespace zelvorin::testing
