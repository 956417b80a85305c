#!/usr/bin/env bash
# The host's command-line cases as a table: each row gives the exit code, the first words
# of the first line the host prints (stdout when it exits 0, stderr otherwise) and the
# arguments. After every row the work folder holds no file but those the row expects.
set -uo pipefail
host="$1"
dir="$(mktemp -d)"
trap 'chmod -R u+w "$dir"; rm -rf "$dir"' EXIT
failures=0 rows=0

# row CODE "FIRST WORDS" [ULIMIT_KB|-] [KEEP|-] ARGS...
row() {
  local code="$1" words="$2" cap="$3" keep="$4"
  shift 4
  rows=$((rows + 1))
  local out="$dir/.out" err="$dir/.err" rc
  if [ "$cap" = "-" ]; then
    "$host" "$@" > "$out" 2> "$err"
  else
    (ulimit -v "$cap"; exec "$host" "$@") > "$out" 2> "$err"
  fi
  rc=$?
  local first
  # The host's own line on stderr may follow the estimate or a line of the platform.
  if [ "$rc" = 0 ]; then first="$(head -n 1 "$out")"; else first="$(grep -m 1 -F -- "$words" "$err" || head -n 1 "$err")"; fi
  local left
  left="$(cd "$dir" && ls -A | grep -vxE '\.out|\.err|damaged\.rec|a-file' | grep -vx "${keep}" || true)"
  if [ "$rc" != "$code" ] || [[ "$first" != "$words"* ]] || [ -n "$left" ]; then
    failures=$((failures + 1))
    echo "FAIL: zelhost $*"
    echo "   exit $rc (want $code), first line: $first"
    echo "   want it to start with: $words"
    [ -n "$left" ] && echo "   files left: $left"
  fi
  [ "$keep" != "-" ] && rm -f "$dir/$keep"
  return 0
}

head -c 300 /dev/urandom > "$dir/damaged.rec"
: > "$dir/a-file"
D="$dir"
# help and version
row 0 "usage: zelhost COMMAND" - - --help
row 0 "usage: zelhost COMMAND" - - help
row 0 "usage: zelhost COMMAND" - - -h
row 0 "usage: zelhost tpms" - - tpms --help
row 0 "usage: zelhost tpms" - - help tpms
row 0 "usage: zelhost replay FILE" - - replay --help
row 0 "usage: zelhost tpms" - - tpms --boxx 1 --help
row 0 "zelhost 0." - - --version
row 2 "usage: zelhost COMMAND" - -
row 2 "zelhost: unknown command \"tpmss\"" - - tpmss
# options and words
row 2 "zelhost tpms: unknown option --boxx" - - tpms --boxx 20,20,20
row 2 "zelhost tpms: unknown option --peroid" - - tpms --peroid 5
row 2 "zelhost tpms: unknown option -x" - - tpms -x
row 2 "zelhost tpms: --mesh needs a value FILE" - - tpms --mesh
row 2 "zelhost tpms: --mesh needs a value FILE" - - tpms --mesh --voxel 1
row 2 "zelhost tpms: --voxel is used only with --mesh" - - tpms --voxel 1
row 2 "zelhost tpms: unexpected word \"extra\"" - - tpms extra
row 2 "zelhost tpms: --box is given twice" - - tpms --box 1,1,1 --box 2,2,2
row 2 "zelhost tpms-shell: --wrap takes no value" - - tpms-shell --wrap=1
row 2 "zelhost tpms: --type is one of gyroid" - - tpms --type cube
row 2 "zelhost create-implicit: --expr TEXT is required" - - create-implicit
row 2 "zelhost create-implicit: the expression text \"garbage\" does not parse" - - create-implicit --expr garbage
row 2 "zelhost mass: --expr and --full exclude each other" - - mass --expr "- X f1 " --full
row 2 "zelhost eval: missing TEXT" - - eval box --at 0,0,0
# numbers
row 2 "zelhost tpms: --thickness takes a finite number, not \"nan\"" - - tpms --thickness nan
row 2 "zelhost tpms: --thickness takes a finite number, not \"inf\"" - - tpms --thickness inf
row 2 "zelhost tpms: --thickness takes a finite number, not \"1e999\"" - - tpms --thickness 1e999
row 2 "zelhost tpms: --thickness must be > 0, not 0" - - tpms --thickness 0
row 2 "zelhost tpms: --thickness must be > 0, not -1" - - tpms --thickness -1
row 2 "zelhost tpms: --period takes a finite number, not \"5mm\"" - - tpms --period 5mm
row 2 "zelhost tpms: --box takes 3 numbers X,Y,Z, not 2" - - tpms --box 20,20
row 2 "zelhost tpms: --box: each number must be > 0, not -20" - - tpms --box 20,-20,20
row 2 "zelhost scalars: --points takes numbers in groups of 3" - - scalars --points 1,2,3,4
row 2 "zelhost adaptive-tpms: --thickness takes V or A:B" - - adaptive-tpms --thickness 0.3:
# files
row 2 "zelhost tpms: --mesh: unknown file type \".ply\"; use .stl or .obj" - - tpms --mesh "$D/x.ply"
row 2 "zelhost tpms: --mesh: unknown file type" - - tpms --mesh "$D/mesh"
row 2 "zelhost tpms: --mesh: the folder \"$D/none\" does not exist" - - tpms --mesh "$D/none/x.stl"
row 2 "zelhost tpms: --mesh: the folder \"$D/a-file\" does not exist" - - tpms --mesh "$D/a-file/x.stl"
row 2 "zelhost tpms: --mesh: cannot write in \"/proc\"" - - tpms --mesh /proc/zel-host-test.stl
row 2 "zelhost tpms: --mesh: \"$D\" is not a file name" - - tpms --mesh "$D"
row 2 "zelhost tpms: two outputs name the same file" - - tpms --record "$D/x.stl" --mesh "$D/x.stl"
row 2 "zelhost replay: cannot read \"$D/none.rec\"" - - replay "$D/none.rec"
row 1 "replay: " - - replay "$D/damaged.rec"
# the work refused or failing: one line, exit 1, no file
row 1 "tpms: --thickness 0.5 is below the smallest value the operator admits for a 40 x 40 x 40 mm box" - - \
  tpms --box 40,40,40 --mesh "$D/refused.stl"
row 1 "mass: --thickness 0.5 is below the smallest value" - - mass --box 40,40,40
row 1 "scalars: --thickness 0.5 is below the smallest value" - - scalars --box 40,40,40
row 1 "tpms: --period 5 is above the largest value the operator admits for a 2 x 2 x 2 mm box" - - tpms --box 2,2,2
row 1 "explicit: --period 0.5 is below the smallest value" - - explicit --period 0.5
# A sanitizer's shadow memory does not fit under an address-space cap: those builds skip it.
if ! ldd "$host" 2>/dev/null | grep -qE 'lib(a|t|ub)san'; then
  row 1 "tpms: the grid needs about" 600000 - tpms --voxel 0.05 --mesh "$D/capped.stl"
  row 1 "tpms: meshing failed" 600000 - tpms --voxel 0.05 --force --mesh "$D/forced.stl"
fi
# and the main road, for contrast
row 0 "tpms: result body" - small.stl tpms --box 6,6,6 --mesh "$D/small.stl"
row 0 "adaptive-tpms: result body" - - adaptive-tpms

echo "$((rows - failures)) passed, $failures failed"
[ "$failures" = 0 ]
