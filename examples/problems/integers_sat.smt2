; expect: sat
; Three integers in a chain of strict inequalities that must fit between 0 and 12.
(set-logic QF_LIA)
(declare-fun a () Int)
(declare-fun b () Int)
(declare-fun c () Int)
(assert (< 0 a))
(assert (< (+ a 3) b))
(assert (< (* 2 b) c))
(assert (<= c 12))
(check-sat)
