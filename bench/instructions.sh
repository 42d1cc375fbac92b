#!/usr/bin/env bash
# Instructions per call of the engine and of raw Z3 called as a binding calls it, counted by
# valgrind (callgrind): a figure a loaded machine cannot blur. Prints a Markdown table.
#
#   bench/instructions.sh BUILD_DIR [CALL...]
#
# Each call runs in qbbench_engine (built with -DQUILTBIND_BUILD_BENCHMARKS=ON) twice, n and 2n
# times; the difference of the two totals over n is the cost of one call, the set-up and the
# process around it cancelling out. The calls (default: all) are the handle-only calls of the
# benchmarks, model_value (msat_get_model_value of an Int) and make_term_1000 (msat_make_term
# of a function of 1 000 arguments, reported per argument). BENCH_INSTR_CALLS sets n
# (default 20000; make_term_1000 takes n / 100). BENCH_BASELINE_LIB, a directory holding a
# libmathsat.so of another commit, adds its column and the difference.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:?usage: bench/instructions.sh BUILD_DIR [CALL...]}"
build="$(cd "$build" && pwd)"
shift
all_calls=(make_true make_and make_bv_plus term_is_and term_get_arg term_arity get_bool_type
  model_value make_term_1000)
calls=("$@")
[[ ${#calls[@]} -gt 0 ]] || calls=("${all_calls[@]}")
n="${BENCH_INSTR_CALLS:-20000}"
[[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "bench/instructions.sh: not a count: $n" >&2; exit 2; }
baseline_lib="${BENCH_BASELINE_LIB:-}"
if [[ -n "$baseline_lib" && ! -f "$baseline_lib/libmathsat.so" ]]; then
  echo "bench/instructions.sh: no libmathsat.so in $baseline_lib" >&2
  exit 2
fi
for c in "${calls[@]}"; do
  [[ " ${all_calls[*]} " == *" $c "* ]] || { echo "bench/instructions.sh: unknown call $c" >&2; exit 2; }
done

# The script's own install step: valgrind is needed here only, not by the tests.
if ! command -v valgrind >/dev/null; then
  sudo=()
  [[ "$(id -u)" -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y valgrind >&2
fi

program="$build/bench/qbbench_engine"
[[ -x "$program" ]] || { echo "bench/instructions.sh: build $program first" >&2; exit 2; }

# Total instructions of one process: lib side call count.
total() {
  local out
  out="$(LD_LIBRARY_PATH="$1" valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$program" --side="$2" --calls="$3" --count="$4" 2>&1)" || {
    echo "bench/instructions.sh: $2 $3 $4 failed" >&2
    printf '%s\n' "$out" | tail -n 5 >&2
    return 1
  }
  printf '%s\n' "$out" | sed -n 's/.*Collected : \([0-9][0-9]*\).*/\1/p'
}

# Instructions per call (per argument for make_term_1000): lib side call.
per_call() {
  local count="$n" unit=1 one two
  if [[ "$3" == make_term_1000 ]]; then
    count=$((n / 100 > 0 ? n / 100 : 1))
    unit=1000
  fi
  one="$(total "$1" "$2" "$3" "$count")" && two="$(total "$1" "$2" "$3" $((2 * count)))" || return 1
  [[ -n "$one" && -n "$two" ]] || return 1
  awk -v a="$one" -v b="$two" -v n="$count" -v u="$unit" 'BEGIN { printf "%.0f", (b - a) / n / u }'
}

label() {
  case "$1" in
    model_value) echo "msat_get_model_value of an Int" ;;
    make_term_1000) echo "msat_make_term, 1 000 arguments, per argument" ;;
    *) echo "msat_$1" ;;
  esac
}

lib="$build/lib"
header="| call | engine | raw Z3 C | engine / raw Z3 |"
rule="|---|---|---|---|"
if [[ -n "$baseline_lib" ]]; then
  header="| call | engine | baseline engine | engine − baseline | raw Z3 C | engine / raw Z3 |"
  rule="|---|---|---|---|---|---|"
fi
echo "$header"
echo "$rule"
status=0
for c in "${calls[@]}"; do
  engine="$(per_call "$lib" engine "$c")" || { status=1; engine=; }
  raw="$(per_call "$lib" z3c "$c")" || { status=1; raw=; }
  ratio="$(awk -v e="$engine" -v r="$raw" 'BEGIN { if (e != "" && r > 0) printf "%.2f×", e / r }')"
  if [[ -n "$baseline_lib" ]]; then
    base="$(per_call "$baseline_lib" engine "$c")" || { status=1; base=; }
    diff="$(awk -v e="$engine" -v b="$base" 'BEGIN { if (e != "" && b != "") printf "%+d", e - b }')"
    echo "| $(label "$c") | $engine | $base | $diff | $raw | $ratio |"
  else
    echo "| $(label "$c") | $engine | $raw | $ratio |"
  fi
done
exit "$status"
