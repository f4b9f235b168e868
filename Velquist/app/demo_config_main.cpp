// velquist_demo_config: writes the settings of a demonstration run into a
// configuration folder, through the program's own settings layer so the
// secrets (trader password, authentication code, HTTP key) are sealed like
// every other Velquist.ini. Prints the new HTTP key on stdout; it is written
// nowhere in the clear.
//
// usage: velquist_demo_config --config-dir DIR --md-front URL --td-front URL --codes A,B,C
#include <cstdio>
#include <cstring>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include "Velquist/app/program_paths.h"
#include "Velquist/app/secret_store.h"
#include "Velquist/app/settings.h"

namespace {

const char kUsage[] = "usage: velquist_demo_config --config-dir DIR --md-front URL --td-front URL --codes A,B,C\n";

}  // namespace

int main(int argc, char** argv) {
  QString configDir, md, td, codes;
  for (int i = 1; i + 1 < argc; i += 2) {
    const QString value = QString::fromUtf8(argv[i + 1]);
    if (!std::strcmp(argv[i], "--config-dir")) configDir = QFileInfo(value).absoluteFilePath();
    else if (!std::strcmp(argv[i], "--md-front")) md = value;
    else if (!std::strcmp(argv[i], "--td-front")) td = value;
    else if (!std::strcmp(argv[i], "--codes")) codes = value;
  }
  if (configDir.isEmpty() || md.isEmpty() || td.isEmpty() || codes.isEmpty() || argc != 9) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!velquist::MakePrivateDir(configDir)) {
    std::fprintf(stderr, "velquist_demo_config: cannot make %s\n", configDir.toUtf8().constData());
    return 1;
  }
  QString error;
  auto secrets = velquist::SecretStore::Open((configDir + "/secret.key").toStdString(), &error);
  if (!secrets) {
    std::fprintf(stderr, "velquist_demo_config: %s\n", error.toUtf8().constData());
    return 1;
  }
  velquist::Settings s(configDir + "/Velquist.ini", QString(), secrets.get(), nullptr);
  const QString key = QString::fromLatin1(velquist::SecretStore::RandomKey(16));
  const QString market = QStringLiteral("DQHQHOST"), trade = QStringLiteral("TRADEHOST");
  const struct { const QString& section; const char* key; QString value; } rows[] = {
      // The simulated fronts, the only ones in the lists, flagged simulated.
      {market, "DQHQHOSTNUM", "1"}, {market, "HQHOST1", md}, {market, "HQHOSTSim1", "1"},
      {market, "DQHQHOSTID", "0"},
      {trade, "TRADEHOSTNUM", "1"}, {trade, "TRADEHOST1", td}, {trade, "TRADEHOSTSim1", "1"},
      {trade, "TRADEHOSTID", "0"},
      // The simulated trader front's own account.
      {trade, "BrokerID", "9999"}, {trade, "InvesterID", "000001"}, {trade, "Password", "simnow"},
      {trade, "APPID", "simnow_client_test"}, {trade, "CTPAutoCode", "0000000000000000"},
      // Connect at start, subscribe the codes after the login and record them.
      {velquist::kDefaultSection, "IsAutoToServer", "1"},
      {velquist::kDefaultSection, "IsTradeToServer", "1"},
      {velquist::kDefaultSection, "IsAutoSubInstrument", "1"},
      {velquist::kDefaultSection, "SubUserMarketCodes", codes},
      {velquist::kDefaultSection, "IsSubMarketToCache", "1"},
      {velquist::kDefaultSection, "IsSubMainMarket", "0"},
      {velquist::kDefaultSection, "IsSubSecondMarket", "0"},
      {velquist::kDefaultSection, "IsSubAllMarket", "0"},
      // HTTP sharing with a key of this run; the page's test link shows a
      // quote request of the same codes.
      {velquist::kDefaultSection, "IsStartHttpService", "1"},
      {velquist::kDefaultSection, "http_Key", key},
      {velquist::kDefaultSection, "http_codes", codes},
      {velquist::kDefaultSection, "HttpServiceTypeID", "4"},
  };
  for (const auto& r : rows) {
    if (!s.WriteSetting(QString::fromLatin1(r.key), r.value, r.section)) {
      std::fprintf(stderr, "velquist_demo_config: cannot write %s\n", s.path().toUtf8().constData());
      return 1;
    }
  }
  std::printf("%s\n", key.toLatin1().constData());
  return 0;
}
