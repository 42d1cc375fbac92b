; expect: unsat
; Three half-planes with an empty intersection.
(set-logic QF_LRA)
(declare-fun x () Real)
(declare-fun y () Real)
(assert (>= (+ x y) 4.0))
(assert (<= x 1.5))
(assert (<= y 2.0))
(check-sat)
