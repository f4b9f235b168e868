/*
 * Builds the frameless main window from fixed pixel positions and turns its window events into
 * callbacks that the owner may set. Nothing here knows what the callbacks do; an unset one is
 * skipped. The first-show and closing callbacks are guarded by flags because Qt can send those
 * events more than once. The popup menu is made on demand and thrown away after most commands.
 */
#include "Velquist/app/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

#include <time.h>

#include <cstdio>

namespace velquist {

namespace {

// Makes a flat coloured panel. The palette colour shows only because autoFillBackground is on. The
// parent owns the result.
QFrame* Frame(QWidget* parent, const char* name, const QRect& r, const QColor& fill) {
  auto* f = new QFrame(parent);
  f->setObjectName(QString::fromUtf8(name));
  f->setGeometry(r);
  f->setAutoFillBackground(true);
  QPalette pal = f->palette();
  pal.setColor(QPalette::Window, fill);
  f->setPalette(pal);
  return f;
}

}  // namespace

MainWindow::MainWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("主窗口"));
  setWindowTitle(QStringLiteral("Velquist"));
  setWindowIcon(QIcon(TitleBar::ProgramIcon(64)));
  setFixedSize(kWidth, kHeight);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(58, 58, 58));
  setPalette(pal);

  titleBar = new TitleBar(this);
  navPanel = Frame(this, "容器_功能选项", QRect(0, 37, 158, 466), QColor(32, 32, 32));
  versionLabel = new QLabel(navPanel);
  versionLabel->setObjectName(QStringLiteral("标签_当前版本"));
  versionLabel->setGeometry(0, 444, 158, 20);
  versionLabel->setAlignment(Qt::AlignCenter);
  versionLabel->setStyleSheet(QStringLiteral("color: rgb(150,150,150);"));
  restartTimer = new QTimer(navPanel);
  restartTimer->setObjectName(QStringLiteral("时钟_自动启停"));

  pages = new QStackedWidget(this);
  pages->setObjectName(QStringLiteral("选择夹_子功能"));
  pages->setGeometry(158, 37, 726, 466);
  pages->setAutoFillBackground(true);
  QPalette pagePal = pages->palette();
  pagePal.setColor(QPalette::Window, QColor(245, 245, 245));
  pages->setPalette(pagePal);
  marketPage = new MarketServicePage(pages);
  queryPage = new DataQueryPage(pages);
  productsPage = new ProductsPage(pages);
  dataCentrePage = new DataCentrePage(pages);
  systemPage = new SystemPage(pages);
  aboutPage = new AboutPage(pages);
  // The order of this list sets each page's index in the stack, so index 0 below is the market
  // page.
  for (QWidget* p : std::initializer_list<QWidget*>{marketPage, queryPage, productsPage,
                                                    dataCentrePage, systemPage, aboutPage})
    pages->addWidget(p);
  pages->setCurrentIndex(0);

  statusFrame = Frame(this, "外形框_状态栏", QRect(0, 505, 888, 25), QColor(32, 32, 32));

  connect(titleBar->menu, &QToolButton::clicked, this, [this] { OpenPopupMenu(); });
  connect(titleBar->minimise, &QToolButton::clicked, this, [this] { showMinimized(); });
  connect(titleBar->close, &QToolButton::clicked, this, [this] { close(); });
}

MainWindow::~MainWindow() {
  // Deleted here, while the window's own members still exist, because the popup's callback
  // captures this.
  if (popup_) delete popup_.data();
}

void MainWindow::OpenPopupMenu() {
  if (!popup_) {
    popup_ = new PopupMenu(this, [this](int item) { OnPopupCommand(item); });
    const QRect g = frameGeometry();
    // Puts the popup's right edge 2 pixels inside the window's. This happens only on creation, so
    // a popup that is still open keeps its place when the menu is opened again.
    popup_->move(g.left() + g.width() - PopupMenu::kWidth - 2, g.top() + 34);
  }
  popup_->show();
  popup_->raise();
}

void MainWindow::OnPopupCommand(int item) {
  if (onPopupCommand) onPopupCommand(item);
  // popup_ is tested again because the callback above may have got rid of it.
  if (item != PopupMenu::kStayOpenItem && popup_) {
    popup_->hide();
    // This runs inside the popup's own callback, so deletion has to wait for the event loop.
    // Clearing popup_ makes the next opening build a new one.
    popup_->deleteLater();
    popup_ = nullptr;
  }
}

void MainWindow::SetTopMost(bool on) {
  // Read before the flag changes, since afterwards the window counts as hidden and a visible one
  // would not be shown again.
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);  // hides the window
  if (visible) {
    show();
    if (on) {
      raise();
      activateWindow();
    }
  }
}

// Clips the window to a rounded rectangle of its current size; the mask does not follow a later
// resize. The two arguments are used as the horizontal and vertical corner radii.
void MainWindow::SetRoundRegion(int cornerWidth, int cornerHeight) {
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width(), height()), cornerWidth, cornerHeight);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void MainWindow::Centre() {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect a = s->availableGeometry();
  // Adding the area's own origin keeps this right on a second screen. With an area 1920 wide
  // starting at 0, a window 800 wide goes to x = 560.
  move(a.left() + (a.width() - width()) / 2, a.top() + (a.height() - height()) / 2);
}

void MainWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // SetTopMost shows the window again, which brings another show event; the flag keeps
  // onFirstShown to one run.
  if (firstShown_) return;
  firstShown_ = true;
  // Queued, so the callback runs from the event loop after show() has returned, and is looked up
  // only then.
  QMetaObject::invokeMethod(
      this, [this] { if (onFirstShown) onFirstShown(); }, Qt::QueuedConnection);
}

void MainWindow::paintEvent(QPaintEvent* e) {
  QWidget::paintEvent(e);
  if (firstPainted_) return;
  firstPainted_ = true;
  // The start benchmark's mark: the window is on the screen.
  if (qEnvironmentVariableIsSet("VELQUIST_TRACE_START")) {
    // Monotonic time in nanoseconds, unaffected by changes to the wall clock: 12 s and 5 ns prints
    // 12000000005.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::fprintf(stderr, "velquist-start: first-paint %lld\n",
                 static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
  }
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (onResized) onResized();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (!destroyingRun_) {
    // Set before the callback, so a close triggered from inside it doesn't run it twice.
    destroyingRun_ = true;
    if (onDestroying) onDestroying();
  }
  QWidget::closeEvent(e);
}

}  // namespace velquist
