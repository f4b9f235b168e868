#include "Velquist/app/gbk_text.h"

namespace velquist {

bool ToGbkExact(const QString& text, std::string* out) {
  // A text with an embedded zero cannot cross a C interface whole.
  if (text.contains(QChar(0))) return false;
  std::string gbk = ostrevin::QStringToGbk(text);
  if (ostrevin::GbkToQString(gbk) != text) return false;
  *out = std::move(gbk);
  return true;
}

}  // namespace velquist
