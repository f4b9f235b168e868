// The five exported functions of libPlotwick.so and the one library object
// behind them (built on first use, never destroyed: the library is never
// unloaded, and objects keep references into it).
#include <QApplication>
#include <QThread>

#include "Plotwick/components/dispatch_thread.h"
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/library_context.h"
#include "common/qt/fonts.h"
#include "common/qt/qt_text.h"
#include "plotwick/plotwick.h"

namespace plotwick {
namespace {

class PlotwickLibrary {
 public:
  PlotwickLibrary() : dispatch_thread_(context_.dispatch()) {}

  int Create(const char* folder) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return 0;
    context_.SetSettingsFolder(ostrevin::GbkPathToUtf8(folder ? folder : ""));
    ostrevin::InstallFontSubstitutions();
    const int id = dispatch_thread_.Start();
    context_.set_started(true);
    return id;
  }

  int Stop() {
    context_.set_started(false);
    dispatch_thread_.Stop();
    return 1;
  }

  LibraryContext& context() { return context_; }
  DispatchThread& dispatch_thread() { return dispatch_thread_; }

 private:
  LibraryContext context_;
  DispatchThread dispatch_thread_;
};

PlotwickLibrary& Library() {
  static PlotwickLibrary* library = new PlotwickLibrary();  // never freed, see above
  return *library;
}

}  // namespace
}  // namespace plotwick

extern "C" {

int Create_Plotwick(int /*value: kept by the old interface, never read*/, const char* folder) {
  return plotwick::Library().Create(folder);
}

int Stop_Plotwick() { return plotwick::Library().Stop(); }

void NewCreate_Object(PlotwickObject** variable, int kind) {
  plotwick::NewCreateObject(plotwick::Library().context(), variable, kind);
}

const char* GetPlotwickVersion() { return "Plotwick UI component library 1.0 (December 2026)"; }

int PostPlotwickMessage(int threadId, uint32_t message, const char* code, const void* record, size_t size) {
  return plotwick::Library().dispatch_thread().Post(threadId, message, code, record, size);
}

}  // extern "C"
