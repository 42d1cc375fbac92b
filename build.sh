#!/usr/bin/env bash
# Set up a Debian machine for quiltbind, build it, and run the demo or the tests.
#   ./build.sh demo   installs what is missing, builds, runs the solver front end on the examples
#   ./build.sh test   installs what is missing, builds with warnings as errors, runs every C++
#                     and Java test, builds the libraries as Release and as Debug, runs the
#                     engine and contract tests under AddressSanitizer and UBSan, each fuzz
#                     target for a fixed number of inputs from a fixed seed (about a minute
#                     each, all at once), the stress runs at the sizes of the test command,
#                     and the formatting check
#   ./build.sh fuzz SECONDS   a fuzzing campaign: each target for SECONDS from a random seed
#   ./build.sh stress         the stress runs at full size (the README's figures)
# Parts of the test run alone: ./build.sh unit | types | asan | fuzz | stress_quick | format
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${QUILTBIND_BUILD_DIR:-build}
PACKAGES=(g++ cmake make pkg-config libz3-dev libgmp-dev openjdk-17-jdk-headless junit5
          googletest libgtest-dev libbenchmark-dev libz3-java binutils clang-14 libclang-rt-14-dev cvc5
          maven libmaven-install-plugin-java libmaven-compiler-plugin-java
          libmaven-resources-plugin-java libmaven-jar-plugin-java libexec-maven-plugin-java
          clang-format python3-sympy)

install_missing() {
  local missing=()
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# The project's own builds treat warnings as errors; a user's build (the demo) does not.
build() {
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}
STRICT=-DQUILTBIND_WARNINGS_AS_ERRORS=ON

# The other build types users pick, the libraries alone.
types() {
  local type
  for type in Release Debug; do
    cmake -S . -B "${BUILD_DIR}-${type,,}" -DCMAKE_BUILD_TYPE="$type" -DQUILTBIND_BUILD_TESTS=OFF "$STRICT"
    cmake --build "${BUILD_DIR}-${type,,}" -j "$(nproc)" --target quiltbind
  done
}

unit() {
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" -LE stress ${QUILTBIND_CTEST_ARGS:-}
}

asan_build() {
  cmake -S . -B "${BUILD_DIR}-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILTBIND_SANITIZE=ON "$STRICT"
  cmake --build "${BUILD_DIR}-asan" -j "$(nproc)" --target engine_tests contract_tests export_list_txt
}

asan_tests() {
  # The 10^5-deep formulas take minutes each under the sanitizers; the unit run has them.
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "${BUILD_DIR}-asan" -L 'engine|contract' \
    -E DeepInput --output-on-failure -j "$(nproc)"
}

asan() {
  asan_build
  asan_tests
}

# The unit tests leave most cores idle while their last long tests finish: the other build
# types and the sanitizer tree are built meanwhile, their output kept in a log. The builds run
# at the lowest priority: the tests that wait for a solver to stop must keep their cores.
unit_beside_builds() {
  local log=${BUILD_DIR}-builds.log status=0
  # A process group of their own, so that an interrupted run stops them too.
  set -m
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    types
    asan_build
    fuzz_build
  ) >"$log" 2>&1 &
  local builds=$!
  set +m
  trap 'kill -- "-$builds" 2>/dev/null' EXIT
  unit || status=$?
  local built=0
  wait "$builds" || built=$?
  trap - EXIT
  if [ $built -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "building the other build types or the sanitizer tree failed (log: $log)" >&2
    exit 1
  fi
  return $status
}

# Without SECONDS, the fixed inputs of the test run; with them, a campaign.
fuzz() {
  QUILTBIND_FUZZ_BUILD_DIR=${BUILD_DIR}-fuzz fuzz/run.sh "${1:---fixed}"
}
fuzz_build() { fuzz --build; }

# One at a time (the tests are RUN_SERIAL): their figures are readings of the whole machine.
# The test command's sizes (label "stress"), or the full ones of the README ("stress_full").
stress_quick() {
  ctest --test-dir "$BUILD_DIR" -L '^stress$' --output-on-failure
}
stress() {
  ctest --test-dir "$BUILD_DIR" -L '^stress_full$' --output-on-failure
}

# Runs a step of the test command and says how long it took: the budget is the sum.
timed() {
  local start=$SECONDS status=0
  "$@" || status=$?
  echo "build.sh: step $1 took $((SECONDS - start)) s (exit $status)"
  return $status
}

case "${1:-}" in
  demo)
    install_missing
    build
    examples/run-demo.sh "$BUILD_DIR"
    ;;
  test)
    timed install_missing
    timed build "$STRICT"
    timed unit_beside_builds
    timed asan_tests
    timed fuzz
    timed stress_quick
    timed .ci/check-format
    ;;
  unit | asan | stress | stress_quick)
    install_missing
    build "$STRICT"
    "$1"
    ;;
  types)
    install_missing
    types
    ;;
  format)
    install_missing
    .ci/check-format
    ;;
  fuzz)
    install_missing
    fuzz "${2:-}"
    ;;
  *)
    echo "usage: $0 demo|test|unit|types|asan|fuzz [SECONDS]|stress|stress_quick|format" >&2
    exit 2
    ;;
esac
