// The rows of the subscribed-quotes list (list 103) as engine threads feed
// them. A quote is formatted and handed to the list on the thread that
// delivers it; nothing here waits for the GUI thread.
//
// Which quotes reach the list:
//  - the first quote of an instrument always adds its row;
//  - later ones only while the row is on screen (the visible set the list
//    reported last); rows scrolled into view are brought up to date by
//    OnVisibleKeys from the engine's in-memory cache, at most once a second;
//  - after RemoveCode (unsubscribe) the instrument's quotes are dropped
//    until it is subscribed again, so a quote already queued does not bring
//    the row back.
// Codes are compared whole and case-sensitively ("a2601" is not "ta2601").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ostrevin/records.h"

class ObjectList;

namespace velquist {

class QuoteRows {
 public:
  using CodeSet = std::unordered_set<std::string>;
  // Fetches the engine's latest snapshots of a comma list of codes.
  using CacheQuery = std::function<std::vector<QuoteSnapshot>(const std::string& codes)>;
  // True while a code is subscribed (the bridge's registry).
  using SubscribedTest = std::function<bool(const std::string& code)>;
  // Milliseconds of a steady clock.
  using Clock = std::function<int64_t()>;

  QuoteRows(CacheQuery query, SubscribedTest subscribed, Clock clock = {});

  // The list the rows go to; null (the default) drops rows. Set on the GUI
  // thread once the list exists, cleared before it goes.
  void SetList(ObjectList* list);

  // An EventQuote or EventTdQuote: code is the instrument at a (may be
  // null), quote the snapshot at b (may be null); both are read before this
  // returns. Any thread.
  void OnQuote(const char* code, const QuoteSnapshot* quote);

  // The list's 441201 event: reason (1 rows appended, 2 drag, 3 line, 0
  // other) and its keys text ("@_C,@_B,"). Any thread; may call the list.
  void OnVisibleKeys(int reason, std::string_view keys);

  // The user unsubscribed code: its row goes (exact key), late quotes too.
  void RemoveCode(const std::string& code);

  // For tests.
  bool IsShown(const std::string& code) const;
  bool IsVisible(const std::string& code) const;

  // The codes of a keys text in order ("@_C,@_B," gives C, B).
  static std::vector<std::string> CodesOfKeys(std::string_view keys);

 private:
  bool WantsRow(const std::string& code);
  void Upsert(const QuoteSnapshot& q);

  CacheQuery query_;
  SubscribedTest subscribed_;
  Clock clock_;

  std::mutex listMutex_;  // guards list_; never held across a list call
  ObjectList* list_ = nullptr;

  mutable std::mutex shownMutex_;
  CodeSet shown_;    // instruments that have had a row
  CodeSet removed_;  // unsubscribed; their quotes are dropped

  // The visible set is never changed in place: OnVisibleKeys builds a new
  // one and swaps the pointer; readers take a copy of the pointer.
  mutable std::mutex visibleMutex_;
  std::shared_ptr<const CodeSet> visible_;

  std::mutex refreshMutex_;  // PreviousVisibleCodes and the last refresh time
  std::shared_ptr<const CodeSet> previousVisible_;
  int64_t lastRefreshMs_ = 0;
  bool refreshedOnce_ = false;
};

}  // namespace velquist
