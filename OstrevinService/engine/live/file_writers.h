// The live pipeline's calls into the data-file layer and the bar builders,
// in one place: each returns a plain success value and lets no error
// escape, so the worker loops need no knowledge of how the layer reports
// failures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ostrevin/records.h"

namespace ostrevin {

// Path of a data file (kind "tick", "sec5", "min1k", "min5k", "dayk"; empty
// key: the folder). False when it cannot be built (the layer has logged why).
bool LivePath(const char* kind, const std::string& key, const std::string& tradingDay, bool createFolders,
              std::string* out);

// Why a write failed: the writer's log line (GBK, not yet written) and
// whether the system refused the input or output (a full or failing disk)
// rather than the writer refusing the file (a damaged one).
struct WriteFailure {
  std::string line;
  bool io = false;
};

// Appends ticks; *count in: what the file is believed to hold; out: what it
// holds. True when the whole batch was stored; else *failure says why and
// nothing is logged.
bool LiveWriteTicks(const std::string& path, const std::vector<TickRecord>& ticks, int32_t* count,
                    const std::string& instrumentId, const std::string& tradingDay, WriteFailure* failure);
// 5-second file: the writer's result (1, 2, 3; negative on failure, with
// *failure filled and nothing logged).
int LiveWriteSec5(const std::string& path, const std::string& instrumentId, const std::string& tradingDay,
                  const std::vector<KlineBar>& closed, const KlineBar& open, int32_t* count, WriteFailure* failure);

// Bar building of one quote (the consumer, under quoteStateLock: no IO, no
// log line).
TickRecord LiveMakeTick(const QuoteSnapshot& snapshot, int64_t volumeDelta);
bool LiveUpdateBar(int64_t period, const TickRecord& tick, const TickRecord& previous, KlineBar* active,
                   KlineBar* closed);
bool LiveDayBar(const QuoteSnapshot& snapshot, KlineBar* day);
// The failure line of LiveDayBar (no lock held).
void LiveDayBarFailureLog();
// UpdateTime after the close (no intraday bar moves).
bool LiveAfterClose(const QuoteSnapshot& snapshot);

}  // namespace ostrevin
