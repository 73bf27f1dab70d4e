#pragma once
// A gzip reader for tests, on Boost.Beast's own inflater rather than on the program's writer: the
// member's plain header checked, its deflate stream inflated, and what follows the stream handed
// back for the caller to check as the trailer.

#include <array>
#include <boost/beast/zlib/inflate_stream.hpp>
#include <cstdint>
#include <optional>
#include <string>

namespace zelvorin::testing {

inline std::uint32_t read_le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

inline std::string le32(std::uint32_t value) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}

// What a gzip reader makes of a member: the inflated data and the bytes left after the deflate
// stream, or nothing when the header is not a plain gzip header or the stream does not end.
struct ReadMember {
  std::string data;
  std::string trailer;
};

inline std::optional<ReadMember> read_member(const std::string& member) {
  namespace zlib = boost::beast::zlib;
  // Magic, deflate, and no optional fields (name, comment, extra, header checksum).
  if (member.size() < 18 || member.compare(0, 4, std::string("\x1f\x8b\x08\x00", 4)) != 0) {
    return std::nullopt;
  }
  zlib::inflate_stream inflater;
  inflater.reset(15);
  zlib::z_params params;
  params.next_in = member.data() + 10;
  params.avail_in = member.size() - 10;
  ReadMember read;
  std::array<char, 16 * 1024> buffer;
  for (;;) {
    params.next_out = buffer.data();
    params.avail_out = buffer.size();
    boost::system::error_code error;
    inflater.write(params, zlib::Flush::none, error);
    read.data.append(buffer.data(), buffer.size() - params.avail_out);
    if (error == zlib::error::end_of_stream) break;
    if (error && error != zlib::error::need_buffers) return std::nullopt;
    // A stream cut short: no input left and no end seen.
    if (params.avail_in == 0 && params.avail_out != 0) return std::nullopt;
  }
  read.trailer.assign(static_cast<const char*>(params.next_in), params.avail_in);
  return read;
}

}  // namespace zelvorin::testing
