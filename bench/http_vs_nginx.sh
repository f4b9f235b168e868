#!/usr/bin/env bash
# The engine's HTTP service against nginx serving the same bodies as static
# files, both under wrk with a new connection per request:
#   bench/http_vs_nginx.sh [server binary] [duration s] [connections...]
# Installs nginx and wrk (Debian packages) when they are missing. The server
# binary defaults to build-rel/bin/http_bench_server; several binaries can be
# compared in one run with SERVERS="a b". Prints requests/s of both and the
# ratio for ApiMarketCache, MarketCache and GetSubscribedSymbol at each
# connection count (default 32 and 1), and 32 against 1 connections; then
# the same with build-rel/bin/http_load_bench, a client that reads every
# reply to the close (wrk counts a reply without a length as a read error
# and reconnects twice for it, so on the engine's replies, which end with the
# close as the protocol says, wrk mostly measures itself).
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v nginx >/dev/null 2>&1 || [ -x /usr/sbin/nginx ] || need+=(nginx)
command -v wrk >/dev/null 2>&1 || need+=(wrk)
command -v curl >/dev/null 2>&1 || need+=(curl)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

servers=${SERVERS:-${1:-build-rel/bin/http_bench_server}}
duration=${2:-5}
shift $(( $# > 2 ? 2 : $# )) || true
conns=("$@")
[ ${#conns[@]} -gt 0 ] || conns=(32 1)
threads=4
key=bench-key
types=(ApiMarketCache MarketCache GetSubscribedSymbol)

work=$(mktemp -d)
cleanup() {
  [ -n "${nginx_pid:-}" ] && kill "$nginx_pid" 2>/dev/null || true
  [ -n "${server_in:-}" ] && exec {server_in}>&- 2>/dev/null || true
  [ -n "${server_pid:-}" ] && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

LOAD=${LOAD:-build-rel/bin/http_load_bench}
own_rate() {  # port path connections -> requests/s
  "$LOAD" "$1" "$2" "$3" "$duration" | awk '{print $1}'
}

rate() {  # url connections -> requests/s
  local c=$2 t=$threads
  [ "$c" -lt "$t" ] && t=$c
  wrk -t"$t" -c"$c" -d"${duration}s" -H 'Connection: close' "$1" 2>&1 |
    awk '/Requests\/sec/ {print $2}'
}

# nginx: one static file per type, the body the engine gave, same head type.
nport=$(free_port)
mkdir -p "$work/www" "$work/nginx"
cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  keepalive_timeout 0;
  default_type application/json;
  server {
    listen 127.0.0.1:$nport;
    root $work/www;
  }
}
EOF

declare -A ours theirs
for server in $servers; do
  sport=$(free_port)
  exec {server_in}> >(exec "$server" "$sport" "$key" >"$work/server.out" 2>"$work/server.err")
  server_pid=$!
  for _ in $(seq 600); do
    grep -q '^ready' "$work/server.out" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^ready' "$work/server.out" || { cat "$work/server.err"; echo "server did not start"; exit 1; }
  echo "== $server: $(cat "$work/server.out")"
  for t in "${types[@]}"; do
    curl -s -o "$work/www/$t.json" "http://127.0.0.1:$sport/?type=$t&Key=$key"
    echo "   $t body: $(wc -c <"$work/www/$t.json") bytes"
  done
  if [ -z "${nginx_pid:-}" ]; then
    "$NGINX" -c "$work/nginx/nginx.conf" -p "$work/nginx" {server_in}>&- &
    nginx_pid=$!
    sleep 0.5
  fi
  for c in "${conns[@]}"; do
    for t in "${types[@]}"; do
      a=$(rate "http://127.0.0.1:$sport/?type=$t&Key=$key" "$c" {server_in}>&-)
      b=$(rate "http://127.0.0.1:$nport/$t.json" "$c" {server_in}>&-)
      ours[$server,$t,$c]=$a
      theirs[$server,$t,$c]=$b
      awk -v t="$t" -v c="$c" -v a="$a" -v b="$b" 'BEGIN {
        printf "   %-20s %3d conn: engine %9.0f req/s  nginx %9.0f req/s  ratio %.2f\n", t, c, a, b, (b > 0 ? a / b : 0) }'
    done
  done
  if [ -x "$LOAD" ]; then
    for c in "${conns[@]}"; do
      for t in "${types[@]}"; do
        a=$(own_rate "$sport" "/?type=$t&Key=$key" "$c" {server_in}>&-)
        b=$(own_rate "$nport" "/$t.json" "$c" {server_in}>&-)
        ours[$server,$t,$c]=$a
        awk -v t="$t" -v c="$c" -v a="$a" -v b="$b" 'BEGIN {
          printf "   own client %-20s %3d conn: engine %9.0f req/s  nginx %9.0f req/s  ratio %.2f\n", t, c, a, b, (b > 0 ? a / b : 0) }'
      done
    done
  fi
  if [ ${#conns[@]} -ge 2 ]; then
    hi=${conns[0]} lo=${conns[1]}
    for t in "${types[@]}"; do
      awk -v t="$t" -v hi="$hi" -v lo="$lo" -v a="${ours[$server,$t,$hi]}" -v b="${ours[$server,$t,$lo]}" 'BEGIN {
        printf "   %-20s engine %d conn / %d conn (last client): %.1f\n", t, hi, lo, (b > 0 ? a / b : 0) }'
    done
  fi
  exec {server_in}>&-
  wait "$server_pid" || true
  server_pid=
done
