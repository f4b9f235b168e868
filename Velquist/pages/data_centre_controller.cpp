/*
 * Connects the data centre page's controls to the settings file and the engine. Most handlers save
 * the new value first and then pass it on through the bridge. The cache subscription is built from
 * the saved settings, not from the controls, so whatever should count must be written before
 * ApplyCacheSubscription runs. A new data directory is only checked and saved, and removing
 * contracts only edits the text of the custom box.
 */
#include "Velquist/pages/data_centre_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ostrevin/reference_records.h"
#include "Velquist/app/app_state.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/app/prompts.h"
#include "Velquist/engine_link/ostrevin_bridge.h"
#include "Velquist/pages/code_lists.h"
#include "Velquist/pages/contract_picker.h"
#include "Velquist/pages/data_centre_page.h"

namespace velquist {

namespace {

const QString kFullModeQuestion = QStringLiteral(
    "您是否确定改变当前的Tick数据缓存模式？\r\n"
    "全量模式：缓存全部的行情数据，包括委托变化，适用于行情回放。\r\n"
    "成交模式：只缓存成交量发生变化的行情数据，适用于量化交易。");

QString Field(const char* gbk, size_t size) { return FromGbk(std::string_view(gbk, strnlen(gbk, size))); }

}  // namespace

// The page must exist with its controls built, since they are dereferenced here. The handlers hang
// on clicked and textEdited, which Qt emits for user input but not for setChecked or setText, so
// filling the page from code saves nothing.
DataCentreController::DataCentreController(Deps d) : d_(std::move(d)) {
  DataCentrePage& p = *d_.page;
  const struct { QCheckBox* box; const char* key; } storage[] = {
      {p.tickCache, "IsTickCache"}, {p.sec5Cache, "IsSec5KCache"}, {p.min1Cache, "IsMin1KCache"},
      {p.min5Cache, "IsMin5KCache"}, {p.dayCache, "IsDayKCache"},  {p.marketCache, "IsMarketCache"},
  };
  for (const auto& s : storage) {
    QCheckBox* box = s.box;
    // OnStorageOptionClicked reads the key back from this property, which lets one handler serve
    // the six boxes.
    box->setProperty("iniKey", QString::fromLatin1(s.key));
    connect(box, &QCheckBox::clicked, this, [this, box](bool c) { OnStorageOptionClicked(box, c); });
  }
  connect(p.tickFullMode, &QCheckBox::clicked, this, [this](bool c) { OnTickFullModeClicked(c); });
  connect(p.tickSeconds, &QLineEdit::textEdited, this, [this](const QString& t) { OnTickFlushEdited(t); });
  connect(p.klineSeconds, &QLineEdit::textEdited, this, [this](const QString& t) { OnKlineFlushEdited(t); });
  connect(p.chooseDataPath, &QPushButton::clicked, this, [this] { OnDataDirectoryClicked(); });
  const struct { QCheckBox* box; const char* key; } classes[] = {
      {p.cacheMain, "IsSubMainCache"}, {p.cacheSecond, "IsSubSecondCache"}, {p.cacheAll, "IsSubAllCache"}};
  for (const auto& c : classes) {
    const QString key = QString::fromLatin1(c.key);
    // Only saved; the engine's cache set changes at the next ApplyCacheSubscription.
    connect(c.box, &QCheckBox::clicked, this, [this, key](bool on) { d_.settings.WriteFlag(key, on); });
  }
  connect(p.autoCache, &QCheckBox::clicked, this, [this](bool c) { OnAutoCacheClicked(c); });
  connect(p.applyCache, &QPushButton::clicked, this, [this] { OnSubscribeCacheClicked(); });
  connect(p.addCache, &QPushButton::clicked, this, [this] {
    // The button itself is passed as the opener, and the picker's host finds the target box from
    // it.
    if (d_.openPicker) d_.openPicker(d_.page->addCache);
  });
  connect(p.removeCache, &QPushButton::clicked, this, [this] { OnRemoveCacheContractsClicked(); });
}

void DataCentreController::Status(const QString& line) {
  if (d_.sink) d_.sink->PostLog(line);
}

// Saves just the clicked box, but the engine takes the six options together, so the others are
// read from the page.
void DataCentreController::OnStorageOptionClicked(QWidget* box, bool checked) {
  d_.settings.WriteFlag(box->property("iniKey").toString(), checked);
  DataCentrePage& p = *d_.page;
  d_.bridge->SetStorageOptions(p.tickCache->isChecked(), p.sec5Cache->isChecked(), p.min1Cache->isChecked(),
                               p.min5Cache->isChecked(), p.dayCache->isChecked(), p.marketCache->isChecked());
}

void DataCentreController::OnTickFullModeClicked(bool checked) {
  if (!d_.prompts->Question(kFullModeQuestion, QStringLiteral("提示："))) {
    // The box has already flipped when clicked arrives, so a refusal sets it back: after ticking,
    // checked is true and the box returns to false. setChecked emits no clicked, so the question
    // is not asked again.
    d_.page->tickFullMode->setChecked(!checked);
    return;
  }
  d_.settings.WriteFlag(QStringLiteral("IsTickAllCache"), checked);
  d_.bridge->SetTickFullMode(checked);
}

int DataCentreController::IntervalOf(const QString& text) {
  const int v = LeadingInt(text);
  // Only the top is limited: 90 becomes 60 and 60 stays, while zero and negative values pass
  // unchanged.
  return v > 60 ? 60 : v;
}

// Runs on each edit, so intermediate values are stored and sent as well. The text in the box is
// left as typed, even when the value is cut to 60.
void DataCentreController::OnTickFlushEdited(const QString& text) {
  const int v = IntervalOf(text);
  d_.state->TickFlushSeconds.store(v);
  d_.settings.Write(QStringLiteral("TickCacheTime"), QString::number(v));
  d_.bridge->SetTickFlushSeconds(v);
}

void DataCentreController::OnKlineFlushEdited(const QString& text) {
  const int v = IntervalOf(text);
  d_.state->KlineFlushSeconds.store(v);
  d_.settings.Write(QStringLiteral("UpKlineDbSeconds"), QString::number(v));
  d_.bridge->SetKlineFlushSeconds(v);
}

// Relative paths count as missing. The write probe comes last, so it only touches a folder that
// passed the other checks.
QString DataCentreController::FolderProblem(const QString& folder) {
  const QFileInfo info(folder);
  if (!info.isAbsolute() || !info.isDir()) return QStringLiteral("目录不存在");
  // The engine takes its data folder in GBK: a name GBK cannot spell would
  // stop the next start's Init.
  std::string gbk;
  if (!ToGbkExact(folder, &gbk)) return QStringLiteral("目录名含有GBK无法表示的字符");
  // A real probe: permission bits say nothing about read-only mounts or a
  // privileged user.
  const QByteArray local = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".velquist-probe-XXXXXX")));
  // mkostemp writes the final name over the X characters, so it needs a writable, zero-terminated
  // copy.
  std::vector<char> name(local.begin(), local.end());
  name.push_back('\0');
  // Creates a new file or fails, so an existing file is never opened. O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return QStringLiteral("目录不可写");
  close(fd);
  // The name now holds the one mkostemp chose, so exactly the probe is removed.
  unlink(name.data());
  return QString();
}

void DataCentreController::OnDataDirectoryClicked() {
  const QString chosen = d_.prompts->Folder(QStringLiteral("选择期货数据存放目录："), d_.page->dataPath->text());
  // An empty answer leaves the box and the setting as they are.
  if (chosen.isEmpty()) return;
  const QString problem = FolderProblem(chosen);
  if (!problem.isEmpty()) {
    Status(QStringLiteral("Velquist提示：期货数据目录“%1”%2，未保存！").arg(chosen, problem));
    return;
  }
  // cleanPath drops a trailing slash except for the root, so the path ends in exactly one:
  // "/data/x//" becomes "/data/x/", and "/" stays "/".
  QString path = QDir::cleanPath(chosen);
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  d_.page->dataPath->setText(path);
  d_.settings.Write(QStringLiteral("OstrevinPath"), path);
  Status(QStringLiteral("Velquist提示：期货数据目录已设为“%1”，下次启动时生效。").arg(path));
}

void DataCentreController::OnAutoCacheClicked(bool checked) {
  d_.settings.WriteFlag(QStringLiteral("IsAutoSubCache"), checked);
  // Ticking subscribes at once; unticking only saves the flag and leaves the current subscription
  // alone.
  if (checked) OnSubscribeCacheClicked();
}

void DataCentreController::OnSubscribeCacheClicked() {
  const QString codes = d_.page->cacheCodes->text();
  // An empty box does not overwrite the saved codes, and the call below then works with those.
  if (!codes.isEmpty()) d_.settings.Write(QStringLiteral("SubUserCacheCodes"), codes);
  ApplyCacheSubscription();
}

void DataCentreController::ApplyCacheSubscription() {
  const SettingsAccess& s = d_.settings;
  const QString custom = s.Read(QStringLiteral("SubUserCacheCodes"));
  QString set;
  // The all-contracts flag replaces the other sources. Otherwise main, second and custom codes are
  // joined in that order, with a comma only between non-empty parts: "SA609", nothing and "a2601"
  // give "SA609,a2601".
  if (s.Flag(QStringLiteral("IsSubAllCache"))) {
    set = d_.bridge->GetProductInstruments(QString());
  } else {
    if (s.Flag(QStringLiteral("IsSubMainCache"))) set = d_.bridge->GetMainContracts(1);
    if (s.Flag(QStringLiteral("IsSubSecondCache"))) {
      const QString second = d_.bridge->GetMainContracts(2);
      if (!second.isEmpty()) set += (set.isEmpty() ? QString() : QStringLiteral(",")) + second;
    }
    if (!custom.isEmpty()) set += (set.isEmpty() ? QString() : QStringLiteral(",")) + custom;
  }
  // Returns before the list is cleared, so with nothing to subscribe both the list and the
  // engine's set stay as they were.
  if (set.isEmpty()) return;

  QListWidget* list = d_.page->cacheList;
  list->clear();
  std::vector<InstrumentRecord> records;
  if (QueryInstrumentsByCodes(*d_.bridge, set, d_.includeOptions && d_.includeOptions(), records) > 0) {
    int number = 0;
    for (const InstrumentRecord& r : records) {
      // The same name[code] form as in the picker, because OnRemoveCacheContractsClicked reads the
      // code back with ContractPicker::ItemCode.
      auto* item = new QListWidgetItem(Field(r.UnderlyingInstrID, sizeof r.UnderlyingInstrID) + QLatin1Char('[') +
                                           Field(r.InstrumentID, sizeof r.InstrumentID) + QLatin1Char(']'),
                                       list);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
      item->setData(Qt::UserRole, ++number);
    }
  }
  // Sent even when the query found no rows: the list is for display, and the engine gets the
  // joined codes themselves.
  d_.bridge->SetCacheInstruments(set);
}

// Takes the checked codes out of the custom box only. The rows, the saved setting and the engine's
// set stay unchanged until the cache is applied again.
void DataCentreController::OnRemoveCacheContractsClicked() {
  QStringList codes;
  QListWidget* list = d_.page->cacheList;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) codes << ContractPicker::ItemCode(list->item(i)->text());
  if (codes.isEmpty()) return;
  QLineEdit* box = d_.page->cacheCodes;
  box->setText(RemoveCodes(box->text(), codes));
}

}  // namespace velquist
