// Test fixture and row builders shared by the base-database tests: a fresh
// data directory and a database of its own per test.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/base_readers.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "OstrevinService/test_support/installed_data_directory.h"
#include "ThostFtdcUserApiStruct.h"
#include "common/codepage.h"
#include "common/text.h"

namespace ostrevin::testing {

// Gives each test its own temporary folder, recording host, database and log limits. SetUp does
// not open the database; a test or derived fixture calls Db().Open() itself. Derived fixtures that
// override SetUp must call this one first.
class BaseDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.Install();
    dataDir_ = tmp_.Join("data");
    testing::SetInstalledDataDirectory(dataDir_);
    db_.busyWaitMs = 200;
    // As the engine object does when it is made.
    SetInstrumentExchangeLookup(&lookup_);
  }
  void TearDown() override {
    // The lookup points at db_, so it is withdrawn before the database closes.
    ClearInstrumentExchangeLookup(&lookup_);
    db_.Close();
    testing::SetInstalledDataDirectory("");
  }
  BaseInfoDb& Db() { return db_; }
  // Lies directly in the temporary folder, beside the data folder and not inside it.
  std::string DbPath() const { return tmp_.Join("FutureBase.db"); }
  // Logged lines are in the ANSI code page while test sources are UTF-8, so the text is converted
  // before the search.
  bool HasLog(const char* utf8) { return host_.HasLogContaining(Utf8ToAnsi(utf8)); }
  size_t CountLogs(const char* utf8) {
    size_t n = 0;
    std::string needle = Utf8ToAnsi(utf8);
    // Adds 0 or 1 per line: a line that holds the text twice still counts once.
    for (const std::string& s : host_.Logs()) n += s.find(needle) != std::string::npos;
    return n;
  }

  // Declared first and therefore destroyed last, after the database that may still have files in
  // it.
  TempDir tmp_;
  RecordingHost host_;
  std::string dataDir_;
  BaseInfoDb db_;
  BaseReaderLogs readerLogs_;
  // Keeps a pointer to db_, so it stands after it and is destroyed before it.
  InstrumentExchangeLookup lookup_{&LookupInstrumentExchange, &db_};
};

// prefix followed by n in decimal (one append at a time: GCC 12 warns
// falsely on a literal + temporary string at -O2).
inline std::string Numbered(const char* prefix, int n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

// Zeroes the whole struct first, so fields not set here are empty; the name is converted from
// UTF-8 to the ANSI code page. The other builders work the same way.
inline CThostFtdcExchangeField MakeExchange(const char* id, const char* utf8Name, char property = '0') {
  CThostFtdcExchangeField f{};
  CopyField(f.ExchangeID, id);
  CopyField(f.ExchangeName, Utf8ToAnsi(utf8Name).c_str());
  f.ExchangeProperty = property;
  return f;
}

// The default class '1' passes the readers' futures filter; pass '2' for a row that shows only
// with allClasses 1.
inline CThostFtdcProductField MakeProduct(const char* exchange, const char* id, const char* utf8Name,
                                          char productClass = '1') {
  CThostFtdcProductField f{};
  CopyField(f.ExchangeID, exchange);
  CopyField(f.ProductID, id);
  CopyField(f.ProductName, Utf8ToAnsi(utf8Name).c_str());
  f.ProductClass = productClass;
  f.VolumeMultiple = 10;
  f.PriceTick = 1.0;
  f.MaxMarketOrderVolume = 30;
  f.MinMarketOrderVolume = 1;
  f.MaxLimitOrderVolume = 500;
  f.MinLimitOrderVolume = 1;
  f.PositionType = '2';
  f.PositionDateType = '1';
  f.CloseDealType = '0';
  CopyField(f.TradeCurrencyID, "CNY");
  f.MortgageFundUseRange = '0';
  f.UnderlyingMultiple = 1.0;
  CopyField(f.ExchangeProductID, id);
  f.OpenLimitControlLevel = '0';
  f.OrderFreqControlLevel = '0';
  return f;
}

// The delivery month and all dates are fixed to the May 2025 contract whatever the id says, so
// rb2510 also carries DeliveryMonth 5 and ExpireDate 20250515.
inline CThostFtdcInstrumentField MakeInstrument(const char* exchange, const char* id, const char* product,
                                                const char* utf8Name, char productClass = '1') {
  CThostFtdcInstrumentField f{};
  CopyField(f.ExchangeID, exchange);
  CopyField(f.InstrumentID, id);
  CopyField(f.ProductID, product);
  CopyField(f.ExchangeInstID, id);
  CopyField(f.InstrumentName, Utf8ToAnsi(utf8Name).c_str());
  f.ProductClass = productClass;
  f.DeliveryYear = 2025;
  f.DeliveryMonth = 5;
  f.VolumeMultiple = 10;
  f.PriceTick = 1.0;
  CopyField(f.CreateDate, "20240415");
  CopyField(f.OpenDate, "20240516");
  CopyField(f.ExpireDate, "20250515");
  CopyField(f.StartDelivDate, "20250516");
  CopyField(f.EndDelivDate, "20250520");
  f.InstLifePhase = '1';
  f.IsTrading = 1;
  f.PositionType = '2';
  f.PositionDateType = '1';
  f.LongMarginRatio = 0.07;
  f.ShortMarginRatio = 0.07;
  f.MaxMarginSideAlgorithm = '1';
  f.OptionsType = '0';
  f.UnderlyingMultiple = 1.0;
  f.CombinationType = '0';
  return f;
}

// Only volume, open interest, ids and time vary; set the other fields on the returned value when a
// test needs different ones.
inline QuoteSnapshot MakeSnapshot(const char* exchange, const char* id, int32_t volume, int64_t openInterest,
                                  const char* time = "09:00:00") {
  QuoteSnapshot s{};
  CopyField(s.ExchangeID, exchange);
  CopyField(s.InstrumentID, id);
  CopyField(s.ExchangeInstID, id);
  CopyField(s.TradingDay, "20250102");
  CopyField(s.ActionDay, "20250102");
  CopyField(s.UpdateTime, time);
  s.UpdateMillisec = 500;
  s.LastPrice = 3500.5;
  s.Volume = volume;
  s.Turnover = 1.25e9;
  s.OpenInterest = openInterest;
  // Above the 32-bit maximum of 2147483647, so a test can see that the value keeps its full width.
  s.PreOpenInterest = 5000000000LL;
  s.Levels[0].BidPrice = 3500;
  s.Levels[0].BidVolume = 7;
  s.Levels[4].AskVolume = 9;
  return s;
}

// Rows of a query on a database file opened on its own, as texts.
inline std::vector<std::vector<std::string>> QueryFile(const std::string& path, const char* sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3* db = nullptr;
  // Read-only mode makes a missing file an error instead of creating an empty database. The caller
  // gets no rows then, the same as for a failing statement or an empty result.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it has to be closed as well.
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const unsigned char* t = sqlite3_column_text(stmt, i);
        // SQL NULL arrives as a null pointer; the marker keeps it apart from an empty text.
        row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
      }
      rows.push_back(row);
    }
  }
  // The statement must go before the connection, since sqlite3_close refuses while one is left.
  // Finalizing null after a failed prepare does nothing.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// First column of the first row of a query on the open in-memory database.
inline std::string QueryOne(BaseInfoDb& db, SqlText sql) {
  // Stays when there is no row, and also when the query fails, because the result of Run is not
  // looked at.
  std::string value = "<none>";
  db.Run(sql, {}, [&](const SqlRow& row) {
    value = row.IsNull(0) ? "<null>" : std::string(row.Text(0));
    return false;
  });
  return value;
}

}  // namespace ostrevin::testing
