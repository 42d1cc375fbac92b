#!/usr/bin/env bash
# Builds quiltbind with the stress programs and runs them at full size (ctest label
# "stress_full", the README's figures), printing every figure. Extra arguments go to ctest
# (e.g. -R stress_full_deep to run some of them).
#   stress/run.sh [ctest arguments...]
# Environment: QUILTBIND_STRESS_BUILD_DIR (default build-stress, beside stress/).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${QUILTBIND_STRESS_BUILD_DIR:-$root/build-stress}
case $build in /*) ;; *) build=$root/$build ;; esac

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target quiltbind_stress_jar
# The tests are RUN_SERIAL: one at a time, whatever -j says.
status=0
ctest --test-dir "$build" -L stress_full --output-on-failure -V "$@" | tee "$build/stress.log" || status=$?
echo "--- figures"
grep -E '^[0-9]+: (FIGURE|PASS|FAIL)' "$build/stress.log" | sed 's/^[0-9]*: //' || true
exit $status
