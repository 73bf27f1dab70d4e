#pragma once
// The bytes that a receipt printer receives: the printer character table, which maps a text's
// characters to code page 857 (Turkish) one byte each, and the job stream that wraps a document's
// text in the printer's initialise, code-page, feed and cut commands. Pure functions, safe on any
// thread.

#include <cstdint>
#include <string_view>
#include <vector>

namespace zelvorin::print {

// One character's byte: a character below U+0080 as itself, the Turkish and Western letters and
// the middle dot of code page 857 as their byte there, anything else as "?".
std::uint8_t printer_char(char32_t character);

// The text decoded as UTF-8 from its start, one byte per character; an ill-formed sequence counts
// as one character and prints as "?".
std::vector<std::uint8_t> printer_encode(std::string_view text);

// The whole job of one document: ESC @, ESC t 13 (code page 857), the text as printer_encode
// gives it, three line feeds and a full cut (GS V 0). Nothing else is ever sent with a document.
std::vector<std::uint8_t> job_stream(std::string_view text);

}  // namespace zelvorin::print
