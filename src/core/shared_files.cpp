/*
 * Reads, parses and writes files with bounds on size and nesting, and reports failures as result
 * codes or errno values. Writers first create a fresh file, flush it to disk and then rename it
 * over the target, so a reader finds either the old content or the complete new one. FileHandle
 * owns the descriptor on every path out.
 */
#include "core/shared_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "core/payload.hpp"

namespace zelvorin::shared_files {
namespace {

// Thrown from the parser's callback to stop at the first level too deep.
struct NestedTooDeep {};

}  // namespace

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// The descriptor is given up before closing, so the destructor cannot close the same number again
// after another open has reused it.
bool FileHandle::close() {
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0;
}

ReadResult read_regular_file(const std::filesystem::path& file, std::size_t max_bytes,
                             std::string& text) {
  text.clear();
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the type check below then
  // rejects it.
  FileHandle handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (handle.get() < 0) return ReadResult::Unreadable;
  struct stat info {};
  if (::fstat(handle.get(), &info) != 0 || !S_ISREG(info.st_mode)) return ReadResult::Unreadable;
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return ReadResult::TooLarge;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t got = ::read(handle.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      text.clear();
      return ReadResult::Unreadable;
    }
    if (got == 0) break;
    // The file may grow after fstat, so the limit is checked again for each block. Exactly
    // max_bytes still passes.
    if (text.size() + static_cast<std::size_t>(got) > max_bytes) {
      text.clear();
      return ReadResult::TooLarge;
    }
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return ReadResult::Ok;
}

std::optional<nlohmann::json> parse_limited_json(std::string_view text, int max_nesting,
                                                 bool* too_deep) {
  if (too_deep != nullptr) *too_deep = false;
  using nlohmann::json;
  const auto limit_depth = [max_nesting](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= max_nesting) {
      // The outermost container has depth 0, so a limit of 1 accepts [1] and refuses [[1]].
      // Returning false would only discard the value and parse on.
      throw NestedTooDeep{};
    }
    return true;
  };
  try {
    return json::parse(text, limit_depth);
  } catch (const json::exception&) {
    return std::nullopt;
  } catch (const NestedTooDeep&) {
    if (too_deep != nullptr) *too_deep = true;
    return std::nullopt;
  }
}

// A write may take only part of the text, so the loop continues with the rest.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int create_file_exclusive(const std::filesystem::path& file, std::string_view text) {
  return create_file_exclusive_at(AT_FDCWD, file.c_str(), text);
}

int create_file_exclusive_at(int dir_fd, const char* name, std::string_view text) {
  FileHandle handle(
      ::openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (handle.get() < 0) return errno;
  errno = 0;
  int failure = 0;
  if (!write_all(handle.get(), text) || ::fsync(handle.get()) != 0) failure = errno;
  // A close error counts only when nothing failed earlier, which keeps the first cause.
  if (!handle.close() && failure == 0) failure = errno;
  if (failure == 0) return 0;
  ::unlinkat(dir_fd, name, 0);
  return failure;
}

int write_through_temp(const std::filesystem::path& temp, const std::filesystem::path& target,
                       std::string_view text) {
  // A leftover temp file would make the exclusive create fail; its absence is the normal case.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return errno;
  if (const int failure = create_file_exclusive(temp, text); failure != 0) return failure;
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    // Saved before unlink can overwrite errno.
    const int failure = errno;
    ::unlink(temp.c_str());
    return failure;
  }
  return 0;
}

int write_through_shared_temp(const std::filesystem::path& temp,
                              const std::filesystem::path& target, std::string_view text) {
  std::filesystem::path own = temp;
  // The process id and random key give each writer its own file, beside temp.
  own += "." + std::to_string(::getpid()) + "-" + modules::new_random_key() + ".tmp";
  if (const int failure = create_file_exclusive(own, text); failure != 0) return failure;
  if (::rename(own.c_str(), temp.c_str()) != 0) {
    const int failure = errno;
    ::unlink(own.c_str());
    return failure;
  }
  return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

}  // namespace zelvorin::shared_files
