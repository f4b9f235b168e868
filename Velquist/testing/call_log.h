// Reading what the test doubles record: the fake engine (FAKE_ENGINE_LOG)
// and the recording component library (RECORDING_PLOTWICK_LOG) append one
// line per call to a file, in GBK.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include "Velquist/app/gbk_text.h"

namespace velquist::testing {

// The calls recorded in the file at path, oldest first; none when it is
// missing.
inline QStringList ReadCallLog(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return FromGbk(f.readAll().constData()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace velquist::testing
