#!/usr/bin/env bash
# LAN load benchmark: starts the program headless on a free port with a fresh data folder, logs
# in, opens an order on the seeded floor and then drives the server with wrk from 127.0.0.1 with
# 64 connections, while 200 idle keep-alive connections stay open:
#   get_order of the open order, get_zones_with_tables of the seeded floor, and GET /api/health as
#   the ceiling of the HTTP layer alone.
# The three scenarios take turns in rounds (health, get_order, get_zones_with_tables, then again),
# so that each command's rate is set against health's measured beside it: on a shared machine the
# load of other work changes from one ten seconds to the next, and one health run at the end would
# measure another machine than the commands'. Each figure is the median of the rounds' (the ratio
# taken round by round).
# The till keeps writing lines through its own handle on the same file during all the rounds
# (bench/desktop_writer_bench, which first measures the commit floor while all is idle).
# Prints requests/s and the 99th percentile latency of each scenario in each round, then the
# figures: each command's requests/s over health's (goal >= 0.25) and its p99 (goal < 5 ms), and
# the till's write p99 over the idle floor (goal <= 2).
#
# Usage: bench/lan_load.sh [path to the zelvorin binary]   (default: build/zelvorin)
# Environment: LAN_LOAD_SECONDS (4, per scenario and round), LAN_LOAD_ROUNDS (3),
#              LAN_LOAD_CONNECTIONS (64), LAN_LOAD_IDLE (200), LAN_LOAD_THREADS (4).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
program="${1:-$here/../build/zelvorin}"
seconds="${LAN_LOAD_SECONDS:-4}"
rounds="${LAN_LOAD_ROUNDS:-3}"
connections="${LAN_LOAD_CONNECTIONS:-64}"
idle="${LAN_LOAD_IDLE:-200}"
threads="${LAN_LOAD_THREADS:-4}"

for tool in wrk node curl; do
  command -v "$tool" >/dev/null || { echo "lan_load: $tool is needed" >&2; exit 1; }
done
[[ -x "$program" ]] || { echo "lan_load: no program at $program" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/zelvorin-lan-load-XXXXXX")"
server_pid=""
idle_pid=""
writer_pid=""
cleanup() {
  [[ -n "$writer_pid" ]] && kill "$writer_pid" 2>/dev/null && wait "$writer_pid" 2>/dev/null || true
  [[ -n "$idle_pid" ]] && kill "$idle_pid" 2>/dev/null && wait "$idle_pid" 2>/dev/null || true
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A clean environment for the program: its own data folder, no window, no inherited settings; the
# guest rate limits lifted, as for every run that loads the LAN on purpose.
mkdir -p "$work/data"
env -u DISPLAY -u WAYLAND_DISPLAY -u ZELVORIN_LAN -u ZELVORIN_TRUST_PROXY -u ZELVORIN_DIST \
  XDG_DATA_HOME="$work/data" ZELVORIN_LAN_PORT=0 ZELVORIN_LOAD_RUN_GUEST_LIMITS=off \
  "$program" --headless >"$work/stdout" 2>"$work/stderr" &
server_pid=$!

port=""
for _ in $(seq 1 300); do
  port="$(sed -n 's#.*http://127\.0\.0\.1:\([0-9]*\).*#\1#p' "$work/stdout" | head -n 1)"
  [[ -n "$port" ]] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/stderr" >&2; echo "lan_load: program ended" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$port" ]] || { echo "lan_load: the program printed no LAN address" >&2; exit 1; }
base="http://127.0.0.1:$port"

# One JSON field of a command answer, read with node (no other JSON tool is assumed).
field() { node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>{const v=JSON.parse(s);console.log(eval("v"+process.argv[1]))})' "$1"; }
post() { curl -sS -H 'content-type: application/json' ${cookie:+-H "cookie: $cookie"} -d "$1" "$base/api/command"; }

headers="$work/login-headers"
curl -sS -D "$headers" -o "$work/login" -H 'content-type: application/json' \
  -d "{\"cmd\":\"verify_pin\",\"args\":{\"pin_code\":\"${ZELVORIN_ADMIN_PIN:-6071}\"}}" "$base/api/command"
cookie="$(sed -n 's/^[Ss]et-[Cc]ookie: \(zelvorin_session=[0-9a-f]*\);.*/\1/p' "$headers" | tr -d '\r')"
[[ -n "$cookie" ]] || { echo "lan_load: login failed: $(cat "$work/login")" >&2; exit 1; }

table_id="$(post '{"cmd":"get_zones_with_tables","args":{}}' | field '.flatMap(z=>z.tables)[0].id')"
order_id="$(post "{\"cmd\":\"open_or_get_order\",\"args\":{\"table_id\":$table_id}}" | field '.order.id')"
# A few lines on the order, so that get_order reads and totals something: the first products that
# add plainly (a product whose category asks for modifiers is refused and skipped).
for product_id in $(post '{"cmd":"get_menu","args":{}}' | field '.flatMap(c=>c.products).map(p=>p.id).join(" ")'); do
  post "{\"cmd\":\"add_order_item\",\"args\":{\"order_id\":$order_id,\"product_id\":$product_id,\"quantity\":1}}" >/dev/null
  lines="$(post "{\"cmd\":\"get_order\",\"args\":{\"order_id\":$order_id}}" | field '.items.length')"
  (( lines >= 3 )) && break
done
(( lines >= 1 )) || { echo "lan_load: no product could be added to the order" >&2; exit 1; }

node "$here/lan_load_idle.mjs" "$port" "$idle" >"$work/idle" &
idle_pid=$!
for _ in $(seq 1 300); do
  grep -q '^idle ready' "$work/idle" && break
  sleep 0.1
done
grep -q '^idle ready' "$work/idle" || { echo "lan_load: idle connections did not open" >&2; exit 1; }

# The requests/s of a wrk output, and its 99th percentile in milliseconds (wrk writes us, ms or s).
rps_of() { sed -n 's/^Requests\/sec:[[:space:]]*\([0-9.]*\).*/\1/p' <<<"$1"; }
p99_ms_of() {
  sed -n 's/^[[:space:]]*99%[[:space:]]*\([0-9.]*[a-z]*\).*/\1/p' <<<"$1" | awk '
    /us$/ { printf "%.3f", $0 / 1000; next }
    /ms$/ { printf "%.3f", $0 + 0; next }
    /m$/ { printf "%.3f", $0 * 60000; next }
    /s$/ { printf "%.3f", $0 * 1000; next }'
}
report() {  # name, wrk output
  local rps p99 failed
  rps="$(rps_of "$2")"
  p99="$(sed -n 's/^[[:space:]]*99%[[:space:]]*\([0-9.]*[a-z]*\).*/\1/p' <<<"$2")"
  failed="$(sed -n 's/^failed answers (status 400 and above): \([0-9]*\)/\1/p' <<<"$2")"
  printf '%-36s %10s req/s   p99 %8s   failed %s\n' "$1" "$rps" "$p99" "${failed:-0}"
}
figure() {  # name, value, unit[, goal]
  if [[ -n "${4:-}" ]]; then
    printf '@figure {"name":"%s","value":%s,"unit":"%s","goal":"%s"}\n' "$1" "$2" "$3" "$4"
  else
    printf '@figure {"name":"%s","value":%s,"unit":"%s"}\n' "$1" "$2" "$3"
  fi
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

echo "LAN load: $connections connections, $rounds rounds of ${seconds}s per scenario, order with $lines lines, $(sed -n 's/^idle ready //p' "$work/idle") idle keep-alive connections open, $(nproc) processors"
# The till keeps writing orders through its own handle on the same file while the server is
# loaded (built by `make bench` beside the other benchmarks; skipped when it is not there). It
# measures its idle floor first and says when it is ready; the stop file ends its writes.
writer="$(dirname "$program")/bench/desktop_writer_bench"
writer_pid=""
if [[ -x "$writer" ]]; then
  "$writer" "$work/data/com.zelvorin.app/zelvorin.db" $(( 3 * rounds * seconds + 60 )) "$work/stop-writer" \
    >"$work/writer" 2>&1 &
  writer_pid=$!
  for _ in $(seq 1 600); do
    grep -q '^writer ready' "$work/writer" && break
    kill -0 "$writer_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^writer ready' "$work/writer" || { cat "$work/writer" >&2; echo "lan_load: the till's writer did not start" >&2; exit 1; }
fi
order_body="{\"cmd\":\"get_order\",\"args\":{\"order_id\":$order_id}}"
floor_body='{"cmd":"get_zones_with_tables","args":{}}'
command_load() {  # body
  LAN_LOAD_COOKIE="$cookie" LAN_LOAD_BODY="$1" \
    wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency -s "$here/lan_load_command.lua" "$base/api/command"
}
# Per scenario, one line per round: requests/s and p99 in ms; per command, the round's ratio.
: >"$work/health.tsv"; : >"$work/order.tsv"; : >"$work/floor.tsv"
for round in $(seq 1 "$rounds"); do
  health_out="$(wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "$base/api/health")"
  report "round $round GET /api/health" "$health_out"
  order_out="$(command_load "$order_body")"
  report "round $round get_order" "$order_out"
  floor_out="$(command_load "$floor_body")"
  report "round $round get_zones_with_tables" "$floor_out"
  health_rps="$(rps_of "$health_out")"
  printf '%s\t%s\t0\n' "$health_rps" "$(p99_ms_of "$health_out")" >>"$work/health.tsv"
  printf '%s\t%s\t%s\n' "$(rps_of "$order_out")" "$(p99_ms_of "$order_out")" \
    "$(ratio "$(rps_of "$order_out")" "$health_rps")" >>"$work/order.tsv"
  printf '%s\t%s\t%s\n' "$(rps_of "$floor_out")" "$(p99_ms_of "$floor_out")" \
    "$(ratio "$(rps_of "$floor_out")" "$health_rps")" >>"$work/floor.tsv"
done
writer_figures=""
if [[ -n "$writer_pid" ]]; then
  touch "$work/stop-writer"
  writer_status=0
  wait "$writer_pid" || writer_status=$?
  writer_pid=""
  grep -v '^@figure \|^writer ready' "$work/writer" || true
  writer_figures="$(grep '^@figure ' "$work/writer" || true)"
  (( writer_status == 0 )) || echo "lan_load: the till's writes were refused during the load" >&2
fi

# The median of one column (1 requests/s, 2 p99, 3 ratio) over the rounds.
median() {  # file, column
  cut -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print 0; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
suffix="$connections conns"
figure "lan_load get_order req/s, $suffix" "$(median "$work/order.tsv" 1)" "req/s"
figure "lan_load get_order p99, $suffix" "$(median "$work/order.tsv" 2)" "ms" "< 5"
figure "lan_load get_order / health req/s, $suffix" "$(median "$work/order.tsv" 3)" "x" ">= 0.25"
figure "lan_load get_zones_with_tables req/s, $suffix" "$(median "$work/floor.tsv" 1)" "req/s"
figure "lan_load get_zones_with_tables p99, $suffix" "$(median "$work/floor.tsv" 2)" "ms" "< 5"
figure "lan_load get_zones_with_tables / health req/s, $suffix" "$(median "$work/floor.tsv" 3)" "x" ">= 0.25"
figure "lan_load health req/s, $suffix" "$(median "$work/health.tsv" 1)" "req/s"
figure "lan_load health p99, $suffix" "$(median "$work/health.tsv" 2)" "ms"
[[ -n "$writer_figures" ]] && printf '%s\n' "$writer_figures"

# The idle connections must have outlived the load.
kill "$idle_pid"; wait "$idle_pid" 2>/dev/null || true; idle_pid=""
sed -n 's/^idle closed by server /idle connections closed by the server during the run: /p' "$work/idle"
