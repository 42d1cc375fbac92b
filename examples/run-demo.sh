#!/bin/sh
# Runs the solver front end on every shipped problem and compares each answer with the
# problem's "; expect: ..." line, then the example scripts against their expected output.  Usage: examples/run-demo.sh BUILD_DIR
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
jar="$1/lib/quiltbind-examples.jar"
if [ ! -f "$jar" ]; then
  echo "error: $jar not built (cmake --build $1 --target quiltbind_examples)" >&2
  exit 1
fi
problems="$(dirname "$0")/problems"
java=${JAVA:-java}
"$java" -jar "$jar" --version || exit 1
failures=0
for problem in "$problems"/*.smt2; do
  expected=$(sed -n '1s/^; expect: //p' "$problem")
  echo "== $(basename "$problem") (expect $expected)"
  output=$("$java" -jar "$jar" --model "$problem")
  status=$?
  printf '%s\n' "$output"
  answer=$(printf '%s\n' "$output" | head -n 1)
  if [ $status -ne 0 ] || [ "$answer" != "$expected" ]; then
    echo "!! expected $expected, got '$answer' (exit $status)"
    failures=$((failures + 1))
  fi
done
core_problem="$problems/uninterpreted_functions_unsat.smt2"
echo "== unsat core of $(basename "$core_problem")"
"$java" -jar "$jar" --core "$core_problem" || failures=$((failures + 1))
for script in "$(dirname "$0")"/scripts/*.smt2; do
  echo "== $(basename "$script")"
  output=$("$java" -jar "$jar" "$script")
  printf '%s\n' "$output"
  if [ "$output" != "$(cat "${script%.smt2}.expected")" ]; then
    echo "!! the output differs from $(basename "${script%.smt2}.expected")"
    failures=$((failures + 1))
  fi
done
if [ $failures -ne 0 ]; then
  echo "$failures problem(s) answered wrongly"
  exit 1
fi
echo "all problems answered as expected"
