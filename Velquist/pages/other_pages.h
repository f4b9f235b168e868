// The controls of the about page. (The other pages have their own files.)
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

namespace velquist {

// Page 5, "关于系统": trading day and versions.
class AboutPage : public QWidget {
 public:
  explicit AboutPage(QWidget* parent = nullptr);
  QLabel* tradingDay;            // 当前交易日
  QLabel* appVersion;            // 标签_应用程序版本号
  QLabel* engineVersion;         // 标签_QVAPI版本号
  QLabel* ctpVersion;            // 标签_CTP接口版本号
};

}  // namespace velquist
