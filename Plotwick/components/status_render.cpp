/*
 * Draws the status bar from a state struct onto a Canvas and keeps nothing between calls.
 * RenderStatus fills the bar, draws edges and icon, measures the message in the chosen font, cuts
 * it if it is too wide, and puts the clock box on top last. StatusCutLength works out the cut from
 * byte counts without a canvas.
 */
#include "Plotwick/components/status_render.h"

#include <QString>

#include "Plotwick/components/canvas.h"

namespace plotwick {

namespace {

constexpr uint32_t kEdge = 0x808080;

// Our own 16 x 16 loudspeaker: an orange box, a yellow cone, two sound arcs.
void DrawIcon(Canvas& c, int x, int y) {
  const uint32_t orange = 0x0080FF, yellow = 0x00E0FF, dark = 0x004080;
  c.FillRect(x + 1, y + 5, x + 5, y + 11, orange);
  for (int i = 0; i < 5; ++i) c.FillRect(x + 5 + i, y + 5 - i, x + 6 + i, y + 11 + i, yellow);
  c.SetPen(dark);
  c.Line(x + 1, y + 5, x + 5, y + 5);
  c.Line(x + 1, y + 10, x + 5, y + 10);
  c.SetPen(orange);
  c.Line(x + 11, y + 6, x + 11, y + 10);
  c.Line(x + 12, y + 5, x + 12, y + 11);
  c.Line(x + 14, y + 3, x + 14, y + 13);
  c.Line(x + 15, y + 4, x + 15, y + 12);
}

}  // namespace

qsizetype StatusCutLength(const QString& message, int width, int wideCharWidth) {
  if (wideCharWidth <= 0 || width <= 0) return 0;
  // Width 130 with 12-pixel wide characters gives 21.67, cut to 21 and lowered to 20 bytes: ten
  // wide characters or twenty ASCII ones.
  long long bytes = static_cast<long long>(static_cast<double>(width) / wideCharWidth * 2);
  bytes -= bytes % 2;
  qsizetype at = 0;
  while (at < message.size()) {
    // A surrogate pair costs two bytes like one wide character but moves two units, so the cut
    // never lands between its halves.
    bool pair = message[at].isHighSurrogate() && at + 1 < message.size();
    int need = message[at].unicode() < 0x80 ? 1 : 2;
    if (need > bytes) break;
    bytes -= need;
    at += pair ? 2 : 1;
  }
  return at;
}

void RenderStatus(const StatusState& s, Canvas& c) {
  int W = c.width(), H = c.height();
  c.FillRect(0, 0, W, H, s.background);  // the icon is drawn again below
  c.SetPen(kEdge);
  c.Line(0, 0, 0, H);
  c.Line(W - 1, 0, W - 1, H);
  c.Line(0, 0, W, 0);
  DrawIcon(c, 4, 5);
  c.SetFont(s.fontFace, s.fontPoints, false);
  c.SetTextColor(s.textColour);
  const QString& time = s.time;
  int y = static_cast<int>((H - c.TextExtent(QStringLiteral("高")).height()) / 2.0 + 1);
  int room = s.clock ? W - (c.TextExtent(time).width() + 10) : W;
  if (c.TextExtent(s.message).width() > room)
    c.TextOut(24, y, s.message.left(StatusCutLength(s.message, W, c.TextExtent(QStringLiteral("宽")).width())));
  else
    c.TextOut(24, y, s.message);
  if (s.clock) {
    int cx = s.clockLeft, cy = s.clockTop, cw = s.clockWidth, ch = s.clockHeight;
    c.SetPen(kEdge);
    c.Line(cx, cy, cx, ch);
    c.SetPen(s.background);
    c.SetBrush(s.background);
    // The filled box covers message text that reached under the clock, so it comes after the
    // message and before the time.
    c.Rectangle(cx + 2, cy + 2, cx + cw - 2, ch - 1);
    c.TextOut(cx + 4, y, time);
  }
}

}  // namespace plotwick
