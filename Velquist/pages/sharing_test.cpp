// The sharing services, the HTTP test address and the TDX import, through
// the page's controls over the fake engine.
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <thread>

#include "common/codepage.h"
#include "ostrevin/host_callback.h"
#include "Velquist/pages/http_catalogue.h"
#include "Velquist/pages/system_fixture.h"

namespace velquist {
namespace {

// Drives the page's real controls against a fake engine and checks four results: the address
// shown, the settings written, the prompts asked and the engine calls made. The helpers stand in
// for a user or the engine: one picks a request type, one types through the input method, one
// raises a log line and one pumps the event loop until a condition holds. Engine lines only reach
// the page when the queued sink is delivered, so the import test does that explicitly after
// raising them. The data-centre test needs the event loop instead, because its end arrives as a
// queued call.
class SharingTest : public testing::SystemTest {
 protected:
  void Select(const QString& type) {
    // An unknown type gives -1 and fails here by name, instead of clearing the selection and
    // failing later on a wrong address.
    const int i = Page().httpType->findText(type);
    ASSERT_GE(i, 0) << type.toStdString();
    Page().httpType->setCurrentIndex(i);
  }
  QString Link() { return Page().httpLink->text(); }
  // Which of the six inputs are enabled, as the catalogue's bits.
  unsigned EnabledInputs() {
    SystemPage& p = Page();
    const std::pair<QWidget*, unsigned> inputs[] = {
        {p.httpCodes, kHttpCodes},       {p.httpDay, kHttpDay},           {p.httpCount, kHttpCount},
        {p.httpProducts, kHttpProducts}, {p.httpExchanges, kHttpExchanges}, {p.httpOptions, kHttpOptions}};
    unsigned bits = 0;
    for (const auto& [w, bit] : inputs)
      if (w->isEnabled()) bits |= bit;
    return bits;
  }
  // Runs the event loop until done() or 20 s.
  static bool Until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > 20000) return false;
      // Events have to be pumped while waiting: the end of a data-centre test is a queued call
      // that runs only from this loop. The short sleep keeps the wait from using a whole core.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(2);
    }
    return true;
  }
  // Typing as a person does: Chinese arrives through the input method.
  static void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    QInputMethodEvent e;
    // A committed string counts as an edit by the user, so textEdited fires and the reset button
    // comes on, which setText would not do.
    e.setCommitString(text);
    QCoreApplication::sendEvent(box, &e);
  }
  // An engine log line, delivered on the calling thread as the engine does.
  void RaiseLog(const char* utf8) {
    // The GBK text lives only until this function returns, so a line read later through the sink
    // must have been copied during Dispatch.
    const std::string gbk = ostrevin::Utf8ToAnsi(utf8);
    dispatcher_->Dispatch(EventLogText, 0, reinterpret_cast<intptr_t>(gbk.c_str()));
  }
};

// Every type's address with every input filled, once with the count 10 and
// once with 0, written out here rather than derived from the catalogue.
TEST_F(SharingTest, EveryRequestTypeBuildsItsGoldenAddress) {
  Open();
  SystemPage& p = Page();
  // The table below needs one row per entry: a type added to the list fails here first.
  ASSERT_EQ(p.httpType->count(), 24);
  p.httpCodes->setText("cu2505,m2505");
  p.httpDay->setText("20250102");
  p.httpProducts->setText("cu");
  p.httpExchanges->setText("SHFE");
  p.httpOptions->setChecked(true);
  const QString codes = "&InstrumentID=cu2505,m2505", day = "&TradingDay=20250102";
  // A count of 0 drops the whole "&Count=" part instead of sending a zero, so the two series
  // differ only in their last part.
  const QString series10 = codes + day + "&Count=10", series0 = codes + day;
  struct Row {
    const char* type;
    QString with10, with0;
    unsigned inputs;
  };
  const unsigned series = kHttpCodes | kHttpDay | kHttpCount;
  const Row rows[] = {
      {"Exchanges", "&Exchange=SHFE", "&Exchange=SHFE", kHttpExchanges},
      {"Products", "&Exchange=SHFE&Product=cu&IsQuan=1", "&Exchange=SHFE&Product=cu&IsQuan=1",
       kHttpExchanges | kHttpProducts | kHttpOptions},
      {"Instruments", codes + "&Exchange=SHFE&Product=cu&IsQuan=1", codes + "&Exchange=SHFE&Product=cu&IsQuan=1",
       kHttpCodes | kHttpExchanges | kHttpProducts | kHttpOptions},
      {"MarketCache", codes, codes, kHttpCodes},
      {"ApiMarketCache", codes, codes, kHttpCodes},
      {"Ticks", series10, series0, series},
      {"Sec5Kline", series10, series0, series},
      {"Min1Kline", series10, series0, series},
      {"Min5Kline", series10, series0, series},
      {"DayKline", series10, series0, series},
      {"TimeMinLine", series10, series0, series},
      {"GetMainIns", "", "", 0},
      {"GetSubMainIns", "", "", 0},
      {"GetNightProduct", "", "", 0},
      {"GetSubscribedSymbol", "", "", 0},
      {"GetTickTradays", codes, codes, kHttpCodes},
      {"GetSec5Tradays", codes, codes, kHttpCodes},
      {"GetTickDirTraday", "", "", 0},
      {"GetSec5DirTraday", "", "", 0},
      {"GetTickTradayIns", day, day, kHttpDay},
      {"GetSec5TradayIns", day, day, kHttpDay},
      {"GetCacheMin1Ins", "", "", 0},
      {"GetCacheMin5Ins", "", "", 0},
      {"GetCacheDayIns", "", "", 0},
  };
  int index = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    EXPECT_EQ(p.httpType->itemText(index), r.type);  // list order
    const QString base = QString("Http://127.0.0.1:9713/?Key=abcdefgh12&type=") + r.type;
    // The previous pass left the count at 0, so it goes back to 10 before the first address is
    // checked.
    p.httpCount->setText("10");
    Select(r.type);
    EXPECT_EQ(Link(), base + r.with10);
    EXPECT_EQ(EnabledInputs(), r.inputs);
    EXPECT_EQ(Ini("HttpServiceTypeID"), QString::number(index));
    // Looks the row up by its place in the list, which ties the order of the combo box to the
    // order of the catalogue.
    EXPECT_EQ(p.httpHelp->text(), QString::fromUtf8(HttpRequestCatalogue()[static_cast<size_t>(index)].description));
    p.httpCount->setText("0");
    EXPECT_EQ(Link(), base + r.with0);
    ++index;
  }
  // The loop compares the page with the catalogue only, so this literal pins the text itself, for
  // the last row.
  EXPECT_EQ(p.httpHelp->text(), "取全部缓存日K线合约标识串，无参数");
}

TEST_F(SharingTest, CountsAreReadAsLeadingNumbersWithoutTheLocale) {
  // A count is sent when its leading number is above a tiny threshold: 0.0000001 is dropped and
  // 0.0000002 is sent. Leading blanks and trailing text do no harm, so " 3x" counts as 3, and
  // "2,5" is sent on the strength of its leading 2.
  const struct {
    const char* text;
    bool sent;
  } cases[] = {{"10", true},      {"0", false},         {"", false},     {"abc", false}, {"0.0000001", false},
               {"0.0000002", true}, {" 3x", true},        {"-5", false},   {"2,5", true}};
  HttpUrlInputs in;
  in.key = "k1234";
  for (const auto& c : cases) {
    in.count = c.text;
    const QString url = BuildHttpUrl(FindHttpRequestType("Ticks"), "Ticks", in);
    EXPECT_EQ(url.contains("&Count="), c.sent) << c.text;
  }
  // No row (nothing selected) is built like Ticks with an empty type.
  in.codes = "a2601";
  in.count = "5";
  // The empty type still leaves "&type=" in the address, and the count follows the codes just as
  // it does for Ticks.
  EXPECT_EQ(BuildHttpUrl(nullptr, "", in), "Http://127.0.0.1:9713/?Key=k1234&type=&InstrumentID=a2601&Count=5");
}

TEST_F(SharingTest, PartsEdgeCasesOfTheAddress) {
  Open();
  SystemPage& p = Page();
  Select("GetMainIns");
  // The boxes may hold text, but a type without parameters neither enables them nor puts them in
  // the address.
  EXPECT_EQ(EnabledInputs(), 0u);
  EXPECT_TRUE(Link().endsWith("&type=GetMainIns"));

  Select("Ticks");
  p.httpCodes->setText("a2601");
  p.httpDay->clear();
  p.httpCount->setText("0");
  // An empty day vanishes together with its name, so no bare "&TradingDay=" is left behind.
  EXPECT_EQ(Link(), "Http://127.0.0.1:9713/?Key=abcdefgh12&type=Ticks&InstrumentID=a2601");

  Select("Products");
  p.httpExchanges->clear();
  p.httpProducts->clear();
  p.httpOptions->click();
  EXPECT_EQ(Link(), "Http://127.0.0.1:9713/?Key=abcdefgh12&type=Products&IsQuan=1");

  // Unticking the service disables the button; the next rebuild enables it.
  ASSERT_TRUE(p.httpService->isChecked());
  Calls();
  p.httpService->click();
  EXPECT_FALSE(p.httpOpen->isEnabled());
  EXPECT_EQ(Ini("IsStartHttpService"), "0");
  // The second argument is the TCP switch, read from its own unticked box.
  EXPECT_EQ(CallsNamed("SetShareServices"), QStringList{"SetShareServices(0,0)"});
  p.httpProducts->setFocus();
  // Each letter typed emits textChanged and so rebuilds the address, which is what turns the
  // button on again.
  QTest::keyClicks(p.httpProducts, "cu");
  EXPECT_TRUE(p.httpOpen->isEnabled());
  EXPECT_TRUE(Link().endsWith("&Product=cu&IsQuan=1"));
}

TEST_F(SharingTest, LinkAndButtonOpenTheAddressAndSaveTheCodes) {
  Open();
  SystemPage& p = Page();
  Select("ApiMarketCache");
  p.httpCodes->setText("cu2505");
  QTest::mouseClick(p.httpLink, Qt::LeftButton);
  ASSERT_EQ(opener_.opened.size(), 1);
  EXPECT_EQ(opener_.opened[0], "http://127.0.0.1:9713/?Key=abcdefgh12&type=ApiMarketCache&InstrumentID=cu2505");
  EXPECT_EQ(Ini("http_codes"), "cu2505");
  p.httpCodes->setText("m2505");
  p.httpOpen->click();
  ASSERT_EQ(opener_.opened.size(), 2);
  EXPECT_TRUE(opener_.opened[1].endsWith("InstrumentID=m2505"));
  EXPECT_EQ(Ini("http_codes"), "m2505");
  // The event filter reacts to the left button only, so a right click, perhaps for a menu, opens
  // nothing.
  QTest::mouseClick(p.httpLink, Qt::RightButton);
  EXPECT_EQ(opener_.opened.size(), 2);
}

TEST_F(SharingTest, OnlyAKeyTheServiceCanMatchIsSavedAndSent) {
  Open();
  SystemPage& p = Page();
  // Remembered before the refusals, to show below that none of them touched the saved key.
  const QString stored = settings_->ReadSetting("http_Key");
  const struct {
    const char* key;
    const char* message;
  } refused[] = {
      {"abcd", "Http共享数据服务Key不能低于5个字符！"},
      {"a&bcde", "Http共享数据服务Key只能由5-64个字母、数字或-._~组成！"},
      {"中文ab", "Http共享数据服务Key不能低于5个字符！"},
      {"中文abc", "Http共享数据服务Key只能由5-64个字母、数字或-._~组成！"},
      {"abc def", "Http共享数据服务Key只能由5-64个字母、数字或-._~组成！"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.key);
    prompts_.Clear();
    Calls();
    // clear() is not an edit by the user, so the reset button must come on through the typing that
    // follows.
    p.httpKey->clear();
    Type(p.httpKey, QString::fromUtf8(r.key));
    EXPECT_TRUE(p.resetKey->isEnabled());
    p.resetKey->click();
    EXPECT_EQ(prompts_.Asked(), QStringList{QString("message:设置Key提示：|") + QString::fromUtf8(r.message)});
    // The refusal happens before the engine is reached: SetHttpKey is not among its calls.
    EXPECT_TRUE(CallsNamed("SetHttpKey").isEmpty());
    EXPECT_EQ(settings_->ReadSetting("http_Key"), stored);
    EXPECT_EQ(state_.Texts().HttpKey, "abcdefgh12");
    EXPECT_FALSE(p.resetKey->isEnabled());
  }

  p.httpKey->clear();
  // Fourteen characters, with all four of the allowed marks - _ . and ~ among them.
  QTest::keyClicks(p.httpKey, "Good-key_2.0~x");
  p.resetKey->click();
  EXPECT_EQ(CallsNamed("SetHttpKey"), QStringList{"SetHttpKey(Good-key_2.0~x)"});
  EXPECT_EQ(state_.Texts().HttpKey, "Good-key_2.0~x");
  EXPECT_EQ(settings_->ReadSetting("http_Key"), "Good-key_2.0~x");
  QFile ini(dir_.path() + "/Velquist.ini");
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QByteArray raw = ini.readAll();
  // ReadSetting above returned the plain key, yet the file must not contain it: the value is
  // stored sealed, behind the "sb1:" mark.
  EXPECT_FALSE(raw.contains("Good-key_2.0~x"));
  EXPECT_TRUE(raw.contains("http_Key=sb1:"));
  // The address carries the new key from its next rebuild on.
  Select("GetMainIns");
  EXPECT_EQ(Link(), "Http://127.0.0.1:9713/?Key=Good-key_2.0~x&type=GetMainIns");
}

TEST_F(SharingTest, NoticesTravelInAtMost255GbkBytesCutBetweenCharacters) {
  Open();
  controller_->OnMainWindowFirstActivated();
  SystemPage& p = Page();
  ASSERT_FALSE(p.tcpService->isChecked());
  EXPECT_FALSE(p.sendNotice->isEnabled());
  Calls();
  p.tcpService->click();
  EXPECT_EQ(CallsNamed("SetShareServices"), QStringList{"SetShareServices(1,1)"});
  EXPECT_EQ(Ini("IsStartSocketService"), "1");
  ASSERT_TRUE(p.sendNotice->isEnabled());

  // Two bytes each, so an even and an odd start test both sides of the limit: alone they stop at
  // 254 bytes, and after a one-byte "a" they fill 255 exactly.
  const QString han = QString(200, QChar(0x4E2D));  // "中" x 200: 400 GBK bytes
  const struct {
    QString text;
    QString sent;
  } cases[] = {
      {han, han.left(127)},                                  // 254 bytes: the next would make 256
      {"a" + han, "a" + han.left(127)},                      // exactly 255
      {QString(300, 'x'), QString(255, 'x')},
      {QString::fromUtf8("通知：收盘后维护"), QString::fromUtf8("通知：收盘后维护")},
  };
  for (const auto& c : cases) {
    Calls();
    p.notice->setText(c.text);
    p.sendNotice->click();
    const QStringList sent = CallsNamed("BroadcastMessage(");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], "BroadcastMessage(" + c.sent + ")");
    // Measured with the same conversion to GBK, independently of the cutting code, so an error in
    // its byte count would show here.
    EXPECT_LE(ostrevin::Utf8ToAnsi(c.sent.toStdString()).size(), 255u);
    EXPECT_TRUE(p.notice->text().isEmpty());
  }
  Calls();
  p.sendNotice->click();  // an empty box sends nothing
  EXPECT_TRUE(CallsNamed("BroadcastMessage").isEmpty());
  // A character GBK lacks travels as one '?' byte and is never split.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  // 254 bytes plus one '?' make 255, so the first emoji stays whole, as two UTF-16 units, and the
  // second would make 256 and is left out.
  EXPECT_EQ(SharingController::CutToGbkBytes(QString(254, 'x') + emoji + emoji, 255), QString(254, 'x') + emoji);
}

TEST_F(SharingTest, TheDataCentreTestRunsBesideTheWindow) {
  Open();
  SystemPage& p = Page();
  p.testCode->clear();
  p.testDataCentre->click();
  EXPECT_EQ(prompts_.Asked(), QStringList{"message:数据测试提示：|请指定需要测试的合约代码"});
  // A missing code stops the click before the thread starts, and also before the first-use notice,
  // which is why that notice still appears below.
  EXPECT_TRUE(CallsNamed("TestDataCenter").isEmpty());

  // Long enough for the 100 ms timer to fire many times while the engine call is still blocked on
  // the worker.
  fake_.setDelay("TestDataCenter", 3000);
  p.testCode->setText("jm2701");
  p.testDay->setText("20260105");
  p.dataCentres->setCurrentIndex(1);
  prompts_.Clear();
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(100);
  p.testDataCentre->click();
  // The click returns at once; the window and its timers keep running.
  EXPECT_TRUE(Sharing().DataCenterTestRunning());
  EXPECT_FALSE(p.testDataCentre->isEnabled());
  EXPECT_EQ(state_.Texts().DataCenterUrl, "tcp://192.0.2.1:7445");
  EXPECT_EQ(Ini("QV_szDataCenterUrl"), "tcp://192.0.2.1:7445");
  EXPECT_EQ(Ini("QV_szDataCenterUrlID"), "1");
  EXPECT_EQ(Ini("QV_TestInstr"), "jm2701");
  EXPECT_EQ(Ini("QV_TestTradeDAy"), "20260105");
  ASSERT_TRUE(Until([&] { return ticks >= 3; }));
  // Three ticks have passed and the test still runs, so the window was being served while the
  // worker was busy.
  EXPECT_FALSE(p.testDataCentre->isEnabled());
  ASSERT_TRUE(Until([&] { return p.testDataCentre->isEnabled(); }));
  // The button comes on after the join in OnDataCenterTestEnded, so once it is enabled the thread
  // can no longer be joinable.
  EXPECT_FALSE(Sharing().DataCenterTestRunning());
  // The delay leaves room for about 30 ticks. Asking for 10 tolerates a slow machine and still
  // fails if the click blocked the window.
  EXPECT_GE(ticks, 10);
  EXPECT_EQ(CallsNamed("TestDataCenter"), QStringList{"TestDataCenter(tcp://192.0.2.1:7445,jm2701,20260105)"});

  // The first-use notice once per run.
  fake_.setDelay("TestDataCenter", 0);
  p.testDataCentre->click();
  ASSERT_TRUE(Until([&] { return p.testDataCentre->isEnabled(); }));
  // The prompts were cleared before the first of these two runs, so a single entry covers both.
  EXPECT_EQ(prompts_.Asked(), QStringList{"message:数据测试提示：|你将测试使用TCP连接获取数据，获取的数据请在日志中查看！"});
  EXPECT_EQ(CallsNamed("TestDataCenter").size(), 1);
}

TEST_F(SharingTest, AJoinWaitsForARunningTest) {
  Open();
  fake_.setDelay("TestDataCenter", 500);
  Page().testCode->setText("jm2701");
  Page().testDataCentre->click();
  ASSERT_TRUE(Sharing().DataCenterTestRunning());
  // No events are pumped in this test, so the queued end-of-test call cannot have joined the
  // thread. The flag going false below must come from this join.
  handlers_->JoinWorkers();  // what the exit routine runs before the engine goes
  EXPECT_FALSE(Sharing().DataCenterTestRunning());
  EXPECT_EQ(CallsNamed("TestDataCenter").size(), 1);
}

TEST_F(SharingTest, TdxImportUsesTheSavedFolderAndFollowsTheEngineLines) {
  Open();
  DataCentrePage& dc = *window_->dataCentrePage;
  // Typed, not chosen: nothing is saved, nothing is imported.
  dc.tdxPath->setText("/home/user/tdx");
  // The handler reads the saved folder and not the box, and nothing is saved yet, so it returns
  // before calling the engine.
  dc.tdxSync->click();
  EXPECT_TRUE(CallsNamed("ImportTdxKlines").isEmpty());

  // One folder is queued for two clicks on browse: the second click finds none and stands for a
  // cancelled dialog.
  prompts_.QueueFolder(dir_.path() + "/new_tdx");
  dc.browseTdx->click();
  EXPECT_EQ(Ini("TDXDataPath"), dir_.path() + "/new_tdx");
  EXPECT_EQ(dc.tdxPath->text(), dir_.path() + "/new_tdx");
  dc.browseTdx->click();  // cancelled: nothing changes
  EXPECT_EQ(Ini("TDXDataPath"), dir_.path() + "/new_tdx");
  dc.tdxDay->click();
  dc.tdxMin5->click();
  EXPECT_EQ(Ini("TdxDayKlineToQvData"), "1");
  EXPECT_EQ(Ini("TdxMin5KlineToQvData"), "1");

  dc.tdxSync->click();
  // The saved folder, then the day, one-minute and five-minute boxes: 1,0,1, because the middle
  // one was not clicked.
  EXPECT_EQ(CallsNamed("ImportTdxKlines"), QStringList{"ImportTdxKlines(" + dir_.path() + "/new_tdx,1,0,1)"});
  EXPECT_FALSE(dc.tdxSync->isEnabled());
  // Lines of the import thread arrive on the engine's thread.
  std::thread engine([&] {
    RaiseLog("QVAPI消息：通达信K线数据导入后台线程开始执行任务。");
    RaiseLog("QVAPI消息：这一行与导入无关");
    RaiseLog("QVAPI消息：通达信K线数据导入，合约[a2601]交易日:20260105周期：Min5当日新增记录：12。");
  });
  engine.join();
  // The engine's thread only queues its lines, so the page changes here, on the thread that owns
  // the widgets.
  sink_.DeliverQueued();
  // The tooltip is checked because it carries the whole line, while the label may have been
  // shortened to fit its width.
  EXPECT_EQ(dc.tdxProgress->toolTip(), "QVAPI消息：通达信K线数据导入，合约[a2601]交易日:20260105周期：Min5当日新增记录：12。");
  EXPECT_FALSE(dc.tdxSync->isEnabled());
  // Close to an end line but not one: "全部" stands between the import words and "任务执行完毕", so the
  // prefix does not match and the import goes on.
  RaiseLog("QVAPI消息：通达信K线数据导入全部任务执行完毕，成功处理合约标识：a2601。");
  sink_.DeliverQueued();
  EXPECT_FALSE(dc.tdxSync->isEnabled());  // not the thread's last line yet
  // Here the end text opens the line and a total follows it, which the prefix test ignores.
  RaiseLog("QVAPI消息：通达信K线数据导入任务执行完毕，导入总条数：1。");
  sink_.DeliverQueued();
  EXPECT_TRUE(dc.tdxSync->isEnabled());
  EXPECT_EQ(dc.tdxProgress->toolTip(), "QVAPI消息：通达信K线数据导入任务执行完毕，导入总条数：1。");

  // A start that failed has ended already.
  for (int r : {-1, -2, -3}) {
    fake_.setResult("ImportTdxKlines", r);
    dc.tdxSync->click();
    // No end line is raised for these results, so the button can only be enabled because the
    // return value alone counted as the end.
    EXPECT_TRUE(dc.tdxSync->isEnabled()) << r;
  }
  fake_.setResult("ImportTdxKlines", 0);
  dc.tdxSync->click();
  // An import that breaks off ends with a different line, and that one has to release the button
  // as well.
  RaiseLog("QVAPI错误：通达信K线数据导入异常终止：boom。");
  sink_.DeliverQueued();
  EXPECT_TRUE(dc.tdxSync->isEnabled());
}

}  // namespace
}  // namespace velquist
