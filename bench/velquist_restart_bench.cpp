// Downtime of the daily restart as the HTTP service's users meet it: the
// Velquist executable beside this program with the real libOstrevin.so,
// offscreen, fresh XDG folders each run, under libfaketime so the machine
// believes it is 20:49:57 China Standard Time with the night restart on.
// An HTTP request every 5 ms finds the service going away (the engine's
// release stops it) and answering again (the new image has started): that
// gap holds the rest of the release, the exec and the whole new start.
// Target: under 2 s beyond the engine's release in every run.
// Needs port 9713 free and Debian's faketime. Usage: velquist_restart_bench [runs]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kFakeTime[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
const char kKey[] = "benchKey01";

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000LL + ts.tv_nsec / 1000000;
}

// True when the HTTP service answers a request with our key.
bool Answers() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(9713);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string req = std::string("GET /?Key=") + kKey + "&type=GetSubscribedSymbol HTTP/1.0\r\nConnection: close\r\n\r\n";
    send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[512];
    ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
    if (n > 0) buf[n] = '\0';
    // Another program on the port would refuse our key.
    ok = n > 12 && std::strncmp(buf, "HTTP/1.", 7) == 0 && std::strstr(buf, " 200") != nullptr &&
         std::strstr(buf, "key invalid") == nullptr;
  }
  close(fd);
  return ok;
}

struct Run {
  long long downtime = -1;
  bool restarted = false;  // the guard was written
};

Run RunOnce(const std::string& exe, const std::string& home) {
  std::filesystem::create_directories(home + "/config");
  {
    std::ofstream ini(home + "/config/Velquist.ini");
    ini << "[VelquistApp]\nIsAutoStartStopNight=1\nIsStartHttpService=1\nhttp_Key=" << kKey << "\n";
  }
  const long long now = time(nullptr);
  const long long cstNow = now + 8 * 3600;
  const long long target = cstNow - cstNow % 86400 + 20 * 3600 + 49 * 60 + 57 - 8 * 3600;
  char offset[32];
  std::snprintf(offset, sizeof offset, "%+lld", target - now);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, 1);
    dup2(null, 2);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", (home + "/xdg").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("LD_PRELOAD", kFakeTime, 1);
    setenv("FAKETIME", offset, 1);
    setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    execl(exe.c_str(), exe.c_str(), "--config-dir", (home + "/config").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Run r;
  const long long start = NowMs();
  long long down = -1;
  int failures = 0;
  bool wasUp = false;
  while (NowMs() - start < 60000) {
    const long long at = NowMs();
    const bool up = Answers();
    if (up) {
      // A single failed request under load is not the restart.
      if (wasUp && failures >= 3) {
        r.downtime = NowMs() - down;
        break;
      }
      wasUp = true;
      failures = 0;
    } else if (wasUp) {
      if (failures++ == 0) down = at;
    }
    usleep(5000);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream ini(home + "/config/Velquist.ini");
  std::stringstream text;
  text << ini.rdbuf();
  r.restarted = text.str().find("IsReStarRun=1") != std::string::npos;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/Velquist";
  if (access(kFakeTime, R_OK) != 0) {
    std::fprintf(stderr, "velquist_restart_bench: %s missing (Debian package faketime)\n", kFakeTime);
    return 1;
  }
  if (Answers()) {
    std::fprintf(stderr, "velquist_restart_bench: port 9713 is held by another program\n");
    return 1;
  }
  char tmpl[] = "/tmp/velquist_restart_bench-XXXXXX";
  const std::string base = mkdtemp(tmpl);
  long long worst = 0;
  bool allOk = true;
  for (int i = 0; i < runs; ++i) {
    const Run r = RunOnce(exe, base + "/run" + std::to_string(i));
    std::printf("run %2d: restarted %s, HTTP unanswered for %5lld ms\n", i + 1, r.restarted ? "yes" : "NO",
                r.downtime);
    if (!r.restarted || r.downtime < 0 || r.downtime >= 2000) allOk = false;
    worst = std::max(worst, r.downtime);
  }
  if (!std::getenv("VELQUIST_BENCH_KEEP")) std::filesystem::remove_all(base);
  std::printf("worst %lld ms (target: under 2000 ms beyond the release; this figure includes the part of the\n"
              "release after the HTTP service stopped): %s\n", worst,
              allOk ? "met" : "NOT met");
  return allOk ? 0 : 1;
}
