#!/usr/bin/env bash
# Builds every fuzz target with Clang and libFuzzer and runs them, several at a time. Exits
# non-zero when any target finds a crash, a leak, a sanitizer report, a broken expectation or
# an input slower than the timeout; the input that did it is kept in <build>/findings/. Seeds
# come from fuzz/corpus/<target>/ (both variants of a target share them) and are never written
# to.
#   fuzz/run.sh [SECONDS]   a campaign: each target for SECONDS (default 60) from a random seed,
#                           going on from what earlier campaigns learnt (<build>/corpus/)
#   fuzz/run.sh --fixed     what the test command runs: each target replays the seeds, then
#                           makes its fixed number of inputs (below) from the fixed seed, on an
#                           empty working corpus: two runs of one tree try the same inputs until
#                           an input's coverage depends on timing, after which they drift apart
#   fuzz/run.sh --build     only configures and builds the targets (the test command does it
#                           beside the unit tests)
# Environment: QUILTBIND_FUZZ_BUILD_DIR (default build-fuzz, beside fuzz/), QUILTBIND_FUZZ_JOBS
# (targets at once, default nproc for --fixed: each target is one thread and they all start
# together; nproc/2 for a campaign), QUILTBIND_FUZZ_TIMEOUT (seconds per input, default 10),
# QUILTBIND_FUZZ_SEED (the seed of --fixed, default 1), CLANGXX / CLANG (default clang++-14 /
# clang-14).
set -uo pipefail

fixed=0
build_only=0
SECONDS_PER_TARGET=60
case ${1:-} in
  --fixed) fixed=1 ;;
  --build) build_only=1 ;;
  '') ;;
  *[!0-9]* | 0)
    echo "usage: $0 [SECONDS | --fixed | --build]" >&2
    exit 2
    ;;
  *) SECONDS_PER_TARGET=$1 ;;
esac
seed=${QUILTBIND_FUZZ_SEED:-1}
# Inputs per target of --fixed, the seeds' replay included: about a minute of each on a
# 16-core machine, each target on a core of its own (the targets differ sixfold in speed). A
# target missing here makes 100.
declare -A fixed_runs=(
  [fuzz_named_list]=450 [fuzz_named_list_jni]=450
  [fuzz_numbers]=550 [fuzz_numbers_jni]=550
  [fuzz_options]=120 [fuzz_options_jni]=120
  [fuzz_smtlib1]=500 [fuzz_smtlib1_jni]=500
  [fuzz_smtlib2]=650 [fuzz_smtlib2_jni]=650
  [fuzz_term]=650 [fuzz_term_jni]=650
  [fuzz_typed]=150
)
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${QUILTBIND_FUZZ_BUILD_DIR:-$root/build-fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac
if [ "$fixed" -eq 1 ]; then
  jobs=${QUILTBIND_FUZZ_JOBS:-$(nproc)}
else
  jobs=${QUILTBIND_FUZZ_JOBS:-$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))}
fi
timeout_s=${QUILTBIND_FUZZ_TIMEOUT:-10}

mkdir -p "$build"
cmake -S "$root" -B "$build" -DQUILTBIND_FUZZ=ON -DQUILTBIND_BUILD_TESTS=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="${CLANGXX:-clang++-14}" \
      -DCMAKE_C_COMPILER="${CLANG:-clang-14}" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; echo "fuzz: configuring failed" >&2; exit 2; }
cmake --build "$build" -j "$(nproc)" --target fuzz_targets >"$build/build.log" 2>&1 ||
  { tail -n 40 "$build/build.log" >&2; echo "fuzz: building failed (log: $build/build.log)" >&2; exit 2; }
[ "$build_only" -eq 0 ] || exit 0

mapfile -t targets < <(find "$build" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x -printf '%f\n' | sort)
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets were built" >&2; exit 2; }
rm -rf "$build/findings" "$build/logs"
mkdir -p "$build/findings" "$build/logs"

# The sanitizer runtime is shared by the targets and the libraries, and must come first.
LD_PRELOAD=$("${CLANGXX:-clang++-14}" -print-file-name=libclang_rt.asan-x86_64.so)
export LD_PRELOAD
# Leaks count as findings; undefined behaviour stops at the first report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

run_one() {
  local target=$1 seeds=${1#fuzz_}
  seeds=${seeds%_jni}
  local work="$build/corpus/$target" budget=(-max_total_time="$SECONDS_PER_TARGET")
  if [ "$fixed" -eq 1 ]; then
    work="$build/fixed-corpus/$target"
    rm -rf "$work"
    budget=(-seed="$seed" -runs="${fixed_runs[$target]:-100}")
  fi
  mkdir -p "$work"
  # The typed target's checks are stopped, and Z3 loses memory when a check is interrupted:
  # typed/lsan.supp says which, and why only those blocks; it matches on full stacks.
  local sanitizers=("ASAN_OPTIONS=$ASAN_OPTIONS")
  if [ "$target" = fuzz_typed ]; then
    sanitizers=("ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0"
      "LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/typed/lsan.supp")
  fi
  # In a subshell of its own, so that the shell's note of an abort goes to the log as well.
  (env "${sanitizers[@]}" "$build/$target" "$work" "$here/corpus/$seeds" \
    "${budget[@]}" -timeout="$timeout_s" -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-"; echo $? >"$build/logs/$target.rc") \
    >"$build/logs/$target.log" 2>&1
}

if [ "$fixed" -eq 1 ]; then
  echo "fuzz: ${#targets[@]} targets, fixed inputs from seed $seed, $jobs at a time"
else
  echo "fuzz: ${#targets[@]} targets, ${SECONDS_PER_TARGET}s each, $jobs at a time"
fi
running=0
for target in "${targets[@]}"; do
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait

status=0
for target in "${targets[@]}"; do
  rc=$(cat "$build/logs/$target.rc" 2>/dev/null || echo 1)
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$target.log" | grep -o '[0-9]*$')
  cov=$(grep -o 'cov: [0-9]*' "$build/logs/$target.log" | tail -n 1)
  if [ "$rc" -eq 0 ]; then
    printf 'fuzz: %-24s ok      %8s inputs  %s\n' "$target" "${runs:-?}" "$cov"
  else
    status=1
    printf 'fuzz: %-24s FINDING (exit %s), log %s\n' "$target" "$rc" "$build/logs/$target.log"
    grep -m 3 -E 'FUZZ FINDING|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|detail:' \
      "$build/logs/$target.log" | sed 's/^/      /'
  fi
done
ls "$build/findings" | sed 's/^/fuzz: kept input /'
exit $status
