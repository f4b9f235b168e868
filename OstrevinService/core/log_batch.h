// Log lines formatted while a lock is held and written after it is released:
// the host callback that receives them may block or call back into us.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ostrevin {

class LogBatch {
 public:
  LogBatch() = default;
  LogBatch(const LogBatch&) = delete;
  LogBatch& operator=(const LogBatch&) = delete;
  ~LogBatch() { Flush(); }
  // Same contract as WriteLogf: a UTF-8 literal format, GBK/ASCII arguments.
  void Add(const char* utf8Format, ...) __attribute__((format(printf, 2, 3)));
  // A line already in internal text, as WriteLog takes it.
  void AddLine(std::string line) { lines_.push_back(std::move(line)); }
  // Writes the collected lines in order. Call without holding locks.
  void Flush();

 private:
  std::vector<std::string> lines_;
};

}  // namespace ostrevin
