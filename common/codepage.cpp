#include "common/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ostrevin {

namespace {

// Converts with iconv; a sequence that cannot be converted becomes '?' and
// conversion resumes after it (one byte for invalid input, one character for
// an unrepresentable one).
std::string Convert(const char* to, const char* from, std::string_view in, bool fromUtf8) {
  size_t len = 0;
  while (len < in.size() && in[len] != '\0') ++len;
  if (len == 0) return std::string();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in.substr(0, len));
  std::string out;
  out.resize(len * 2 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = len;
  size_t used = 0;
  while (srcLeft > 0) {
    char* dst = out.data() + used;
    size_t dstLeft = out.size() - used;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL: replace and skip. For UTF-8 input skip the whole
    // (well-formed but unrepresentable) character when possible.
    size_t skip = 1;
    if (fromUtf8 && errno == EILSEQ) {
      unsigned char c = static_cast<unsigned char>(*src);
      size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      size_t ok = 1;
      while (ok < want && ok < srcLeft && (static_cast<unsigned char>(src[ok]) & 0xC0) == 0x80) ++ok;
      if (ok == want) skip = want;
    }
    if (skip > srcLeft) skip = srcLeft;
    src += skip;
    srcLeft -= skip;
    if (used + 1 > out.size()) out.resize(out.size() * 2);
    out[used++] = '?';
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  out.resize(used);
  return out;
}

}  // namespace

std::string AnsiToUtf8(std::string_view gbk) { return Convert("UTF-8", "GBK", gbk, false); }
std::string Utf8ToAnsi(std::string_view utf8) { return Convert("GBK", "UTF-8", utf8, true); }

size_t GbkPrefixLength(std::string_view text, size_t maxBytes) {
  size_t n = text.size() < maxBytes ? text.size() : maxBytes;
  size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t w = (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) ? 2 : 1;
    if (i + w > n) break;
    i += w;
  }
  return i;
}

const char* GbkLiteral(const char* utf8) {
  if (!utf8) return "";
  static std::mutex mu;
  static auto* cache = new std::unordered_map<const char*, std::string>();  // never freed: pointers handed out stay valid
  std::lock_guard<std::mutex> lock(mu);
  auto it = cache->find(utf8);
  if (it == cache->end()) it = cache->emplace(utf8, Utf8ToAnsi(utf8)).first;
  return it->second.c_str();
}

}  // namespace ostrevin
