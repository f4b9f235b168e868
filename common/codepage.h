// Conversion between the engine's internal GBK texts and UTF-8. Characters
// that cannot be converted become '?' and conversion goes on. Both stop at
// the first zero byte and keep no state (safe on any thread).
#pragma once

#include <string>
#include <string_view>

namespace ostrevin {

std::string AnsiToUtf8(std::string_view gbk);
std::string Utf8ToAnsi(std::string_view utf8);
inline std::string AnsiToUtf8(const char* gbk) { return AnsiToUtf8(std::string_view(gbk ? gbk : "")); }
inline std::string Utf8ToAnsi(const char* utf8) { return Utf8ToAnsi(std::string_view(utf8 ? utf8 : "")); }

// Length of the longest prefix of text (at most maxBytes) that does not end
// inside a GBK double-byte character.
size_t GbkPrefixLength(std::string_view text, size_t maxBytes);

}  // namespace ostrevin

namespace ostrevin {
// A permanent GBK copy of a UTF-8 literal (interned by address; the same
// literal always gives the same pointer). For constant texts of the system
// that live in UTF-8 sources but travel as GBK.
const char* GbkLiteral(const char* utf8);
}  // namespace ostrevin
