// The keys of Velquist.ini, their sections and defaults.
#include "Velquist/app/settings.h"

namespace velquist {

// Holds the table of ini settings and finds a setting by section and key. A row gives section, key
// and built-in default (null for none), then two flags: the first marks the values kept sealed,
// http_Key, Password and CTPAutoCode; the second marks the four host keys that may carry a number.
// The table is built on the first call and shared by later ones, so pointers into it stay valid
// while the program runs. The lookup walks it in order and the first match wins.
const std::vector<SettingKey>& SettingKeys() {
  // Initialisation of a local static runs once even if several threads arrive together, and the
  // table is const afterwards, so reading needs no lock. A null default differs from "0":
  // SelectTickCount has a default, SelectKlineCount has none. The folder in the OstrevinPath
  // default is a placeholder that the table itself does not fill in.
  static const std::vector<SettingKey> keys = {
      // Connection and subscription.
      {"VelquistApp", "IsTradeToServer", nullptr, false, false},
      {"VelquistApp", "IsAutoToServer", nullptr, false, false},
      {"VelquistApp", "SubUserMarketCodes", "FG701,SA701,SH701,jm2701", false, false},
      {"VelquistApp", "IsSubMainMarket", nullptr, false, false},
      {"VelquistApp", "IsSubSecondMarket", nullptr, false, false},
      {"VelquistApp", "IsSubAllMarket", nullptr, false, false},
      {"VelquistApp", "IsSubMarketToCache", nullptr, false, false},
      {"VelquistApp", "IsAutoSubInstrument", nullptr, false, false},
      // Storage and cache subscription.
      {"VelquistApp", "IsTickCache", "1", false, false},
      {"VelquistApp", "IsSec5KCache", "1", false, false},
      {"VelquistApp", "IsMin1KCache", "1", false, false},
      {"VelquistApp", "IsMin5KCache", "1", false, false},
      {"VelquistApp", "IsDayKCache", "1", false, false},
      {"VelquistApp", "IsMarketCache", "1", false, false},
      {"VelquistApp", "IsTickAllCache", nullptr, false, false},
      {"VelquistApp", "TickCacheTime", "4", false, false},
      {"VelquistApp", "UpKlineDbSeconds", "5", false, false},
      {"VelquistApp", "OstrevinPath", "<data home>/Ostrevin/", false, false},
      // Only the restore step shows this default; subscribing reads none.
      {"VelquistApp", "SubUserCacheCodes", "FG701,SA701,SH701,jm2701", false, false},
      {"VelquistApp", "IsSubMainCache", nullptr, false, false},
      {"VelquistApp", "IsSubSecondCache", nullptr, false, false},
      {"VelquistApp", "IsSubAllCache", nullptr, false, false},
      {"VelquistApp", "IsAutoSubCache", nullptr, false, false},
      // Sharing services, data-centre test, TDX import.
      {"VelquistApp", "IsStartHttpService", "1", false, false},
      {"VelquistApp", "IsStartSocketService", nullptr, false, false},
      // No built-in key: the start makes a random one when none is readable.
      {"VelquistApp", "http_Key", nullptr, true, false},
      {"VelquistApp", "http_codes", nullptr, false, false},
      {"VelquistApp", "HttpServiceTypeID", nullptr, false, false},
      {"VelquistApp", "TDXDataPath", nullptr, false, false},
      {"VelquistApp", "TdxDayKlineToQvData", nullptr, false, false},
      {"VelquistApp", "TdxMin1KlineToQvData", nullptr, false, false},
      {"VelquistApp", "TdxMin5KlineToQvData", nullptr, false, false},
      {"VelquistApp", "QV_szDataCenterUrl", "tcp://127.0.0.1:7445", false, false},
      {"VelquistApp", "QV_szDataCenterUrlID", nullptr, false, false},
      {"VelquistApp", "QV_TestInstr", "jm2701", false, false},
      {"VelquistApp", "QV_TestTradeDAy", nullptr, false, false},
      // Products page, system page, unattended operation.
      {"VelquistApp", "ProductInstrumentTypeID", nullptr, false, false},
      {"VelquistApp", "IsQiQuanData", nullptr, false, false},
      {"VelquistApp", "IsWriteServiceLog", "1", false, false},
      {"VelquistApp", "IsAutoRun", "1", false, false},
      {"VelquistApp", "IsAutoStartStopNight", nullptr, false, false},
      {"VelquistApp", "IsAutoStartStopMorning", nullptr, false, false},
      {"VelquistApp", "IsAutoUpProInstru", nullptr, false, false},
      {"VelquistApp", "IsAutoUpMainSecend", nullptr, false, false},
      {"VelquistApp", "WindowToumindu", nullptr, false, false},
      {"VelquistApp", "WindowUpDown", nullptr, false, false},
      {"VelquistApp", "IsReStarRun", nullptr, false, false},
      // Trade fronts and the trading account.
      {"TRADEHOST", "TRADEHOSTNUM", nullptr, false, false},
      {"TRADEHOST", "TRADEHOST", nullptr, false, true},
      {"TRADEHOST", "TRADEHOSTSim", nullptr, false, true},
      {"TRADEHOST", "TRADEHOSTID", nullptr, false, false},
      {"TRADEHOST", "InvesterID", nullptr, false, false},
      {"TRADEHOST", "Password", nullptr, true, false},
      {"TRADEHOST", "APPID", "pfxgmi_awoikk_cwlk", false, false},
      {"TRADEHOST", "CTPAutoCode", "5172839465172839", true, false},
      {"TRADEHOST", "BrokerID", "9999", false, false},
      // Market-data fronts.
      {"DQHQHOST", "DQHQHOSTNUM", nullptr, false, false},
      {"DQHQHOST", "HQHOST", nullptr, false, true},
      {"DQHQHOST", "HQHOSTSim", nullptr, false, true},
      {"DQHQHOST", "DQHQHOSTID", nullptr, false, false},
      // Remembered inputs of the data-query page.
      {"SelectDataSetup", "SelectTickCode", "jm2701", false, false},
      {"SelectDataSetup", "SelectTickDay", nullptr, false, false},
      {"SelectDataSetup", "SelectTickCount", "0", false, false},
      {"SelectDataSetup", "SelectKlineType", "0", false, false},
      {"SelectDataSetup", "SelectKlineCode", nullptr, false, false},
      {"SelectDataSetup", "SelectKlineDay", nullptr, false, false},
      {"SelectDataSetup", "SelectKlineCount", nullptr, false, false},
      {"SelectDataSetup", "SelectMinCode", nullptr, false, false},
      {"SelectDataSetup", "SelectMinDay", nullptr, false, false},
      {"SelectDataSetup", "SelectMinCount", nullptr, false, false},
      {"SelectDataSetup", "SelectExchangeID_E", nullptr, false, false},
      {"SelectDataSetup", "SelectExchangeID_P", nullptr, false, false},
      {"SelectDataSetup", "SelectProductID_P", nullptr, false, false},
      {"SelectDataSetup", "SelectExchangeID_I", nullptr, false, false},
      {"SelectDataSetup", "SelectProductID_I", nullptr, false, false},
      {"SelectDataSetup", "SelectInstrumentID", nullptr, false, false},
      {"InstrumentID", "SelectMarketCache", "FG701", false, false},
  };
  return keys;
}

// Returns the row for a key as written in the file, or null when the pair is unknown, so callers
// must test the result. For a numbered key the row holds the bare name: TRADEHOST1 in section
// TRADEHOST gives the TRADEHOST row, and a caller that needs the 1 must keep its own key. The row
// belongs to the static table and must not be deleted.
const SettingKey* FindSettingKey(const QString& key, const QString& section) {
  for (const SettingKey& k : SettingKeys()) {
    // The section is part of the match: Password is found under TRADEHOST but gives null under
    // VelquistApp.
    if (section.compare(QLatin1String(k.section), Qt::CaseInsensitive) != 0) continue;
    QLatin1String name(k.key);
    // An exact match needs no number, so plain HQHOST finds its row as well.
    if (key.compare(name, Qt::CaseInsensitive) == 0) return &k;
    // A shared beginning is not enough. TRADEHOSTSim2 also starts with TRADEHOST, but the rest,
    // Sim2, is not all digits, so the search goes on to the TRADEHOSTSim row, where the rest is 2.
    if (k.numbered && key.size() > name.size() && key.startsWith(name, Qt::CaseInsensitive)) {
      bool digits = true;
      // isDigit() also accepts decimal digits of other scripts, so the limit of 128 keeps this to
      // 0-9. Leading zeros pass: HQHOST007 is taken as numbered.
      for (qsizetype i = name.size(); i < key.size(); ++i) digits = digits && key[i].isDigit() && key[i].unicode() < 128;
      if (digits) return &k;
    }
  }
  return nullptr;
}

}  // namespace velquist
