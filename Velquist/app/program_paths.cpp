/*
 * Turns the command line and the XDG environment into the program's paths, and makes folders
 * private to the user. Options are read first; a path they leave unset then falls back to an XDG
 * folder or the executable's folder. The result is built in a local and copied to *out at the end,
 * so a failed parse leaves the caller's struct as it was.
 */
#include "Velquist/app/program_paths.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>

namespace velquist {

namespace {

// An XDG variable counts only when it holds an absolute path.
QString XdgDir(const char* var, const QString& fallbackUnderHome) {
  QString v = qEnvironmentVariable(var);
  if (!v.isEmpty() && QDir::isAbsolutePath(v)) return QDir::cleanPath(v);
  return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + fallbackUnderHome);
}

}  // namespace

bool ResolveProgramPaths(const QStringList& args, const QString& exeDir, ProgramPaths* out,
                         QString* error) {
  QString configDir, engine, plotwick;
  for (int i = 0; i < args.size(); ++i) {
    QString a = args[i];
    QString value;
    bool inlineValue = false;
    int eq = a.indexOf(QLatin1Char('='));
    // Both "--name=value" and "--name value" work. The first '=' splits, so --config-dir=/a=b
    // gives /a=b.
    if (a.startsWith(QLatin1String("--")) && eq > 0) {
      value = a.mid(eq + 1);
      a = a.left(eq);
      inlineValue = true;
    }
    QString* target = a == QLatin1String("--config-dir")         ? &configDir
                      : a == QLatin1String("--engine-library")   ? &engine
                      : a == QLatin1String("--plotwick-library") ? &plotwick
                                                                 : nullptr;
    if (!target) {
      *error = QStringLiteral("unknown option %1").arg(args[i]);
      return false;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        *error = QStringLiteral("%1 needs a value").arg(a);
        return false;
      }
      value = args[++i];
    }
    // An empty value must stop here, because an empty string below means the option was not given.
    if (value.isEmpty()) {
      *error = QStringLiteral("%1 needs a value").arg(a);
      return false;
    }
    *target = QFileInfo(value).absoluteFilePath();
  }
  ProgramPaths p;
  p.configDir = configDir.isEmpty() ? XdgDir("XDG_CONFIG_HOME", ".config") + "/Velquist"
                                    : QDir::cleanPath(configDir);
  p.dataHome = XdgDir("XDG_DATA_HOME", ".local/share") + "/Velquist";
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // In the runtime folder the lock does not depend on --config-dir; in the fallback, two config
  // folders have two locks.
  p.lockFile = (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
                   ? QDir::cleanPath(runtime) + "/Velquist.lock"
                   : p.configDir + "/Velquist.lock";
  p.engineLibrary = engine.isEmpty() ? exeDir + "/libOstrevin.so" : engine;
  p.plotwickLibrary = plotwick.isEmpty() ? exeDir + "/libPlotwick.so" : plotwick;
  *out = p;
  return true;
}

bool MakePrivateDir(const QString& dir) {
  QFileInfo info(dir);
  if (info.isDir()) return true;
  QString parent = info.absolutePath();
  // mkdir() makes a single level, so the parents must exist first. The root is its own parent.
  if (parent != info.absoluteFilePath() && !QFileInfo(parent).isDir()) {
    if (!QDir().mkpath(parent)) return false;
  }
  QByteArray path = QFile::encodeName(dir);
  // A failed mkdir() is no error if another process made the folder in the meantime.
  if (::mkdir(path.constData(), 0700) != 0 && !QFileInfo(dir).isDir()) return false;
  return QFileInfo(dir).isDir();
}

}  // namespace velquist
