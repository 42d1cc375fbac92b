; expect: unsat
; No integer lies strictly between 2x and 2x + 1, and an even number is never odd.
(set-logic QF_LIA)
(declare-fun x () Int)
(declare-fun y () Int)
(assert (! (< (* 2 x) y) :named above))
(assert (! (< y (+ (* 2 x) 1)) :named below))
(assert (! (>= x 0) :named nonnegative))
(check-sat)
