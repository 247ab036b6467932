#pragma once
// Code page 437, the character set of every text Tracelog shows, types and stores.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character each CP437 byte shows, with 0x01-0x1F as the graphic symbols
// (smiley ... triangles), 0x7F as the house and 0x00 as a blank.
extern const char32_t kCp437ToUnicode[256];

// The CP437 byte for a Unicode character, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t c);

std::string Cp437ToUtf8(std::string_view cp437Text);
// Characters outside code page 437 are dropped.
std::string Utf8ToCp437(std::string_view utf8Text);
// The length of the UTF-8 sequence that begins with lead, as Utf8ToCp437 takes it (a byte that
// begins none counts as one).
int Utf8SequenceLength(unsigned char lead);

} // namespace platform
