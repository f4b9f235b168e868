// Velquist.ini: every user setting, read and written through common/'s
// IniFile (re-read on every call, names without regard to case, so
// "http_key" written is "http_Key" read). Values are QStrings here and GBK
// in the file's interface.
//
// Secret keys (Password, http_Key, CTPAutoCode; see SettingKeys) are sealed
// with the SecretStore: WriteSetting stores them sealed, never in the clear
// (without a SecretStore it writes nothing and logs why). ReadSetting opens
// them; a plain value (written by hand) is used and at once re-written
// sealed; a sealed value that does not open reads "" with a log line, never
// its sealed text.
//
// Values have no length cap. Safe to use from any thread.
#pragma once

#include <QString>

#include <vector>

#include "common/ini_file.h"

namespace velquist {

class FeedbackSink;
class SecretStore;

inline const QString kDefaultSection = QStringLiteral("VelquistApp");

// One key of Velquist.ini. A numbered key ("TRADEHOST" + n) matches its
// name followed by decimal digits. defaultValue null: no default ("" reads,
// a flag off, a number 0); "<data home>" in a default is the data home.
struct SettingKey {
  const char* section;
  const char* key;
  const char* defaultValue;
  bool secret;
  bool numbered;
};

// All 77 keys, by section.
const std::vector<SettingKey>& SettingKeys();
// The entry for key in section (case-insensitive, numbered keys included),
// or null.
const SettingKey* FindSettingKey(const QString& key, const QString& section);

class Settings {
 public:
  // iniPath: absolute path of Velquist.ini; dataHome fills "<data home>" in
  // defaults. secrets may be null (secret writes are then refused); sink
  // receives log lines. Both must outlive this object.
  Settings(const QString& iniPath, const QString& dataHome, const SecretStore* secrets,
           FeedbackSink* sink);

  // The value, or def when the file or key is missing (or the value is
  // empty: the INI layer does not tell the two apart).
  QString ReadSetting(const QString& key, const QString& def = QString(),
                      const QString& section = kDefaultSection) const;
  // True when written. Creates the file, section and key as needed.
  bool WriteSetting(const QString& key, const QString& value,
                    const QString& section = kDefaultSection) const;

  // The key's table default ("" when it has none or is not in the table).
  QString TableDefault(const QString& key, const QString& section = kDefaultSection) const;
  // True only for the exact text "1"; a missing key reads its table default.
  bool ReadFlag(const QString& key, const QString& section = kDefaultSection) const;
  // The leading decimal number, truncated toward zero ("4.9" -> 4, "-2.5"
  // -> -2, "12ab" -> 12, "x" -> 0), clamped to int; a missing key reads its
  // table default.
  int ReadInt(const QString& key, const QString& section = kDefaultSection) const;
  static int LeadingInt(const QString& text);

  const QString& path() const { return path_; }

 private:
  QString path_;
  QString dataHome_;
  const SecretStore* secrets_;
  FeedbackSink* sink_;
  mutable ostrevin::IniFile ini_;
};

}  // namespace velquist
