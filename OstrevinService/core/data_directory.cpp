#include "OstrevinService/core/data_directory.h"

#include <memory>

#include "OstrevinService/core/mutex.h"

namespace ostrevin {

namespace {

Mutex g_dataDirMu;
std::shared_ptr<const std::string> g_dataDir GUARDED_BY(g_dataDirMu) = std::make_shared<const std::string>();

}  // namespace

void SetDataDirectory(const std::string& path) {
  auto v = std::make_shared<const std::string>(path);
  MutexLock lock(&g_dataDirMu);
  g_dataDir = std::move(v);
}

std::string DataDirectory() {
  MutexLock lock(&g_dataDirMu);
  return *g_dataDir;
}

std::string LogFolderFor(const std::string& dataDirectory) {
  std::string d = dataDirectory;
  while (!d.empty() && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  size_t slash = d.rfind('/');
  if (slash == std::string::npos) return std::string();
  return d.substr(0, slash) + "/OstrevinLog";
}

}  // namespace ostrevin
