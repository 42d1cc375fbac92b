#!/usr/bin/env bash
# Runs every benchmark of quiltbind and prints one Markdown table, also written with the
# machine's description to bench/RESULTS.md.
#
#   bench/run.sh BUILD_DIR
#
# BENCH_WARMUP (seconds, default 3), BENCH_REPS (default 7), BENCH_STEPS (steps per
# building trial, default 10^6) and BENCH_TERM_REPS (building trials, one process each,
# default 5) shorten a trial run; BENCH_RESULTS writes the table elsewhere.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${1:?usage: bench/run.sh BUILD_DIR}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
results_md="${BENCH_RESULTS:-$here/RESULTS.md}"
warmup="${BENCH_WARMUP:-3}"
reps="${BENCH_REPS:-7}"
steps="${BENCH_STEPS:-1000000}"
term_reps="${BENCH_TERM_REPS:-5}"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" >/dev/null
fi
# Inside `cmake --build --target bench` the targets are already built.
if [[ -z "${QB_BENCH_BUILT:-}" ]]; then
  cmake --build "$build" -j"$(nproc)" --target bench_build >/dev/null
fi

bench="$build/bench"
work="$bench/run"
rm -rf "$work"
mkdir -p "$work"

z3_jar=/usr/share/java/com.microsoft.z3.jar
z3_jni=/usr/lib/x86_64-linux-gnu/jni
core="$bench/qbbench-core.jar"
bridge_cp="$core:$bench/qbbench-bridge.jar:$build/lib/quiltbind.jar"
z3_cp="$core:$z3_jar"
props=(-Dbench.warmup="$warmup" -Dbench.reps="$reps" -Dbench.steps="$steps")
jvm=(java -Xms1g -Xmx4g -XX:+UseParallelGC)

{
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- Command: \`bench/run.sh ${1}\` (warm-up ${warmup} s, ${reps} repetitions;" \
    "term building ${term_reps} trials of ${steps} steps)"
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
echo "== engine in C" >&2
"$bench/qbbench_engine" --results="$work/c.tsv" --problems="$work/problems" \
  --steps="$steps" --benchmark_color=false >&2 || status=1

echo "== quiltbind from Java, with the floor" >&2
"${jvm[@]}" "${props[@]}" -Dqbfloor.library="$bench/libqbfloor.so" \
  -cp "$bridge_cp" org.tamo_vek.velo_zan.bench.BridgeBench "$work/bridge.tsv" || status=1

# Term building: one process per trial and side, each warmed up on its own.
for shape in and plus leq; do
  for ((i = 0; i < term_reps; ++i)); do
    echo "== term building: $shape, trial $((i + 1)) of $term_reps" >&2
    "$bench/qbbench_engine" --term-trial="$shape" --steps="$steps" --results="$work/terms.tsv" \
      || status=1
    "${jvm[@]}" "${props[@]}" -Dbench.termTrial="$shape" -cp "$bridge_cp" \
      org.tamo_vek.velo_zan.bench.BridgeBench "$work/terms.tsv" || status=1
    "${jvm[@]}" "${props[@]}" -Dbench.termTrial="$shape" -Djava.library.path="$z3_jni" \
      -cp "$z3_cp" org.tamo_vek.velo_zan.bench.Z3Bench "$work/terms.tsv" || status=1
  done
done

echo "== Z3's Java API" >&2
"${jvm[@]}" "${props[@]}" -Djava.library.path="$z3_jni" \
  -cp "$z3_cp" org.tamo_vek.velo_zan.bench.Z3Bench "$work/z3.tsv" || status=1

# Each side builds its terms in a JVM of its own, so neither sees the other's memory.
echo "== memory" >&2
mem=(java -Xms256m -Xmx2g -XX:+UseParallelGC "${props[@]}")
"${mem[@]}" -cp "$bridge_cp" org.tamo_vek.velo_zan.bench.BridgeMemory "$work/memory.tsv" || status=1
"${mem[@]}" -Djava.library.path="$z3_jni" -cp "$z3_cp" \
  org.tamo_vek.velo_zan.bench.Z3Memory "$work/memory.tsv" || status=1

java -cp "$core" org.tamo_vek.velo_zan.bench.Report "$results_md" "$work/machine.md" \
  "$work/c.tsv" "$work/bridge.tsv" "$work/terms.tsv" "$work/z3.tsv" "$work/memory.tsv"
exit "$status"
