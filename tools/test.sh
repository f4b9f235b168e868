#!/usr/bin/env bash
# Installs what is missing (Debian 12, as root), builds and runs every test:
# a normal build and an AddressSanitizer + UndefinedBehaviorSanitizer build,
# a Clang build checking the lock annotations, then short fuzz runs.
# Usage: tools/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

. tools/packages.sh
install_missing_packages

# Structure first, it takes a second: includes point down the layers, and the
# engine's operations are wired by calls, never by weak symbols.
python3 tools/check_layers.py
if grep -rn '__attribute__((weak))' OstrevinService; then
  echo "weak symbols in the engine: wire the operation through the engine object's table"; exit 1
fi

jobs=$(nproc)
run_suite() {  # dir, tz, extra cmake args...
  local dir=$1 tz=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # LeakSanitizer's own tracer can crash at the exit of a test that passed,
  # on a loaded machine ("LeakSanitizer has encountered a fatal error"; a
  # leak reads "detected memory leaks"). Only then do the failed tests run
  # once more, and they must pass.
  if ! (cd "$dir" && TZ=$tz ctest --output-on-failure -j "$jobs" --timeout 300 | tee ctest.log); then
    grep -q 'LeakSanitizer has encountered a fatal error' "$dir/ctest.log" || return 1
    echo "LeakSanitizer's tracer failed at a test's exit: the failed tests run once more"
    (cd "$dir" && TZ=$tz ctest --output-on-failure --rerun-failed --timeout 300)
  fi
}

run_suite build-ci Asia/Shanghai
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-ci-asan UTC -DOSTREVIN_SANITIZE=ON -DOSTREVIN_BENCH=OFF

# Clang's thread-safety analysis of the lock annotations, warnings as
# errors. Compile only, unoptimised: the suite has run twice above; the Qt
# targets hold no engine locks and stay out.
CC=clang CXX=clang++ cmake -S . -B build-ci-tsa -G Ninja -DOSTREVIN_WERROR=ON -DOSTREVIN_GUI=OFF >/dev/null
cmake --build build-ci-tsa -j "$jobs"

# Short fuzz runs of every fuzz target, side by side.
CC=clang CXX=clang++ cmake -S . -B build-ci-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREVIN_FUZZ=ON -DOSTREVIN_BENCH=OFF >/dev/null
cmake --build build-ci-fuzz -j "$jobs" --target fuzzers
mkdir -p build-ci-fuzz/runs
pids=()
for f in build-ci-fuzz/bin/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  mkdir -p "build-ci-fuzz/runs/$name"
  (cd "build-ci-fuzz/runs/$name" && "../../bin/$name" -max_total_time=20 -rss_limit_mb=2048 >log 2>&1) &
  pids+=("$!:$name")
done
failed=0
for p in "${pids[@]}"; do
  if ! wait "${p%%:*}"; then
    echo "fuzzer ${p#*:} failed:"; tail -40 "build-ci-fuzz/runs/${p#*:}/log"; failed=1
  else
    echo "fuzzer ${p#*:}: $(grep -E '^Done [0-9]+ runs' "build-ci-fuzz/runs/${p#*:}/log" | tail -1)"
  fi
done
[ "$failed" = 0 ]
echo "all suites passed"
