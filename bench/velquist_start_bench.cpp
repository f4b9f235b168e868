// Start-up time of the desktop program as a new user meets it: the Velquist
// executable beside this program, the real libOstrevin.so beside it,
// offscreen, fresh XDG folders each run. Measures exec to the return of the
// engine's Init and to the main window's first paint (the program prints
// both moments with VELQUIST_TRACE_START).
// Target: under 1 s in every one of 20 runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

long long NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string ExeDir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// One start; the time to Init's return in ms (and to the main window's
// first paint in *paintMs), or a negative value.
double RunOnce(const std::string& exe, const std::string& home, double* paintMs) {
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return -1;
  std::string cfg = "XDG_CONFIG_HOME=" + home + "/config";
  std::string data = "XDG_DATA_HOME=" + home + "/data";
  std::string run = "XDG_RUNTIME_DIR=" + home;
  long long start = NowNs();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("VELQUIST_TRACE_START", "1", 1);
    putenv(cfg.data());
    putenv(data.data());
    putenv(run.data());
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  std::string text;
  char buf[4096];
  long long at = -1;
  for (;;) {
    ssize_t n = read(err[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    size_t p = text.find("velquist-start: init-returned ");
    size_t q = text.find("velquist-start: first-paint ");
    if (p != std::string::npos && q != std::string::npos && text.find('\n', q) != std::string::npos) {
      at = std::atoll(text.c_str() + p + std::strlen("velquist-start: init-returned "));
      *paintMs = static_cast<double>(std::atoll(text.c_str() + q + std::strlen("velquist-start: first-paint ")) -
                                     start) / 1e6;
      break;
    }
  }
  kill(pid, SIGTERM);
  // Drain the rest so the child never blocks on a full pipe while exiting.
  while (read(err[0], buf, sizeof buf) > 0) {
  }
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (at < 0) {
    std::fprintf(stderr, "no start trace; the program said:\n%s\n", text.c_str());
    return -1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "exit status %d after SIGTERM\n", status);
  }
  return static_cast<double>(at - start) / 1e6;
}

}  // namespace

int main() {
  const std::string dir = ExeDir();
  const std::string exe = dir + "/Velquist";
  if (access(exe.c_str(), X_OK) != 0 || access((dir + "/libOstrevin.so").c_str(), R_OK) != 0) {
    std::printf("velquist_start_bench: needs Velquist and libOstrevin.so in %s\n", dir.c_str());
    return 1;
  }
  char tmpl[] = "/tmp/velquist_start_bench_XXXXXX";
  const std::string base = mkdtemp(tmpl);
  std::vector<double> ms, paint;
  for (int i = 0; i < 20; ++i) {
    std::string home = base + "/run" + std::to_string(i);
    std::filesystem::create_directories(home);
    double p = -1;
    double t = RunOnce(exe, home, &p);
    if (t < 0) return 1;
    ms.push_back(t);
    paint.push_back(p);
  }
  std::filesystem::remove_all(base);
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("Velquist start, exec to Init's return (real engine, offscreen, new user), 20 runs:\n ");
  for (double t : ms) std::printf(" %.1f", t);
  std::printf(" ms\n  min %.1f ms, median %.1f ms, max %.1f ms (target: every run under 1000 ms) %s\n",
              sorted.front(), sorted[sorted.size() / 2], sorted.back(),
              sorted.back() < 1000.0 ? "OK" : "MISSED");
  std::vector<double> painted = paint;
  std::sort(painted.begin(), painted.end());
  std::printf("Velquist start, exec to the main window's first paint, 20 runs:\n ");
  for (double t : paint) std::printf(" %.1f", t);
  std::printf(" ms\n  min %.1f ms, median %.1f ms, max %.1f ms (target: every run under 1000 ms) %s\n",
              painted.front(), painted[painted.size() / 2], painted.back(),
              painted.back() < 1000.0 ? "OK" : "MISSED");
  return sorted.back() < 1000.0 && painted.back() < 1000.0 ? 0 : 1;
}
