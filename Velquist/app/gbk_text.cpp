#include "Velquist/app/gbk_text.h"

#include "common/codepage.h"

namespace velquist {

std::string ToGbk(const QString& text) {
  return ostrevin::Utf8ToAnsi(std::string_view(text.toStdString()));
}

bool ToGbkExact(const QString& text, std::string* out) {
  std::string utf8 = text.toStdString();
  // A text with an embedded zero cannot cross a C interface whole.
  if (utf8.find('\0') != std::string::npos) return false;
  std::string gbk = ostrevin::Utf8ToAnsi(std::string_view(utf8));
  if (ostrevin::AnsiToUtf8(std::string_view(gbk)) != utf8) return false;
  *out = std::move(gbk);
  return true;
}

QString FromGbk(std::string_view gbk) {
  return QString::fromStdString(ostrevin::AnsiToUtf8(gbk));
}

QString FromGbk(const char* gbk) {
  return gbk ? FromGbk(std::string_view(gbk)) : QString();
}

}  // namespace velquist
