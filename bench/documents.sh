#!/usr/bin/env bash
# Reading documents through the local API of `pilvo serve`: seconds for a
# phone-sized receipt photo, a two-page scanned PDF and a two-page text PDF
# (the first reading after the server starts, then the median of warm
# ones), and the peak resident memory of the server with its document
# workers while four photos are read at once.
#   bench/documents.sh [warm runs, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
work="$(mktemp -d)"
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

cmake --build build --target pilvo pilvo_document_fixtures >/dev/null
build/pilvo_document_fixtures "$work" >/dev/null
for name in receipt-photo.jpg:image/jpeg two-page-scan.pdf:application/pdf two-page-text.pdf:application/pdf; do
  file="${name%%:*}"
  mime="${name#*:}"
  printf '{"mime":"%s","summary":true,"data":"%s"}' "$mime" "$(base64 -w0 "$work/$file")" > "$work/$file.json"
done

build/pilvo serve --port 0 > "$work/serve.log" 2>&1 &
server=$!
until grep -q "http://" "$work/serve.log"; do sleep 0.1; done
address="$(grep -o 'http://[0-9.:]*' "$work/serve.log" | head -1)"

# Seconds for one reading, checked to be a success.
read_once() {
  curl -s -o "$work/answer" -w '%{http_code} %{time_total}\n' -H "Origin: $address" \
    -H 'Content-Type: application/json' --data-binary "@$work/$1.json" "$address/api/document" |
    awk -v file="$1" '$1 != 200 { print "bench: " file " answered " $1 > "/dev/stderr"; exit 1 } { print $2 }'
}

# Resident kilobytes of the server and every process below it.
resident() {
  local total=0 pid
  for pid in $server $(pgrep -P "$server" || true); do
    total=$((total + $(awk '/VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

for file in receipt-photo.jpg two-page-scan.pdf two-page-text.pdf; do
  first="$(read_once "$file")"
  warm=()
  for ((i = 0; i < runs; i++)); do warm+=("$(read_once "$file")"); done
  median="$(printf '%s\n' "${warm[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')"
  printf '%-20s first %6.2f s   warm %6.2f s (median of %d)\n' "$file" "$first" "$median" "$runs"
done

peak=0
pids=()
for ((i = 0; i < 4; i++)); do read_once receipt-photo.jpg > /dev/null & pids+=($!); done
while kill -0 "${pids[@]}" 2>/dev/null; do
  now="$(resident)"
  ((now > peak)) && peak=$now
  sleep 0.05
done
wait "${pids[@]}"
idle="$(resident)"
printf 'four photos at once: peak resident %d MiB (server and its workers), %d MiB idle afterwards\n' \
  $((peak / 1024)) $((idle / 1024))
