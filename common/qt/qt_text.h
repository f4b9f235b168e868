// The one crossing between the system's GBK texts and Qt's QString. Texts
// enter a widget's state as QString once, where they arrive, and leave as
// GBK once, where they are handed back.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ostrevin {

QString GbkToQString(std::string_view gbk);
inline QString GbkToQString(const char* gbk) { return GbkToQString(std::string_view(gbk ? gbk : "")); }
// Characters GBK cannot hold become '?'.
std::string QStringToGbk(const QString& text);

// A path given as GBK (as hosts pass folders) in UTF-8 for the file system.
std::string GbkPathToUtf8(std::string_view gbk);

}  // namespace ostrevin
