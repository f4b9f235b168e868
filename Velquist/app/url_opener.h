// Opens a URL with the desktop's default handler (the user's browser),
// behind a seam so tests see what would be opened. Never through a shell.
#pragma once

#include <QDesktopServices>
#include <QUrl>

namespace velquist {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // True when a handler took the URL.
  virtual bool Open(const QUrl& url) = 0;
};

class DesktopUrlOpener : public UrlOpener {
 public:
  bool Open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

}  // namespace velquist
