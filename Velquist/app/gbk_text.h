// Velquist's side of the GBK crossing (common/qt/qt_text.h): the short
// names the program uses, plus an exact conversion for paths and keys.
#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "common/qt/qt_text.h"

namespace velquist {

// GBK bytes of text; a character GBK lacks becomes '?'.
inline std::string ToGbk(const QString& text) { return ostrevin::QStringToGbk(text); }
// True and the GBK bytes when every character of text exists in GBK; false
// (out untouched) otherwise. For paths, which must arrive exactly.
bool ToGbkExact(const QString& text, std::string* out);
// Text of GBK bytes (up to the first zero byte); a null pointer is "".
inline QString FromGbk(std::string_view gbk) { return ostrevin::GbkToQString(gbk); }
inline QString FromGbk(const char* gbk) { return ostrevin::GbkToQString(gbk); }

}  // namespace velquist
