/*
 * Checks the window helpers on real widgets, reading back both the state Qt reports and the pixels
 * it paints, and checks the text crossing on known bytes. The widgets need a QApplication to exist
 * before the tests run. The alpha test is one sequence on the same child: its later steps depend
 * on the effect the first call installs.
 */
#include "common/qt/window_util.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QPalette>
#include <QWidget>

#include "common/qt/colorref.h"
#include "common/qt/qt_text.h"

namespace ostrevin {
namespace {

TEST(WindowUtilTest, GetClientSizeGivesZeroForNoWidget) {
  // Starting at 7 shows that the null case writes the zeros itself.
  int w = 7, h = 7;
  EXPECT_FALSE(GetClientSize(nullptr, &w, &h));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  QWidget widget;
  widget.resize(321, 123);
  EXPECT_TRUE(GetClientSize(&widget, &w, &h));
  EXPECT_EQ(w, 321);
  EXPECT_EQ(h, 123);
}

TEST(WindowUtilTest, SetWindowAlphaPaintsAChildAtAlphaAndIgnoresColourKeys) {
  QWidget parent;
  parent.resize(40, 40);
  parent.setAutoFillBackground(true);
  QPalette pw;
  pw.setColor(QPalette::Window, Qt::white);
  parent.setPalette(pw);
  auto* child = new QWidget(&parent);
  child->setGeometry(0, 0, 20, 20);
  child->setAutoFillBackground(true);
  QPalette pc;
  pc.setColor(QPalette::Window, Qt::red);
  child->setPalette(pc);
  parent.show();

  EXPECT_TRUE(SetWindowAlpha(child, 128, 0, false));
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(child->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  EXPECT_NEAR(effect->opacity(), 128 / 255.0, 1e-6);
  // Grabbing the parent paints the child through its effect; (5, 5) lies inside the child's 20 x
  // 20 square. Red is 255 in both colours, green is 255 x (1 - 128 / 255) = 127.
  const QColor mixed = parent.grab().toImage().pixelColor(5, 5);
  EXPECT_EQ(mixed.red(), 255);
  EXPECT_NEAR(mixed.green(), 127, 3);  // half red over white
  EXPECT_FALSE(child->testAttribute(Qt::WA_TransparentForMouseEvents));

  // Repeated calls (the status bar's after every redraw) keep one effect.
  EXPECT_TRUE(SetWindowAlpha(child, 128, 0, true));
  EXPECT_EQ(child->graphicsEffect(), effect);
  EXPECT_TRUE(child->testAttribute(Qt::WA_TransparentForMouseEvents));

  // A colour key with alpha 0 has no Qt counterpart: the child is opaque.
  EXPECT_TRUE(SetWindowAlpha(child, 0, Rgb(255, 0, 0), false));
  EXPECT_EQ(child->graphicsEffect(), nullptr);
  EXPECT_EQ(parent.grab().toImage().pixelColor(5, 5), QColor(Qt::red));

  QWidget top;
  EXPECT_TRUE(SetWindowAlpha(&top, 51, 0, false));
  EXPECT_NEAR(top.windowOpacity(), 0.2, 0.01);
  EXPECT_FALSE(SetWindowAlpha(nullptr, 1, 0, false));
}

TEST(QtTextTest, GbkCrossesIntoQStringAndBack) {
  const std::string gbk = "\xC2\xDD\xCE\xC6\xB8\xD6";  // 螺纹钢
  EXPECT_EQ(GbkToQString(gbk), QStringLiteral("螺纹钢"));
  EXPECT_EQ(QStringToGbk(QStringLiteral("螺纹钢")), gbk);
  // The cast picks the const char* overload, which turns null into empty text; Qt counts null and
  // empty strings as equal.
  EXPECT_EQ(GbkToQString(static_cast<const char*>(nullptr)), QString());
  EXPECT_EQ(QStringToGbk(QStringLiteral("€")), "\x80");  // GBK holds the euro sign as 0x80
}

}  // namespace
}  // namespace ostrevin
