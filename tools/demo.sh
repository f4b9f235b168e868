#!/usr/bin/env bash
# Runs the market-data centre on this machine against the simulated CTP
# fronts: installs what is missing (Debian 12), builds what is out of date,
# starts build/bin/simfront on free ports, writes a demonstration
# configuration into build/demo/ and runs Velquist on it. When the HTTP
# service answers with a quote it prints a curl command for it.
# Ctrl-C stops both programs. Usage: tools/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
demo=$root/build/demo
codes=cu2505,m2505,SR505
http_port=9713

. tools/packages.sh
install_missing_packages

# The HTTP service listens on every interface at a fixed port; something
# else there would answer our requests or keep the service from starting.
if (exec 3<>"/dev/tcp/127.0.0.1/$http_port") 2>/dev/null; then
  echo "demo: port $http_port is in use by another program (another Velquist?); stop it and run again." >&2
  exit 1
fi

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake --build build -j "$jobs" --target simfront Velquist Ostrevin Plotwick velquist_demo_config

mkdir -p "$demo"
simfront_pid= velquist_pid=
stop_all() {
  trap - INT TERM EXIT
  # Velquist first: it disconnects and flushes its files before it ends.
  [ -n "$velquist_pid" ] && kill -TERM "$velquist_pid" 2>/dev/null && wait "$velquist_pid" 2>/dev/null
  [ -n "$simfront_pid" ] && kill -TERM "$simfront_pid" 2>/dev/null && wait "$simfront_pid" 2>/dev/null
  echo "demo: stopped."
}
trap 'stop_all; exit 130' INT TERM
trap stop_all EXIT

build/bin/simfront --md-port 0 --td-port 0 >"$demo/simfront.log" 2>&1 &
simfront_pid=$!
for _ in $(seq 100); do
  grep -q '^trader:' "$demo/simfront.log" 2>/dev/null && break
  kill -0 "$simfront_pid" 2>/dev/null || { cat "$demo/simfront.log" >&2; exit 1; }
  sleep 0.1
done
md=$(sed -n 's/^market data: *//p' "$demo/simfront.log")
td=$(sed -n 's/^trader: *//p' "$demo/simfront.log")
[ -n "$md" ] && [ -n "$td" ] || { echo "demo: simfront did not start" >&2; cat "$demo/simfront.log" >&2; exit 1; }
echo "simulated market-data front: $md"
echo "simulated trader front:      $td"

# A fresh key every run; the helper seals it into Velquist.ini and tells us.
key=$(build/bin/velquist_demo_config --config-dir "$demo/config" --md-front "$md" --td-front "$td" --codes "$codes")

platform=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  platform=(env QT_QPA_PLATFORM=offscreen)
  echo "no display: Velquist runs offscreen"
fi
mkdir -p "$demo/data"
"${platform[@]}" env XDG_DATA_HOME="$demo/data" build/bin/Velquist --config-dir "$demo/config" \
  >"$demo/velquist.log" 2>&1 &
velquist_pid=$!
echo "Velquist: configuration $demo/config, data $demo/data/Velquist, output $demo/velquist.log"

code=${codes%%,*}
url="http://127.0.0.1:$http_port/?Key=$key&type=ApiMarketCache&InstrumentID=$code"
answered=
for _ in $(seq 120); do
  if ! kill -0 "$velquist_pid" 2>/dev/null; then
    echo "demo: Velquist ended:" >&2; tail -20 "$demo/velquist.log" >&2; exit 1
  fi
  if curl -fsS --max-time 2 "$url" 2>/dev/null | grep -q "\"$code\""; then answered=1; break; fi
  sleep 1
done
if [ -z "$answered" ]; then
  echo "demo: no quote over HTTP after two minutes; see $demo/velquist.log and $demo/data/Velquist/OstrevinLog/" >&2
else
  echo
  echo "A quote is served over HTTP:"
  echo "  curl '$url'"
  echo
fi
echo "Ctrl-C stops Velquist and the simulated fronts."
wait -n "$velquist_pid" "$simfront_pid" || true
