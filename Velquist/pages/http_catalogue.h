// The HTTP service's 24 request types as the sharing page offers them, and
// the test address built from a type and the page's inputs.
#pragma once

#include <QString>

#include <array>

namespace velquist {

// The page's parameter inputs.
enum HttpInput : unsigned {
  kHttpCodes = 1u << 0,      // 编辑框_HTTP_Codes, "&InstrumentID="
  kHttpDay = 1u << 1,        // 编辑框_HTTP_Tradeday, "&TradingDay="
  kHttpCount = 1u << 2,      // 编辑框_HTTP_Count, "&Count=" (only above 0.0000001)
  kHttpProducts = 1u << 3,   // 编辑框_HTTP_Products, "&Product="
  kHttpExchanges = 1u << 4,  // 编辑框_HTTP_Exchanges, "&Exchange="
  kHttpOptions = 1u << 5,    // 选择框_HTTP_是否期权, "&IsQuan=1" when ticked
};

struct HttpRequestType {
  int value;                  // 1..24, the item's position + 1
  const char* type;           // the service's type name, also the item text
  const char* description;    // shown in "Http共享数据说明" (UTF-8)
  unsigned inputs;            // HttpInput bits the type enables
  std::array<HttpInput, 4> params;  // appended in this order; 0 ends the list
};

// The catalogue in list order.
const std::array<HttpRequestType, 24>& HttpRequestCatalogue();
// The row of a type name, or null.
const HttpRequestType* FindHttpRequestType(const QString& type);

struct HttpUrlInputs {
  QString key;
  QString codes, day, count, products, exchanges;
  bool options = false;
};

// "Http://127.0.0.1:9713/?Key=" key "&type=" type, then the row's
// parameters whose input is not empty (the count only when its leading
// number exceeds 0.0000001, the options flag only when ticked), each as
// its name and the text as typed. A null row is built as "Ticks" with an
// empty type name.
QString BuildHttpUrl(const HttpRequestType* row, const QString& type, const HttpUrlInputs& in);

// The leading decimal number of a text ("10", " 2.5x" -> 2.5, "x" -> 0),
// without the locale.
double LeadingNumber(const QString& text);

}  // namespace velquist
