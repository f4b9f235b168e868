#include "Plotwick/market_display/chart_text.h"

#include "common/bar_date.h"
#include "common/cst_clock.h"

namespace plotwick {

QString Utf8Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString BarDateText(int64_t stamp) {
  const ostrevin::CivilTime t = ostrevin::CivilFromUtcSeconds(ostrevin::BarDate(stamp));
  return QString::number(t.year) + QStringLiteral("年") + QString::number(t.month) +
         QStringLiteral("月") + QString::number(t.day) + QStringLiteral("日");
}

}  // namespace plotwick
