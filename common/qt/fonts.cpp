/*
 * Builds fonts for a Chinese face name with a list of substitutes, for machines where that face is
 * not installed. MakeFont puts the list into the font itself, while InstallFontSubstitutions
 * registers similar lists with Qt for the whole process. Both draw on CjkFallbacks, as does
 * HasCjkFont.
 */
#include "common/qt/fonts.h"

#include <QFontDatabase>

namespace ostrevin {

namespace {

const QStringList& CjkFallbacks() {
  static const QStringList list = {QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
                                   QStringLiteral("Noto Sans CJK SC")};
  return list;
}

}  // namespace

QStringList FontFamiliesFor(const QString& face) {
  QStringList families{face};
  if (face == QStringLiteral("微软雅黑") || face == QStringLiteral("Microsoft YaHei")) {
    // The face itself is skipped so it is not listed twice: "Microsoft YaHei" gives three
    // families, its Chinese name four.
    for (const QString& f : CjkFallbacks())
      if (f != face) families << f;
  } else if (face == QStringLiteral("宋体") || face == QStringLiteral("SimSun")) {
    if (face != QStringLiteral("SimSun")) families << QStringLiteral("SimSun");
    families << CjkFallbacks();
  }
  return families;
}

QFont MakeFont(const QString& face, int points, bool bold) {
  QFont font;
  font.setFamilies(FontFamiliesFor(face));
  // A size of zero or less falls back to 9 points.
  font.setPixelSize(PointsToPixels(points > 0 ? points : 9));
  font.setBold(bold);
  font.setStyleStrategy(QFont::PreferDefault);
  return font;
}

void InstallFontSubstitutions() {
  QFont::insertSubstitutions(QStringLiteral("微软雅黑"), CjkFallbacks());
  // mid(1) drops the first entry, Microsoft YaHei, which would otherwise be its own substitute.
  QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), CjkFallbacks().mid(1));
  QStringList song{QStringLiteral("SimSun")};
  song << CjkFallbacks();
  QFont::insertSubstitutions(QStringLiteral("宋体"), song);
}

// One installed fallback is enough; SimSun is not in the list and does not count.
bool HasCjkFont() {
  const QStringList installed = QFontDatabase::families();
  for (const QString& f : CjkFallbacks())
    if (installed.contains(f, Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace ostrevin
