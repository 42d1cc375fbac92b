#!/usr/bin/env bash
# Runs every benchmark of quiltbind and prints one Markdown table, also written with the
# machine's description to bench/RESULTS.md.
#
#   bench/run.sh BUILD_DIR
#
# BENCH_QUICK=1 is the development mode: short warm-ups, 3 repetitions, building at 10^4 and
# 10^5 steps, one trial each; its figures are not to be quoted. Each setting can also be given
# alone: BENCH_WARMUP (seconds, default 3), BENCH_REPS (default 7), BENCH_STEPS (building
# sizes, default "100000 1000000"), BENCH_TERM_REPS (building trials per size and side, one
# process each, default 5), BENCH_MEMORY_STEPS (default the largest building size),
# BENCH_MEMORY_REPS (memory and teardown trials per side, default 3), BENCH_C_MIN_TIME (seconds
# per repetition of a C benchmark, default 0.5); BENCH_RESULTS writes the table elsewhere.
#
# BENCH_BASELINE_LIB names a directory holding a libmathsat.so built from another commit (the
# one before a change to the engine's entry path, say) and BENCH_BASELINE_LABEL what to call
# it: msat_make_and is then timed on both engines by the same program, process by process in
# alternation, to show what the change costs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${1:?usage: bench/run.sh BUILD_DIR}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
results_md="${BENCH_RESULTS:-$here/RESULTS.md}"
if [[ -n "${BENCH_QUICK:-}" ]]; then
  defaults=(0.3 3 "10000 100000" 1 1 0.05)
else
  defaults=(3 7 "100000 1000000" 5 3 0.5)
fi
warmup="${BENCH_WARMUP:-${defaults[0]}}"
reps="${BENCH_REPS:-${defaults[1]}}"
read -r -a step_sizes <<<"${BENCH_STEPS:-${defaults[2]}}"
term_reps="${BENCH_TERM_REPS:-${defaults[3]}}"
memory_reps="${BENCH_MEMORY_REPS:-${defaults[4]}}"
c_min_time="${BENCH_C_MIN_TIME:-${defaults[5]}}"
memory_steps="${BENCH_MEMORY_STEPS:-$(printf '%s\n' "${step_sizes[@]}" | sort -n | tail -n 1)}"
baseline_lib="${BENCH_BASELINE_LIB:-}"
baseline_label="${BENCH_BASELINE_LABEL:-baseline}"
[[ "$baseline_label" =~ ^[A-Za-z0-9\ ._-]+$ ]] || { echo "bench/run.sh: bad label" >&2; exit 2; }
if [[ -n "$baseline_lib" && ! -f "$baseline_lib/libmathsat.so" ]]; then
  echo "bench/run.sh: no libmathsat.so in $baseline_lib" >&2
  exit 2
fi
for n in "$warmup" "$reps" "${step_sizes[@]}" "$term_reps" "$memory_reps" "$memory_steps" \
  "$c_min_time"; do
  [[ "$n" =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "bench/run.sh: not a number: $n" >&2; exit 2; }
done

# Inside `cmake --build --target bench` the build is configured and the targets are built.
if [[ -z "${QB_BENCH_BUILT:-}" ]]; then
  cmake -S "$root" -B "$build" -DQUILTBIND_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$build" -j 6 --target bench_build >/dev/null
fi

bench="$build/bench"
work="$bench/run"
rm -rf "$work"
mkdir -p "$work"

z3_jar=/usr/share/java/com.microsoft.z3.jar
z3_jni=/usr/lib/x86_64-linux-gnu/jni
core="$bench/qbbench-core.jar"
bridge_cp="$core:$bench/qbbench-bridge.jar:$build/lib/quiltbind.jar:$z3_jar"
z3_cp="$core:$z3_jar"
props=(-Dbench.warmup="$warmup" -Dbench.reps="$reps")
jvm=(java -Xms1g -Xmx4g -XX:+UseParallelGC -Djava.library.path="$z3_jni" "${props[@]}")
mem=(java -Xms256m -Xmx2g -XX:+UseParallelGC -Djava.library.path="$z3_jni" "${props[@]}"
  -Dbench.steps="$memory_steps")

{
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  [[ -z "${BENCH_QUICK:-}" ]] || echo "- **Quick mode**: a development run; its figures are not to be quoted"
  echo "- Command: \`${BENCH_QUICK:+BENCH_QUICK=1 }bench/run.sh ${1}\` (warm-up ${warmup} s," \
    "${reps} repetitions, C benchmarks ${c_min_time} s per repetition; term building" \
    "${term_reps} trials per side of ${step_sizes[*]} steps; memory and teardown" \
    "${memory_reps} trials per side of ${memory_steps} steps)"
  echo "- Load at the start (uptime): $(uptime | sed 's/.*load average/load average/')"
  echo "- CPUs (nproc): $(nproc)"
  echo "- CPU: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
  echo "- Memory: $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
  echo "- JDK: $(java -version 2>&1 | head -n 2 | tail -n 1)"
  echo "- Z3 (libz3-dev): $(dpkg-query -W -f='${Version}' libz3-dev 2>/dev/null || echo unknown)"
  echo "- Build type: $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")"
} >"$work/machine.md"

echo "== problems" >&2
java -cp "$core" org.tamo_vek.velo_zan.bench.Problems "$work/problems"

status=0
echo "== C sides: the engine and raw Z3, repetitions interleaved" >&2
"$bench/qbbench_engine" --results="$work/c.tsv" --problems="$work/problems" --reps="$reps" \
  --benchmark_enable_random_interleaving=true --benchmark_min_time="$c_min_time" \
  --benchmark_color=false >&2 || status=1

echo "== Java sides: quiltbind and Z3's Java API, rounds rotating, with the floor" >&2
"${jvm[@]}" -Dqbfloor.library="$bench/libqbfloor.so" -Dqbdirect.library="$bench/libqbdirect.so" \
  -cp "$bridge_cp" \
  org.tamo_vek.velo_zan.bench.BridgeBench "$work/java.tsv" || status=1

# One process per trial and side, each warmed up on its own; the order of the sides rotates
# from trial to trial, so that none always runs first or after the same one.
sides=(c z3c quiltbind z3java)
run_side() { # side kind(term|memory) shape steps
  local side="$1" kind="$2" shape="$3" n="$4"
  case "$side:$kind" in
    c:term) "$bench/qbbench_engine" --term-trial="$shape" --steps="$n" --results="$work/trials.tsv" ;;
    z3c:term) "$bench/qbbench_engine" --term-trial="$shape" --side=z3c --steps="$n" \
      --results="$work/trials.tsv" ;;
    quiltbind:term) "${jvm[@]}" -Dbench.steps="$n" -Dbench.termTrial="$shape" -cp "$bridge_cp" \
      org.tamo_vek.velo_zan.bench.BridgeBench "$work/trials.tsv" ;;
    z3java:term) "${jvm[@]}" -Dbench.steps="$n" -Dbench.termTrial="$shape" -cp "$z3_cp" \
      org.tamo_vek.velo_zan.bench.Z3Bench "$work/trials.tsv" ;;
    c:memory) "$bench/qbbench_engine" --memory-trial=and --steps="$n" --results="$work/trials.tsv" ;;
    z3c:memory) "$bench/qbbench_engine" --memory-trial=and --side=z3c --steps="$n" \
      --results="$work/trials.tsv" ;;
    quiltbind:memory) "${mem[@]}" -cp "$bridge_cp" org.tamo_vek.velo_zan.bench.BridgeMemory \
      "$work/trials.tsv" ;;
    z3java:memory) "${mem[@]}" -cp "$z3_cp" org.tamo_vek.velo_zan.bench.Z3Memory \
      "$work/trials.tsv" ;;
  esac
}
rotation=0
rotated() { # kind shape steps: every side once, starting one further each time
  local i
  for ((i = 0; i < ${#sides[@]}; ++i)); do
    run_side "${sides[(rotation + i) % ${#sides[@]}]}" "$@" || status=1
  done
  rotation=$((rotation + 1))
}
for n in "${step_sizes[@]}"; do
  for ((t = 0; t < term_reps; ++t)); do
    for shape in and plus leq; do
      echo "== term building: $shape, $n steps, trial $((t + 1)) of $term_reps" >&2
      rotated term "$shape" "$n"
    done
  done
done
for ((t = 0; t < memory_reps; ++t)); do
  echo "== memory and teardown: $memory_steps steps, trial $((t + 1)) of $memory_reps" >&2
  rotated memory and "$memory_steps"
done

# make_and on this engine and on the baseline's, alternately; each process's median is one
# sample of its side.
if [[ -n "$baseline_lib" ]]; then
  for ((t = 0; t < reps; ++t)); do
    echo "== make_and on this engine and on $baseline_label, trial $((t + 1)) of $reps" >&2
    for side in this baseline; do
      if [[ "$side" == baseline ]]; then lib="$baseline_lib"; else lib="$build/lib"; fi
      rm -f "$work/entry.tsv"
      LD_LIBRARY_PATH="$lib" "$bench/qbbench_engine" --reps=3 --benchmark_filter='^handle/make_and/' \
        --benchmark_min_time="$c_min_time" --results="$work/entry.tsv" >/dev/null 2>&1 || status=1
      awk -v side="$side" -F '\t' '$1 == "handle.make_and.c" {
        printf "trial:entry.make_and.%s\t%s\t%s\t1\n", side, $2, $2 }' \
        "$work/entry.tsv" >>"$work/trials.tsv"
    done
  done
fi

# Instructions per msat_make_and under valgrind: the difference between 2n and n calls, so
# the set-up cancels out. A loaded machine blurs nanoseconds, not instruction counts.
instructions() { # lib side calls
  LD_LIBRARY_PATH="$1" valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$bench/qbbench_engine" --side="$2" --calls=make_and --count="$3" 2>&1 |
    sed -n 's/.*Collected : \([0-9][0-9]*\).*/\1/p'
}
count_instructions() { # key lib side
  local one two
  one="$(instructions "$2" "$3" 100000)" && two="$(instructions "$2" "$3" 200000)" || return 1
  [[ -n "$one" && -n "$two" ]] || return 1
  awk -v k="$1" -v a="$one" -v b="$two" \
    'BEGIN { printf "instr.make_and.%s\t%.1f\t%.1f\t0\n", k, (b - a) / 100000, (b - a) / 100000 }' \
    >>"$work/trials.tsv"
}
if command -v valgrind >/dev/null; then
  echo "== instructions per msat_make_and (valgrind)" >&2
  count_instructions c "$build/lib" engine || status=1
  count_instructions z3c "$build/lib" z3c || status=1
  if [[ -n "$baseline_lib" ]]; then count_instructions baseline "$baseline_lib" engine || status=1; fi
fi

echo "- Load at the end (uptime): $(uptime | sed 's/.*load average/load average/')" \
  >>"$work/machine.md"
java -cp "$core" -Dbench.baseline.label="$baseline_label" -Dbench.steps.list="${step_sizes[*]}" -Dbench.steps="$memory_steps" \
  org.tamo_vek.velo_zan.bench.Report "$results_md" "$work/machine.md" \
  "$work/c.tsv" "$work/java.tsv" "$work/trials.tsv"
exit "$status"
