// Where Velquist keeps its files, from the command line and the XDG
// variables. All paths are absolute; the program never changes directory.
//
//   --config-dir DIR        Velquist.ini, secret.key (else
//                           $XDG_CONFIG_HOME/Velquist, ~/.config/Velquist)
//   --engine-library FILE   else <exe dir>/libOstrevin.so
//   --plotwick-library FILE else <exe dir>/libPlotwick.so
// The data home is $XDG_DATA_HOME/Velquist (~/.local/share/Velquist); the
// single-instance lock is $XDG_RUNTIME_DIR/Velquist.lock, or Velquist.lock
// in the config folder when there is no runtime folder.
#pragma once

#include <QString>
#include <QStringList>

namespace velquist {

struct ProgramPaths {
  QString configDir;
  QString dataHome;
  QString lockFile;
  QString engineLibrary;
  QString plotwickLibrary;

  QString IniFile() const { return configDir + QStringLiteral("/Velquist.ini"); }
  QString KeyFile() const { return configDir + QStringLiteral("/secret.key"); }
};

// args without the program name (Qt's own options already taken out).
// False and *error for an unknown option or one without its value.
bool ResolveProgramPaths(const QStringList& args, const QString& exeDir, ProgramPaths* out,
                         QString* error);

// Makes dir and its missing parents; a folder it makes itself gets mode
// 0700. False when dir is not a folder afterwards.
bool MakePrivateDir(const QString& dir);

}  // namespace velquist
