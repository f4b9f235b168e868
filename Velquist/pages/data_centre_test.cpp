/*
 * Drives the data centre page by clicks and keystrokes and compares the outcome with the recorded
 * engine calls, the saved settings, the shared state and the page's own text. Calls() and
 * CallsNamed() hand over what was recorded since the last reading, so a test empties the record
 * before the action it measures. The second fixture builds on the first and adds a small set of
 * instruments for the cache subscription. Prompt answers and folder choices are queued before the
 * click that uses them, and settings that matter at start are written before Open().
 */
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "Velquist/pages/pages_fixture.h"

namespace velquist {
namespace {

using testing::Instrument;

class DataCentreTest : public testing::PagesTest {
 protected:
  DataCentrePage& Page() { return *window_->dataCentrePage; }
  // Reads the row texts in list order, so comparing with an expected list checks the order as well
  // as the content.
  QStringList Items() {
    QStringList out;
    for (int i = 0; i < Page().cacheList->count(); ++i) out << Page().cacheList->item(i)->text();
    return out;
  }
  QStringList StatusLines() { return Delivered(kLogLineCode); }
  // clear() does not emit textEdited, while keyClicks edits as a user does, one character at a
  // time. Handlers of textEdited therefore see "7" and then "75", never the empty text between two
  // cases.
  void Type(QLineEdit* box, const QString& text) {
    box->clear();
    QTest::keyClicks(box, text);
  }
};

// The engine takes the six flags in one call, so one click must send the state of all the boxes,
// not just the changed one. With i = 2 the expected text is "1,1,0,1,1,1". The second click
// restores the flag to 1, which the next round relies on.
TEST_F(DataCentreTest, StorageBoxesSendAllSixFlagsInOrder) {
  Open();
  QCheckBox* boxes[] = {Page().tickCache, Page().sec5Cache, Page().min1Cache,
                        Page().min5Cache, Page().dayCache,  Page().marketCache};
  const char* keys[] = {"IsTickCache", "IsSec5KCache", "IsMin1KCache", "IsMin5KCache", "IsDayKCache", "IsMarketCache"};
  for (int i = 0; i < 6; ++i) {
    // Drops the call made by the previous round's restoring click; otherwise the exact comparison
    // below would see two calls.
    Calls();
    boxes[i]->click();
    QString flags;
    for (int j = 0; j < 6; ++j) flags += QString(j ? "," : "") + (j == i ? "0" : "1");
    EXPECT_EQ(CallsNamed("SetStorageOptions("), QStringList{"SetStorageOptions(" + flags + ")"}) << i;
    EXPECT_EQ(Ini(keys[i]), "0");
    boxes[i]->click();
    EXPECT_EQ(Ini(keys[i]), "1");
  }
}

// A refused prompt must leave no trace: the box goes back to unchecked, the setting stays
// unwritten and the engine hears nothing. The second click, answered with yes, then changes all
// three.
TEST_F(DataCentreTest, FullModeChangesOnlyAfterYes) {
  Open();
  Calls();
  prompts_.QueueAnswer(false);
  Page().tickFullMode->click();
  EXPECT_FALSE(Page().tickFullMode->isChecked());
  EXPECT_EQ(Ini("IsTickAllCache"), "");
  EXPECT_TRUE(CallsNamed("SetTickFullMode").isEmpty());
  ASSERT_EQ(prompts_.Asked().size(), 1);
  EXPECT_TRUE(prompts_.Asked()[0].contains("|您是否确定改变当前的Tick数据缓存模式？\r\n全量模式："));
  prompts_.QueueAnswer(true);
  Page().tickFullMode->click();
  EXPECT_TRUE(Page().tickFullMode->isChecked());
  EXPECT_EQ(Ini("IsTickAllCache"), "1");
  EXPECT_EQ(CallsNamed("SetTickFullMode"), QStringList{"SetTickFullMode(1)"});
}

// The box keeps the typed text while the setting, the shared state and the engine get the cleaned
// number: "75" is capped to 60, "4.9" loses its fraction, "x" gives 0 and "-3" passes unchanged.
TEST_F(DataCentreTest, IntervalsAreTruncatedCappedSavedAndSentAsTyped) {
  Open();
  const struct { const char* typed; int value; } cases[] = {{"75", 60}, {"x", 0}, {"4.9", 4}, {"-3", -3}, {"60", 60}};
  for (const auto& c : cases) {
    Calls();
    Type(Page().tickSeconds, c.typed);
    Type(Page().klineSeconds, c.typed);
    EXPECT_EQ(Page().tickSeconds->text(), c.typed);
    EXPECT_EQ(Page().klineSeconds->text(), c.typed);
    EXPECT_EQ(Ini("TickCacheTime"), QString::number(c.value)) << c.typed;
    EXPECT_EQ(Ini("UpKlineDbSeconds"), QString::number(c.value)) << c.typed;
    EXPECT_EQ(state_.TickFlushSeconds.load(), c.value);
    EXPECT_EQ(state_.KlineFlushSeconds.load(), c.value);
    const QStringList calls = Calls();
    // Typing sends a call per character, so just the last one holds the final value. With no call
    // at all the index is -1, for which value() returns an empty string, and the test fails
    // without reading outside the list.
    EXPECT_EQ(calls.filter("SetTickFlushSeconds(").value(-1 + calls.filter("SetTickFlushSeconds(").size()),
              QString("SetTickFlushSeconds(%1)").arg(c.value));
  }
  Calls();
  Type(Page().klineSeconds, "75");
  EXPECT_EQ(CallsNamed("SetKlineFlushSeconds("),
            (QStringList{"SetKlineFlushSeconds(7)", "SetKlineFlushSeconds(60)"}));  // per keystroke
}

TEST_F(DataCentreTest, DataDirectoryIsCheckedBeforeItIsSaved) {
  Open();
  QTemporaryDir good;
  ASSERT_TRUE(good.isValid());
  const QString before = Page().dataPath->text();
  // Cancel, missing, not writable, a name GBK lacks: nothing changes.
  const QString emoji = good.path() + QString::fromUtf8("/数据\xF0\x9F\x98\x80");
  // The directory has to exist, so that its name is the one reason left for refusing it.
  ASSERT_TRUE(QDir().mkdir(emoji));
  // The folders are used up in this order, one for each of the four clicks below.
  prompts_.QueueFolder("");
  prompts_.QueueFolder(good.path() + "/missing");
  prompts_.QueueFolder("/proc");
  prompts_.QueueFolder(emoji);
  for (int i = 0; i < 4; ++i) Page().chooseDataPath->click();
  EXPECT_EQ(Page().dataPath->text(), before);
  EXPECT_EQ(Ini("OstrevinPath"), "");
  ASSERT_EQ(prompts_.Asked().size(), 4);
  EXPECT_EQ(prompts_.Asked()[0], "folder:选择期货数据存放目录：|" + before);
  if (geteuid() != 0) {  // permission bits bind everyone but root
    QDir(good.path()).mkdir("ro");
    // Read and enter rights without write: the folder exists and can be opened, yet no file can be
    // created in it.
    QFile::setPermissions(good.path() + "/ro", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    prompts_.QueueFolder(good.path() + "/ro");
    Page().chooseDataPath->click();
    EXPECT_EQ(Ini("OstrevinPath"), "");
  }
  // Log lines are read after delivery; each refusal is recognised by a part of its path or its
  // reason.
  Deliver();
  EXPECT_TRUE(StatusLines().filter("/proc").value(0).contains("不可写")) << StatusLines().join('\n').toStdString();
  EXPECT_TRUE(StatusLines().filter("missing").value(0).contains("不存在"));
  EXPECT_EQ(StatusLines().filter("GBK无法表示").size(), 1);

  // One "/" at the end, whether the choice had one or not.
  for (const QString& chosen : {good.path(), good.path() + "/"}) {
    prompts_.QueueFolder(chosen);
    Page().chooseDataPath->click();
    EXPECT_EQ(Page().dataPath->text(), good.path() + "/");
    EXPECT_EQ(Ini("OstrevinPath"), good.path() + "/");
  }
  Deliver();
  EXPECT_TRUE(StatusLines().last().contains("下次启动时生效"));
  // The filter asks for files, hidden ones included, so the subdirectories made above do not
  // count.
  EXPECT_TRUE(QDir(good.path()).entryList(QDir::Hidden | QDir::Files).isEmpty());  // the probe is gone
}

class CacheSubscriptionTest : public DataCentreTest {
 protected:
  // The base fixture is set up first, then its answers are filled in. Tests call Open()
  // afterwards, so the page starts with these four instruments.
  void SetUp() override {
    DataCentreTest::SetUp();
    Answer<InstrumentRecord>("Instruments", {Instrument("SA609", "SA", "纯碱", "CZCE", 1),
                                             Instrument("a2601", "a", "豆一", "DCE", 1),
                                             Instrument("jm2701", "jm", "焦煤", "DCE"),
                                             Instrument("ta2601", "TA", "PTA", "CZCE")});
    Text("GetMainContracts", "SA609,a2601");
    Text("GetProductInstruments", "SA609,a2601,jm2701,ta2601");
  }
  QStringList Sent() { return CallsNamed("SetCacheInstruments("); }
};

// The rows build on each other, because the page stays open: the fourth sends nothing and still
// expects the list left by the third. In the second row the unknown zz999 and the trailing comma
// reach the engine unchanged, but only the three known instruments are listed. In the first,
// jm2701 is already in the full set and is not sent twice.
TEST_F(CacheSubscriptionTest, TheSetFollowsTheSavedSettings) {
  Open();
  const struct {
    const char* main;
    const char* second;
    const char* all;
    const char* custom;  // saved
    QString sent;        // "" : nothing sent
    QStringList items;
  } cases[] = {
      {"1", "1", "1", "jm2701", "SA609,a2601,jm2701,ta2601",
       {"纯碱[SA609]", "豆一[a2601]", "焦煤[jm2701]", "PTA[ta2601]"}},
      {"1", "0", "0", "jm2701,zz999,", "SA609,a2601,jm2701,zz999,", {"纯碱[SA609]", "豆一[a2601]", "焦煤[jm2701]"}},
      {"0", "1", "0", "", "SA609,a2601", {"纯碱[SA609]", "豆一[a2601]"}},
      {"0", "0", "0", "", "", {"纯碱[SA609]", "豆一[a2601]"}},  // empty set: the last stays
      {"0", "0", "0", "ta2601", "ta2601", {"PTA[ta2601]"}},
      {"", "", "", "a2601", "a2601", {"豆一[a2601]"}},  // flags only for "1"
  };
  for (const auto& c : cases) {
    settings_->WriteSetting("IsSubMainCache", c.main);
    settings_->WriteSetting("IsSubSecondCache", c.second);
    settings_->WriteSetting("IsSubAllCache", c.all);
    settings_->WriteSetting("SubUserCacheCodes", c.custom);
    Calls();
    Centre().ApplyCacheSubscription();
    EXPECT_EQ(Sent(), c.sent.isEmpty() ? QStringList() : QStringList{"SetCacheInstruments(" + c.sent + ")"})
        << c.custom;
    EXPECT_EQ(Items(), c.items) << c.custom;
  }
  // These look at the single item left by the last row, a2601.
  EXPECT_EQ(Page().cacheList->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(Page().cacheList->item(0)->data(Qt::UserRole).toInt(), 1);
}

TEST_F(CacheSubscriptionTest, ButtonSavesTheBoxUnlessEmptyAndAutoAppliesAtOnce) {
  Open();
  Page().cacheCodes->setText("jm2701");
  Calls();
  Page().applyCache->click();
  EXPECT_EQ(Ini("SubUserCacheCodes"), "jm2701");
  EXPECT_EQ(Sent(), QStringList{"SetCacheInstruments(jm2701)"});
  // An empty box must not erase the saved codes; the click applies jm2701 again from the settings.
  Page().cacheCodes->clear();
  Page().applyCache->click();
  EXPECT_EQ(Ini("SubUserCacheCodes"), "jm2701");
  EXPECT_EQ(Sent(), QStringList{"SetCacheInstruments(jm2701)"});
  // Class boxes only save.
  Page().cacheMain->click();
  EXPECT_EQ(Ini("IsSubMainCache"), "1");
  EXPECT_TRUE(Sent().isEmpty());
  Page().autoCache->click();
  EXPECT_EQ(Ini("IsAutoSubCache"), "1");
  // The main box ticked above now counts: its two contracts come first, followed by the saved
  // jm2701.
  EXPECT_EQ(Sent(), QStringList{"SetCacheInstruments(SA609,a2601,jm2701)"});
}

TEST_F(CacheSubscriptionTest, AutoCacheAppliesAtTheFirstActivation) {
  settings_->WriteSetting("IsAutoSubCache", "1");
  settings_->WriteSetting("SubUserCacheCodes", "a2601");
  Open();
  // Discards whatever Open() sent, so the call found below comes from the activation.
  Calls();
  controller_->OnMainWindowFirstActivated();
  EXPECT_EQ(Sent(), QStringList{"SetCacheInstruments(a2601)"});
  EXPECT_EQ(Items(), QStringList{"豆一[a2601]"});
}

TEST_F(CacheSubscriptionTest, ALongSetListsEveryKnownInstrument) {
  std::vector<InstrumentRecord> rows;
  QString set;
  for (int i = 0; i < 120; ++i) {
    const std::string id = "cu26" + std::to_string(1000 + i);
    rows.push_back(Instrument(id.c_str(), "cu", "沪铜", "SHFE"));
    set += (set.isEmpty() ? "" : ",") + QString::fromStdString(id);
  }
  // 120 codes of 8 characters and 119 commas make 1079 characters. The check keeps the test
  // meaningful if the codes are ever shortened.
  ASSERT_GT(set.size(), 767);
  Answer<InstrumentRecord>("Instruments", rows);
  settings_->WriteSetting("SubUserCacheCodes", set);
  Open();
  Calls();
  Centre().ApplyCacheSubscription();
  EXPECT_EQ(Items().size(), 120);
  EXPECT_EQ(Items().last(), "沪铜[cu261119]");
  EXPECT_EQ(Sent(), QStringList{"SetCacheInstruments(" + set + ")"});  // sent whole
}

TEST_F(CacheSubscriptionTest, RemoveTakesTheCheckedCodesOutOfTheBox) {
  Open();
  settings_->WriteSetting("SubUserCacheCodes", "SA609,a2601,jm2701");
  Centre().ApplyCacheSubscription();
  // The box holds one code more than the saved setting, which shows that removal edits the box
  // text and not the setting. Rows 0 and 2 are SA609 and jm2701, so a2601 and ta2601 remain.
  Page().cacheCodes->setText("SA609,a2601,jm2701,ta2601");
  Page().cacheList->item(0)->setCheckState(Qt::Checked);
  Page().cacheList->item(2)->setCheckState(Qt::Checked);
  Calls();
  Page().removeCache->click();
  EXPECT_EQ(Page().cacheCodes->text(), "a2601,ta2601");
  EXPECT_TRUE(Sent().isEmpty());  // "订阅缓存" saves and applies
  EXPECT_EQ(Ini("SubUserCacheCodes"), "SA609,a2601,jm2701");
}

}  // namespace
}  // namespace velquist
