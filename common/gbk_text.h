// Walking GBK texts by whole characters. A lead byte (0x81..0xFE) followed
// by any byte is one two-byte character, as GbkPrefixLength counts them;
// every other byte is a character of its own. Trail bytes may equal ASCII
// '@' (0x40), '|' (0x7C) or a letter, so separators, markers and case
// folding must only ever look at character starts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrevin {

// Bytes of the character starting at text[i] (1 or 2; 0 at the end).
inline size_t GbkCharLength(std::string_view text, size_t i) {
  if (i >= text.size()) return 0;
  unsigned char c = static_cast<unsigned char>(text[i]);
  return (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) ? 2 : 1;
}

// First position >= from, on a character start, where needle begins;
// npos when there is none. An empty needle is found at from.
size_t GbkFind(std::string_view text, std::string_view needle, size_t from = 0);

// As GbkFind, with single-byte letters compared without regard to case
// (two-byte characters compare exactly).
size_t GbkFindNoCase(std::string_view text, std::string_view needle);

// Pieces between single-byte separators; n separators give n + 1 pieces,
// empty ones included (an empty text gives one empty piece).
std::vector<std::string_view> GbkSplit(std::string_view text, char sep);

// Number of characters.
size_t GbkCharCount(std::string_view text);

// Bytes of the first `chars` characters (all of the text when it has fewer).
size_t GbkCharsLength(std::string_view text, size_t chars);

}  // namespace ostrevin
