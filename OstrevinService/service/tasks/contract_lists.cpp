// Contract-list operations of the engine object. Each returns a buffer of
// the calling thread, valid until that thread's next call of the same
// operation.
#include "OstrevinService/service/tasks/contract_lists.h"

#include <cstring>
#include <string_view>
#include <unordered_set>

#include "OstrevinService/core/log.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/main_contracts.h"
#include "OstrevinService/service/slots.h"

namespace ostrevin {

const char* CopyListCut(const std::string& list, char* buf, size_t bufSize, const char* what) {
  std::memset(buf, 0, bufSize);
  size_t n = list.size();
  // A list of exactly bufSize bytes is already too long, since the terminator takes one.
  if (n >= bufSize) {
    // The search includes index bufSize - 1, because a comma right there means the bytes before it
    // are whole ids. For "ab,cd,ef" and 6 bytes the comma at 5 is found and "ab,cd" stays; with 5
    // bytes the search starts at 4, finds the comma at 2 and leaves "ab".
    size_t comma = list.rfind(',', bufSize - 1);
    // Without a comma in reach not even the first id fits, and the result is empty.
    n = comma == std::string::npos ? 0 : comma;
    WriteLogf("QVAPI警告：%s列表长度%zu字节超出缓冲区%zu字节，已截断为%zu字节（保留完整合约代码）。", what,
              list.size(), bufSize - 1, n);
  }
  std::memcpy(buf, list.data(), n);
  return buf;
}

namespace slot {

const char* GetMainContracts(BaseInfoDb& db, int kind) {
  thread_local char buf[1024];
  // A kind other than 1 or 2 gives an empty text without asking the database.
  return CopyListCut(kind == 1 || kind == 2 ? GetMainInstrumentList(db, kind) : std::string(), buf, sizeof buf,
                     "GetMainContracts");
}

const char* GetNightProducts(BaseInfoDb& db) {
  thread_local char buf[1024];
  return CopyListCut(GetNightProductList(db), buf, sizeof buf, "GetNightProducts");
}

const char* GetNightInstruments(BaseInfoDb& db) {
  thread_local char buf[4096];
  std::string products = GetNightProductList(db);
  return CopyListCut(GetNightInstrumentList(db, products.c_str()), buf, sizeof buf, "GetNightInstruments");
}

const char* GetNightMainContracts(BaseInfoDb& db, int kind) {
  thread_local char buf[1024];
  std::string products = GetNightProductList(db);
  return CopyListCut(kind == 1 || kind == 2 ? GetNightMainList(db, kind, products.c_str()) : std::string(), buf,
                     sizeof buf, "GetNightMainContracts");
}

const char* GetProductInstruments(BaseInfoDb& db, const char* products) {
  thread_local char buf[16384];
  if (db.InstrumentIndexSize() == 0 && !db.IsOpen()) EnsureBaseDbOpen(db);
  // The views point into products, which therefore has to stay unchanged during the call.
  std::unordered_set<std::string_view> wanted;
  std::string_view rest = products ? std::string_view(products) : std::string_view();
  // Settled before the split: null or "" selects every product, whereas "," names none, leaves
  // wanted empty and gives an empty list.
  bool all = rest.empty();
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view piece = rest.substr(0, comma);
    // Empty pieces are dropped, so ",cu,,nothing" yields just "cu" and "nothing".
    if (!piece.empty()) wanted.insert(piece);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  std::string list;
  if (all || !wanted.empty()) {
    for (const auto& [id, entry] : db.InstrumentIndexCopy()) {
      if (id.empty() || (!all && wanted.count(entry.productId) == 0)) continue;
      if (!list.empty()) list += ',';
      list += id;
    }
  }
  return CopyListCut(list, buf, sizeof buf, "GetProductInstruments");
}

}  // namespace slot
}  // namespace ostrevin
