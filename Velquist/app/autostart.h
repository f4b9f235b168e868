// Start with the desktop session: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/OstrevinService.desktop (~/.config when the
// variable is unset or not absolute). Desktop sessions start what it names
// when the user logs in; a console login does not.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velquist {

// Where the entry lives for the current environment.
QString AutostartPath();

// One argument of an Exec line, quoted as desktop entries read it back:
// inside double quotes '"', '`', '$' and '\' take a backslash, '%'
// is doubled, and the value's own escaping then doubles every backslash.
QString DesktopExecArgument(const QString& arg);

// The entry's bytes (UTF-8) for a program and its arguments. False when an
// argument holds a control character, which an Exec line cannot carry.
bool AutostartEntry(const QString& program, const QStringList& args, QByteArray* out);

// Writes the entry atomically (a complete file or the old one, never half),
// making the folder when missing. False and *error on failure.
bool WriteAutostart(const QString& path, const QString& program, const QStringList& args,
                    QString* error);
// Deletes the entry; a missing entry counts as deleted.
bool RemoveAutostart(const QString& path, QString* error);

}  // namespace velquist
