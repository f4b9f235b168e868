// Fonts as the components name them: a face and a size in points. Sizes
// turn into pixels at 96 dpi (pixels = points x 96 / 72, rounded) whatever
// the screen says, so pictures are the same on every machine and in tests.
// The Windows faces the components ask for fall back to the CJK fonts of a
// Linux desktop: "微软雅黑" -> Microsoft YaHei, WenQuanYi Micro Hei, Noto
// Sans CJK SC; "宋体" -> SimSun, then the same.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace ostrevin {

constexpr int PointsToPixels(int points) { return (points * 96 + 36) / 72; }

// The face followed by its fallbacks (the face alone when it has none).
QStringList FontFamiliesFor(const QString& face);

// A font of face at points (pixel-sized, see above).
QFont MakeFont(const QString& face, int points, bool bold = false);

// Makes the fallbacks apply to fonts built elsewhere by family name too
// (QFont::insertSubstitutions). GUI thread, after the QApplication exists.
void InstallFontSubstitutions();

// True when one of the CJK fallbacks is installed.
bool HasCjkFont();

}  // namespace ostrevin
