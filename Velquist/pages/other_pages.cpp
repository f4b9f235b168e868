/*
 * Builds the about page as a fixed layout of labels and hands those with changing text out through
 * its members.
 */
#include "Velquist/pages/other_pages.h"

#include "Velquist/pages/page_controls.h"

namespace velquist {

AboutPage::AboutPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("关于系统"));
  auto* title = new QLabel(QStringLiteral("Velquist 期货数据中心"), this);
  QFont f = title->font();
  f.setPointSize(16);
  f.setBold(true);
  title->setFont(f);
  title->setGeometry(40, 40, 640, 40);
  tradingDay = PlaceControl<QLabel>(this, "当前交易日", QStringLiteral("当前交易日："), QRect(40, 110, 400, 24));
  // Each row carries the address of the member that receives its label, and y runs 150, 182, 214.
  const struct { const char* caption; const char* name; QLabel** out; } rows[] = {
      {"应用程序版本号：", "标签_应用程序版本号", &appVersion},
      {"内核QVAPI版本号：", "标签_QVAPI版本号", &engineVersion},
      {"CTP接口版本号：", "标签_CTP接口版本号", &ctpVersion},
  };
  int y = 150;
  for (const auto& r : rows) {
    auto* c = new QLabel(QString::fromUtf8(r.caption), this);
    c->setGeometry(40, y, 130, 24);
    *r.out = PlaceControl<QLabel>(this, r.name, QRect(172, y, 400, 24));
    y += 32;
  }
  // Must follow the loop, which creates ctpVersion.
  ctpVersion->setText(QStringLiteral("CTP行情版本：V2025.10.31"));
}

}  // namespace velquist
