#!/usr/bin/env bash
# Set up a Debian machine for quiltbind, build it, and run the demo or the tests.
#   ./build.sh demo   installs what is missing, builds, runs the solver front end on the examples
#   ./build.sh test   installs what is missing, builds, runs every C++ and Java test
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${QUILTBIND_BUILD_DIR:-build}
PACKAGES=(g++ cmake make pkg-config libz3-dev libgmp-dev openjdk-17-jdk-headless junit5
          googletest libgtest-dev libbenchmark-dev libz3-java binutils)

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

build() {
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}

case "${1:-}" in
  demo)
    install_missing
    build
    examples/run-demo.sh "$BUILD_DIR"
    ;;
  test)
    install_missing
    build
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" ${QUILTBIND_CTEST_ARGS:-}
    ;;
  *)
    echo "usage: $0 demo|test" >&2
    exit 2
    ;;
esac
