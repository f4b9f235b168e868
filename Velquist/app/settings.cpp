/*
 * Reads and writes text settings in an ini file, converting section, key and value between QString
 * and GBK at this boundary. The table entry found by FindSettingKey decides whether a value passes
 * through secrets_ on its way in or out. The flag and number readers fetch their text through
 * ReadSetting with the table default as fallback, so they share its unsealing and its handling of
 * missing keys.
 */
#include "Velquist/app/settings.h"

#include <climits>

#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/app/secret_store.h"

namespace velquist {

Settings::Settings(const QString& iniPath, const QString& dataHome, const SecretStore* secrets,
                   FeedbackSink* sink)
    : path_(iniPath), dataHome_(dataHome), secrets_(secrets), sink_(sink), ini_(iniPath.toStdString()) {}

QString Settings::ReadSetting(const QString& key, const QString& def, const QString& section) const {
  std::string stored = ini_.Read(ToGbk(section), ToGbk(key));
  if (stored.empty()) return def;
  const SettingKey* entry = FindSettingKey(key, section);
  if (!entry || !entry->secret) return FromGbk(stored);
  if (!secrets_) {
    // Without a key nothing can be sealed or opened: a plain value still
    // works, a sealed one is unreadable.
    if (SecretStore::IsSealed(stored)) return QString();
    return FromGbk(stored);
  }
  std::string plain;
  switch (secrets_->Unseal(stored, &plain)) {
    case SecretStore::Kind::Plain:
      // Written by hand: use it, and keep it sealed from now on.
      ini_.Write(ToGbk(section), ToGbk(key), secrets_->Seal(plain));
      return FromGbk(plain);
    case SecretStore::Kind::Opened:
      return FromGbk(plain);
    case SecretStore::Kind::Broken:
      break;
  }
  if (sink_) {
    sink_->PostLog(QStringLiteral("Velquist警告：配置项%1/%2的加密值无法解开（密钥文件已更换或内容损坏），按空值处理")
                       .arg(section, key));
  }
  // def is not used here, so a secret that was set but cannot be opened is not silently replaced
  // by a default.
  return QString();
}

bool Settings::WriteSetting(const QString& key, const QString& value, const QString& section) const {
  const SettingKey* entry = FindSettingKey(key, section);
  std::string gbk = ToGbk(value);
  if (entry && entry->secret) {
    if (!secrets_) {
      if (sink_) {
        sink_->PostLog(QStringLiteral("Velquist错误：没有可用的密钥文件，配置项%1/%2未保存").arg(section, key));
      }
      return false;
    }
    gbk = secrets_->Seal(gbk);
  }
  return ini_.Write(ToGbk(section), ToGbk(key), gbk);
}

QString Settings::TableDefault(const QString& key, const QString& section) const {
  const SettingKey* entry = FindSettingKey(key, section);
  if (!entry || !entry->defaultValue) return QString();
  QString d = QString::fromUtf8(entry->defaultValue);
  d.replace(QStringLiteral("<data home>"), dataHome_);
  return d;
}

bool Settings::ReadFlag(const QString& key, const QString& section) const {
  return ReadSetting(key, TableDefault(key, section), section) == QLatin1String("1");
}

int Settings::ReadInt(const QString& key, const QString& section) const {
  return LeadingInt(ReadSetting(key, TableDefault(key, section), section));
}

int Settings::LeadingInt(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  long long v = 0;
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    v = v * 10 + (text[i].unicode() - '0');
    // Capping at 2147483648 on each digit keeps v far from long long overflow however long the
    // text is, yet leaves room for INT_MIN: "-2147483648" negates to exactly that, while the same
    // digits without a sign are cut to 2147483647 below.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

}  // namespace velquist
