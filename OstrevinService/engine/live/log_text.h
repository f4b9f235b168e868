// Log lines composed now and written later, after the locks held while
// composing them are released.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrevin {

// Formats a UTF-8 source-literal format (converted to GBK first) with GBK
// or ASCII arguments, cut to 1023 bytes, like WriteLogf.
std::string LogText(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));

// Events and log lines collected under locks and raised after them.
struct Outbox {
  struct Event {
    int code;
    intptr_t a;
    intptr_t b;
    std::string text;  // when textInA: a points at it
    bool textInA;
  };
  std::vector<Event> events;
  std::vector<std::string> logs;

  void Log(std::string line) { logs.push_back(std::move(line)); }
  void Post(int code, intptr_t a, intptr_t b) { events.push_back({code, a, b, {}, false}); }
  void PostText(int code, std::string text, intptr_t b) { events.push_back({code, 0, b, std::move(text), true}); }
  // Raises the events, then writes the lines, each kind in the order
  // collected. Call with no lock held.
  void Flush();
};

}  // namespace ostrevin
