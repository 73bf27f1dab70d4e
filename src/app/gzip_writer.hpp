#pragma once
// The gzip form of a web file, made by the build's embedding tool beside the Brotli form: browsers
// that are offered Brotli only on secure origins still take gzip over plain http on the café's
// network. One gzip member (RFC 1952): a fixed ten-byte header with no name and no time, the raw
// deflate stream at the strongest level, then the CRC-32 and the length of the input modulo 2^32,
// both little-endian. Pure functions; any thread may call them.

#include <cstdint>
#include <string>
#include <string_view>

namespace zelvorin::app {

// The CRC-32 that gzip carries (reflected polynomial 0xEDB88320, starting from and finishing with
// all bits set).
std::uint32_t crc32(std::string_view data);

// The data as one gzip member.
std::string gzip_compress(std::string_view data);

// The gzip form worth keeping for a file: its member when that is shorter than the file itself,
// else empty (the plain file then goes out to a client that takes gzip).
std::string gzip_form_if_smaller(std::string_view data);

}  // namespace zelvorin::app
