// The main window's own title bar: icon, title and the four picture buttons
// (menu, always-on-top, minimise, close). The window has no system frame,
// so dragging this bar moves it.
#pragma once

#include <QToolButton>
#include <QWidget>

class QLabel;

namespace velquist {

class TitleBar : public QWidget {
 public:
  explicit TitleBar(QWidget* window);

  QLabel* icon;           // 图片框_ICO
  QLabel* title;          // 透明标签_标题
  QToolButton* menu;      // 菜单
  QToolButton* onTop;     // 配置
  QToolButton* minimise;  // 最小化
  QToolButton* close;     // 关闭

  // The program icon as drawn in the bar (also the window icon).
  static QPixmap ProgramIcon(int size);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QPoint dragOffset_;
  bool manualDrag_ = false;
};

}  // namespace velquist
