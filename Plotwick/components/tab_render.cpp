/*
 * Paints a tab bar from a state record onto a canvas. RenderTabs sets the font, then picks one of
 * four painters: sized sections, vertical text, stacked items or items side by side. The painters
 * take rectangles from the items and text from the labels, matched by position, so both lists must
 * come from the same items and the layout must already have run. Item numbers in the state are
 * 1-based, while the loops count from 0. Later drawing covers earlier drawing, so the order of
 * calls decides what is seen.
 */
#include "Plotwick/components/tab_render.h"

#include <QString>

#include "Plotwick/components/canvas.h"
#include "common/qt/qt_text.h"

namespace plotwick {

namespace {

constexpr uint32_t kMarkerRed = 0x0000A8;  // RGB(168,0,0)

const QString kFace = QStringLiteral("微软雅黑");

int Width(Canvas& c, const QString& text) { return c.TextExtent(text).width(); }

// Gives an empty text when there are fewer labels than items. The static object keeps the returned
// reference valid in that case.
const QString& Label(const TabState& s, size_t n) {
  static const QString none;
  return n < s.labels.size() ? s.labels[n].name : none;
}

void DrawSubTexts(const TabState& s, size_t n, Canvas& c) {
  const TabItem& item = s.items[n];
  if (n >= s.labels.size()) return;
  const std::vector<QString>& texts = s.labels[n].subTexts;
  int x = item.rect.x1 + 18;
  for (size_t i = 0; i < texts.size(); ++i) {
    c.SetTextColor(i < item.subColours.size() ? item.subColours[i] : s.textColour);
    c.TextOut(x, item.rect.y1 + 2, texts[i]);
    x += Width(c, texts[i]) + 4;
    // In a sized section x2 is a width, so x1 + x2 is the right edge. The check follows the
    // drawing, so the last text may run past that edge, but none starts beyond it.
    if (x >= item.rect.x1 + item.rect.x2) break;
  }
}

void DrawSized(const TabState& s, Canvas& c) {
  c.FillRect(0, 0, c.width(), c.height(), s.background);
  c.SetTextColor(s.textColour);
  for (size_t n = 0; n < s.items.size(); ++n) {
    const TabItem& item = s.items[n];
    int top = item.rect.y1, width = item.rect.x2;
    if (s.underline) {
      c.SetPen(s.lineColour);
      c.Line(0, top + s.itemHeight, width, top + s.itemHeight);
    } else {
      c.GradientBox(4, top, width, top + s.itemHeight, 0x606060, 0x101010, kGradientAcross);
    }
    c.SetPen(kMarkerRed);
    c.SetBrush(kMarkerRed);
    c.Rectangle(4, top + 3, 8, top + s.itemHeight - 4);
    // Set again for each section, because DrawSubTexts leaves its own colour behind.
    c.SetTextColor(s.textColour);
    c.TextOut(12, top + 2, Label(s, n));
    DrawSubTexts(s, n, c);
  }
}

void DrawVerticalText(const TabState& s, Canvas& c) {
  if (s.items.empty()) return;
  int h = c.TextExtent(QStringLiteral("高")).height();
  // h is a divisor below, so it must not be 0.
  if (h <= 0) h = 1;
  const TabRect& first = s.items[0].rect;
  int f = first.y2 - first.y1;
  int g = (first.x2 - Width(c, QStringLiteral("宽"))) / 2;
  for (size_t n = 0; n < s.items.size(); ++n) {
    const TabItem& item = s.items[n];
    int i = static_cast<int>(n) + 1;
    // One character per line, whole characters only.
    std::vector<QString> chars;
    const QString& name = Label(s, n);
    for (qsizetype at = 0; at < name.size();) {
      // A character outside the basic plane takes two QChar units and must stay in one piece.
      qsizetype len = name[at].isHighSurrogate() && at + 1 < name.size() ? 2 : 1;
      chars.push_back(name.mid(at, len));
      at += len;
    }
    int count = static_cast<int>(chars.size());
    // Drops the characters that do not fit. With f = 90, h = 16 and 8 characters, 128 exceeds 90,
    // so 5 remain and start (90 - 80) / 2 = 5 pixels down.
    if (count * h > f) count = f / h;
    c.SetTextColor(i == s.selected ? s.selectedTextColour : i == s.hover ? s.hoverTextColour : s.textColour);
    if (i == s.selected) {
      c.SetPen(s.lineColour);
      c.SetBrush(s.lineColour);
      c.Rectangle(item.rect.x1, item.rect.y1, item.rect.x2, item.rect.y2);
    }
    int top = (f - h * count) / 2;
    for (int j = 0; j < count; ++j) c.TextOut(g, item.rect.y1 + h * j + top, chars[j]);
  }
}

void DrawVertical(const TabState& s, Canvas& c) {
  int H = c.height(), W = c.width();
  c.SetPen(s.lineColour);
  c.SetBrush(s.background);
  c.Rectangle(1, 0, W, H - 1);
  for (size_t n = 0; n < s.items.size(); ++n) {
    const TabItem& item = s.items[n];
    const TabRect& r = item.rect;
    int i = static_cast<int>(n) + 1;
    QString name = FitTabLabel(Label(s, n), r.x2 - r.x1, c);
    if (i == s.selected) {
      c.SetPen(s.lineColour);
      c.SetBrush(s.lineColour);
      c.SetTextColor(item.selectedColour);
      c.Rectangle(r.x1, r.y1, r.x2, r.y2);
      // The 3-pixel marker is drawn after the fill, or the fill would hide it.
      c.SetPen(item.selectedColour);
      c.SetBrush(item.selectedColour);
      if (s.markerSide == 1) c.Rectangle(r.x1, r.y1, r.x1 + 3, r.y2);
      else c.Rectangle(r.x2 - 3, r.y1, r.x2, r.y2);
    } else {
      bool hovered = i == s.hover;
      c.SetPen(s.lineColour);
      c.SetBrush(hovered ? s.lineColour : s.background);
      c.SetTextColor(hovered ? s.hoverTextColour : s.textColour);
      // Inset by 2 pixels on each side, so a hovered item looks smaller than the selected one,
      // which fills its whole rectangle.
      if (hovered) c.Rectangle(r.x1 + 2, r.y1 + 2, r.x2 - 2, r.y2 - 2);
    }
    QSize size = c.TextExtent(name);
    // Centres on s.pitch, not on the rectangle, so the pitch must be the one LayoutVertical
    // returned. Pitch 42 and text height 16 put the text 13 pixels down.
    c.TextOut(r.x1 + ((r.x2 - r.x1) - size.width()) / 2, r.y1 + (s.pitch - size.height()) / 2, name);
    c.SetPen(s.lineColour);
    // This row is also the first row of the next item, which paints over the line when it is
    // selected.
    c.Line(r.x1 + 1, r.y2, r.x2 - 1, r.y2);
  }
}

void DrawHorizontal(const TabState& s, Canvas& c) {
  int H = c.height();
  for (size_t n = 0; n < s.items.size(); ++n) {
    const TabItem& item = s.items[n];
    const TabRect& r = item.rect;
    int i = static_cast<int>(n) + 1;
    QString name = FitTabLabel(Label(s, n), r.x2 - r.x1, c);
    QSize size = c.TextExtent(name);
    int tw = size.width();
    if (i == s.selected) {
      c.SetBrush(s.lineColour);
      c.SetTextColor(item.selectedColour);
      if (s.underline) {
        if (s.lineColour != 0) {
          int x = r.x1 + ((r.x2 - r.x1) - tw) / 2;
          // A 2-pixel bar exactly as wide as the text, at the top for marker side 1 and otherwise
          // at the bottom, for example y 22 to 24 when H is 24.
          c.FillRect(x, s.markerSide == 1 ? 0 : H - 2, x + tw, s.markerSide == 1 ? 2 : H, s.hoverTextColour);
        }
        c.SetPen(s.lineColour);
      } else {
        c.SetPen(s.lineColour);
        c.Rectangle(r.x1, r.y1, r.x2, H - 2);
      }
    } else if (item.marked) {
      // Selection is tested first, so a marked item that a key or the host selected looks
      // selected. Otherwise it keeps this gradient, even under the pointer.
      c.SetBrush(s.lineColour);
      c.SetTextColor(0);
      c.GradientBox(r.x1 + 2, r.y1 + 1, r.x2 - 2, r.y1 + 1 + H - 4, 0xC0C0C0, 0x606060, kGradientDown);
    } else {
      bool hovered = i == s.hover;
      c.SetPen(s.lineColour);
      c.SetBrush(hovered ? s.lineColour : s.background);
      c.SetTextColor(hovered ? s.hoverTextColour : s.textColour);
      // With underline on, hovering changes the text colour alone.
      if (hovered && !s.underline) c.Rectangle(r.x1, r.y1, r.x2, H - 2);
    }
    c.TextOut(r.x1 + ((r.x2 - r.x1) - tw) / 2, (H - size.height()) / 2, name);
    if (!s.underline) {
      c.SetPen(s.lineColour);
      // Runs down the middle of the 4-pixel gap: an item ending at 68 has its line at 70, and the
      // next item starts at 72.
      c.Line(r.x2 + 2, 0, r.x2 + 2, H);
    }
  }
}

}  // namespace

// Converts the GBK texts ahead of drawing, so the painters need no conversion. The result is a
// copy and must be made again when names or sub-texts change.
std::vector<TabLabels> MakeTabLabels(const std::vector<TabItem>& items) {
  std::vector<TabLabels> labels;
  labels.reserve(items.size());
  for (const TabItem& item : items) {
    TabLabels l;
    l.name = ostrevin::GbkToQString(item.name);
    for (const std::string& sub : item.subTexts) l.subTexts.push_back(ostrevin::GbkToQString(sub));
    labels.push_back(std::move(l));
  }
  return labels;
}

// Cuts a name to the longest start that fits in room, measured in the canvas's current font, so
// the font must be set first. Gives an empty text when not even one character fits.
QString FitTabLabel(const QString& name, int room, Canvas& c) {
  if (Width(c, name) <= room) return name;
  // Character starts, so that a cut never splits a surrogate pair.
  std::vector<qsizetype> ends;
  for (qsizetype at = 0; at < name.size();) {
    at += name[at].isHighSurrogate() && at + 1 < name.size() ? 2 : 1;
    ends.push_back(at);
  }
  // Halving works because a longer start is not narrower. hi begins at the full length, which the
  // first line already found too wide. With room 30 and 8 characters whose starts measure 6, 12,
  // 24 and 36, it tries 4 (too wide), 2 (fits) and 3 (fits), and keeps 3.
  size_t lo = 0, hi = ends.size();  // lo characters fit, hi do not
  while (lo + 1 < hi) {
    size_t mid = (lo + hi) / 2;
    if (Width(c, name.left(ends[mid - 1])) <= room) lo = mid;
    else hi = mid;
  }
  return lo == 0 ? QString() : name.left(ends[lo - 1]);
}

void RenderTabs(const TabState& s, Canvas& c) {
  c.SetFont(kFace, s.fontPoints, false);
  // Sized comes first and returns, so the vertical and vertical-text flags have no effect on such
  // a bar.
  if (s.sized) {
    DrawSized(s, c);
    return;
  }
  c.FillRect(0, 0, c.width(), c.height(), s.background);
  c.SetPen(s.lineColour);
  c.SetBrush(s.background);
  // The outer frame is for vertical text, and for side-by-side items without underline.
  // DrawVertical draws its own frame.
  if (!((s.underline || s.vertical) && !s.verticalText)) c.Rectangle(0, 0, c.width(), c.height());
  if (s.verticalText) DrawVerticalText(s, c);
  else if (s.vertical) DrawVertical(s, c);
  else DrawHorizontal(s, c);
}

}  // namespace plotwick
