/*
 * Reads and rewrites one INI file, working on UTF-8 text inside and converting names and values at
 * the edges. Read and Write both load the file with LoadUtf8, cut it with SplitLines and sort the
 * lines with SectionOf and KeyValueOf. Write does this under two locks, builds the whole new text
 * in memory and puts it in place with a rename. Read takes no lock, because the rename lets it
 * open either the old file or the new one, each complete.
 */
#include "common/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/codepage.h"

namespace ostrevin {

namespace {

// Decodes each sequence and checks the resulting code point, because LoadUtf8 takes whatever fails
// here as GBK.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      // 0xC0 and 0xC1 are left out, as they could only start an overlong form of an ASCII
      // character.
      n = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past 0x10FFFF: E0 80 80 decodes to 0, below
    // 0x800, and ED A0 80 decodes to 0xD800.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// The whole file as UTF-8 (a GBK file converted, a BOM dropped); nullopt
// when it cannot be read for another reason than being absent.
std::optional<std::string> LoadUtf8(const std::string& path) {
  std::string bytes;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // An absent file counts as empty text, which lets Write create it; other errors give nullopt,
    // so that Write does not replace a file it could not read.
    if (errno == ENOENT) return std::string();
    return std::nullopt;
  }
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // A BOM left in place would keep a section header on the first line from starting with '['.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  if (IsValidUtf8(bytes)) return bytes;
  // The converter stops at a zero byte; a settings file holds none that matter.
  return AnsiToUtf8(std::string_view(bytes));
}

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Folds ASCII letters only; the bytes of other UTF-8 characters are 0x80 or above and must match
// exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// The lines are views into s, so the text must outlive them. A final line end adds no empty line:
// "a\n" gives one line.
std::vector<std::string_view> SplitLines(std::string_view s) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    size_t end = nl == std::string_view::npos ? s.size() : nl;
    size_t cut = end;
    if (cut > start && s[cut - 1] == '\r') --cut;
    lines.push_back(s.substr(start, cut - start));
    start = end + 1;
  }
  return lines;
}

// A "[name]" line gives name.
std::optional<std::string_view> SectionOf(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  // Text after the first ']' is ignored, so "[ A ] x" names section A.
  size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// A "key=value" line gives key and value. Blanks around the key are layout
// and go; the value is every byte after the first '=' up to the line end,
// blanks included, so a hand-written flag "1 " stays "1 " and reads as off.
bool KeyValueOf(std::string_view line, std::string_view* key, std::string_view* value) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view k = Trim(line.substr(0, eq));
  // A line whose key part starts with ';' is a comment, even when it holds '='.
  if (k.empty() || k.front() == ';') return false;
  *key = k;
  *value = line.substr(eq + 1);
  return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// One write may take only part of the data, so the rest is offered again until none is left.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// "a.ini" gives ".", "/a.ini" gives "/" and "/x/a.ini" gives "/x".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::Read(std::string_view section, std::string_view key) const {
  std::optional<std::string> text = LoadUtf8(path_);
  if (!text || text->empty()) return std::string();
  const std::string wantSection = AnsiToUtf8(section);
  const std::string wantKey = AnsiToUtf8(key);
  bool inSection = false;
  for (std::string_view line : SplitLines(*text)) {
    if (auto name = SectionOf(line)) {
      // Set again at each header, so a later section of the same name is searched too.
      inSection = SameName(*name, wantSection);
      continue;
    }
    std::string_view k, v;
    if (inSection && KeyValueOf(line, &k, &v) && SameName(k, wantKey)) return Utf8ToAnsi(v);
  }
  return std::string();
}

bool IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
  if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
      section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos)
    return false;
  const std::string sectionU = AnsiToUtf8(section);
  const std::string keyU = AnsiToUtf8(key);
  std::string valueU = AnsiToUtf8(value);
  // Done before the line is built, so a break in the value cannot start a new line in the file.
  for (char& c : valueU)
    if (c == '\r' || c == '\n') c = ' ';
  // Checked again because a name that was not empty may still convert to nothing.
  if (sectionU.empty() || keyU.empty()) return false;

  std::lock_guard<std::mutex> hold(write_mu_);
  // The folder is locked, not the file: the file is replaced by a rename,
  // and a lock on the old file would not exclude a writer of the new one.
  const std::string folder = FolderOf(path_);
  // The folder must already exist; only the file itself is created here.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  while (::flock(dirFd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(dirFd);
      return false;
    }
  }

  bool ok = false;
  // Must be read after the lock is held, or a change made by another writer in between would be
  // lost by the rename.
  std::optional<std::string> text = LoadUtf8(path_);
  if (text) {
    std::vector<std::string_view> lines = SplitLines(*text);
    // One CRLF anywhere makes every line of the new file end in CRLF.
    const char* eol = text->find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::string newLine = keyU + "=" + valueU;
    // Index of the key's line, or where it goes: after the last non-blank
    // line of the section.
    std::optional<size_t> keyLine, insertAt;
    bool inSection = false, seenSection = false;
    for (size_t i = 0; i < lines.size() && !keyLine; ++i) {
      if (auto name = SectionOf(lines[i])) {
        // Read meets the first matching section before any later one, so a key put there is the
        // one it finds.
        if (seenSection && inSection) break;  // the first matching section only
        inSection = SameName(*name, sectionU);
        if (inSection) {
          seenSection = true;
          // Covers a section with no lines yet: the key goes right below the header.
          insertAt = i + 1;
        }
        continue;
      }
      if (!inSection) continue;
      std::string_view k, v;
      if (KeyValueOf(lines[i], &k, &v) && SameName(k, keyU)) keyLine = i;
      else if (!Trim(lines[i]).empty()) insertAt = i + 1;
    }
    std::string out;
    out.reserve(text->size() + newLine.size() + sectionU.size() + 8);
    auto emit = [&](std::string_view l) {
      out.append(l);
      out.append(eol);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
      if (keyLine && i == *keyLine) {
        emit(newLine);
        continue;
      }
      if (!keyLine && insertAt && i == *insertAt) emit(newLine);
      emit(lines[i]);
    }
    // The loop above has no index equal to lines.size(), so a key that belongs after the last line
    // is added here.
    if (!keyLine && insertAt && *insertAt >= lines.size()) emit(newLine);
    if (!seenSection) {
      // A blank line sets the new section apart, except in an empty file.
      if (!out.empty()) emit("");
      emit("[" + sectionU + "]");
      emit(newLine);
    }

    // The temporary file sits beside the target because a rename replaces a file in one step only
    // within one file system.
    std::string tmp = path_ + ".XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd >= 0) {
      struct stat st;
      // mkostemp creates the file with mode 0600, so the old file's permission bits are carried
      // over, or 0644 is used for a new file.
      mode_t mode = ::stat(path_.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
      // The data is synced before the rename, so that after a crash the name does not point to
      // content that never reached the disk.
      bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, out) && ::fsync(fd) == 0;
      // close comes first in the expression so that it runs even after a failed write.
      written = (::close(fd) == 0) && written;
      ok = written && ::rename(tmp.c_str(), path_.c_str()) == 0;
      if (!ok) ::unlink(tmp.c_str());
    }
  }
  ::flock(dirFd, LOCK_UN);
  ::close(dirFd);
  return ok;
}

}  // namespace ostrevin
