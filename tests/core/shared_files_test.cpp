// Reading and writing files of a folder that others write too: the size and nesting limits, what
// is no regular file, and the temporary file that never follows what was planted under its name.

#include "core/shared_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using testing::read_file;

namespace fs = std::filesystem;
using shared_files::ReadResult;

class SharedFilesTest : public testing::TempDirTest {};

TEST_F(SharedFilesTest, ReadsWholeRegularFilesUpToTheLimit) {
  std::ofstream(dir() / "sinir") << std::string(10, 'x');
  std::ofstream(dir() / "fazla") << std::string(11, 'x');
  fs::create_directories(dir() / "klasor");
  ASSERT_EQ(::mkfifo((dir() / "boru").c_str(), 0600), 0);
  const struct {
    const char* name;
    ReadResult result;
  } cases[] = {{"sinir", ReadResult::Ok},
               {"fazla", ReadResult::TooLarge},
               {"klasor", ReadResult::Unreadable},
               {"boru", ReadResult::Unreadable},
               {"yok", ReadResult::Unreadable}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "eski";
    EXPECT_EQ(shared_files::read_regular_file(dir() / c.name, 10, text), c.result);
    EXPECT_EQ(text, c.result == ReadResult::Ok ? std::string(10, 'x') : std::string());
  }
}

TEST_F(SharedFilesTest, ParsesUpToTheNestingLimitAndNoDeeper) {
  const auto nested = [](int levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  bool too_deep = true;
  EXPECT_TRUE(shared_files::parse_limited_json(nested(128), 128, &too_deep).has_value());
  EXPECT_FALSE(too_deep);
  EXPECT_FALSE(shared_files::parse_limited_json(nested(129), 128, &too_deep).has_value());
  EXPECT_TRUE(too_deep);
  EXPECT_FALSE(shared_files::parse_limited_json("{\"a\":", 128, &too_deep).has_value());
  EXPECT_FALSE(too_deep);
  EXPECT_FALSE(shared_files::parse_limited_json(nested(100000)).has_value());
}

TEST_F(SharedFilesTest, TheTemporaryFileReplacesWhatWasPlantedAndNeverFollowsIt) {
  const fs::path victim = dir() / "kurban";
  std::ofstream(victim) << "dokunma";
  const fs::path temp = dir() / "hedef.tmp";
  const fs::path target = dir() / "hedef";
  fs::create_symlink(victim, temp);
  fs::create_symlink(victim, target);
  EXPECT_EQ(shared_files::write_through_temp(temp, target, "yeni"), 0);
  EXPECT_EQ(read_file(victim), "dokunma");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read_file(target), "yeni");
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));

  // A target that cannot be replaced: the failure is answered and the temporary file is gone.
  fs::create_directories(dir() / "dolu" / "ic");
  EXPECT_NE(shared_files::write_through_temp(dir() / "dolu.tmp", dir() / "dolu", "x"), 0);
  EXPECT_FALSE(fs::exists(dir() / "dolu.tmp"));

  // An exclusive file is never created over anything, a link included.
  EXPECT_EQ(shared_files::create_file_exclusive(dir() / "hedef", "z"), EEXIST);
  fs::create_symlink(dir() / "yok", dir() / "asili");
  EXPECT_EQ(shared_files::create_file_exclusive(dir() / "asili", "z"), EEXIST);
  EXPECT_FALSE(fs::exists(dir() / "yok"));
}

TEST_F(SharedFilesTest, ASharedTemporaryNameOnlyEverHoldsWholeFiles) {
  const fs::path temp = dir() / "ortak.json.tmp";
  const fs::path target = dir() / "ortak.json";
  const fs::path victim = dir() / "kurban";
  std::ofstream(victim) << "dokunma";
  // A link planted under the shared temporary name is replaced, never followed.
  fs::create_symlink(victim, temp);
  EXPECT_EQ(shared_files::write_through_shared_temp(temp, target, "bir"), 0);
  EXPECT_EQ(read_file(victim), "dokunma");
  EXPECT_EQ(read_file(target), "bir");
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));

  // What cannot be replaced under it fails the write, keeps the target and leaves only itself.
  fs::create_directories(temp / "dolu");
  EXPECT_NE(shared_files::write_through_shared_temp(temp, target, "iki"), 0);
  EXPECT_EQ(read_file(target), "bir");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kurban", "ortak.json", "ortak.json.tmp"}));
}

}  // namespace
}  // namespace zelvorin
