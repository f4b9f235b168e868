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
#include "storage_fuzz_env.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/base_readers.h"
#include "OstrevinService/service/basedb/data_scans.h"
#include "OstrevinService/service/basedb/main_contracts.h"

using namespace ostrevin;

namespace {

std::string g_root;
// One database for the whole run, as an engine has; never freed (the run
// ends in exit).
BaseInfoDb* g_db = nullptr;
BaseReaderLogs* g_logs = nullptr;

template <typename T>
void Release(int32_t, T* p) { delete[] p; }

void ReadEverything(BaseInfoDb& db, const char* list) {
  ExchangeRecord* e = nullptr;
  Release(ReadExchanges(db, *g_logs, list, &e), e);
  ProductRecord* p = nullptr;
  Release(ReadProducts(db, *g_logs, list, list, 1, &p), p);
  Release(ReadProducts(db, *g_logs, list, nullptr, 0, &p), p);
  InstrumentRecord* i = nullptr;
  Release(ReadInstruments(db, *g_logs, list, list, list, 1, &i), i);
  Release(ReadInstruments(db, *g_logs, nullptr, list, nullptr, 0, &i), i);
  QuoteSnapshot* q = nullptr;
  Release(ReadMarketCache(db, *g_logs, list, &q), q);
  GetMainInstrumentList(db, 1);
  GetNightProductList(db);
  GetNightInstrumentList(db, list);
  GetNightMainList(db, 2, list);
  GetProductName(db, list, list);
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
  fuzz::InstallFuzzDataDirectory(g_root + "/data");
  g_db = new BaseInfoDb();
  g_logs = new BaseReaderLogs();
  g_db->busyWaitMs = 0;
  std::freopen("/dev/null", "w", stdout);  // the load notice goes to standard output
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  BaseInfoDb& db = *g_db;
  if (data[0] & 1) {
    {
      std::ofstream out(g_root + "/FutureBase.db", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    db.Close();
    db.Open();
    ReadEverything(db, nullptr);
    ReadEverything(db, "rb2505,,SHFE");
    unlink((g_root + "/FutureBase.db").c_str());
    return 0;
  }
  std::string list(reinterpret_cast<const char*>(data + 1), size - 1);
  db.Open();
  ReadEverything(db, list.c_str());
  char* out = nullptr;
  ListTickDays(DataDirectory(), list.c_str(), &out);
  delete[] out;
  ListDayInstruments(DataDirectory(), true, list.c_str(), &out);
  delete[] out;
  ListKlineInstruments(DataDirectory(), list.c_str(), &out);
  delete[] out;
  CalcMainContract(db, list.c_str());
  UpdateProductStatus(db, list.c_str(), list.c_str(), list.empty() ? '0' : list[0]);
  return 0;
}
