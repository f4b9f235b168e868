// Control functions of the fake libOstrevin.so, a test double built from
// include/ostrevin/. Tests reach them with dlsym on the same library the
// bridge loaded (FakeEngineControl below does it), or, for a Velquist
// process started by a test, through the environment:
//   FAKE_ENGINE_LOG=<file>  every call is appended there as one line.
//
// Behaviour:
//  - Every operation appends "Name(arg,arg,...)" to the call log (texts as
//    given, flags 0/1, the callback as "set" or "null"; Subscribe and
//    Unsubscribe list their codes joined by "|").
//  - Integer results are 0 unless FakeEngine_SetResult set one for the
//    operation's name; text results "" unless FakeEngine_SetText did.
//  - A text result lives in one buffer per operation that the next call of
//    that operation overwrites (first filled with 'X'), as the engine's do.
//  - Query answers come from FakeEngine_SetQueryAnswer per type name (a
//    JSON query first looks for type + "#json"; case
//    kept); the answer is copied into a per-thread buffer that the next
//    Query on that thread overwrites. No answer set: 0 and *out null.
//  - FakeEngine_SetQueryFiltering(1) makes "Products" and "Instruments"
//    record answers select rows as the engine does: the first non-empty list
//    (instruments cut at 767 bytes, products at 255), whole codes, futures
//    only unless the class flag is set. Off by default and after Reset.
//  - FakeEngine_Raise calls the HostCallback given to Init on the calling
//    thread; the Raise*Text and RaiseQuote forms pass a heap copy that is
//    freed as soon as the callback returns (so a kept pointer is caught).
//  - TestDataCenter and DeleteDataClass wait for a delay first when one is
//    set (FakeEngine_SetDelay, or FAKE_ENGINE_DELAYS="Op=ms,..." in the
//    environment), as the engine's test and final flushes take time.
//  - Playback: a thread of the fake raises EventQuote with the given
//    snapshots at a pace, until stopped.
// Variants of the library (compile definitions): FAKE_ENGINE_NO_FACTORY (no
// CreateDataClass), FAKE_ENGINE_NULL_OBJECT (CreateDataClass returns null),
// FAKE_ENGINE_NO_DELETE (no DeleteDataClass).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ostrevin/records.h"

extern "C" {
using FakeEngineResetFn = void (*)();
using FakeEngineCallLogFn = const char* (*)();  // a copy valid until the next call
using FakeEngineSetResultFn = void (*)(const char* operation, int result);
using FakeEngineSetTextFn = void (*)(const char* operation, const char* text);
using FakeEngineSetQueryAnswerFn = void (*)(const char* type, int result, const void* data,
                                            size_t size);
using FakeEngineSetQueryFilteringFn = void (*)(int on);
// TestDataCenter and DeleteDataClass sleep this long (0: no delay).
using FakeEngineSetDelayFn = void (*)(const char* operation, int ms);
using FakeEngineRaiseFn = int (*)(int code, intptr_t a, intptr_t b);
using FakeEngineRaiseTextFn = int (*)(int code, intptr_t a, const char* text);  // b = copy
using FakeEngineRaiseQuoteFn = int (*)(int code, const QuoteSnapshot* quote);   // a = b = copy
using FakeEngineStartPlaybackFn = void (*)(const QuoteSnapshot* quotes, size_t count,
                                           int quotesPerSecond);
using FakeEngineStopPlaybackFn = uint64_t (*)();  // returns how many were raised
using FakeEngineCallbackSetFn = int (*)();        // 1 when Init gave a callback
using FakeEngineLiveObjectsFn = int (*)();        // objects created and not deleted
}

namespace velquist::testing {

// The control functions of a loaded fake (dlopen of the same path returns
// the bridge's handle).
struct FakeEngineControl {
  explicit FakeEngineControl(const char* libraryPath);
  bool ok() const { return reset != nullptr; }

  FakeEngineResetFn reset = nullptr;
  FakeEngineCallLogFn callLog = nullptr;
  FakeEngineSetResultFn setResult = nullptr;
  FakeEngineSetTextFn setText = nullptr;
  FakeEngineSetQueryAnswerFn setQueryAnswer = nullptr;
  FakeEngineSetQueryFilteringFn setQueryFiltering = nullptr;
  FakeEngineSetDelayFn setDelay = nullptr;
  FakeEngineRaiseFn raise = nullptr;
  FakeEngineRaiseTextFn raiseText = nullptr;
  FakeEngineRaiseQuoteFn raiseQuote = nullptr;
  FakeEngineStartPlaybackFn startPlayback = nullptr;
  FakeEngineStopPlaybackFn stopPlayback = nullptr;
  FakeEngineCallbackSetFn callbackSet = nullptr;
  FakeEngineLiveObjectsFn liveObjects = nullptr;
};

}  // namespace velquist::testing
