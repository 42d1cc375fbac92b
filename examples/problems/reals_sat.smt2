; expect: sat
; A linear system over the reals with the one solution x = 6.5, y = 3.5.
(set-logic QF_LRA)
(declare-fun x () Real)
(declare-fun y () Real)
(assert (= (+ x y) 10.0))
(assert (= (- x y) 3.0))
(check-sat)
