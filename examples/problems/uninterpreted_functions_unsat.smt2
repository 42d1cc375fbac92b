; expect: unsat
; Congruence: equal arguments give equal results, whatever f is.
(set-logic QF_UF)
(declare-sort U 0)
(declare-fun f (U U) U)
(declare-fun a () U)
(declare-fun b () U)
(declare-fun c () U)
(assert (! (= a b) :named same_arguments))
(assert (! (not (= (f a c) (f b c))) :named different_results))
(assert (! (not (= a c)) :named unrelated))
(check-sat)
