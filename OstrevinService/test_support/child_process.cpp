/*
 * Runs one gtest case of the current test binary in a child process and lets the parent follow its
 * progress. Start launches the binary again with a filter, extra environment variables and its
 * standard output on a pipe. The child calls Report to write "@@name value" lines, which WaitFor
 * reads in the parent. A positive pid_ means a child not yet reaped, and the destructor kills and
 * reaps it.
 */
#include "OstrevinService/test_support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace ostrevin::testing {

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    Kill(SIGKILL);
    Wait();
  }
  if (out_ >= 0) ::close(out_);
}

bool ChildProcess::Start(const std::string& test, const std::string& value,
                         const std::vector<std::pair<std::string, std::string>>& extraEnv) {
  int fds[2];
  // Close-on-exec keeps both ends out of the child; the copy made on its standard output doesn't
  // inherit the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kChildEnv) + "=" + value);
  for (const auto& [k, v] : extraEnv) env.push_back(k + "=" + v);
  std::vector<char*> envp;
  // Pointers are taken once env is complete, since growing it would move the strings.
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + test;
  char* argv[] = {exe.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  const int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    pid_ = -1;
    return false;
  }
  out_ = fds[0];
  return true;
}

bool ChildProcess::WaitFor(const std::string& name, int timeoutMs, std::string* value) {
  const std::string tag = "@@" + name;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t nl;
    while ((nl = buffered_.find('\n')) != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      // For "ready", "@@ready" and "@@ready 5" match, "@@readyish" doesn't. Lines passed over are
      // discarded, so names must be awaited in the order reported.
      if (line.compare(0, tag.size(), tag) == 0 && (line.size() == tag.size() || line[tag.size()] == ' ')) {
        if (value) *value = line.size() > tag.size() ? line.substr(tag.size() + 1) : std::string();
        return true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (out_ < 0 || left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      ::close(out_);
      // The child's end is closed; later calls search just the buffer.
      out_ = -1;
      return false;
    }
    buffered_.append(buf, static_cast<size_t>(n));
  }
}

void ChildProcess::Kill(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

int ChildProcess::Wait() {
  int status = 0;
  if (pid_ > 0) {
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  return status;
}

void Report(const std::string& name, const std::string& value) {
  std::string line = "@@" + name;
  if (!value.empty()) line += " " + value;
  line += "\n";
  // One direct write, so no stdio buffer can lose the line when the child is killed.
  ssize_t ignored = ::write(STDOUT_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace ostrevin::testing
