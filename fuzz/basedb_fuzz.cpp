// Base database against hostile input: a FutureBase.db image of any bytes
// (damaged, foreign schema, odd column types) is loaded and read through
// every reader; or the input is a list argument for the readers and scans.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/base_readers.h"
#include "OstrevinService/service/basedb/data_scans.h"
#include "OstrevinService/service/basedb/main_contracts.h"

using namespace ostrevin;

namespace {

std::string g_root;

template <typename T>
void Release(int32_t, T* p) { delete[] p; }

void ReadEverything(const char* list) {
  ExchangeRecord* e = nullptr;
  Release(ReadExchanges(list, &e), e);
  ProductRecord* p = nullptr;
  Release(ReadProducts(list, list, 1, &p), p);
  Release(ReadProducts(list, nullptr, 0, &p), p);
  InstrumentRecord* i = nullptr;
  Release(ReadInstruments(list, list, list, 1, &i), i);
  Release(ReadInstruments(nullptr, list, nullptr, 0, &i), i);
  QuoteSnapshot* q = nullptr;
  Release(ReadMarketCache(list, &q), q);
  GetMainInstrumentList(1);
  GetNightProductList();
  GetNightInstrumentList(list);
  GetNightMainList(2, list);
  GetProductName(list, list);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/basedb-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) return 0;
  g_root = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  });
  SetDataDirectory(g_root + "/data");
  TheBaseInfoDb().busyWaitMs = 0;
  std::freopen("/dev/null", "w", stdout);  // the load notice goes to standard output
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  BaseInfoDb& db = TheBaseInfoDb();
  if (data[0] & 1) {
    {
      std::ofstream out(g_root + "/FutureBase.db", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    db.Close();
    db.Open();
    ReadEverything(nullptr);
    ReadEverything("rb2505,,SHFE");
    unlink((g_root + "/FutureBase.db").c_str());
    return 0;
  }
  std::string list(reinterpret_cast<const char*>(data + 1), size - 1);
  db.Open();
  ReadEverything(list.c_str());
  char* out = nullptr;
  ListTickDays(list.c_str(), &out);
  delete[] out;
  ListDayInstruments(true, list.c_str(), &out);
  delete[] out;
  ListKlineInstruments(list.c_str(), &out);
  delete[] out;
  CalcMainContract(list.c_str());
  UpdateProductStatus(list.c_str(), list.c_str(), list.empty() ? '0' : list[0]);
  return 0;
}
