/*
 * Opens the component library and forwards calls to its three entry points. The constructor
 * settles what is usable: the function pointers are set together or all stay null, and each later
 * call tests its own pointer first. Failures to bind or to encode a path are posted to the sink.
 */
#include "Velquist/engine_link/plotwick_loader.h"

#include <dlfcn.h>

#include <cstdio>

#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/gbk_text.h"

namespace velquist {

PlotwickLoader::PlotwickLoader(const std::string& libraryPath, FeedbackSink& sink) : sink_(sink) {
  QString reason;
  module_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module_) {
    const char* e = dlerror();
    reason = QString::fromLocal8Bit(e ? e : "dlopen failed");
  } else {
    auto find = [this, &reason](const char* name) -> void* {
      // Clears any earlier error, so the text read after a failed lookup belongs to this name.
      dlerror();
      void* p = dlsym(module_, name);
      // The first failed lookup supplies the reason; later ones do not overwrite it.
      if (!p && reason.isEmpty()) {
        const char* e = dlerror();
        reason = QString::fromLocal8Bit(e ? e : name);
      }
      return p;
    };
    auto create = reinterpret_cast<CreatePlotwickFn>(find("Create_Plotwick"));
    auto stop = reinterpret_cast<StopPlotwickFn>(find("Stop_Plotwick"));
    auto newCreate = reinterpret_cast<NewCreateObjectFn>(find("NewCreate_Object"));
    // A library without its three exports is not used at all.
    if (create && stop && newCreate) {
      create_ = create;
      stop_ = stop;
      newCreate_ = newCreate;
    }
  }
  if (!reason.isEmpty()) {
    std::fprintf(stderr, "Velquist: component library %s not bound: %s\n", libraryPath.c_str(),
                 reason.toLocal8Bit().constData());
    sink_.PostLog(QStringLiteral("Velquist警告：界面组件库未加载，列表、标签栏和状态栏不显示：") + reason);
  }
}

bool PlotwickLoader::Create_Plotwick(int value, const QString& folder) {
  if (!create_) return false;
  std::string gbk;
  if (!ToGbkExact(folder, &gbk)) {
    sink_.PostLog(QStringLiteral("Velquist错误：路径含有GBK无法表示的字符，未发送给界面组件库：") + folder);
    return false;
  }
  threadId_ = create_(value, gbk.c_str());
  return true;
}

int PlotwickLoader::NewCreate_Object(PlotwickObject** variable, int kind) {
  if (!newCreate_) return 0;
  newCreate_(variable, kind);
  return 1;
}

void PlotwickLoader::Stop_Plotwick() {
  if (stopped_ || !stop_) return;
  // Set before the call, so a nested call also returns at once.
  stopped_ = true;
  stop_();
}

}  // namespace velquist
