/*
 * Turns a program path and its arguments into a desktop entry, and puts that entry on disk or
 * removes it. WriteAutostart has AutostartEntry build the bytes before it touches the disk, so
 * refused input changes nothing there. AutostartEntry in turn passes the program and each argument
 * through DesktopExecArgument. No state is shared between calls: the caller supplies the path.
 */
#include "Velquist/app/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velquist {

QString AutostartPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative value counts as unset; otherwise the entry's place would depend on the current
  // directory.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return QDir::cleanPath(base) + QStringLiteral("/autostart/OstrevinService.desktop");
}

QString DesktopExecArgument(const QString& arg) {
  QString quoted;
  quoted.reserve(arg.size() + 8);
  for (QChar c : arg) {
    switch (c.unicode()) {
      case '"':
      case '`':
      case '$':
      case '\\':
        quoted += QLatin1Char('\\');
        quoted += c;
        break;
      case '%':
        quoted += QStringLiteral("%%");
        break;
      default:
        quoted += c;
    }
  }
  // The string value's escaping comes on top of the Exec quoting.
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  // The outer quotes go on last, so the doubling doesn't touch them. Traced: a$b becomes a\$b,
  // then a\\$b; a lone backslash ends as four.
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool AutostartEntry(const QString& program, const QStringList& args, QByteArray* out) {
  QString exec = DesktopExecArgument(program);
  // The program is checked as well as its arguments: a newline in either would end the Exec line
  // early.
  for (const QString& a : QStringList(program) + args) {
    for (QChar c : a)
      if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  }
  for (const QString& a : args) exec += QLatin1Char(' ') + DesktopExecArgument(a);
  const QString text = QStringLiteral(
                           "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=OstrevinService\n"
                           "Exec=%1\n"
                           "Terminal=false\n")
                           .arg(exec);
  *out = text.toUtf8();
  return true;
}

bool WriteAutostart(const QString& path, const QString& program, const QStringList& args,
                    QString* error) {
  QByteArray bytes;
  if (!AutostartEntry(program, args, &bytes)) {
    *error = QStringLiteral("程序路径或配置目录含控制字符，无法写入自启动项");
    return false;
  }
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    *error = QStringLiteral("无法创建目录 ") + QFileInfo(path).absolutePath();
    return false;
  }
  QSaveFile f(path);
  // The bytes go to a temporary file that commit() renames over path, so a failure before that
  // leaves the previous entry in place.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    *error = path + QStringLiteral("：") + f.errorString();
    return false;
  }
  return true;
}

bool RemoveAutostart(const QString& path, QString* error) {
  QFile f(path);
  if (!f.exists() || f.remove()) return true;
  *error = path + QStringLiteral("：") + f.errorString();
  return false;
}

}  // namespace velquist
