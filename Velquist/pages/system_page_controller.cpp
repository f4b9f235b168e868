/*
 * Turns clicks on the system page into stored settings and flags in the shared state, with an
 * immediate call to the engine bridge or the window where a control needs one. The constructor
 * connects the page's controls and the window's restart timer to the handlers. The timer handler
 * reads the restart flags back from the state and, inside a restart window, hands over to
 * RestartProgram, which closes the window and quits the event loop. The stored guard tells the
 * next run that a restart has happened, while failedHour_ remembers a refused one within this run.
 */
#include "Velquist/pages/system_page_controller.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include "common/qt/window_util.h"
#include "Velquist/app/app_state.h"
#include "Velquist/app/autostart.h"
#include "Velquist/app/clock.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/main_window.h"
#include "Velquist/app/restart.h"
#include "Velquist/engine_link/ostrevin_bridge.h"
#include "Velquist/pages/system_page.h"

namespace velquist {

SystemPageController::SystemPageController(Deps d) : d_(std::move(d)) {
  SystemPage& p = *d_.window->systemPage;
  // clicked follows a user's click but not setChecked, so the handlers and RestoreAutoRun can
  // correct a box without being called again.
  connect(p.autoRun, &QCheckBox::clicked, this, [this](bool on) { OnAutoRunClicked(on); });
  connect(p.fileLog, &QCheckBox::clicked, this, [this](bool on) { OnServiceLogClicked(on); });
  connect(p.onTop, &QCheckBox::clicked, this, [this] { OnTopMostClicked(); });
  // valueChanged also fires for setValue, so moving the slider from code saves the position and
  // applies it like a drag.
  connect(p.opacity, &QSlider::valueChanged, this, [this](int v) { OnTransparencyChanged(v); });
  for (QCheckBox* box : {p.nightRestart, p.morningRestart})
    connect(box, &QCheckBox::clicked, this, [this, box](bool on) { OnRestartFlagClicked(box, on); });
  for (QCheckBox* box : {p.autoSubscribe, p.autoUpdateProducts, p.autoUpdateMain})
    connect(box, &QCheckBox::clicked, this, [this, box](bool on) { OnUnattendedFlagClicked(box, on); });
  connect(d_.window->restartTimer, &QTimer::timeout, this, [this] { OnAutoRestartTimer(); });
}

void SystemPageController::Status(const QString& line) {
  if (d_.sink) d_.sink->PostLog(line);
}

void SystemPageController::RestoreAutoRun() {
  // What the session will do, not what the settings file remembers.
  const bool exists = QFileInfo::exists(d_.autostartPath);
  d_.window->systemPage->autoRun->setChecked(exists);
  d_.state->AutoRunOn.store(exists);
}

void SystemPageController::OnAutoRunClicked(bool checked) {
  QString error;
  const bool done = checked ? WriteAutostart(d_.autostartPath, d_.program, d_.programArgs, &error)
                            : RemoveAutostart(d_.autostartPath, &error);
  if (!done) {
    Status((checked ? QStringLiteral("Velquist错误：开机自动启动项写入失败：")
                    : QStringLiteral("Velquist错误：开机自动启动项删除失败：")) + error);
    // The file decides after a failure: if a delete fails, the entry is still there, so checked
    // goes from false back to true and that is what gets stored.
    checked = QFileInfo::exists(d_.autostartPath);
    d_.window->systemPage->autoRun->setChecked(checked);
  }
  d_.settings.WriteFlag("IsAutoRun", checked);
  d_.state->AutoRunOn.store(checked);
}

void SystemPageController::OnServiceLogClicked(bool checked) {
  d_.settings.WriteFlag("IsWriteServiceLog", checked);
  d_.state->FileLogOn.store(checked);
  d_.bridge->SetFileLog(checked);
}

void SystemPageController::OnTopMostClicked() {
  // The stored state toggles (the title bar's button may have changed it
  // without the box); the box then shows it.
  if (d_.toggleOnTop) d_.toggleOnTop();
  if (d_.onTopState) d_.window->systemPage->onTop->setChecked(d_.onTopState());
}

void SystemPageController::OnTransparencyChanged(int position) {
  d_.settings.Write("WindowToumindu", QString::number(position));
  // The slider counts transparency and the window takes opacity, so position 55 gives alpha 200.
  ostrevin::SetWindowAlpha(d_.window, 255 - position, 0, false);
}

void SystemPageController::OnRestartFlagClicked(QCheckBox* box, bool checked) {
  const bool night = box == d_.window->systemPage->nightRestart;
  d_.settings.WriteFlag(night ? "IsAutoStartStopNight" : "IsAutoStartStopMorning", checked);
  (night ? d_.state->NightRestartOn : d_.state->MorningRestartOn).store(checked);
  QTimer* timer = d_.window->restartTimer;
  // Starting a running timer would begin its interval again. The timer is not stopped when a flag
  // goes off; the tick then returns early once both are off.
  if (checked && !timer->isActive()) {
    timer->setInterval(1000);
    timer->start();
  }
}

void SystemPageController::OnUnattendedFlagClicked(QCheckBox* box, bool checked) {
  SystemPage& p = *d_.window->systemPage;
  if (box == p.autoSubscribe) {
    d_.settings.WriteFlag("IsAutoSubInstrument", checked);
    d_.state->AutoSubscribeOn.store(checked);
  } else if (box == p.autoUpdateProducts) {
    d_.settings.WriteFlag("IsAutoUpProInstru", checked);
    d_.state->AutoUpdateProductsOn.store(checked);
  } else {
    d_.settings.WriteFlag("IsAutoUpMainSecend", checked);
    d_.state->AutoUpdateMainOn.store(checked);
  }
}

void SystemPageController::OnAutoRestartTimer() {
  const bool night = d_.state->NightRestartOn.load(), morning = d_.state->MorningRestartOn.load();
  if (!night && !morning) return;
  const int64_t now = d_.clock->NowEpochSeconds();
  const ostrevin::CivilTime t = ostrevin::CstFromEpoch(now);
  bool guard = d_.settings.Read("IsReStarRun") == QLatin1String("1");
  // Clearing ends at minute 44 and the window opens at 50, so the guard set at 20:50 still holds
  // at 20:59 and goes at 21:00.
  if (guard && t.minute < 45) {
    d_.settings.Write("IsReStarRun", QStringLiteral("0"));
    guard = false;
  }
  const bool window = ((night && t.hour == 20) || (morning && t.hour == 8)) && t.minute >= 50;
  // A restart whose check failed is not tried again every second of the
  // same window; its status line has said why.
  if (window && !guard && now / 3600 != failedHour_) {
    if (!RestartProgram()) failedHour_ = now / 3600;
  }
}

bool SystemPageController::RestartProgram() {
  QString why = QStringLiteral("没有重启入口");
  // Without a restart object the test stops before Check, and why keeps its preset text for the
  // status line.
  if (!d_.restart || !d_.restart->Check(&why)) {
    Status(QStringLiteral("Velquist错误：自动重启无法进行（") + why + QStringLiteral("），程序继续运行"));
    return false;
  }
  // Stored before the window closes, so the program that starts again inside the same window finds
  // "1" and does not restart once more.
  d_.settings.Write("IsReStarRun", QStringLiteral("1"));
  Status(QStringLiteral("Velquist消息：自动重启，程序关闭后将重新启动"));
  d_.restart->Request();
  // The normal end: the window's close handler, then the exit routine
  // (workers joined, the engine released with its final flushes, the
  // component library stopped); main starts the program again after it.
  d_.window->close();
  QCoreApplication::quit();
  return true;
}

}  // namespace velquist
