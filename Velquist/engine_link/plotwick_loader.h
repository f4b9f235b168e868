// PlotwickLoader: the program's binding to libPlotwick.so.
//
// Construction dlopens the library (RTLD_NOW | RTLD_NODELETE; never closed:
// its widgets and queued events refer to its code) and resolves the exports
// Create_Plotwick, Stop_Plotwick and NewCreate_Object at once. A missing
// library or export is reported once on stderr and as a log line (no box);
// the operations needing it then do nothing and return 0, and every object
// variable keeps its do-nothing proxy (plotwick_proxies.h).
//
// GUI thread only.
#pragma once

#include <QString>

#include <string>

#include "plotwick/plotwick.h"

namespace velquist {

class FeedbackSink;

class PlotwickLoader {
 public:
  PlotwickLoader(const std::string& libraryPath, FeedbackSink& sink);
  PlotwickLoader(const PlotwickLoader&) = delete;
  PlotwickLoader& operator=(const PlotwickLoader&) = delete;

  bool IsLoaded() const { return newCreate_ != nullptr; }

  // Starts the library with its settings folder (Velquist passes its config
  // folder, so Plotwick.ini sits beside Velquist.ini). True when the
  // library's Create_Plotwick ran; ThreadId() is then its dispatch thread.
  // A folder GBK cannot spell is reported and not sent (false).
  bool Create_Plotwick(int value, const QString& folder);
  int ThreadId() const { return threadId_; }

  // The library's NewCreate_Object on *variable: 1 when called, 0 without
  // the library. Use PlotwickVariable::Create rather than this directly.
  int NewCreate_Object(PlotwickObject** variable, int kind);

  // The library's Stop_Plotwick, the first time only (after every object's
  // Destroy).
  void Stop_Plotwick();

 private:
  FeedbackSink& sink_;
  void* module_ = nullptr;
  CreatePlotwickFn create_ = nullptr;
  StopPlotwickFn stop_ = nullptr;
  NewCreateObjectFn newCreate_ = nullptr;
  int threadId_ = 0;
  bool stopped_ = false;
};

}  // namespace velquist
