/*
 * Takes the program from its arguments to its exit code, with one early return for each start that
 * cannot go on. Signals reach the GUI thread through a pipe: the handler writes a byte, and a
 * socket notifier in the event loop reads it and closes the windows. The local objects depend on
 * each other in order: the application outlives the notifier and the globals, and the globals
 * outlive the window.
 */
#include "Velquist/app/program_main.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <cstdio>

#include "Velquist/app/globals.h"
#include "Velquist/app/single_instance.h"
#include "Velquist/app/start_sequence.h"

namespace velquist {

namespace {

int g_signalPipe[2] = {-1, -1};
volatile sig_atomic_t g_stopSignal = 0;

// The write result can be ignored: if the pipe is full, unread bytes are already there to wake the
// notifier.
void OnSignal(int) {
  g_stopSignal = 1;
  char c = 1;
  // Nothing else is safe in a handler; the event loop reads the pipe.
  [[maybe_unused]] ssize_t r = ::write(g_signalPipe[1], &c, 1);
}

// Turns SIGTERM, SIGINT and SIGHUP into a close of every window on the GUI
// thread.
std::unique_ptr<QSocketNotifier> WatchSignals() {
  // O_NONBLOCK lets the draining loop below end once the pipe is empty and keeps the handler from
  // blocking. If the pipe cannot be made, no handler is installed and signals keep their previous
  // effect.
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  auto notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
    char buf[16];
    while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
    }
    QApplication::closeAllWindows();
    QCoreApplication::quit();
  });
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
  return notifier;
}

void ShowAlreadyRunning() {
  const QString text = QStringLiteral("Velquist正在运行！");
  const QString caption = QStringLiteral("运行提示：");
  // A modal box on this platform would wait for a click that nobody can give.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    std::fprintf(stderr, "%s%s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    return;
  }
  QMessageBox::warning(nullptr, caption, text, QMessageBox::Ok);
}

}  // namespace

bool StopSignalReceived() { return g_stopSignal != 0; }

int ProgramMain(int argc, char** argv, const ProgramHooks& hooks) {
  QApplication app(argc, argv);
  ProgramPaths paths;
  QString error;
  if (!ResolveProgramPaths(app.arguments().mid(1), QCoreApplication::applicationDirPath(), &paths,
                           &error)) {
    std::fprintf(stderr,
                 "Velquist: %s\nusage: Velquist [--config-dir DIR] [--engine-library FILE] "
                 "[--plotwick-library FILE]\n",
                 error.toLocal8Bit().constData());
    return 2;
  }
  if (!MakePrivateDir(paths.configDir)) {
    std::fprintf(stderr, "Velquist: cannot make %s\n", paths.configDir.toLocal8Bit().constData());
    return 1;
  }
  int lockFd = -1;
  std::string lockError;
  switch (EnsureSingleInstance(paths.lockFile.toStdString(), &lockFd, &lockError)) {
    case InstanceLock::Acquired:
      break;  // held, open, until the process ends
    case InstanceLock::HeldElsewhere:
      ShowAlreadyRunning();
      return 0;
    case InstanceLock::Failed:
      std::fprintf(stderr, "Velquist: cannot take the single-instance lock %s\n", lockError.c_str());
      return 1;
  }
  MakePrivateDir(paths.dataHome);
  // From here a signal ends the program through the event loop.
  std::unique_ptr<QSocketNotifier> signalWatch = WatchSignals();

  std::unique_ptr<VelquistGlobals> globals = CreateGlobals(paths);
  // Handlers first, then the route, then the engine, so that events raised during the start
  // already find their handler.
  if (hooks.beforeInit) hooks.beforeInit(*globals);
  InstallHostEventRoute(globals->route.get());
  StartEngine(*globals);
  if (qEnvironmentVariableIsSet("VELQUIST_TRACE_START")) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::fprintf(stderr, "velquist-start: init-returned %lld\n",
                 static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
  }

  std::unique_ptr<QWidget> window;
  if (hooks.makeMainWindow) window = hooks.makeMainWindow(*globals);
  // Also covers a hook that returns null.
  if (!window) {
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Velquist"));
    window->resize(888, 532);
  }
  window->show();
  app.exec();

  // The window is closed but still alive: its close handler has run, and
  // nothing delivered during the teardown finds a deleted widget.
  ExitCleanup(*globals);
  // The route belongs to globals, so the installed pointer is cleared before globals is destroyed
  // on return, but only after the cleanup, during which events may still arrive.
  InstallHostEventRoute(nullptr);
  window.reset();
  return 0;
}

}  // namespace velquist
