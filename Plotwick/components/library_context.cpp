/*
 * Holds the place of Plotwick.ini and the default fonts for the library's objects. Reads and
 * writes go through settings(), which copies the shared pointer under the mutex, so
 * SetSettingsFolder can swap the file while another thread's call still runs on the old one.
 */
#include "Plotwick/components/library_context.h"

#include <unistd.h>

#include "common/codepage.h"
#include "common/ini_file.h"

namespace plotwick {

std::string ProgramFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  // readlink adds no terminating zero, so the returned length bounds the path. "/opt/app/host"
  // gives "/opt/app", and "/host" gives "/".
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

LibraryContext::LibraryContext(std::string settingsFolder) {
  SetSettingsFolder(settingsFolder);
  const char* face = ostrevin::GbkLiteral("微软雅黑");
  const int sizes[3] = {9, 10, 11};
  for (int i = 0; i < 3; ++i) fonts_[i] = FontRecord{{0, 0, 0, 0, 0}, sizes[i], face};
}

LibraryContext::~LibraryContext() = default;

void LibraryContext::SetSettingsFolder(const std::string& folder) {
  std::string dir = folder.empty() ? ProgramFolder() : folder;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // Built before the lock is taken, so the lock covers just the pointer swap.
  auto ini = std::make_shared<ostrevin::IniFile>(dir + "/Plotwick.ini");
  std::lock_guard<std::mutex> hold(settings_mu_);
  settings_ = std::move(ini);
}

std::shared_ptr<ostrevin::IniFile> LibraryContext::settings() const {
  std::lock_guard<std::mutex> hold(settings_mu_);
  return settings_;
}

std::string LibraryContext::settings_path() const { return settings()->path(); }

std::string LibraryContext::ReadObjectSetting(std::string_view key, std::string_view section) const {
  return settings()->Read(section.empty() ? std::string_view("Plotwick") : section, key);
}

bool LibraryContext::WriteObjectSetting(std::string_view key, std::string_view value, std::string_view section) {
  return settings()->Write(section.empty() ? std::string_view("Plotwick") : section, key, value);
}

}  // namespace plotwick
