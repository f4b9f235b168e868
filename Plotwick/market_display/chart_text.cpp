/*
 * Converts number texts and bar timestamps into QStrings for the charts.
 */
#include "Plotwick/market_display/chart_text.h"

#include "common/bar_date.h"
#include "common/qt/qt_text.h"
#include "common/shared_routines.h"

namespace plotwick {

QString Utf8Text(std::string_view utf8) {
  // The length is passed along because a string_view needn't end in a zero byte.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString BarDateText(int64_t stamp) {
  return ostrevin::GbkToQString(
      ostrevin::FormatDateTime(ostrevin::UnixToDateTime(ostrevin::BarDate(stamp)), 2));
}

}  // namespace plotwick
