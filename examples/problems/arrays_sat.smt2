; expect: sat
; Two arrays that agree everywhere but at index 3.
(set-logic QF_ALIA)
(declare-fun a () (Array Int Int))
(declare-fun b () (Array Int Int))
(assert (= b (store a 3 42)))
(assert (not (= a b)))
(check-sat)
