#pragma once
// Files in a folder that other machines write as well (the shared branch folder): reading them
// with a size limit and a nesting limit before anything is built from them, and writing ours so
// that a reader never sees half a file and nothing planted in the folder is ever followed.

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zelvorin::shared_files {

// The deepest nesting of arrays and objects that a shared file may have.
inline constexpr int kMaxNesting = 128;

// A descriptor closed when the handle goes away.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();
  int get() const { return fd_; }
  // Closes now and answers whether the close succeeded; a write may report its failure here.
  bool close();

 private:
  int fd_;
};

enum class ReadResult { Ok, Unreadable, TooLarge };

// The whole file into `text`. A name that is no regular file (a pipe, a device, a folder) is
// Unreadable and nothing is read from it; a file above max_bytes, also one that grows beyond it
// while it is read, is TooLarge.
ReadResult read_regular_file(const std::filesystem::path& file, std::size_t max_bytes,
                             std::string& text);

// The document, or none for a text that is not JSON or nests deeper than max_nesting; the parse
// stops at the first level too deep, before it is built, and sets *too_deep when given.
std::optional<nlohmann::json> parse_limited_json(std::string_view text,
                                                 int max_nesting = kMaxNesting,
                                                 bool* too_deep = nullptr);

// Writes all of the text; false on the first failing write.
bool write_all(int fd, std::string_view text);

// Creates the file, which must not exist yet and is never reached through a link, writes the text
// and flushes it to the disk. Answers 0 or the errno of the failing step; a file left half
// written by a failure is removed.
int create_file_exclusive(const std::filesystem::path& file, std::string_view text);
// The same for a name in the folder opened as dir_fd.
int create_file_exclusive_at(int dir_fd, const char* name, std::string_view text);

// Writes the text to `temp` and renames it over `target`. Whatever stands under the temporary name
// (a link planted there, a file left by a write that broke off) is removed, never followed, and
// the file is created anew; a link under the target's name is replaced by the rename, not followed
// either. Answers 0 or the errno of the failing step; the temporary file is removed on failure.
int write_through_temp(const std::filesystem::path& temp, const std::filesystem::path& target,
                       std::string_view text);

// The same for a temporary name that other programs writing the target use too: the text goes
// first to a file of this write alone beside `temp` (its name followed by the process and a random
// key, ending in ".tmp"), which is renamed over `temp` once whole, and `temp` then over the target.
// So whatever another writer does meanwhile, only whole files ever stand under either name. When
// another writer moved the file away between the two renames, the last one answers ENOENT: the
// target then holds a whole file of one of the two writes.
int write_through_shared_temp(const std::filesystem::path& temp,
                              const std::filesystem::path& target, std::string_view text);

}  // namespace zelvorin::shared_files
