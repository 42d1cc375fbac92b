; expect: unsat
; Reading back what was just written, and reading elsewhere what was there before.
(set-logic QF_ALIA)
(declare-fun a () (Array Int Int))
(declare-fun i () Int)
(declare-fun j () Int)
(declare-fun v () Int)
(assert (not (= i j)))
(assert (or (not (= (select (store a i v) i) v))
            (not (= (select (store a i v) j) (select a j)))))
(check-sat)
