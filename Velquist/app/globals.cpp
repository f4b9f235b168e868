/*
 * Wires the program's long-lived objects together and takes them apart again. Construction hands
 * out references and raw pointers into the VelquistGlobals object, so it lives on the heap and
 * keeps its address while its owner moves.
 */
#include "Velquist/app/globals.h"

#include <QDir>

namespace velquist {

std::unique_ptr<VelquistGlobals> CreateGlobals(const ProgramPaths& paths,
                                               std::unique_ptr<Prompts> prompts) {
  auto g = std::make_unique<VelquistGlobals>();
  g->paths = paths;
  g->prompts = prompts ? std::move(prompts) : std::make_unique<QtPrompts>(g->sink);
  QString keyError;
  g->secrets = SecretStore::Open(paths.KeyFile().toStdString(), &keyError);
  if (!g->secrets) {
    g->sink.PostLog(QStringLiteral("Velquist错误：密钥文件不可用，加密配置项无法保存：") + keyError);
  }
  // The secrets pointer is null when the key file could not be opened; the program still starts,
  // with that error logged.
  g->settings = std::make_unique<Settings>(paths.IniFile(), paths.dataHome, g->secrets.get(), &g->sink);
  g->route = std::make_unique<HostEventRoute>(g->sink);
  g->bridge = std::make_unique<OstrevinBridge>(QDir::cleanPath(paths.engineLibrary).toStdString(),
                                               g->state, *g->prompts, g->sink);
  g->loader = std::make_unique<PlotwickLoader>(QDir::cleanPath(paths.plotwickLibrary).toStdString(),
                                               g->sink);
  return g;
}

void ExitCleanup(VelquistGlobals& g) {
  if (g.cleanedUp) return;
  // Set before any work, so a call made from within a worker stop returns at once.
  g.cleanedUp = true;
  for (auto it = g.workerStops.rbegin(); it != g.workerStops.rend(); ++it) (*it)();
  g.workerStops.clear();
  g.bridge->Release();
  // Closed only after the stops and the release, so anything they log is still accepted into the
  // queue.
  g.sink.Close();
  g.list103.Destroy();
  g.statusBar.Destroy();
  g.list105.Destroy();
  g.list102.Destroy();
  g.list104.Destroy();
  g.tab101.Destroy();
  g.tab100.Destroy();
  g.tab401.Destroy();
  g.loader->Stop_Plotwick();
}

}  // namespace velquist
