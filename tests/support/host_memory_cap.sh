#!/usr/bin/env bash
# "explicit" under address-space caps (ulimit -v) from loose to tight, down to the first cap
# that refuses the run, then three caps between that one and the last that passed: where a
# run only just fits is where teardown under the cap goes wrong. Every run must end with
# exit 0 and a whole binary STL, or exit 1 with no file; never a signal (134 and the like).
set -uo pipefail
host="$1"
# A sanitizer's shadow memory does not fit under an address-space cap.
if ldd "$host" 2>/dev/null | grep -qE 'lib(a|t|ub)san'; then
  echo "skipped under a sanitizer: 0 passed, 0 failed"
  exit 0
fi
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
runs=0 failures=0 last=0

# run CAP_KB: sets last to the exit code; counts a failure when the outcome is not one of the two.
run() {
  local cap="$1" out="$dir/capped.stl" rc
  (ulimit -v "$cap"; exec "$host" explicit --box 3,3,3 --force --mesh "$out") > "$dir/.out" 2> "$dir/.err"
  rc=$?
  runs=$((runs + 1))
  local why=""
  if [ "$rc" = 0 ]; then
    if [ ! -f "$out" ]; then
      why="exit 0 without the file"
    else
      local count size
      count="$(od -An -tu4 -j80 -N4 "$out" | tr -d ' ')"
      size="$(stat -c %s "$out")"
      [ "$size" = "$((84 + 50 * count))" ] && [ "$count" -gt 0 ] || why="an incomplete STL ($size bytes, $count triangles)"
    fi
  elif [ "$rc" = 1 ]; then
    [ -e "$out" ] && why="exit 1 and the file left"
  else
    why="exit $rc: $(tail -n 2 "$dir/.err" | tr '\n' ' ')"
  fi
  local left
  left="$(cd "$dir" && ls -A | grep -vxE '\.out|\.err|capped\.stl' || true)"
  [ -n "$left" ] && why="$why; files left: $left"
  if [ -n "$why" ]; then
    failures=$((failures + 1))
    echo "FAIL: cap ${cap} kB: $why"
  fi
  rm -f "$out"
  last="$rc"
  echo "cap ${cap} kB: exit $rc"
}

passed=""
for cap in 400000 260000 200000 170000 140000 110000; do
  run "$cap"
  if [ "$last" != 0 ]; then
    if [ -n "$passed" ]; then
      step=$(((passed - cap) / 4))
      for k in 1 2 3; do run $((cap + k * step)); done
    fi
    break
  fi
  passed="$cap"
done

echo "$((runs - failures)) passed, $failures failed"
[ "$failures" = 0 ]
