/*
 * Builds the fixed-size, frameless menu and turns each button click into a call of command_ with
 * the button's item number. Nothing here hides or deletes the menu after a click; that is left to
 * whoever supplied the command.
 */
#include "Velquist/app/popup_menu.h"

#include <QFrame>
#include <QPushButton>

namespace velquist {

PopupMenu::PopupMenu(QWidget* owner, Command command)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), command_(std::move(command)) {
  setObjectName(QStringLiteral("弹出菜单"));
  setFixedSize(kWidth, kHeight);
  setWindowOpacity(228 / 255.0);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(40, 40, 40));
  setPalette(pal);

  auto* border = new QFrame(this);
  border->setObjectName(QStringLiteral("外形框1"));
  border->setGeometry(0, 0, kWidth, kHeight);
  border->setStyleSheet(QStringLiteral("QFrame#外形框1 { border: 1px solid rgb(96,96,96); }"));

  auto* canvas = new QWidget(this);
  canvas->setObjectName(QStringLiteral("画板1"));
  canvas->setGeometry(20, 0, 114, kHeight);
  // Row order is what ties a button to its page, because item numbers come from the position. The
  // last row ends at 147 + 26 = 173, just inside the height of 175.
  const struct { const char* name; const char* caption; int y; } rows[] = {
      {"菜单_订阅行情", "订阅行情合约", 1},    {"菜单_查询期货数据", "查询期货数据", 30},
      {"按钮_品种合约", "品种合约管理", 59},   {"菜单_数据中心", "期货数据中心", 88},
      {"按钮_系统配置", "系统配置设置", 117},  {"按钮_关于", "关于Velquist系统", 147},
  };
  for (int i = 0; i < 6; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(rows[i].caption), canvas);
    b->setObjectName(QString::fromUtf8(rows[i].name));
    b->setGeometry(1, rows[i].y, 112, 26);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgb(236,236,236); text-align: left; padding-left: 6px; border: none; }"
        "QPushButton:hover { background: rgb(72,72,72); color: rgb(0,255,255); }"));
    // Copied for the lambda, since i has moved on by the time of a click; row 3 reports item 4.
    const int item = i + 1;
    connect(b, &QPushButton::clicked, this, [this, item] { command_(item); });
    buttons_[i] = b;
  }
}

}  // namespace velquist
