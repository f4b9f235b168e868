// This test binary run again as a child process with one test selected, for
// tests that kill an engine the hard way. The child reports progress as
// lines on its standard output ("@@name value"), which the parent waits for.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace ostrevin::testing {

// Set in the child's environment; a child body skips itself without it.
inline constexpr char kChildEnv[] = "OSTREVIN_TEST_CHILD";

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills and reaps a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts /proc/self/exe --gtest_filter=test with kChildEnv=value and the
  // extra NAME=VALUE pairs added to this environment.
  bool Start(const std::string& test, const std::string& value,
             const std::vector<std::pair<std::string, std::string>>& extraEnv = {});
  // Waits up to timeoutMs for the next report "@@name ..." and returns its
  // rest in *value; false at the child's end or the timeout.
  bool WaitFor(const std::string& name, int timeoutMs, std::string* value = nullptr);
  void Kill(int signal);
  // Reaps the child; its wait status.
  int Wait();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// In the child: writes "@@name value" to standard output at once.
void Report(const std::string& name, const std::string& value = "");

}  // namespace ostrevin::testing
