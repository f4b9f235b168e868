// simfront: the simulated CTP market-data and trader fronts as a program.
// Serves on 127.0.0.1 until SIGINT or SIGTERM.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "ctp/sim_front.h"

namespace {

const char kUsage[] =
    "usage: simfront [options]\n"
    "  --md-port N          market-data port (default 41213, 0 = any)\n"
    "  --td-port N          trader port (default 41205, 0 = any)\n"
    "  --trading-day D      YYYYMMDD (default 20250102)\n"
    "  --action-day D       calendar day of the pushes (default: the trading day)\n"
    "  --start-time T       HH:MM:SS of the first push (default 09:00:00)\n"
    "  --seed N             random-walk seed (default 1)\n"
    "  --rate R             pushes per second per instrument (default 2, 0 = as fast as possible)\n"
    "  --replay FILE        replay a CSV of depth fields instead of the random walk\n"
    "  --data DIR           folder of exchanges.csv, products.csv, instruments.csv\n"
    "  --broker ID --user ID --password P --app-id A --auth-code C   trader credentials\n"
    "  --require-auth       refuse trader logins not preceded by authentication\n"
    "  --dbl-max            push DBL_MAX for prices the front has no value for\n"
    "  --empty-exchange     push an empty ExchangeID\n"
    "  --dce-night-action-day  DCE night quotes carry the trading day as ActionDay\n"
    "  --no-snapshot        do not push the last snapshot right after a subscription\n";

bool ParseNumber(std::string_view s, double* out) {
  // The whole text must be consumed, so "2x" is refused although it starts with a number. Empty
  // text fails through the error code.
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

template <class T>
bool ParseInt(std::string_view s, T* out) {
  // The target type sets the range: 70000 does not fit a 16-bit port and is refused instead of
  // wrapping around.
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

int main(int argc, char** argv) {
  ostrevin::simfront::SimFrontConfig c;
  // Fixed ports let clients be configured in advance. With 0 the system picks one, and the
  // addresses printed later show the real port.
  c.md_port = 41213;
  c.td_port = 41205;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Moves i on to the value, so the outer loop does not take it for an option. As the last
    // argument an option has no value and this returns false.
    auto value = [&](std::string_view* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    std::string_view v;
    // In the text branches below the comma operator assigns ok first and then the field. When the
    // value is missing the field is assigned an empty text, but ok is false and the program exits
    // before using it.
    bool ok = true;
    if (a == "--md-port") ok = value(&v) && ParseInt(v, &c.md_port);
    else if (a == "--td-port") ok = value(&v) && ParseInt(v, &c.td_port);
    else if (a == "--trading-day") ok = value(&v), c.trading_day = v;
    else if (a == "--action-day") ok = value(&v), c.action_day = v;
    else if (a == "--start-time") ok = value(&v), c.start_time = v;
    else if (a == "--seed") ok = value(&v) && ParseInt(v, &c.seed);
    else if (a == "--rate") ok = value(&v) && ParseNumber(v, &c.push_rate) && c.push_rate >= 0;
    else if (a == "--replay") ok = value(&v), c.replay_csv = v;
    else if (a == "--data") ok = value(&v), c.reference_dir = v;
    else if (a == "--broker") ok = value(&v), c.broker_id = v;
    else if (a == "--user") ok = value(&v), c.user_id = v;
    else if (a == "--password") ok = value(&v), c.password = v;
    else if (a == "--app-id") ok = value(&v), c.app_id = v;
    else if (a == "--auth-code") ok = value(&v), c.auth_code = v;
    else if (a == "--require-auth") c.require_authenticate = true;
    else if (a == "--dbl-max") c.faults.dbl_max_prices = true;
    else if (a == "--empty-exchange") c.faults.empty_exchange_id = true;
    else if (a == "--dce-night-action-day") c.faults.dce_night_action_day = true;
    else if (a == "--no-snapshot") c.snapshot_on_subscribe = false;
    else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else ok = false;
    if (!ok) {
      // argv[i] is the value when one was taken, so a bad port is reported by its text and not by
      // the option name.
      std::fprintf(stderr, "simfront: bad argument %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  // Threads inherit the signal mask of their creator. Blocking both signals first keeps them from
  // interrupting or ending a serving thread, and leaves them pending for sigwait below.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before the serving threads start

  ostrevin::simfront::SimFront front(c);
  std::string error;
  // Exit code 1 stands for a front that could not start, 2 for a bad command line.
  if (!front.Start(&error)) {
    std::fprintf(stderr, "simfront: %s\n", error.c_str());
    return 1;
  }
  // Credentials other than the user are not printed.
  std::printf("market data: %s\ntrader:      %s\ntrading day %s, broker %s, user %s\n", front.md_address().c_str(),
              front.td_address().c_str(), c.trading_day.c_str(), c.broker_id.c_str(), c.user_id.c_str());
  // Output to a pipe is buffered in full, so without the flush a program waiting for the addresses
  // would see nothing until exit.
  std::fflush(stdout);
  int sig = 0;
  // The main thread sleeps here while the serving threads work.
  sigwait(&set, &sig);
  // Stopping first joins the threads, so the number printed next is final.
  front.Stop();
  std::printf("stopped after %llu pushes\n", static_cast<unsigned long long>(front.pushes()));
  return 0;
}
