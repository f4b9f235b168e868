// Behaviour of the sharing services and the TDX import: the "通达信K线"
// group of the data centre page, and the "HTTP共享数据服务" and
// "TCP共享数据服务" groups of the system-configuration page.
//
//  - TDX import: the saved folder (TDXDataPath, not the box) and the three
//    period boxes go to ImportTdxKlines. While the engine imports, the sync
//    button is disabled and the group shows the engine's latest import line,
//    until one of its end lines (or a start that failed: -1, -2, -3).
//  - HTTP: the service switch, the key (only a key the engine accepts is
//    kept, sealed), and the test address of the 24 request types, opened
//    through the UrlOpener.
//  - TCP: the service switch, notices (at most 255 GBK bytes, cut between
//    characters: the broadcast packet's text field) and the data-centre
//    test, which runs on a worker thread with its button disabled, so the
//    window and the restart timer keep running for the minutes it can take.
//
// GUI thread, except IsTdxImportLine / ForwardTdxImportLine (any thread).
// The destructor joins the test thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

#include "Velquist/pages/settings_access.h"

class QCheckBox;

namespace velquist {

class AppState;
class DataCentrePage;
class FeedbackSink;
class OstrevinBridge;
class Prompts;
class SystemPage;
class UrlOpener;

// The feedback code of an engine TDX import line on its way to the GUI
// thread (payload: the GBK line).
constexpr int kTdxImportLineCode = 8002;

class SharingController : public QObject {
 public:
  struct Deps {
    SystemPage* page = nullptr;
    DataCentrePage* dataCentre = nullptr;  // its TDX group
    OstrevinBridge* bridge = nullptr;
    AppState* state = nullptr;
    SettingsAccess settings;
    Prompts* prompts = nullptr;
    UrlOpener* opener = nullptr;
  };

  explicit SharingController(Deps d);
  ~SharingController() override;

  // TDX import.
  void OnTdxPeriodClicked(QCheckBox* box, bool checked);
  void OnBrowseTdxClicked();
  void OnImportTdxClicked();
  // An engine import line (GBK), delivered on the GUI thread.
  void OnTdxImportLine(const QByteArray& gbk);
  bool TdxImportRunning() const { return tdxRunning_; }

  // Any thread: true for the engine's TDX import lines.
  static bool IsTdxImportLine(const char* gbk);
  // Any thread: posts an import line to the GUI thread (kTdxImportLineCode);
  // other lines are left alone.
  static void ForwardTdxImportLine(FeedbackSink& sink, const char* gbk);

  // Service switches.
  void OnHttpServiceClicked();
  void OnTcpServiceClicked();

  // HTTP key and test address.
  void OnHttpKeyEdited();
  void OnResetHttpKeyClicked();
  void BuildHttpTestUrl();
  void OnHttpTestLinkPressed();
  void OnHttpRequestClicked();
  QString HttpTestUrl() const { return url_; }

  // TCP notice and data-centre test.
  void OnSendNoticeClicked();
  void OnTestDataCenterClicked();
  bool DataCenterTestRunning() const { return testThread_.joinable(); }
  // Waits for a running test to end (at exit, before the engine goes).
  void JoinTest();

  // The longest prefix of whole characters whose GBK form has at most
  // maxBytes bytes.
  static QString CutToGbkBytes(const QString& text, int maxBytes);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnDataCenterTestEnded();

  Deps d_;
  QObject* link_ = nullptr;  // the test link, watched for presses
  QString url_;
  bool tdxRunning_ = false;
  bool testNoticeShown_ = false;  // TcpTestNoticeShown
  std::thread testThread_;
};

}  // namespace velquist
