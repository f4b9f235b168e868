/*
 * Pins down the shared routines with fixed inputs, many of them at the edges: a change inside the
 * tolerance, a base of almost 0, midnight, styles just outside the range. Expected texts are
 * written in UTF-8, so the table of styled times is converted back from GBK before comparing.
 */
#include "common/shared_routines.h"

#include <gtest/gtest.h>

#include <clocale>

#include "common/codepage.h"

namespace ostrevin {
namespace {

TEST(SharedRoutinesTest, CountDecimals) {
  // 2.2 + 0.1 is stored as slightly more than 2.3; 13 significant digits hide that, leaving one
  // decimal.
  struct Case {
    double x;
    int want;
  } cases[] = {{3456.5, 1}, {3456, 0}, {0.25, 2}, {2.2 + 0.1, 1}, {100.25, 2}, {1e20, 0},
               {-0.125, 3}, {0, 0},    {1.5e-5, 5}};  // "1.5e-05": every character after "." counts
  for (const Case& c : cases) EXPECT_EQ(CountDecimals(c.x), c.want) << c.x;
  // A decimal comma locale changes nothing.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    // setlocale returns null when the locale is not installed, and this check is then skipped.
    EXPECT_EQ(CountDecimals(3456.5), 1);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
  }
}

TEST(SharedRoutinesTest, ChangeColorAndPercentChange) {
  // The difference, 5e-8, is inside the 1e-7 tolerance, so it counts as no change.
  EXPECT_EQ(ChangeColor(3400.00000005, 3400), 6316128u);
  EXPECT_EQ(ChangeColor(3400.5, 3400), 128u);
  EXPECT_EQ(ChangeColor(3399.5, 3400), 8421376u);
  EXPECT_EQ(PercentChange(5, 0, 0), 0);
  // Dividing by 1e-8 would give about 5e10 percent; so small a base yields 0 instead.
  EXPECT_EQ(PercentChange(5, 1e-8, 2), 0);
  EXPECT_NEAR(PercentChange(110, 100, 0), 10, 1e-9);
  EXPECT_DOUBLE_EQ(PercentChange(3456, 3400, 2), 1.65);
  EXPECT_NEAR(PercentChange(3456, 3400, 0), 1.6470588235, 1e-9);
}

TEST(SharedRoutinesTest, DateTimesAndTheirStyles) {
  EXPECT_EQ(FormatDateTime(UnixToDateTime(0), 4), "19700101000000");
  // 86399 is the last second of the first day.
  EXPECT_EQ(FormatDateTime(UnixToDateTime(86399), 10), "23:59:59");
  // After 2038: 2040-01-02 03:04:05 UTC.
  EXPECT_EQ(FormatDateTime(UnixToDateTime(2209086245LL), 4), "20400102030405");

  auto at = [](int y, int mo, int d, int h, int mi, int s) {
    CivilTime t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
    return t;
  };
  struct Case {
    CivilTime t;
    int style;
    const char* utf8;
  } cases[] = {
      {at(2024, 3, 5, 9, 0, 0), 1, "2024年3月5日9时"},
      {at(2024, 3, 5, 0, 0, 0), 1, "2024年3月5日"},
      {at(2024, 3, 5, 9, 30, 0), 1, "2024年3月5日9时30分"},
      {at(2024, 3, 5, 9, 30, 7), 1, "2024年3月5日9时30分7秒"},
      {at(2024, 3, 5, 0, 0, 7), 1, "2024年3月5日0时0分7秒"},
      {at(2024, 3, 5, 9, 30, 7), 2, "2024年3月5日"},
      {at(2024, 3, 5, 9, 30, 7), 3, "9时30分7秒"},
      {at(2024, 3, 5, 9, 5, 7), 4, "20240305090507"},
      {at(2024, 3, 5, 9, 5, 7), 5, "20240305"},
      {at(2024, 3, 5, 9, 5, 7), 6, "2024/03/05"},
      {at(2024, 3, 5, 9, 5, 7), 7, "2024/03"},
      {at(2024, 3, 5, 9, 5, 7), 8, "03/05"},
      {at(2024, 3, 5, 9, 5, 0), 9, "03/05 09:05"},
      {at(2024, 3, 5, 9, 5, 7), 10, "09:05:07"},
      {at(2024, 3, 5, 9, 5, 7), 11, "09:05"},
      {at(2024, 3, 5, 9, 5, 7), 12, "05:07"},
      {at(2024, 3, 5, 9, 5, 7), 0, ""},
      {at(2024, 3, 5, 9, 5, 7), 13, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiToUtf8(FormatDateTime(c.t, c.style)), c.utf8) << c.style;
}

TEST(SharedRoutinesTest, SetRectRecordFillsInOrder) {
  RectRecord r{};
  // Four different values, so two swapped fields would show.
  SetRectRecord(&r, 1, -2, 300, 40);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, -2);
  EXPECT_EQ(r.width, 300);
  EXPECT_EQ(r.height, 40);
  SetRectRecord(nullptr, 1, 2, 3, 4);
}

}  // namespace
}  // namespace ostrevin
