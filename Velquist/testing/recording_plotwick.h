// Control functions of the recording libPlotwick.so stub, a test double
// built from include/plotwick/. Every export and every operation of the
// objects it makes (TabGroup, ObjectStatus, ObjectList; other kinds are
// refused) is appended to a call log as one line, "<Kind>#<n>.<Operation>(
// <texts and numbers>)" or "<Export>(...)"; with RECORDING_PLOTWICK_LOG set
// the lines are also appended to that file (it may be the fake engine's log,
// to see both in one order).
//
// The objects keep a little state so a host can be tested against them:
// IsCreated is true after Create; lists keep their rows (SetRows replaces,
// UpsertRow replaces the row with the same "@_" key or appends, RemoveRow
// removes the row with that exact "@_" key or the first containing the
// text, ClearRows and SetColumns empty them; GetRowCount, CopyRows);
// ObjectList::Create keeps the callback (RecordingPlotwick_ListEvent raises
// an event on it); TabGroup::Create selects item 1 (its callback runs once)
// and SelectItem calls back for items 1..count of the "|" names.
// Create_Plotwick returns 4242. Widgets: none (null).
#pragma once

#include <cstdint>

extern "C" {
using RecordingPlotwickResetFn = void (*)();
using RecordingPlotwickCallLogFn = const char* (*)();  // a copy valid until the next call
using RecordingPlotwickLiveObjectsFn = int (*)();
// Raises an event on the list made with that id: (id, event, a, b = text).
using RecordingPlotwickListEventFn = int (*)(int listId, int event, int a, const char* text);
}

namespace velquist::testing {

struct RecordingPlotwickControl {
  explicit RecordingPlotwickControl(const char* libraryPath);
  bool ok() const { return reset != nullptr; }

  RecordingPlotwickResetFn reset = nullptr;
  RecordingPlotwickCallLogFn callLog = nullptr;
  RecordingPlotwickLiveObjectsFn liveObjects = nullptr;
  RecordingPlotwickListEventFn listEvent = nullptr;
};

}  // namespace velquist::testing
