#!/usr/bin/env bash
# A timed campaign of the seeded typed runner: one job per seed, each running its seed in
# chunks of formulas until the wall-clock deadline, so that stopping at the deadline loses no
# figures (every chunk prints its own). The runner and its library are copied first, so that
# rebuilding the tree under a running campaign cannot change what it runs.
#   fuzz/typed/campaign.sh OUT MINUTES SEED...      run, then print the summed figures
#   fuzz/typed/campaign.sh --sum OUT                 only sum what OUT holds
# Environment: QUILTBIND_BUILD_DIR (default build, beside fuzz/), QUILTBIND_TYPED_CHUNK
# (formulas per chunk, default 100), QUILTBIND_CVC5 (default the cvc5 on PATH; empty: none).
# Each job's chunks go to OUT/<seed>/<first>.log, its findings to OUT/<seed>/findings/.
set -uo pipefail

sum() {
  # A FIGURE line of every chunk, added up; typed.seed is not a count.
  cat "$1"/*/*.log 2>/dev/null |
    awk '$1 == "FIGURE" && $2 != "typed.seed" { s[$2] += $4 } END { for (k in s) print k, s[k] }' |
    sort
  local unfinished
  unfinished=$(grep -L '^FIGURE typed.disagreements' "$1"/*/*.log 2>/dev/null | wc -l)
  echo "chunks.unfinished $unfinished"
}

if [ "${1:-}" = --sum ]; then
  [ $# -eq 2 ] || { echo "usage: $0 --sum OUT" >&2; exit 2; }
  sum "$2"
  exit 0
fi
[ $# -ge 3 ] || { echo "usage: $0 OUT MINUTES SEED... | --sum OUT" >&2; exit 2; }
out=$1 minutes=$2
shift 2
case $minutes in '' | *[!0-9]*) echo "$0: MINUTES must be a number" >&2; exit 2 ;; esac

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$(dirname "$here")")
build=${QUILTBIND_BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
chunk=${QUILTBIND_TYPED_CHUNK:-100}
cvc5=${QUILTBIND_CVC5-$(command -v cvc5 || true)}

mkdir -p "$out/bin"
cp "$build/fuzz/typed/typed_run" "$build/lib/libmathsat.so" "$out/bin/" || exit 2
# The copied runner still names the tree's library in its run path, which comes after this.
export LD_LIBRARY_PATH=$out/bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
deadline=$(($(date +%s) + minutes * 60))

job() {
  local seed=$1 first=0
  mkdir -p "$out/$seed/findings"
  while [ "$(date +%s)" -lt "$deadline" ]; do
    local args=(--seed "$seed" --first "$first" --count "$chunk" --findings "$out/$seed/findings")
    [ -z "$cvc5" ] || args+=(--cvc5 "$cvc5")
    "$out/bin/typed_run" "${args[@]}" >"$out/$seed/$first.log" 2>&1
    first=$((first + chunk))
  done
}

for seed in "$@"; do job "$seed" & done
wait
sum "$out"
