/*
 * Checks the settings layer against a real ini file and key file in a temporary folder. Tests
 * build a Settings through Make, seed the file by WriteFile or WriteSetting, then compare what the
 * readers return with what FileText shows on disk. Messages go to sink_, whose handler collects
 * them in logs_ as QStrings.
 */
#include "Velquist/app/settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/app/secret_store.h"

namespace velquist {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString e;
    secrets_ = SecretStore::Open((dir_.path() + "/secret.key").toStdString(), &e);
    ASSERT_TRUE(secrets_);
    sink_.SetHandler([this](const FeedbackMessage& m) { logs_ << FromGbk(m.payload.constData()); });
  }
  QString Ini() const { return dir_.path() + "/Velquist.ini"; }
  // Make is const, so sink_ is const here and the cast is needed to pass it on; the object itself
  // is a non-const member. The fixed data home shows up in the OstrevinPath default.
  Settings Make(const SecretStore* s) const { return Settings(Ini(), "/home/u/.local/share/Velquist", s, const_cast<FeedbackSink*>(&sink_)); }
  QString FileText() const {
    QFile f(Ini());
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
  }
  void WriteFile(const QString& text) const {
    QFile f(Ini());
    // A failed ASSERT_TRUE leaves just this helper; the calling test goes on and is marked failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
  }

  QTemporaryDir dir_;
  std::unique_ptr<SecretStore> secrets_;
  FeedbackSink sink_;
  QStringList logs_;
};

TEST_F(SettingsTest, EveryKeyReadsItsDefaultFromAMissingFile) {
  Settings s = Make(secrets_.get());
  ASSERT_EQ(SettingKeys().size(), 77u);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  const Case withDefaults[] = {
      {"VelquistApp", "IsTickCache", "1"},
      {"VelquistApp", "IsSec5KCache", "1"},
      {"VelquistApp", "IsMin1KCache", "1"},
      {"VelquistApp", "IsMin5KCache", "1"},
      {"VelquistApp", "IsDayKCache", "1"},
      {"VelquistApp", "IsMarketCache", "1"},
      {"VelquistApp", "IsStartHttpService", "1"},
      {"VelquistApp", "IsWriteServiceLog", "1"},
      {"VelquistApp", "IsAutoRun", "1"},
      {"VelquistApp", "TickCacheTime", "4"},
      {"VelquistApp", "UpKlineDbSeconds", "5"},
      {"VelquistApp", "QV_szDataCenterUrl", "tcp://127.0.0.1:7445"},
      {"VelquistApp", "QV_TestInstr", "jm2701"},
      {"VelquistApp", "SubUserMarketCodes", "FG701,SA701,SH701,jm2701"},
      {"VelquistApp", "SubUserCacheCodes", "FG701,SA701,SH701,jm2701"},
      {"VelquistApp", "OstrevinPath", "/home/u/.local/share/Velquist/Ostrevin/"},
      {"TRADEHOST", "APPID", "pfxgmi_awoikk_cwlk"},
      {"TRADEHOST", "CTPAutoCode", "5172839465172839"},
      {"TRADEHOST", "BrokerID", "9999"},
      {"SelectDataSetup", "SelectTickCode", "jm2701"},
      {"SelectDataSetup", "SelectTickCount", "0"},
      {"SelectDataSetup", "SelectKlineType", "0"},
      {"InstrumentID", "SelectMarketCache", "FG701"},
  };
  int defaults = 0;
  // Reading through the table default covers both sides: the lookup, with <data home> already
  // filled in, and ReadSetting's fallback when the file is missing.
  for (const Case& c : withDefaults) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(s.TableDefault(c.key, c.section), QString::fromUtf8(c.value));
    EXPECT_EQ(s.ReadSetting(c.key, s.TableDefault(c.key, c.section), c.section), QString::fromUtf8(c.value));
  }
  for (const SettingKey& k : SettingKeys()) {
    // Counted so that a default added to the table without a line in withDefaults, which has 23
    // entries, fails the check below.
    if (k.defaultValue) ++defaults;
    SCOPED_TRACE(k.key);
    // Every other key reads "", a flag off, a number 0.
    if (!k.defaultValue) {
      EXPECT_EQ(s.ReadSetting(k.key, QString(), k.section), "");
      EXPECT_FALSE(s.ReadFlag(k.key, k.section));
      EXPECT_EQ(s.ReadInt(k.key, k.section), 0);
    }
  }
  // http_Key's default is made at start, never built in.
  EXPECT_EQ(defaults, 23);
  EXPECT_EQ(s.TableDefault("http_Key"), "");
  // A numbered key matches its name in any case plus digits: "tradehostsim3" finds TRADEHOSTSim
  // rather than the shorter TRADEHOST, and "HQHOSTx" finds nothing because x is no digit.
  EXPECT_EQ(FindSettingKey("tradehostsim3", "tradehost")->key, std::string("TRADEHOSTSim"));
  EXPECT_EQ(FindSettingKey("HQHOST12", "DQHQHOST")->key, std::string("HQHOST"));
  EXPECT_EQ(FindSettingKey("HQHOSTx", "DQHQHOST"), nullptr);
  // Reading a missing key leaves no file behind.
  EXPECT_FALSE(QFile::exists(Ini()));
}

TEST_F(SettingsTest, FlagsAndNumbers) {
  Settings s = Make(secrets_.get());
  struct Case {
    const char* value;
    bool flag;
    int number;
  };
  // The flag compares the whole text, so "01" and "1 " are off though both read as the number 1.
  // The two long values go past the int range on either side and show the clamp; INT_MIN is
  // written as -2147483647 - 1 because 2147483648 does not fit an int.
  const Case cases[] = {
      {"1", true, 1},   {"0", false, 0},  {"true", false, 0}, {"01", false, 1},  {"yes", false, 0},
      {"1 ", false, 1}, {" 1", false, 1},
      {"4.9", false, 4}, {"-4.9", false, -4}, {"x", false, 0}, {"12ab", false, 12},
      {"99999999999", false, 2147483647}, {"-99999999999", false, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(s.WriteSetting("IsAutoRun", c.value));
    EXPECT_EQ(s.ReadFlag("IsAutoRun"), c.flag);
    EXPECT_EQ(s.ReadInt("IsAutoRun"), c.number);
  }
}

TEST_F(SettingsTest, NamesMatchWithoutCaseAndLongValuesStayWhole) {
  Settings s = Make(secrets_.get());
  ASSERT_TRUE(s.WriteSetting("http_key", "Key12345"));
  EXPECT_EQ(s.ReadSetting("http_Key"), "Key12345");
  ASSERT_TRUE(s.WriteSetting("selectmarketcache", "a2601", "instrumentid"));
  EXPECT_EQ(s.ReadSetting("SelectMarketCache", "FG701", "InstrumentID"), "a2601");
  QString longList;
  while (longList.size() < 20000) longList += QStringLiteral("jm2701,");
  // 2858 copies of the 7 characters make 20006, which is cut to exactly 20000, so the list ends in
  // the middle of a code.
  longList.truncate(20000);
  ASSERT_TRUE(s.WriteSetting("SubUserMarketCodes", longList));
  EXPECT_EQ(s.ReadSetting("SubUserMarketCodes"), longList);
  ASSERT_TRUE(s.WriteSetting("OstrevinPath", QStringLiteral("/数据/期货/")));
  EXPECT_EQ(s.ReadSetting("OstrevinPath"), QStringLiteral("/数据/期货/"));
}

TEST_F(SettingsTest, SecretsAreNeverOnDiskInTheClear) {
  WriteFile("[TRADEHOST]\r\nPassword=hunter2x\r\n[VelquistApp]\r\nIsAutoRun=1\r\n");
  {
    Settings s = Make(secrets_.get());
    // A hand-written value is used and sealed at once.
    EXPECT_EQ(s.ReadSetting("Password", QString(), "TRADEHOST"), "hunter2x");
    EXPECT_FALSE(FileText().contains("hunter2x"));
    // The sb1: prefix marks the sealed form; seeing it under the same key shows the value was
    // replaced in place and not dropped.
    EXPECT_TRUE(FileText().contains("Password=sb1:"));
    ASSERT_TRUE(s.WriteSetting("CTPAutoCode", "0000111122223333", "TRADEHOST"));
    ASSERT_TRUE(s.WriteSetting("http_Key", "AbCdEfGh12345678"));
    EXPECT_FALSE(FileText().contains("0000111122223333"));
    EXPECT_FALSE(FileText().contains("AbCdEfGh12345678"));
    EXPECT_EQ(s.ReadSetting("IsAutoRun"), "1");
  }
  // After a restart, the same key file opens them.
  QString e;
  auto reopened = SecretStore::Open((dir_.path() + "/secret.key").toStdString(), &e);
  Settings again = Make(reopened.get());
  EXPECT_EQ(again.ReadSetting("Password", QString(), "TRADEHOST"), "hunter2x");
  EXPECT_EQ(again.ReadSetting("CTPAutoCode", "5172839465172839", "TRADEHOST"), "0000111122223333");
  EXPECT_EQ(again.ReadSetting("http_Key"), "AbCdEfGh12345678");

  // Another key file: the sealed values read "", never their sealed text.
  QTemporaryDir other;
  auto wrong = SecretStore::Open((other.path() + "/secret.key").toStdString(), &e);
  Settings stranger = Make(wrong.get());
  // Even with a default given the answer is empty, since the key exists and failed to open.
  EXPECT_EQ(stranger.ReadSetting("Password", "dflt", "TRADEHOST"), "");
  EXPECT_EQ(stranger.ReadSetting("http_Key"), "");
  sink_.DeliverQueued();
  // One line for each of the two failed reads above; the sink holds posted messages until
  // DeliverQueued runs the handler.
  EXPECT_EQ(logs_.size(), 2);

  // Without a key file nothing secret is written.
  Settings keyless = Make(nullptr);
  // The refusal comes before the file is touched, so the sealed Password already there stays as it
  // was.
  EXPECT_FALSE(keyless.WriteSetting("Password", "plain!", "TRADEHOST"));
  EXPECT_FALSE(FileText().contains("plain!"));
}

}  // namespace
}  // namespace velquist
