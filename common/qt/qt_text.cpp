/*
 * Both directions pass through UTF-8: the codepage helpers convert between GBK bytes and UTF-8,
 * and Qt converts between UTF-8 and its own UTF-16 strings.
 */
#include "common/qt/qt_text.h"

#include "common/codepage.h"

namespace ostrevin {

QString GbkToQString(std::string_view gbk) {
  const std::string utf8 = AnsiToUtf8(gbk);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string QStringToGbk(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

std::string GbkPathToUtf8(std::string_view gbk) { return AnsiToUtf8(gbk); }

}  // namespace ostrevin
