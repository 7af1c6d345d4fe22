#!/usr/bin/env bash
# Load benchmark of `pilvo serve`: requests per second for index.html and for
# a 1 MB module, with and without Brotli, and the server's resident memory
# under that load. Packs a copy of interface/ plus a generated 1 MB module
# into a separate build so the real table is untouched.
#   bench/serve.sh [seconds per run, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"
work="$(mktemp -d)"
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

cp -r interface "$work/interface"
node -e '
  const lines = [];
  for (let i = 0; lines.join("\n").length < 1024 * 1024; i++) {
    lines.push(`export function item${i}(value) { return { id: "item-${i}", value, label: "Catatan nomor ${i}" }; }`);
  }
  process.stdout.write(lines.join("\n") + "\n");
' > "$work/interface/bench-module.js"

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DPILVO_INTERFACE_DIR="$work/interface" >/dev/null
cmake --build build-bench --target pilvo >/dev/null

build-bench/pilvo serve --port 0 > "$work/out" &
server=$!
for _ in $(seq 100); do grep -q 'http://' "$work/out" && break; sleep 0.05; done
url="$(grep -o 'http://[^ /]*:[0-9]*' "$work/out")"

printf '%-28s %-8s %14s %12s %10s\n' document encoding requests/s transfer/s "peak RSS"
for path in /index.html /bench-module.js; do
  for encoding in br identity; do
    header=()
    [ "$encoding" = br ] && header=(-H 'Accept-Encoding: br')
    result="$(wrk -t2 -c32 -d"${seconds}s" "${header[@]}" "$url$path")"
    rps="$(awk '/Requests\/sec/ {print $2}' <<<"$result")"
    transfer="$(awk '/Transfer\/sec/ {print $2}' <<<"$result")"
    peak="$(awk '/VmHWM/ {print $2 " " $3}' "/proc/$server/status")"
    printf '%-28s %-8s %14s %12s %10s\n' "$path" "$encoding" "$rps" "$transfer" "$peak"
  done
done
echo "resident now: $(awk '/VmRSS/ {print $2 " " $3}' "/proc/$server/status"); module size $(stat -c %s "$work/interface/bench-module.js") bytes"
