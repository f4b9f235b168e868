// Behaviour of the data query page: the seven query buttons, the K-line
// period combo, the restore of the remembered inputs and the columns of
// list 102 per query kind. Every handler runs on the GUI thread and queries
// the engine synchronously: records first (one SetRows), then JSON, shown
// as the engine gave it.
#pragma once

#include <QObject>

#include <functional>

#include "Velquist/pages/settings_access.h"

class ObjectList;

namespace velquist {

class DataQueryPage;
class OstrevinBridge;

class QueryPageController : public QObject {
 public:
  // includeOptions: the program-wide include-options flag.
  QueryPageController(DataQueryPage& page, OstrevinBridge& bridge, SettingsAccess settings,
                      std::function<bool()> includeOptions);

  // List 102 (null: none yet). GUI thread.
  void SetList(ObjectList* list) { list_ = list; }

  // Puts the remembered inputs back (missing keys give their defaults) and
  // the period combo's selection with its date caption.
  void RestoreInputs();
  // Bar 101 chose a kind (1-7): its inputs, an empty JSON box, the kind's
  // columns and empty text on list 102. Other items only switch and empty.
  void ShowKind(int item);

  void OnQueryMarketClicked();
  void OnQueryTicksClicked();
  void OnQueryMinuteLineClicked();
  void OnQueryKlineClicked();
  void OnKlinePeriodSelected(int index);
  void OnQueryExchangesClicked();
  void OnQueryProductsClicked();
  void OnQueryInstrumentsClicked();

  // The kind's list-102 columns (GBK-free: UTF-8 source texts).
  struct Columns {
    const char* emptyText;
    const char* titles;
    const char* widths;
  };
  static const Columns& KindColumns(int kind);  // kind 1-7

 private:
  void Begin(bool clearJson);
  void ShowRows(std::vector<std::string> rows);
  void ShowJson(int result, const QString& json);

  DataQueryPage& page_;
  OstrevinBridge& bridge_;
  SettingsAccess settings_;
  std::function<bool()> includeOptions_;
  ObjectList* list_ = nullptr;
};

}  // namespace velquist
