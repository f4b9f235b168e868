// The small menu window that the title bar's menu button opens: six
// commands, one per page. A Qt::Popup hides itself when it loses the focus
// and is kept for the next opening.
#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace velquist {

class PopupMenu : public QWidget {
 public:
  // command(item) runs for a click; item is the page bar's 1-based item.
  using Command = std::function<void(int item)>;
  PopupMenu(QWidget* owner, Command command);

  static constexpr int kWidth = 134;
  static constexpr int kHeight = 175;
  // The page-bar item whose command leaves the menu open.
  static constexpr int kStayOpenItem = 4;

  QPushButton* Button(int item) const { return buttons_[item - 1]; }

 private:
  Command command_;
  QPushButton* buttons_[6];
};

}  // namespace velquist
