// The program starting itself again in the same process: after the normal
// end (window closed, workers joined, the engine released with its final
// flushes, the component library stopped) main() calls Exec, which runs
// execv("/proc/self/exe", argv) with the arguments the program was started
// with: same pid, same options, same settings. Every descriptor the
// program opens is O_CLOEXEC (the single-instance lock too), so the new
// image starts clean and takes the lock again.
//
// GUI thread, except requested(), which any thread may read.
#pragma once

#include <QString>

#include <atomic>
#include <string>
#include <vector>

namespace velquist {

class RestartRequest {
 public:
  // Copies argv at once: QApplication later removes the options it knows.
  // exe is what Exec runs (tests give another file).
  RestartRequest(int argc, char** argv, std::string exe = "/proc/self/exe");

  // Whether a restart can run: exe resolves to an executable file and the
  // arguments were kept. False and *why (a sentence) otherwise.
  bool Check(QString* why) const;

  // Marks the end of this run as a restart; Cancel undoes it (a signal
  // that ends the program never restarts it).
  void Request() { requested_.store(true); }
  void Cancel() { requested_.store(false); }
  bool requested() const { return requested_.load(); }

  // execv(exe, argv). Returns only when that failed, with *why.
  bool Exec(QString* why);

  const std::vector<std::string>& arguments() const { return args_; }

 private:
  std::vector<std::string> args_;
  std::string exe_;
  std::atomic<bool> requested_{false};
};

}  // namespace velquist
