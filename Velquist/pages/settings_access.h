// The settings calls the pages make, as functions over the program's
// Velquist.ini layer, so a page holds no file of its own and tests can watch
// what is written.
#pragma once

#include <QString>

#include <functional>

#include "Velquist/app/settings.h"

namespace velquist {

struct SettingsAccess {
  // (key, default, section) -> value; the default when the key is missing.
  std::function<QString(const QString& key, const QString& def, const QString& section)> read;
  // (key, value, section).
  std::function<void(const QString& key, const QString& value, const QString& section)> write;

  QString Read(const QString& key, const QString& def = QString(),
               const QString& section = QStringLiteral("VelquistApp")) const {
    return read(key, def, section);
  }
  void Write(const QString& key, const QString& value,
             const QString& section = QStringLiteral("VelquistApp")) const {
    write(key, value, section);
  }
  // A flag is on only for exactly "1".
  bool Flag(const QString& key, const QString& def = QString(),
            const QString& section = QStringLiteral("VelquistApp")) const {
    return Read(key, def, section) == QLatin1String("1");
  }
  void WriteFlag(const QString& key, bool on,
                 const QString& section = QStringLiteral("VelquistApp")) const {
    Write(key, on ? QStringLiteral("1") : QStringLiteral("0"), section);
  }
};

// The leading number of a text, truncated toward zero: "4.9" is 4, "-3x"
// is -3, "x" and "" are 0 (the settings layer's one rule). No locale.
inline int LeadingInt(const QString& text) { return Settings::LeadingInt(text); }

}  // namespace velquist
