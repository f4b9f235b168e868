/*
 * Paints the account panel from top to bottom: a header down to y = 36, the equity band down to
 * 66, then the funds table. The table's texts come ready-made from the state, while the band's
 * figures and the cell colours are computed here from the account record, so the two agree only if
 * the table was built from that same record. RenderAccountPanel supplies the black image that
 * DrawAccountPanel fills.
 */
#include "Plotwick/market_display/account_panel_draw.h"

#include "Plotwick/components/canvas.h"
#include "Plotwick/market_display/display_common.h"

namespace plotwick {

namespace {

constexpr uint32_t kLine = Rgb(38, 40, 52);
constexpr uint32_t kName = Rgb(223, 186, 9);
constexpr uint32_t kInvestorId = Rgb(0, 255, 255);
constexpr uint32_t kBrokerId = Rgb(236, 236, 236);

QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

void DrawAccountPanel(const AccountPanelState& s, Canvas& c) {
  const int W = c.width(), H = c.height();
  // Rounded down: a width of 402 gives columns of 100 and leaves 2 pixels unused at the right.
  const int col = static_cast<int>(W / 4.0);
  auto text = [&c](int points, uint32_t colour, int x, int y, const QString& t) {
    c.SetFont(c.font_face(), points);
    c.SetTextColor(colour);
    c.TextOut(x, y, t);
  };
  // Here x is the right edge of the text. The font is set before measuring, so the width is that
  // of the font being drawn.
  auto right = [&c](int points, uint32_t colour, int x, int y, const QString& t) {
    c.SetFont(c.font_face(), points);
    c.SetTextColor(colour);
    c.TextOut(x - c.TextExtent(t).width(), y, t);
  };
  auto line = [&c, W](int y) {
    c.SetPen(kLine);
    c.Line(0, y, W, y);
  };

  line(36);
  text(14, kName, 5, 5, Utf8(s.nameText));
  text(9, kInvestorId, 80, 14, "IID：" + Utf8(s.investorIdText));
  text(9, kBrokerId, W - 100, 14, "BID：" + Utf8(s.brokerIdText));
  line(66);

  const AccountFigures f = ComputeFigures(s.account);
  text(10, kFlatColor, 5, 42, "动态权益");
  right(10, kName, 2 * col, 42, Utf8(MoneyText(f.dynamicEquity)));
  text(10, kFlatColor, 2 * col + 5, 42, "风险度");
  right(10, UpDownColor(f.risk, 90), 4 * col, 42, Utf8(PriceText(f.risk, 2) + "%"));

  const int rowHeight = s.rowHeight > 0 ? s.rowHeight : kAccountRowHeight;
  // Can be negative on a panel lower than the header; the loop then draws no rows.
  const int n = AccountVisibleRows(H, rowHeight);
  const double positionProfit = s.account.PositionProfit, closeProfit = s.account.CloseProfit;
  for (int i = 1; i <= n; ++i) {
    // Row 1 has its text at y = 70 and, with 20-pixel rows, row 2 at y = 90.
    const int y = static_cast<int>(66 + (i - 1) * static_cast<double>(rowHeight) + 4);
    for (int j = 1; j <= kFundsColumns; ++j) {
      uint32_t colour = kFlatColor;
      if (i == 1 && j == 4) colour = UpDownColor(f.returnRate, 0);
      if (i == 2 && j == 2) colour = UpDownColor(positionProfit, 0);  // PositionProfit alone
      if (i == 2 && j == 4) colour = UpDownColor(closeProfit, 0);
      const QString t = Utf8(s.table[i - 1][j - 1]);
      // Odd columns are labels, starting 5 pixels inside their column; even ones are values ending
      // 2 pixels before its right edge. With 100-pixel columns the first value ends at 198 and the
      // next label starts at 205.
      if (j % 2 == 1) text(9, colour, (j - 1) * col + 5, y, t);
      else right(9, colour, j * col - 2, y, t);
    }
  }
  // With no row the closing line would cut through the band.
  if (n >= 1) line(static_cast<int>(66 + (n - 1) * static_cast<double>(rowHeight) + 4));
}

QImage RenderAccountPanel(const AccountPanelState& s, QSize size) {
  // A width or height of 0 or less gives a null image, so no canvas is made for it.
  if (size.isEmpty()) return QImage();
  ImageCanvas c(size, 0);
  DrawAccountPanel(s, c);
  return c.TakeImage();
}

}  // namespace plotwick
