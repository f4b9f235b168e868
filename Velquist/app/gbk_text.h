// The one place where Velquist's QString texts meet the GBK texts of the
// engine and component interfaces. Conversions go through iconv "GBK"
// (common/codepage.h), never the locale.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace velquist {

// GBK bytes of text; a character GBK lacks becomes '?'.
std::string ToGbk(const QString& text);
// True and the GBK bytes when every character of text exists in GBK; false
// (out untouched) otherwise. For paths and keys, which must arrive exactly.
bool ToGbkExact(const QString& text, std::string* out);
// Text of GBK bytes (up to the first zero byte); a null pointer is "".
QString FromGbk(std::string_view gbk);
QString FromGbk(const char* gbk);

}  // namespace velquist
