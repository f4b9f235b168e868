// Windows COLORREF values (0x00BBGGRR: red in the low byte), as every
// colour travels through the system and its texts. Never build a QColor
// from one with QColor(QRgb): QRgb has blue in the low byte.
#pragma once

#include <QColor>
#include <cstdint>

namespace ostrevin {

constexpr uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8) |
         (static_cast<uint32_t>(b & 0xFF) << 16);
}
inline QColor ColorFromColorref(uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}
inline uint32_t ColorrefFromColor(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }

}  // namespace ostrevin
