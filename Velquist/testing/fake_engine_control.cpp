/*
 * Each constructor opens a library by path and fills its struct's function pointers with dlsym, by
 * exact exported name. Opening a path the process has already loaded gives the same instance, so
 * these pointers act on the state the bridge's calls reach. When the library can't be opened the
 * constructor returns early and the pointers keep their initial values, so callers check before
 * the first call.
 */
#include <dlfcn.h>

#include "Velquist/testing/fake_engine.h"

namespace velquist::testing {

FakeEngineControl::FakeEngineControl(const char* libraryPath) {
  // RTLD_NOW makes an unresolved symbol fail here and not at a later call. RTLD_NODELETE keeps the
  // library mapped, so the pointers stay valid although the handle is not kept.
  void* h = dlopen(libraryPath, RTLD_NOW | RTLD_NODELETE);
  if (!h) return;
  auto get = [h](const char* name) { return dlsym(h, name); };
  // ok() tests this pointer alone; a missing export leaves just its own pointer null.
  reset = reinterpret_cast<FakeEngineResetFn>(get("FakeEngine_Reset"));
  callLog = reinterpret_cast<FakeEngineCallLogFn>(get("FakeEngine_CallLog"));
  setResult = reinterpret_cast<FakeEngineSetResultFn>(get("FakeEngine_SetResult"));
  setText = reinterpret_cast<FakeEngineSetTextFn>(get("FakeEngine_SetText"));
  setQueryAnswer = reinterpret_cast<FakeEngineSetQueryAnswerFn>(get("FakeEngine_SetQueryAnswer"));
  setQueryFiltering = reinterpret_cast<FakeEngineSetQueryFilteringFn>(get("FakeEngine_SetQueryFiltering"));
  setDelay = reinterpret_cast<FakeEngineSetDelayFn>(get("FakeEngine_SetDelay"));
  raise = reinterpret_cast<FakeEngineRaiseFn>(get("FakeEngine_Raise"));
  raiseText = reinterpret_cast<FakeEngineRaiseTextFn>(get("FakeEngine_RaiseText"));
  raiseQuote = reinterpret_cast<FakeEngineRaiseQuoteFn>(get("FakeEngine_RaiseQuote"));
  startPlayback = reinterpret_cast<FakeEngineStartPlaybackFn>(get("FakeEngine_StartPlayback"));
  stopPlayback = reinterpret_cast<FakeEngineStopPlaybackFn>(get("FakeEngine_StopPlayback"));
  callbackSet = reinterpret_cast<FakeEngineCallbackSetFn>(get("FakeEngine_CallbackSet"));
  liveObjects = reinterpret_cast<FakeEngineLiveObjectsFn>(get("FakeEngine_LiveObjects"));
}

}  // namespace velquist::testing

#include "Velquist/testing/recording_plotwick.h"

namespace velquist::testing {

RecordingPlotwickControl::RecordingPlotwickControl(const char* libraryPath) {
  void* h = dlopen(libraryPath, RTLD_NOW | RTLD_NODELETE);
  if (!h) return;
  reset = reinterpret_cast<RecordingPlotwickResetFn>(dlsym(h, "RecordingPlotwick_Reset"));
  callLog = reinterpret_cast<RecordingPlotwickCallLogFn>(dlsym(h, "RecordingPlotwick_CallLog"));
  liveObjects = reinterpret_cast<RecordingPlotwickLiveObjectsFn>(dlsym(h, "RecordingPlotwick_LiveObjects"));
  listEvent = reinterpret_cast<RecordingPlotwickListEventFn>(dlsym(h, "RecordingPlotwick_ListEvent"));
}

}  // namespace velquist::testing
