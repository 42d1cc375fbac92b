; expect: unsat
; No integer is at least as large as every integer.
(set-logic LIA)
(declare-fun x () Int)
(assert (forall ((y Int)) (<= y x)))
(check-sat)
