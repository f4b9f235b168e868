#!/usr/bin/env bash
# The engine's HTTP service against nginx serving the same bodies as static
# files, a new connection per request:
#   bench/http_vs_nginx.sh [server binary] [duration s] [connections...]
# Installs nginx and wrk (Debian packages) when they are missing. The server
# binary defaults to build-rel/bin/http_bench_server; several binaries can be
# compared in one run with SERVERS="a b". For ApiMarketCache, MarketCache and
# GetSubscribedSymbol at each connection count (default 32 and 1) it measures,
# ROUNDS times (default 3) one after the other so that the machine's load
# falls on all alike, and prints medians:
#   - under wrk -t4 -H 'Connection: close': the engine, nginx with the usual
#     Content-Length, and nginx sending the same bytes without a length, ended
#     by the close as the engine's replies are (wrk counts every such reply
#     as a read error: that column shows what this costs wrk itself);
#   - under build-rel/bin/http_load_bench, a client that reads every reply to
#     the close whatever its head says: the same three servers; this is the
#     fair comparison;
#   - the engine's requests/s at the first connection count against the
#     second, with either client.
# Each ratio is taken within one round, the median of the rounds printed
# beside its target.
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
duration=${2:-3}
rounds=${ROUNDS:-3}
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

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : 0}'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN {print (b > 0 ? a / b : 0)}'; }

rate() {  # url connections -> requests/s
  local c=$2 t=$threads
  [ "$c" -lt "$t" ] && t=$c
  wrk -t"$t" -c"$c" -d"${duration}s" -H 'Connection: close' "$1" 2>&1 |
    awk '/Requests\/sec/ {print $2}'
}

# nginx: one static file per type, the body the engine gave, same head type;
# on the second port the same files without a length, ended by the close (a
# filter that matches nothing drops the length, chunking is off).
nport=$(free_port)
cport=$(free_port)
mkdir -p "$work/www" "$work/nginx"
# Run as root, nginx's workers read the files as an unprivileged user: the
# folder mktemp made (mode 0700) would give them a 403 page for every body.
chmod 755 "$work" "$work/www"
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
  server {
    listen 127.0.0.1:$cport;
    root $work/www;
    chunked_transfer_encoding off;
    sub_filter_types *;
    sub_filter 'text that no body holds' '';
  }
}
EOF

target() {
  case $1 in
    ApiMarketCache) echo ">= 0.8" ;;
    MarketCache) echo ">= 0.5" ;;
    *) echo "-" ;;
  esac
}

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
    for _ in $(seq 50); do
      curl -s -o /dev/null "http://127.0.0.1:$nport/${types[0]}.json" && curl -s -o /dev/null "http://127.0.0.1:$cport/${types[0]}.json" && break
      sleep 0.1
    done
  fi
  # Every server must give the very bytes measured: 200, the same body, and
  # on the second nginx port no length.
  for t in "${types[@]}"; do
    for port in "$nport" "$cport"; do
      code=$(curl -s -D "$work/check.head" -o "$work/check.body" -w '%{http_code}' "http://127.0.0.1:$port/$t.json")
      if [ "$code" != 200 ] || ! cmp -s "$work/check.body" "$work/www/$t.json"; then
        echo "nginx on port $port answers $t with status $code and other bytes than the engine's"
        exit 1
      fi
      if [ "$port" = "$cport" ] && grep -qi '^content-length' "$work/check.head"; then
        echo "nginx's close-delimited port sends a length"
        exit 1
      fi
    done
  done

  declare -A m=()  # client,who,type,conn -> requests/s of each round
  for r in $(seq "$rounds"); do
    for c in "${conns[@]}"; do
      for t in "${types[@]}"; do
        e="/?type=$t&Key=$key" f="/$t.json"
        m[wrk,engine,$t,$c]+=" $(rate "http://127.0.0.1:$sport$e" "$c" {server_in}>&-)"
        m[wrk,nginx,$t,$c]+=" $(rate "http://127.0.0.1:$nport$f" "$c" {server_in}>&-)"
        m[wrk,nginxclose,$t,$c]+=" $(rate "http://127.0.0.1:$cport$f" "$c" {server_in}>&-)"
        if [ -x "$LOAD" ]; then
          m[own,engine,$t,$c]+=" $(own_rate "$sport" "$e" "$c" {server_in}>&-)"
          m[own,nginx,$t,$c]+=" $(own_rate "$nport" "$f" "$c" {server_in}>&-)"
          m[own,nginxclose,$t,$c]+=" $(own_rate "$cport" "$f" "$c" {server_in}>&-)"
        fi
      done
    done
  done

  # Median of the rounds' ratios a/b (the same round's figures divided).
  ratio() {
    local -a a=(${m[$1]}) b=(${m[$2]}) q=()
    for i in "${!a[@]}"; do q+=("$(div "${a[$i]}" "${b[$i]:-0}")"); done
    median "${q[@]}"
  }
  clients=(wrk)
  [ -x "$LOAD" ] && clients+=(own)
  for client in "${clients[@]}"; do
    if [ "$client" = wrk ]; then
      echo "   wrk -t$threads -H 'Connection: close' (counts every close-delimited reply as a read error), median of $rounds rounds:"
    else
      echo "   own client http_load_bench (reads each reply to the close, alike for every server: the fair figure), median of $rounds rounds:"
    fi
    printf '     %-20s %5s %9s %9s %7s %8s %11s %9s\n' type conn engine nginx ratio target nginx-close eng/close
    for c in "${conns[@]}"; do
      for t in "${types[@]}"; do
        k="$t,$c"
        printf '     %-20s %5d %9.0f %9.0f %7.2f %8s %11.0f %9.2f\n' "$t" "$c" \
          "$(median ${m[$client,engine,$k]})" "$(median ${m[$client,nginx,$k]})" \
          "$(ratio "$client,engine,$k" "$client,nginx,$k")" "$(target "$t")" \
          "$(median ${m[$client,nginxclose,$k]})" "$(ratio "$client,engine,$k" "$client,nginxclose,$k")"
      done
    done
  done
  if [ ${#conns[@]} -ge 2 ]; then
    hi=${conns[0]} lo=${conns[1]}
    for t in "${types[@]}"; do
      line=$(printf '   %-20s engine %d conn / %d conn: wrk %.1f' "$t" "$hi" "$lo" "$(ratio "wrk,engine,$t,$hi" "wrk,engine,$t,$lo")")
      [ -x "$LOAD" ] && line+=$(printf ', own client %.1f' "$(ratio "own,engine,$t,$hi" "own,engine,$t,$lo")")
      echo "$line (target >= 4)"
    done
  fi
  unset m
  exec {server_in}>&-
  wait "$server_pid" || true
  server_pid=
done
