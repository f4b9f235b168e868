// Velquist's main window: a frameless 888x532 window with its own title
// bar, the navigation panel (page bar 100), six pages and the status-bar
// frame. This file holds the window's widgets and the behaviour that needs
// nothing but them; MainWindowController adds creation, restore, events and
// the page handlers.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "Velquist/app/popup_menu.h"
#include "Velquist/app/title_bar.h"
#include "Velquist/pages/market_page.h"
#include "Velquist/pages/data_centre_page.h"
#include "Velquist/pages/other_pages.h"
#include "Velquist/pages/products_page.h"
#include "Velquist/pages/query_page.h"
#include "Velquist/pages/system_page.h"

namespace velquist {

class MainWindow : public QWidget {
 public:
  static constexpr int kWidth = 888;
  static constexpr int kHeight = 532;

  MainWindow();
  ~MainWindow() override;

  TitleBar* titleBar;
  QFrame* navPanel;              // 容器_功能选项, parent of page bar 100
  QLabel* versionLabel;          // 标签_当前版本
  QTimer* restartTimer;          // 时钟_自动启停
  QStackedWidget* pages;         // 选择夹_子功能
  QFrame* statusFrame;           // 外形框_状态栏, parent of the status bar
  MarketServicePage* marketPage;
  DataQueryPage* queryPage;
  ProductsPage* productsPage;
  DataCentrePage* dataCentrePage;
  SystemPage* systemPage;
  AboutPage* aboutPage;

  // The popup menu while it exists (hidden or shown).
  PopupMenu* Popup() const { return popup_; }

  // Menu button: makes the popup menu when it does not exist (at the
  // window's top right, below the title bar) and shows it.
  void OpenPopupMenu();

  // What a popup command does: select the page bar's item. Set by the
  // controller; without it commands only close the menu.
  std::function<void(int item)> onPopupCommand;
  // Runs once, queued after the first show (a window started at login may
  // never be activated by the user).
  std::function<void()> onFirstShown;
  // Runs after every size change (the first comes with the first show).
  std::function<void()> onResized;
  // Runs before the window goes (close button, window manager, signal).
  std::function<void()> onDestroying;

  // Always on top on or off; size and place unchanged.
  void SetTopMost(bool on);
  // A rounded window shape of the given corner sizes over the window's size.
  void SetRoundRegion(int cornerWidth = 50, int cornerHeight = 50);
  // Centres the window on its screen.
  void Centre();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void OnPopupCommand(int item);

  QPointer<PopupMenu> popup_;
  bool firstShown_ = false;
  bool firstPainted_ = false;
  bool destroyingRun_ = false;
};

}  // namespace velquist
