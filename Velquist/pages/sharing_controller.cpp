/*
 * Connects the controls of two pages to handlers that write the settings, call the engine through
 * the bridge and show prompts. The HTTP inputs all feed one function that rebuilds the test
 * address and keeps it in url_, which the link and the button later open. The TDX import is a
 * small state machine: a click starts it, and engine log lines, filtered on any thread and posted
 * to the GUI thread, end it. The data-centre test is the one piece of work with its own thread,
 * and testThread_ being joinable is its running flag, so it has to be joined before another can
 * start.
 */
#include "Velquist/pages/sharing_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>

#include <string>
#include <vector>

#include "common/codepage.h"
#include "Velquist/app/app_state.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/app/prompts.h"
#include "Velquist/app/url_opener.h"
#include "Velquist/engine_link/ostrevin_bridge.h"
#include "Velquist/pages/data_centre_page.h"
#include "Velquist/pages/http_catalogue.h"
#include "Velquist/pages/system_page.h"

namespace velquist {

namespace {

// The broadcast packet's text field holds 255 bytes.
constexpr int kNoticeBytes = 255;

const QString kKeyCaption = QStringLiteral("设置Key提示：");
const QString kTestCaption = QStringLiteral("数据测试提示：");

// Checks the length first, so compare never reads past the terminating zero of a text shorter than
// the prefix.
bool StartsWith(const char* text, const std::string& prefix) {
  return std::char_traits<char>::length(text) >= prefix.size() &&
         std::char_traits<char>::compare(text, prefix.data(), prefix.size()) == 0;
}

// The engine's own words, in the GBK its log lines carry.
struct TdxLineTexts {
  // Converted once to GBK, so that log lines are compared byte for byte and need no decoding on
  // the engine's thread.
  std::string tag = ostrevin::Utf8ToAnsi("QVAPI【TDX导入】");
  std::string import = ostrevin::Utf8ToAnsi("通达信K线数据导入");
  // The import thread's last line, whichever way it ends.
  std::vector<std::string> ends = {
      ostrevin::Utf8ToAnsi("QVAPI消息：通达信K线数据导入任务执行完毕"),
      ostrevin::Utf8ToAnsi("QVAPI错误：通达信K线数据导入异常终止"),
      ostrevin::Utf8ToAnsi("QVAPI错误：通达信K线数据导入发生未知异常"),
  };
};
// Built on first use, which the language makes safe from several threads at once. It is never
// deleted, so a line arriving late, while statics are being destroyed, still finds the texts.
const TdxLineTexts& TdxTexts() {
  static const TdxLineTexts* t = new TdxLineTexts();
  return *t;
}

}  // namespace

SharingController::SharingController(Deps d) : d_(std::move(d)) {
  SystemPage& p = *d_.page;
  DataCentrePage& dc = *d_.dataCentre;
  // clicked fires for a user's click and not for setChecked, so filling the boxes from the
  // settings does not write them back.
  for (QCheckBox* box : {dc.tdxDay, dc.tdxMin1, dc.tdxMin5})
    connect(box, &QCheckBox::clicked, this, [this, box](bool on) { OnTdxPeriodClicked(box, on); });
  connect(dc.browseTdx, &QPushButton::clicked, this, [this] { OnBrowseTdxClicked(); });
  connect(dc.tdxSync, &QPushButton::clicked, this, [this] { OnImportTdxClicked(); });

  connect(p.httpService, &QCheckBox::clicked, this, [this] { OnHttpServiceClicked(); });
  connect(p.tcpService, &QCheckBox::clicked, this, [this] { OnTcpServiceClicked(); });
  // textEdited ignores setText, so only a real edit enables the reset button. The address inputs
  // below use textChanged instead, because a text set by the program must rebuild the address too.
  connect(p.httpKey, &QLineEdit::textEdited, this, [this] { OnHttpKeyEdited(); });
  connect(p.resetKey, &QPushButton::clicked, this, [this] { OnResetHttpKeyClicked(); });
  connect(p.httpType, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { BuildHttpTestUrl(); });
  for (QLineEdit* e : {p.httpCodes, p.httpDay, p.httpCount, p.httpExchanges, p.httpProducts})
    connect(e, &QLineEdit::textChanged, this, [this] { BuildHttpTestUrl(); });
  connect(p.httpOptions, &QCheckBox::clicked, this, [this] { BuildHttpTestUrl(); });
  // Kept as a plain QObject pointer, so eventFilter can compare addresses without going through
  // the page.
  link_ = p.httpLink;
  p.httpLink->installEventFilter(this);
  connect(p.httpOpen, &QPushButton::clicked, this, [this] { OnHttpRequestClicked(); });
  connect(p.sendNotice, &QPushButton::clicked, this, [this] { OnSendNoticeClicked(); });
  connect(p.testDataCentre, &QPushButton::clicked, this, [this] { OnTestDataCenterClicked(); });
}

// A std::thread destroyed while still joinable terminates the program, so the join must come
// before the members go.
SharingController::~SharingController() { JoinTest(); }

// --- TDX import ---------------------------------------------------------

void SharingController::OnTdxPeriodClicked(QCheckBox* box, bool checked) {
  DataCentrePage& dc = *d_.dataCentre;
  const char* key = box == dc.tdxDay ? "TdxDayKlineToQvData"
                    : box == dc.tdxMin1 ? "TdxMin1KlineToQvData"
                                        : "TdxMin5KlineToQvData";
  d_.settings.WriteFlag(QString::fromLatin1(key), checked);
}

void SharingController::OnBrowseTdxClicked() {
  const QString folder = d_.prompts->Folder(QStringLiteral("选择通达信程序目录："), d_.settings.Read("TDXDataPath"));
  // An empty answer is a cancelled dialog: neither the box nor the saved folder changes.
  if (folder.isEmpty()) return;
  d_.dataCentre->tdxPath->setText(folder);
  d_.settings.Write("TDXDataPath", folder);
}

void SharingController::OnImportTdxClicked() {
  // Guards the direct call as well as the button, so a second import cannot start before the first
  // one's end line.
  if (tdxRunning_) return;
  const QString path = d_.settings.Read("TDXDataPath");
  if (path.isEmpty()) return;
  DataCentrePage& dc = *d_.dataCentre;
  const int r = d_.bridge->ImportTdxKlines(path, dc.tdxDay->isChecked(), dc.tdxMin1->isChecked(),
                                           dc.tdxMin5->isChecked());
  // 0 and a bound engine: the import runs and ends with one of its end
  // lines. Anything else has already ended (its reason arrives as a line).
  tdxRunning_ = r == 0 && d_.bridge->IsBound();
  // With -1 the flag stays false and the button stays usable. With 0 and a bound engine it is
  // disabled until OnTdxImportLine sees an end line.
  dc.tdxSync->setEnabled(!tdxRunning_);
}

void SharingController::OnTdxImportLine(const QByteArray& gbk) {
  DataCentrePage& dc = *d_.dataCentre;
  const QString line = FromGbk(std::string_view(gbk.constData(), static_cast<size_t>(gbk.size())));
  // The whole line is in the tooltip and the status bar; the group shows
  // as much as fits.
  dc.tdxProgress->setText(dc.tdxProgress->fontMetrics().elidedText(line, Qt::ElideRight, dc.tdxProgress->width()));
  dc.tdxProgress->setToolTip(line);
  for (const std::string& end : TdxTexts().ends) {
    // An end text has to open the line, and whatever follows it, such as a total or an error
    // reason, is ignored. The flag and the button change together, so TdxImportRunning() agrees
    // with what the user sees.
    if (StartsWith(gbk.constData(), end)) {
      tdxRunning_ = false;
      dc.tdxSync->setEnabled(true);
      break;
    }
  }
}

bool SharingController::IsTdxImportLine(const char* gbk) {
  if (!gbk) return false;
  const std::string_view line(gbk);
  const TdxLineTexts& t = TdxTexts();
  // Either text may stand anywhere in the line, which is wider than the prefix test for the end
  // lines: each end text contains the import text, so every end line gets through this filter.
  return line.find(t.tag) != std::string_view::npos || line.find(t.import) != std::string_view::npos;
}

void SharingController::ForwardTdxImportLine(FeedbackSink& sink, const char* gbk) {
  // QByteArray copies the bytes, so the posted line does not depend on the engine's buffer once
  // this call returns.
  if (IsTdxImportLine(gbk)) sink.Post(kTdxImportLineCode, 0, QByteArray(gbk));
}

// --- service switches ---------------------------------------------------

void SharingController::OnHttpServiceClicked() {
  SystemPage& p = *d_.page;
  const bool on = p.httpService->isChecked();
  d_.settings.WriteFlag("IsStartHttpService", on);
  // The engine takes both switches in one call, so the other service's current state is read from
  // its box and sent along unchanged.
  d_.bridge->SetShareServices(on, p.tcpService->isChecked());
  p.httpOpen->setEnabled(on);
}

void SharingController::OnTcpServiceClicked() {
  SystemPage& p = *d_.page;
  const bool on = p.tcpService->isChecked();
  d_.settings.WriteFlag("IsStartSocketService", on);
  d_.bridge->SetShareServices(p.httpService->isChecked(), on);
  p.sendNotice->setEnabled(on);
}

// --- HTTP key and test address ------------------------------------------

void SharingController::OnHttpKeyEdited() { d_.page->resetKey->setEnabled(true); }

void SharingController::OnResetHttpKeyClicked() {
  SystemPage& p = *d_.page;
  const QString key = p.httpKey->text();
  // Only a key the service can match is kept: a value ends at "&" or a
  // blank, and a URL carries no GBK. A refused key changes nothing.
  if (d_.bridge->SetHttpKey(key)) {
    d_.state->EditTexts([&key](AppTexts& t) { t.HttpKey = key; });
    d_.settings.Write("http_Key", key);
  } else if (key.size() < 5) {
    d_.prompts->Message(QStringLiteral("Http共享数据服务Key不能低于5个字符！"), kKeyCaption);
  } else {
    d_.prompts->Message(QStringLiteral("Http共享数据服务Key只能由5-64个字母、数字或-._~组成！"), kKeyCaption);
  }
  p.resetKey->setEnabled(false);
}

void SharingController::BuildHttpTestUrl() {
  SystemPage& p = *d_.page;
  // Taken before the inputs are disabled, because Qt moves the focus away from a widget that
  // becomes disabled.
  QWidget* focused = QApplication::focusWidget();
  d_.settings.Write("HttpServiceTypeID", QString::number(p.httpType->currentIndex()));
  const QString type = p.httpType->currentText();
  const HttpRequestType* row = FindHttpRequestType(type);
  p.httpOpen->setEnabled(true);
  QWidget* inputs[] = {p.httpCodes, p.httpDay, p.httpCount, p.httpProducts, p.httpExchanges, p.httpOptions};
  const HttpInput bits[] = {kHttpCodes, kHttpDay, kHttpCount, kHttpProducts, kHttpExchanges, kHttpOptions};
  for (QWidget* w : inputs) w->setEnabled(false);
  if (row) p.httpHelp->setText(QString::fromUtf8(row->description));
  // With no catalogue row the inputs follow the shape of Ticks, while the help text keeps what it
  // showed before.
  const HttpRequestType* shape = row ? row : FindHttpRequestType(QStringLiteral("Ticks"));
  for (int i = 0; i < 6; ++i)
    if (shape->inputs & bits[i]) inputs[i]->setEnabled(true);

  HttpUrlInputs in;
  // The key comes from the saved state and not from the box, so a key still being typed, or one
  // that was refused, never enters the address.
  in.key = d_.state->Texts().HttpKey;
  in.codes = p.httpCodes->text();
  in.day = p.httpDay->text();
  in.count = p.httpCount->text();
  in.products = p.httpProducts->text();
  in.exchanges = p.httpExchanges->text();
  in.options = p.httpOptions->isChecked();
  url_ = BuildHttpUrl(row, type, in);
  p.httpLink->setText(url_);
  p.httpLink->setToolTip(url_);
  // Typing goes on in the box that was just disabled and enabled again.
  for (QWidget* w : inputs)
    if (w == focused && w->isEnabled()) w->setFocus();
}

bool SharingController::eventFilter(QObject* watched, QEvent* event) {
  // Compared, never reached: the filter also sees the page's teardown.
  if (watched == link_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    OnHttpTestLinkPressed();
    // The press is consumed here, so the link's own mouse handling does not see it.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void SharingController::OnHttpTestLinkPressed() {
  d_.settings.Write("http_codes", d_.page->httpCodes->text());
  if (!url_.isEmpty()) d_.opener->Open(QUrl(url_));
}

void SharingController::OnHttpRequestClicked() {
  if (!url_.isEmpty()) d_.opener->Open(QUrl(url_));
  d_.settings.Write("http_codes", d_.page->httpCodes->text());
}

// --- TCP notice and data-centre test -------------------------------------

QString SharingController::CutToGbkBytes(const QString& text, int maxBytes) {
  int bytes = 0, i = 0;
  while (i < text.size()) {
    // A surrogate pair counts as one character of width 2, so a cut cannot leave half of it
    // behind.
    const int width = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
    bytes += static_cast<int>(ToGbk(text.mid(i, width)).size());
    // Leaves before i moves past the character that does not fit. With 200 two-byte characters and
    // a limit of 255, 127 of them make 254 bytes, the next would make 256, and i stays at 127.
    if (bytes > maxBytes) break;
    i += width;
  }
  return text.left(i);
}

void SharingController::OnSendNoticeClicked() {
  SystemPage& p = *d_.page;
  const QString text = p.notice->text();
  if (text.isEmpty()) return;
  const QString cut = CutToGbkBytes(text, kNoticeBytes);
  if (cut != text) p.notice->setText(cut);
  d_.bridge->BroadcastMessage(cut);
  p.notice->clear();
}

void SharingController::OnTestDataCenterClicked() {
  SystemPage& p = *d_.page;
  // Also protects the assignment to testThread_ below: assigning to a std::thread that is still
  // joinable terminates the program.
  if (DataCenterTestRunning()) return;
  const QString code = p.testCode->text();
  if (code.isEmpty()) {
    d_.prompts->Message(QStringLiteral("请指定需要测试的合约代码"), kTestCaption);
    return;
  }
  if (!testNoticeShown_) {
    // Set before the prompt, so the notice appears once in this controller's life. A click without
    // a code returns earlier and does not use it up.
    testNoticeShown_ = true;
    d_.prompts->Message(QStringLiteral("你将测试使用TCP连接获取数据，获取的数据请在日志中查看！"), kTestCaption);
  }
  const QString address = p.dataCentres->currentText();
  const QString day = p.testDay->text();
  d_.state->EditTexts([&address](AppTexts& t) { t.DataCenterUrl = address; });
  d_.settings.Write("QV_szDataCenterUrl", address);
  d_.settings.Write("QV_szDataCenterUrlID", QString::number(p.dataCentres->currentIndex()));
  d_.settings.Write("QV_TestInstr", code);
  d_.settings.Write("QV_TestTradeDAy", day);

  // The engine's test connects and runs its queries, each with a time-out
  // of many seconds: never on the GUI thread.
  p.testDataCentre->setEnabled(false);
  QPointer<SharingController> self(this);
  OstrevinBridge* bridge = d_.bridge;
  // The worker holds copies of the texts and touches neither the page nor the controller. Its last
  // step queues a call to the GUI thread, where self is checked, so a controller destroyed in the
  // meantime is skipped.
  testThread_ = std::thread([self, bridge, address, code, day] {
    bridge->TestDataCenter(address, code, day);
    QMetaObject::invokeMethod(qApp, [self] {
      if (self) self->OnDataCenterTestEnded();
    }, Qt::QueuedConnection);
  });
}

void SharingController::OnDataCenterTestEnded() {
  // The thread has already queued this call as its last step, so the join is short. Until it is
  // done the thread stays joinable and DataCenterTestRunning() stays true.
  JoinTest();
  d_.page->testDataCentre->setEnabled(true);
}

void SharingController::JoinTest() {
  // Does nothing when no test was started or it was joined before, so the exit path, the
  // end-of-test call and the destructor may each call it.
  if (testThread_.joinable()) testThread_.join();
}

}  // namespace velquist
