// State and pure drawing of the status bar.
#pragma once

#include <QString>
#include <cstdint>

namespace plotwick {

class Canvas;

struct StatusState {
  QString message;
  uint32_t textColour = 0x00FFFF;  // RGB(255,255,0)
  uint32_t background = 0;
  bool clock = false;
  int clockLeft = 0, clockTop = 0, clockWidth = 0, clockHeight = 0;  // (W - 60, 0, 60, H) once placed
  QString time;                    // "HH:MM:SS"
  QString fontFace = QStringLiteral("微软雅黑");
  int fontPoints = 9;
};

// Characters of message shown when it does not fit: as many as fill
// floor(width / wideCharWidth x 2) GBK bytes, lowered to even (a character
// below U+0080 takes one byte, any other two), never half a character.
qsizetype StatusCutLength(const QString& message, int width, int wideCharWidth);

void RenderStatus(const StatusState& state, Canvas& canvas);

}  // namespace plotwick
