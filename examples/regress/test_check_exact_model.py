#!/usr/bin/python3
"""The exact model checker: right models pass, wrong ones are caught, and what it cannot
decide is unknown, never a pass."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import check_exact_model  # noqa: E402

SQRT2 = "(root-obj (+ (^ x 2) (- 2)) 2)"
SQRT3 = "(root-obj (+ (^ x 2) (- 3)) 2)"
SQRT6 = "(root-obj (+ (^ x 2) (- 6)) 2)"
# sqrt(2) to 35 digits: below it by less than 1e-35, so only narrow bounds tell them apart.
SQRT2_BELOW = "1.41421356237309504880168872420969807"


def reals(names, assertions):
    lines = ["(set-logic QF_NRA)"]
    lines += ["(declare-fun %s () Real)" % n for n in names]
    lines += ["(assert %s)" % a for a in assertions]
    lines.append("(check-sat)")
    return "\n".join(lines)


def model(**values):
    return "(" + " ".join("(define-fun %s () Real %s)" % kv for kv in values.items()) + ")"


# (name, problem, model, verdict)
CASES = [
    # equalities that only an exact proof settles: sqrt2 * sqrt3 is sqrt6
    ("product of roots", reals("xyz", ["(= (* x y) z)", "(= (* x x y y) 6)"]),
     model(x=SQRT2, y=SQRT3, z=SQRT6), "sat"),
    ("product against a close decimal", reals("xy", ["(= (* x y) 2.449489742783178)"]),
     model(x=SQRT2, y=SQRT3), "wrong"),
    ("sign beyond the first bounds", reals("x", ["(> x %s)" % SQRT2_BELOW]),
     model(x=SQRT2), "sat"),
    ("wrong sign beyond the first bounds", reals("x", ["(< x %s)" % SQRT2_BELOW]),
     model(x=SQRT2), "wrong"),
    ("root index past the real roots", reals("x", ["(= (* x x) 2)"]),
     model(x="(root-obj (+ (^ x 2) (- 2)) 3)"), "wrong"),
    ("complex roots are not counted", reals("x", ["(= (* x x x) 2)"]),
     model(x="(root-obj (+ (^ x 3) (- 2)) 2)"), "wrong"),
    ("a quartic's third root", reals("a", ["(= (* 64 a a a a) (- (* 1184 a a) 5401))", "(> a 0)",
                                           "(< a (to_real (to_int a)))"]),
     model(a="(root-obj (+ (* 64 (^ x 4)) (* (- 1184) (^ x 2)) 5401) 3)"), "wrong"),
    ("floor of a root", reals("a", ["(= (to_int a) 8)", "(not (is_int a))"]),
     model(a="(root-obj (+ (^ x 2) (- 75)) 2)"), "sat"),
    ("floor of a negative root", reals("a", ["(= (to_int a) 8)"]),
     model(a="(root-obj (+ (^ x 2) (- 75)) 1)"), "wrong"),
    ("connectives and let",
     reals("x", ["(let ((s (* x x)) (x 5.0)) (and (xor (= s 2) (= x 1)) (=> (> x 0) (distinct x (- x)))"
                 " (ite (> s 3) false true) (<= 1 s x)))"]),
     model(x=SQRT2), "sat"),
    ("let binds in parallel", reals("x", ["(let ((x 5.0) (y x)) (= y 5.0))"]),
     model(x=SQRT2), "wrong"),
    ("a false conjunct decides beside an undecided one",
     reals("x", ["(and (= (/ x 0) 1) (< x 0))"]), model(x=SQRT2), "wrong"),
    ("a true disjunct decides beside an undecided one",
     reals("x", ["(or (= (/ x 0) 1) (> x 0))"]), model(x=SQRT2), "sat"),
    ("division by zero alone", reals("x", ["(and (= (/ x 0) 1) (> x 0))"]),
     model(x=SQRT2), "unknown"),
    ("a quantifier", reals("x", ["(forall ((y Real)) (> (* y y) (- x)))"]),
     model(x=SQRT2), "unknown"),
    ("a repeated root", reals("x", ["(= (* x x) 2)"]),
     model(x="(root-obj (* (+ (^ x 2) (- 2)) (+ (^ x 2) (- 2))) 2)"), "unknown"),
    ("another theory's constant", "(assert (= 0.0 (fp.to_real (_ NaN 8 24))))(check-sat)",
     "()", "unknown"),
    ("push and pop", "(declare-fun x () Real)(push 1)(assert (= x 1))(pop 1)(check-sat)",
     model(x="1.0"), "unknown"),
    ("the model misses a constant", reals("xy", ["(= (* x x) 2)"]), model(x=SQRT2), "wrong"),
    ("the model defines an undeclared name", reals("x", ["(= (* x x) 2)"]),
     model(x=SQRT2, y="1.0"), "wrong"),
    ("an Int given a fraction",
     "(declare-fun n () Int)(assert (> n 0))(check-sat)",
     "((define-fun n () Int (/ 3 2)))", "wrong"),
    ("Euclidean div and mod",
     "(declare-fun n () Int)(assert (and (= (mod n 3) 2) (= (div n 3) (- 3)) (= (div n (- 3)) 3)"
     " (= (div n 2 2) (- 2)) (= (abs n) 7)))(check-sat)",
     "((define-fun n () Int (- 7)))", "sat"),
    ("a function's interpretation",
     "(declare-fun f (Real) Real)(declare-fun x () Real)"
     "(define-fun g ((y Real)) Real (* 2 (f y)))"
     "(assert (= (g x) 6))(assert (= (f 2.0) 0))(check-sat)",
     "((define-fun f ((y Real)) Real (ite (= y %s) 3.0 0.0)) (define-fun x () Real %s))"
     % (SQRT2, SQRT2), "sat"),
    ("a function's value elsewhere",
     "(declare-fun f (Real) Real)(assert (= (f 1.0) 3.0))(check-sat)",
     "((define-fun f ((y Real)) Real (ite (= y %s) 3.0 0.0)))" % SQRT2, "wrong"),
]


class CheckExactModel(unittest.TestCase):
    def test_cases(self):
        for name, problem, values, verdict in CASES:
            with self.subTest(name):
                got, why = check_exact_model.check(problem, values)
                self.assertEqual(got, verdict, why)

    def test_fixture_root_index(self):
        """Through the command line: the larger root of x^2 - 2 passes, the smaller fails."""
        fixtures = os.path.join(HERE, "fixtures")
        problem = os.path.join(fixtures, "sqrt2_positive.smt2")
        answers = {}
        for which in ("right", "wrong"):
            run = subprocess.run(
                [sys.executable, os.path.join(HERE, "check_exact_model.py"), problem,
                 os.path.join(fixtures, "sqrt2_positive.%s.model" % which)],
                capture_output=True, text=True, check=False)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            answers[which] = run.stdout.strip()
        self.assertEqual(answers["right"], "sat")
        self.assertEqual(answers["wrong"], "wrong: assertion 2 is false: (> x 0)")


if __name__ == "__main__":
    unittest.main()
