/*
 * Searches, splits and measures GBK text by stepping from one character start to the next with
 * GbkCharLength. Both public searches share Find, which tests the first byte and leaves the full
 * comparison to MatchAt. No text is copied: results are counts, offsets or views into the caller's
 * text.
 */
#include "common/gbk_text.h"

namespace ostrevin {

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// needle matches text at i, comparing character by character so that a
// single-byte letter of the needle never meets half of a two-byte character.
bool MatchAt(std::string_view text, size_t i, std::string_view needle, bool foldCase) {
  // Find calls this with i < text.size(), so the subtraction cannot wrap.
  if (text.size() - i < needle.size()) return false;
  size_t j = 0;
  while (j < needle.size()) {
    size_t wn = GbkCharLength(needle, j);
    size_t wt = GbkCharLength(text, i + j);
    if (wn != wt) return false;
    if (wn == 1) {
      char a = text[i + j], b = needle[j];
      if (foldCase ? FoldAscii(a) != FoldAscii(b) : a != b) return false;
    } else if (text.compare(i + j, 2, needle, j, 2) != 0) {
      return false;
    }
    j += wn;
  }
  return true;
}

// A from that falls inside a two-byte character moves on to the next start: with bytes 96 7C 7C
// and from 1, the search begins at 2.
size_t Find(std::string_view text, std::string_view needle, size_t from, bool foldCase) {
  size_t i = 0;
  while (i < from && i < text.size()) i += GbkCharLength(text, i);
  if (needle.empty()) return i <= text.size() ? i : std::string_view::npos;
  // Folding leaves a lead byte alone, since 0x81..0xFE lies outside 'A'..'Z'.
  const char first = foldCase ? FoldAscii(needle[0]) : needle[0];
  for (; i < text.size(); i += GbkCharLength(text, i)) {
    const char c = foldCase ? FoldAscii(text[i]) : text[i];
    if (c == first && MatchAt(text, i, needle, foldCase)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

size_t GbkFind(std::string_view text, std::string_view needle, size_t from) {
  return Find(text, needle, from, false);
}

size_t GbkFindNoCase(std::string_view text, std::string_view needle) {
  return Find(text, needle, 0, true);
}

// The pieces point into text, so its buffer must outlive them.
std::vector<std::string_view> GbkSplit(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); i += GbkCharLength(text, i)) {
    if (text[i] == sep) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // Runs even when the text ends in a separator; start then equals text.size() and the last piece
  // is empty.
  out.push_back(text.substr(start));
  return out;
}

size_t GbkCharCount(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); i += GbkCharLength(text, i)) ++n;
  return n;
}

size_t GbkCharsLength(std::string_view text, size_t chars) {
  size_t i = 0;
  while (chars > 0 && i < text.size()) {
    i += GbkCharLength(text, i);
    --chars;
  }
  return i;
}

}  // namespace ostrevin
