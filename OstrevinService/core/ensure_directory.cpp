/*
 * Creates a directory with its missing parents, outermost first.
 */
#include "OstrevinService/core/ensure_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace ostrevin {

bool EnsureDirectory(const char* path) {
  if (!path || !*path) return false;
  size_t len = strnlen(path, 260);
  if (len >= 260) return false;
  std::string p(path, len);
  while (!p.empty() && p.back() == '/') p.pop_back();
  if (p.empty()) return false;
  struct stat st;
  if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Starting at 1 skips a leading '/'. For "x/y/z" this makes "x", then "x/y"; failures are
  // ignored, since existing parents fail too and the last mkdir decides.
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] == '/') {
      std::string prefix = p.substr(0, i);
      ::mkdir(prefix.c_str(), 0755);
    }
  }
  if (::mkdir(p.c_str(), 0755) == 0) return true;
  if (errno == EEXIST && ::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return false;
}

}  // namespace ostrevin
