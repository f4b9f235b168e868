// An INI settings file ("[section]" lines, then "key=value" lines), as the
// desktop program and the UI library keep them.
//
// - Every call reads the file again; nothing is cached, so changes made by
//   another object, thread or process are seen at once.
// - Section and key names compare without regard to ASCII case.
// - Values are raw: every byte after the first '=' up to the line end,
//   blanks included ("k= 1 " reads " 1 "), no quoting or escapes. Blanks
//   around a key or section name are not part of the name. CRLF and LF
//   line ends both read; the CR is never part of a value.
// - On disk the file is UTF-8. A file that is not valid UTF-8 (one written
//   by an older tool in GBK) is read as GBK and rewritten as UTF-8 on the
//   next write. At this interface every name and value is GBK.
// - A write reads the file, changes one line and replaces the whole file by
//   renaming a finished temporary file over it, so a reader never sees half
//   a file. Writers are serialised by a mutex of this object and by an
//   exclusive flock on the file's folder, so writers in other threads
//   (with their own IniFile) and other processes lose nothing.
//
// Safe to use from any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace ostrevin {

class IniFile {
 public:
  // path: UTF-8 file path. The file need not exist.
  explicit IniFile(std::string path);
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const std::string& path() const { return path_; }

  // The value of key in section, GBK; empty when the file, the section or
  // the key is missing (the first match counts when a name repeats).
  std::string Read(std::string_view section, std::string_view key) const;

  // Sets key in section to value (all GBK), creating the file, the section
  // or the key as needed. Line breaks in value become spaces (a value can
  // never start a line of its own). False, with the file unchanged, when a
  // name is empty or holds a line break, a section holds ']' or a key '=',
  // or the file cannot be written.
  bool Write(std::string_view section, std::string_view key, std::string_view value);

 private:
  const std::string path_;
  std::mutex write_mu_;  // serialises this object's writers; flock does the rest
};

}  // namespace ostrevin
