// Behaviour of the data centre page's "数据写出" and "订阅缓存" groups: the
// six storage boxes, the tick full mode, the two flush intervals, the data
// directory, the cache class boxes, the custom cache list and the cache
// subscription (ApplyCacheSubscription). GUI thread.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "Velquist/pages/settings_access.h"

class QWidget;

namespace velquist {

class AppState;
class DataCentrePage;
class FeedbackSink;
class OstrevinBridge;
class Prompts;

class DataCentreController : public QObject {
 public:
  struct Deps {
    DataCentrePage* page = nullptr;
    OstrevinBridge* bridge = nullptr;
    AppState* state = nullptr;
    SettingsAccess settings;
    Prompts* prompts = nullptr;
    FeedbackSink* sink = nullptr;  // status lines
    std::function<bool()> includeOptions;
    std::function<void(QWidget* opener)> openPicker;
  };

  explicit DataCentreController(Deps d);

  void OnStorageOptionClicked(QWidget* box, bool checked);
  void OnTickFullModeClicked(bool checked);
  void OnTickFlushEdited(const QString& text);
  void OnKlineFlushEdited(const QString& text);
  void OnDataDirectoryClicked();
  void OnAutoCacheClicked(bool checked);
  void OnSubscribeCacheClicked();
  void OnRemoveCacheContractsClicked();
  // Builds the cache set from the saved settings, lists it and sends it.
  void ApplyCacheSubscription();

  // The clamped interval of a box text: truncated, at most 60, no floor.
  static int IntervalOf(const QString& text);
  // Why a chosen data folder cannot be used ("" when it can): missing, a
  // name GBK cannot spell, or no file can be made there.
  static QString FolderProblem(const QString& folder);

 private:
  void Status(const QString& line);

  Deps d_;
};

}  // namespace velquist
