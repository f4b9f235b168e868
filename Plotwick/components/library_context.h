// What an object reaches of the library: the dispatch table, the settings
// file, the default fonts and whether the library is started. The library
// owns one context (behind the exported functions) and passes it to every
// kind's constructor function (kind_constructors.h); an object keeps the
// reference for its whole life (the library is never unloaded). Tests make
// their own contexts. Safe to use from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Plotwick/components/dispatch_table.h"
#include "plotwick/plotwick.h"

namespace ostrevin {
class IniFile;
}

namespace plotwick {

class LibraryContext {
 public:
  // settingsFolder: UTF-8 folder of Plotwick.ini; empty: the program's.
  explicit LibraryContext(std::string settingsFolder = std::string());
  ~LibraryContext();
  LibraryContext(const LibraryContext&) = delete;
  LibraryContext& operator=(const LibraryContext&) = delete;

  DispatchTable& dispatch() { return dispatch_; }

  // True between Create_Plotwick and Stop_Plotwick: only then may a visual
  // object's Create make widgets (before it, Create leaves the object not
  // created and returns at once).
  bool started() const { return started_.load(std::memory_order_acquire); }
  void set_started(bool on) { started_.store(on, std::memory_order_release); }

  // Plotwick.ini: the value of key in section ("Plotwick" when not given),
  // GBK; empty when missing. Read again at every call.
  std::string ReadObjectSetting(std::string_view key, std::string_view section = "Plotwick") const;
  // Writes it (atomic replace, locked against other writers); false when
  // it could not be written.
  bool WriteObjectSetting(std::string_view key, std::string_view value, std::string_view section = "Plotwick");
  // Moves Plotwick.ini to folder (UTF-8; empty: the program's folder).
  void SetSettingsFolder(const std::string& folder);
  std::string settings_path() const;

  // The library's fonts: "微软雅黑" at 9 points (the status bar's default),
  // 10 (the tab bar's) and 11 (unused). Faces GBK, valid for the library's
  // life.
  const FontRecord& status_font() const { return fonts_[0]; }
  const FontRecord& tab_font() const { return fonts_[1]; }
  const FontRecord& large_font() const { return fonts_[2]; }

 private:
  std::shared_ptr<ostrevin::IniFile> settings() const;

  DispatchTable dispatch_;
  std::atomic<bool> started_{false};
  mutable std::mutex settings_mu_;
  std::shared_ptr<ostrevin::IniFile> settings_;  // guarded by settings_mu_
  FontRecord fonts_[3];
};

// The folder of the running program (UTF-8), "." when unknown.
std::string ProgramFolder();

}  // namespace plotwick
