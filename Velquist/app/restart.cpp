/*
 * Keeps a copy of the start arguments and replaces the running process image with them. Check()
 * tests the conditions beforehand, while a restart can still be refused; neither it nor Exec()
 * looks at the requested flag.
 */
#include "Velquist/app/restart.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velquist {

RestartRequest::RestartRequest(int argc, char** argv, std::string exe) : exe_(std::move(exe)) {
  // A null argv leaves args_ empty, which Check() reports.
  for (int i = 0; i < argc && argv && argv[i]; ++i) args_.emplace_back(argv[i]);
}

bool RestartRequest::Check(QString* why) const {
  if (args_.empty()) {
    *why = QStringLiteral("启动参数未保存");
    return false;
  }
  char resolved[PATH_MAX];
  if (!::realpath(exe_.c_str(), resolved)) {
    *why = QStringLiteral("程序文件%1无法解析：%2")
               .arg(QString::fromStdString(exe_), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  if (::access(resolved, X_OK) != 0) {
    *why = QStringLiteral("程序文件%1不可执行：%2")
               .arg(QString::fromLocal8Bit(resolved), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  return true;
}

bool RestartRequest::Exec(QString* why) {
  std::vector<char*> argv;
  argv.reserve(args_.size() + 1);
  for (std::string& a : args_) argv.push_back(a.data());
  // execv() needs the closing null. The pointers refer into args_, which must stay unchanged until
  // the call.
  argv.push_back(nullptr);
  // execv() drops unflushed stdio buffers with the old image.
  std::fflush(stdout);
  std::fflush(stderr);
  ::execv(exe_.c_str(), argv.data());
  *why = QStringLiteral("execv %1: %2")
             .arg(QString::fromStdString(exe_), QString::fromLocal8Bit(std::strerror(errno)));
  return false;
}

}  // namespace velquist
