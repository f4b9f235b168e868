/*
 * Moves settings into the shared state and starts the engine from them. StartEngine reads the
 * connection settings first because Init takes its two paths from the texts they fill; the log
 * switch follows Init, and the remaining settings are read last, as no engine call here uses them.
 */
#include "Velquist/app/start_sequence.h"

#include "Velquist/app/globals.h"

namespace velquist {

namespace {
const QString kTrade = QStringLiteral("TRADEHOST");
const QString kMarket = QStringLiteral("DQHQHOST");
}  // namespace

void ReadConnectionSettings(VelquistGlobals& g) {
  const Settings& s = *g.settings;
  AppTexts t = g.state.Texts();
  t.DataPath = s.ReadSetting("OstrevinPath", s.TableDefault("OstrevinPath"));
  t.FlowPath = g.paths.dataHome + QStringLiteral("/ApiConData/");
  // The stored index counts from 0 and the key names from 1: a missing index reads 0 and selects
  // TRADEHOST1. Adding in long long keeps INT_MAX + 1 from overflowing.
  const QString trade = QString::number(static_cast<long long>(s.ReadInt("TRADEHOSTID", kTrade)) + 1);
  t.TradeFront = s.ReadSetting("TRADEHOST" + trade, QString(), kTrade);
  g.state.TradeFrontSimulated = s.ReadFlag("TRADEHOSTSim" + trade, kTrade);
  t.InvestorId = s.ReadSetting("InvesterID", QString(), kTrade);
  t.TradePassword = s.ReadSetting("Password", QString(), kTrade);
  t.AppId = s.ReadSetting("APPID", s.TableDefault("APPID", kTrade), kTrade);
  t.AuthCode = s.ReadSetting("CTPAutoCode", s.TableDefault("CTPAutoCode", kTrade), kTrade);
  t.BrokerId = s.ReadSetting("BrokerID", s.TableDefault("BrokerID", kTrade), kTrade);
  const QString market = QString::number(static_cast<long long>(s.ReadInt("DQHQHOSTID", kMarket)) + 1);
  t.MarketFront = s.ReadSetting("HQHOST" + market, QString(), kMarket);
  g.state.MarketFrontSimulated = s.ReadFlag("HQHOSTSim" + market, kMarket);
  // Stores the whole copy at once; texts not read here, such as HttpKey, go back with the values
  // they had when the copy was taken.
  g.state.EditTexts([&t](AppTexts& texts) { texts = t; });
}

void ReadRemainingStartSettings(VelquistGlobals& g) {
  const Settings& s = *g.settings;
  AppState& st = g.state;
  st.AutoRunOn = s.ReadFlag("IsAutoRun");
  st.NightRestartOn = s.ReadFlag("IsAutoStartStopNight");
  st.MorningRestartOn = s.ReadFlag("IsAutoStartStopMorning");
  st.AutoSubscribeOn = s.ReadFlag("IsAutoSubInstrument");
  st.AutoUpdateProductsOn = s.ReadFlag("IsAutoUpProInstru");
  st.AutoUpdateMainOn = s.ReadFlag("IsAutoUpMainSecend");
  st.SubscribeToCache = s.ReadFlag("IsSubMarketToCache");
  st.KlineFlushSeconds = s.ReadInt("UpKlineDbSeconds");
  QString key = s.ReadSetting("http_Key");
  // Also true for a sealed key that no longer opens, which is then replaced by a new one.
  if (key.isEmpty()) {
    // No built-in key: anyone could read a shared default.
    key = QString::fromLatin1(SecretStore::RandomKey(16));
    s.WriteSetting("http_Key", key);
  }
  st.EditTexts([&key](AppTexts& t) { t.HttpKey = key; });
}

int StartEngine(VelquistGlobals& g) {
  ReadConnectionSettings(g);
  AppTexts t = g.state.Texts();
  int r = g.bridge->Init(t.FlowPath, t.DataPath, VelquistHostCallback);
  g.state.FileLogOn = g.settings->ReadFlag("IsWriteServiceLog");
  g.bridge->SetFileLog(g.state.FileLogOn);
  ReadRemainingStartSettings(g);
  return r;
}

}  // namespace velquist
