/*
 * Draws the bar's icon and button pictures in code, lays its parts out at fixed positions and
 * moves the window when the bar is dragged. A left press first asks the window system to do the
 * move; if it does not, the press stores the pointer's offset in the window and later move events
 * use it until the release.
 */
#include "Velquist/app/title_bar.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace velquist {

namespace {

enum class Glyph { kMenu, kPin, kMinimise, kClose };

QIcon GlyphIcon(Glyph g) {
  QPixmap pm(28, 28);
  // A new QPixmap has undefined content, so it is cleared before drawing.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(220, 220, 220), 2, Qt::SolidLine, Qt::RoundCap));
  switch (g) {
    case Glyph::kMenu:
      for (int y : {9, 14, 19}) p.drawLine(8, y, 20, y);
      break;
    case Glyph::kPin:
      p.drawEllipse(QPointF(14, 11), 4, 4);
      p.drawLine(14, 15, 14, 21);
      p.drawLine(9, 15, 19, 15);
      break;
    case Glyph::kMinimise:
      p.drawLine(8, 18, 20, 18);
      break;
    case Glyph::kClose:
      p.drawLine(9, 9, 19, 19);
      p.drawLine(19, 9, 9, 19);
      break;
  }
  return QIcon(pm);
}

QToolButton* PictureButton(QWidget* bar, const char* name, Glyph g, int x, const char* tip) {
  auto* b = new QToolButton(bar);
  b->setObjectName(QString::fromUtf8(name));
  b->setGeometry(x, 4, 28, 28);
  b->setIcon(GlyphIcon(g));
  b->setIconSize(QSize(28, 28));
  b->setAutoRaise(true);
  b->setToolTip(QString::fromUtf8(tip));
  b->setStyleSheet(QStringLiteral(
      "QToolButton { border: none; } QToolButton:hover { background: rgb(70,70,70); }"));
  return b;
}

}  // namespace

QPixmap TitleBar::ProgramIcon(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Coordinates are laid out on a 32-unit grid and scaled: for the bar's size of 28, s is 0.875
  // and the blue square runs from 1.75 to 26.25.
  const qreal s = size / 32.0;
  p.setBrush(QColor(0, 150, 200));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(2 * s, 2 * s, 28 * s, 28 * s), 6 * s, 6 * s);
  // A small rising candle pair: what the program collects.
  p.setBrush(QColor(254, 48, 47));
  p.drawRect(QRectF(9 * s, 12 * s, 5 * s, 12 * s));
  p.setBrush(QColor(72, 219, 97));
  p.drawRect(QRectF(18 * s, 8 * s, 5 * s, 10 * s));
  // The wicks get a pen after the bodies were filled without one; 11.5 and 20.5 are the centres of
  // the 5-unit wide bodies starting at 9 and 18.
  p.setPen(QPen(Qt::white, 1.5 * s));
  p.drawLine(QPointF(11.5 * s, 8 * s), QPointF(11.5 * s, 27 * s));
  p.drawLine(QPointF(20.5 * s, 5 * s), QPointF(20.5 * s, 22 * s));
  return pm;
}

TitleBar::TitleBar(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("图片框_标题栏"));
  setGeometry(0, 0, 888, 36);
  // Without this the palette colour set below would not be painted for a child widget.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(24, 24, 24));
  setPalette(pal);

  icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("图片框_ICO"));
  icon->setGeometry(0, 2, 32, 32);
  icon->setPixmap(ProgramIcon(28));
  icon->setAlignment(Qt::AlignCenter);
  title = new QLabel(QStringLiteral("Velquist"), this);
  title->setObjectName(QStringLiteral("透明标签_标题"));
  title->setGeometry(35, 2, 189, 32);
  title->setStyleSheet(QStringLiteral("color: rgb(236,236,236); font-size: 15px; font-weight: bold;"));
  // Presses on the labels fall through to the bar, so the window can be dragged by them too.
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);

  menu = PictureButton(this, "菜单", Glyph::kMenu, 751, "系统菜单");
  onTop = PictureButton(this, "配置", Glyph::kPin, 786, "总在最前");
  minimise = PictureButton(this, "最小化", Glyph::kMinimise, 821, "最小化");
  close = PictureButton(this, "关闭", Glyph::kClose, 858, "关闭");
}

void TitleBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  QWidget* w = window();
  // The window manager moves the window itself where it can (X11 and
  // Wayland); elsewhere follow the mouse.
  if (w->windowHandle() && w->windowHandle()->startSystemMove()) return;
  manualDrag_ = true;
  // With the window at (400,300) and a press at (500,310) the offset is (100,10); a move to
  // (530,330) then puts the window at (430,320).
  dragOffset_ = e->globalPosition().toPoint() - w->frameGeometry().topLeft();
}

void TitleBar::mouseMoveEvent(QMouseEvent* e) {
  if (manualDrag_) window()->move(e->globalPosition().toPoint() - dragOffset_);
}

void TitleBar::mouseReleaseEvent(QMouseEvent*) { manualDrag_ = false; }

}  // namespace velquist
