// The gzip form the embedding tool stores beside the Brotli form: its checksum against the
// published check values and its own residue, and every member read back by an independent
// deflate decoder, header and trailer included.

#include "app/gzip_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "support/gzip_reader.hpp"

namespace zelvorin {
namespace {

using testing::le32;
using testing::read_le32;
using testing::read_member;
using testing::ReadMember;

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(generator() & 0xFF);
  return out;
}

std::string repeated_script() {
  std::string text;
  for (int i = 0; text.size() < 300 * 1024; ++i) text += "const v" + std::to_string(i) + "=1;\n";
  return text;
}

std::string every_byte() {
  std::string out;
  for (int i = 0; i < 256; ++i) out += static_cast<char>(i);
  return out;
}

TEST(GzipWriterTest, ChecksumMatchesTheCheckValuesAndLeavesItsResidue) {
  const struct {
    std::string data;
    std::uint32_t crc;
  } published[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& c : published) EXPECT_EQ(app::crc32(c.data), c.crc) << c.data;

  // Any data followed by its own checksum, little-endian, has the fixed residue of CRC-32: a
  // wrong table entry or a wrong final inversion breaks this for some byte value.
  for (const std::string& data :
       {std::string("x"), every_byte(), random_bytes(4096, 7), std::string(1000, '\0')}) {
    EXPECT_EQ(app::crc32(data + le32(app::crc32(data))), 0x2144DF1Cu) << data.size();
  }
}

TEST(GzipWriterTest, EveryMemberDecodesToItsInputWithItsChecksumAndLength) {
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"one byte", "a"},
      {"page", "<!doctype html><title>Zelvorin</title><p>Hoş geldiniz</p>"},
      {"every byte value", every_byte()},
      {"larger than one output buffer", repeated_script()},
      {"incompressible", random_bytes(200 * 1024, 11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string member = app::gzip_compress(c.data);
    const std::optional<ReadMember> read = read_member(member);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->data == c.data);
    ASSERT_EQ(read->trailer.size(), 8u);
    EXPECT_EQ(read_le32(read->trailer, 0), app::crc32(c.data));
    EXPECT_EQ(read_le32(read->trailer, 4), static_cast<std::uint32_t>(c.data.size()));
    // No modification time, so that the same web build gives the same program.
    EXPECT_EQ(member.substr(4, 4), std::string(4, '\0'));
    EXPECT_EQ(member, app::gzip_compress(c.data));
  }
}

TEST(GzipWriterTest, AFormIsKeptOnlyWhereItIsShorterThanTheFile) {
  const struct {
    const char* name;
    std::string data;
    bool kept;
  } cases[] = {
      {"empty", "", false},
      {"one byte", "a", false},
      {"short word", "Zelvorin", false},
      {"incompressible", random_bytes(64 * 1024, 3), false},
      {"script", repeated_script(), true},
      {"repeated text", std::string(5000, 'z'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string form = app::gzip_form_if_smaller(c.data);
    const std::string member = app::gzip_compress(c.data);
    EXPECT_EQ(!form.empty(), member.size() < c.data.size());
    EXPECT_EQ(!form.empty(), c.kept);
    if (c.kept) {
      EXPECT_EQ(form, member);
      EXPECT_LT(form.size(), c.data.size());
    }
  }
}

}  // namespace
}  // namespace zelvorin
