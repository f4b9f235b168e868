// The engine object's teardown step for the base database: save it when
// this session changed it (a database never opened has nothing to save).
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/slots.h"

namespace ostrevin::slot {

void SaveBaseDatabase(BaseInfoDb& db) {
  if (db.IsOpen() && db.IsModified()) db.SaveToFile();
}

}  // namespace ostrevin::slot
