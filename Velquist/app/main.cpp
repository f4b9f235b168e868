// Velquist: the desktop program of the market-data centre.
#include <cstdio>

#include "Velquist/app/main_window_factory.h"
#include "Velquist/app/restart.h"

int main(int argc, char** argv) {
  // The arguments as given, before QApplication takes its own options out.
  velquist::RestartRequest restart(argc, argv);
  const int code = velquist::ProgramMain(argc, argv, velquist::MainWindowHooks(&restart));
  if (!restart.requested() || velquist::StopSignalReceived()) return code;
  // Everything has been released the normal way; start again in this
  // process, with the same arguments.
  QString why;
  restart.Exec(&why);
  std::fprintf(stderr, "Velquist: restart failed: %s\n", why.toLocal8Bit().constData());
  return 1;
}
