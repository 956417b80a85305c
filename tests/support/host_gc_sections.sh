#!/usr/bin/env bash
# The cross-section lattice commands: known counts, the console of a refusal, and records
# replayed by another process to the same lattice.
set -euo pipefail
host="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "$1"; exit 1; }

out="$("$host" gc-wires --pattern bcc)"
grep -q "gc-wires: counts 3 x 3 x 3" <<<"$out" || fail "gc-wires counts: $out"
grep -q "gc-wires: cleaned 91 nodes, 324 beams" <<<"$out" || fail "gc-wires bcc: $out"
out="$("$host" gc-wires --sections 2 --verbose 2>"$dir/lines.txt")"
grep -q "trying LINEAR interpolation now" "$dir/lines.txt" || fail "no retry line"
[ "$(grep -c "warning QxSF" <<<"$out")" = 1 ] || fail "gc-wires warnings: $out"
out="$("$host" gc-radial --bar 5)"
grep -q "gc-radial: section count 3 (4 sections)" <<<"$out" || fail "gc-radial sections: $out"
grep -q "gc-radial: cleaned 64 nodes, 144 beams" <<<"$out" || fail "gc-radial lattice: $out"
if "$host" gc-wires --sections 1 > /dev/null 2>"$dir/err.txt"; then fail "one section was accepted"; fi
grep -q "QxSFInDegeneratedGCModel_ERR_9358" "$dir/err.txt" || fail "no error id: $(cat "$dir/err.txt")"

for cmd in "gc-wires --pattern bcc --bar 0.5" "gc-radial --bar 2"; do
  name="${cmd%% *}"
  # shellcheck disable=SC2086
  "$host" $cmd --record "$dir/$name.rec" --o3p "$dir/$name-made.o3p" > /dev/null
  "$host" replay "$dir/$name.rec" --o3p "$dir/$name-replayed.o3p" > /dev/null
  cmp -s "$dir/$name-made.o3p" "$dir/$name-replayed.o3p" || fail "$name replayed another lattice"
done
echo ok
