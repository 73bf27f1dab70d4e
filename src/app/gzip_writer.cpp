/*
 * Builds a gzip member by hand around a raw deflate stream: header first, then the compressed
 * data, then the checksum and length of the uncompressed input. gzip_form_if_smaller() compresses
 * in full and then decides whether the result is worth keeping.
 */
#include "app/gzip_writer.hpp"

#include <array>
#include <boost/beast/zlib/deflate_stream.hpp>
#include <stdexcept>

namespace zelvorin::app {
namespace {

// Entry n is the effect of shifting byte n through the CRC bit by bit, so crc32() can take a whole
// byte per step. The table is computed at compile time.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = make_crc_table();

// Writes the lowest byte first: 0x12345678 becomes 78 56 34 12.
void append_le32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

}  // namespace

std::uint32_t crc32(std::string_view data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : data) c = kCrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string gzip_compress(std::string_view data) {
  namespace zlib = boost::beast::zlib;
  // Magic, deflate, no flags, no modification time, "strongest compression", unknown system.
  std::string out = {'\x1f', '\x8b', '\x08', '\x00', '\x00',
                     '\x00', '\x00', '\x00', '\x02', '\xff'};

  zlib::deflate_stream deflater;
  deflater.reset(9, 15, 9, zlib::Strategy::normal);
  zlib::z_params params;
  params.next_in = data.data();
  params.avail_in = data.size();
  std::array<char, 64 * 1024> buffer;
  // All input is given up front, so each pass asks to finish and only drains output. The bytes are
  // appended before the error is examined, because the pass that reports the end of the stream can
  // also carry data.
  for (;;) {
    params.next_out = buffer.data();
    params.avail_out = buffer.size();
    boost::system::error_code error;
    deflater.write(params, zlib::Flush::finish, error);
    out.append(buffer.data(), buffer.size() - params.avail_out);
    if (error == zlib::error::end_of_stream) break;
    if (error) throw std::runtime_error("deflate failed: " + error.message());
  }

  append_le32(out, crc32(data));
  append_le32(out, static_cast<std::uint32_t>(data.size() & 0xFFFFFFFFu));
  return out;
}

std::string gzip_form_if_smaller(std::string_view data) {
  std::string member = gzip_compress(data);
  // Equal length counts as no gain. Empty input also gives an empty result, since the header and
  // trailer alone take 18 bytes.
  if (member.size() >= data.size()) return {};
  return member;
}

}  // namespace zelvorin::app
