/*
 * Pins the exact results of the display helpers, mostly at their edges: differences around the
 * tolerance, names that do not match, dates that do not exist, and numbers that round or lose
 * their sign. The cases are literal inputs with literal results and use no fixture, so a test can
 * run alone.
 */
#include "Plotwick/market_display/display_common.h"

#include <gtest/gtest.h>

namespace plotwick {
namespace {

TEST(DisplayCommon, UpDownColorAtTheTolerance) {
  // A difference of 5e-8 stays flat in either direction, while 2e-7 already counts as a rise.
  struct Case { double a, b; uint32_t want; } cases[] = {
      {3400.5, 3400, kUpColor},         {3399.5, 3400, kDownColor},
      {3400.00000005, 3400, kFlatColor}, {3399.99999995, 3400, kFlatColor},
      {3400.0000002, 3400, kUpColor},    {0, 0, kFlatColor},
      {-1, 0, kDownColor},
  };
  for (const Case& c : cases) EXPECT_EQ(UpDownColor(c.a, c.b), c.want) << c.a << " vs " << c.b;
  // The parts 254, 48 and 47 are FE, 30 and 2F in hex, stored from the lowest byte up.
  EXPECT_EQ(kUpColor, 0x2F30FEu);  // red in the low byte
}

TEST(DisplayCommon, ExchangeAndDirectionNames) {
  EXPECT_EQ(ExchangeName("SHFE", true), "上期所");
  EXPECT_EQ(ExchangeName("SHFE", false), "上海期货交易所");
  EXPECT_EQ(ExchangeName("CFFEX", true), "中金所");
  EXPECT_EQ(ExchangeName("INE", false), "上海能源期货交易所");
  EXPECT_EQ(ExchangeName("GFEX", true), "");
  EXPECT_EQ(ExchangeName("shfe", true), "");   // exact, case-sensitive
  EXPECT_EQ(ExchangeName("SHFE ", true), "");  // no trimming
  EXPECT_EQ(ExchangeName("", false), "");

  EXPECT_EQ(DirectionName(0), "");
  EXPECT_EQ(DirectionName(2), "开仓");
  EXPECT_EQ(DirectionName(4), "双开");
  EXPECT_EQ(DirectionName(11), "空换");
  EXPECT_EQ(DirectionName(12), "");
  // 0x107 keeps 0x07, the code of 多开.
  EXPECT_EQ(DirectionName(0x107), "多开");  // low 8 bits only
  EXPECT_EQ(DirectionName(-1), "");
}

TEST(DisplayCommon, QuoteTimesRoundTripAsWallClock) {
  EXPECT_EQ(QuoteTimeToUnix("20240305", "09:30:00"), 1709602200);
  ostrevin::CivilTime t = UnixToDateTimeUtc8(1709602200);
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 5);
  EXPECT_EQ(t.hour, 9);
  EXPECT_EQ(t.minute, 30);
  EXPECT_EQ(t.second, 0);
  // Second 0 is midnight UTC, which is 08:00 on the China clock.
  EXPECT_EQ(UnixToDateTimeUtc8(0).hour, 8);
  EXPECT_EQ(DateTimeToUnixUtc8(t), 1709602200);
  // Past 2038 the seconds no longer fit 32 bits.
  EXPECT_EQ(QuoteTimeToUnix("20400101", "00:00:00"), 2208988800 - 28800);
  // 2208988800 is the start of 2040 in UTC; 28800 is the eight hours between the clocks.
  EXPECT_EQ(UnixToDateTimeUtc8(2208988800 - 28800).year, 2040);

  // The rows stop at different checks: February 30 and hour 24 reach the calendar check, the
  // letter O fails as a digit, and the others fail on length or separators.
  const char* bad[][2] = {{"2024030", "09:30:00"}, {"20240230", "09:30:00"}, {"20240305", "9:30:00"},
                          {"20240305", "24:00:00"}, {"2024O305", "09:30:00"}, {"", ""},
                          {nullptr, "09:30:00"},   {"20240305", "09.30.00"}};
  for (auto& b : bad) EXPECT_EQ(QuoteTimeToUnix(b[0], b[1]), 0) << (b[0] ? b[0] : "null") << " " << b[1];
}

TEST(DisplayCommon, NumberTexts) {
  // 1e15 and 0.00001 are the rows that std::to_chars first writes with an exponent, so they cover
  // the branch that writes the number out.
  struct Plain { double v; const char* want; } plain[] = {
      {0, "0"},           {-0.0, "0"},           {3456, "3456"},          {3456.5, "3456.5"},
      {3456.2 - 3400.1, "56.1"},                  {2.2 + 0.1, "2.3"},      {-7, "-7"},
      {0.25, "0.25"},     {1e15, "1000000000000000"}, {0.00001, "0.00001"}, {-123456.75, "-123456.75"},
      {99999999, "99999999"},
  };
  for (const Plain& c : plain) EXPECT_EQ(PlainText(c.v), c.want) << c.v;

  // Decimals of -3 and 30 are clamped to 0 and 17. -0.001 rounds to "-0.00" and then loses its
  // sign.
  struct Price { double v; int decimals; const char* want; } price[] = {
      {3400, 2, "3400.00"}, {3400.125, 0, "3400"}, {3400.126, 2, "3400.13"}, {0, 1, "0.0"},
      {-0.001, 2, "0.00"},  {56.1, 1, "56.1"},     {7, -3, "7"},             {1.5, 30, "1.50000000000000000"},
  };
  for (const Price& c : price) EXPECT_EQ(PriceText(c.v, c.decimals), c.want) << c.v << "/" << c.decimals;

  EXPECT_EQ(PercentText(-1.23456), "1.23%");
  EXPECT_EQ(PercentText(0), "0.00%");
  EXPECT_EQ(PercentText(100), "100.00%");

  // 99999999 is one short of 1e8, so it is divided by 1e4 and 9999.9999 rounds up to 10000.00.
  struct Large { double v; const char* want; } large[] = {
      {150e6, "1.50亿"}, {56789, "5.68万"}, {999, "999.00"}, {99999999, "10000.00万"},
      {1e8, "1.00亿"},  {1e4, "1.00万"},   {9999.99, "9999.99"}, {0, "0.00"},
  };
  for (const Large& c : large) EXPECT_EQ(LargeUnitText(c.v), c.want) << c.v;
}

}  // namespace
}  // namespace plotwick
