#!/usr/bin/env bash
# A skeleton record written by one zelhost process replays in another to the same summary.
set -euo pipefail
host="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
"$host" skeleton --rect 20,10 --step 0.25 --mode 1 --record "$dir/s.rec" > "$dir/made.txt"
"$host" replay "$dir/s.rec" > "$dir/replayed.txt"
made="$(grep '^skeleton:' "$dir/made.txt" || true)"
replayed="$(grep '^skeleton:' "$dir/replayed.txt" || true)"
[ -n "$made" ] && [ "$made" = "$replayed" ] || { echo "made: $made"; echo "replayed: $replayed"; exit 1; }
echo "$made"
