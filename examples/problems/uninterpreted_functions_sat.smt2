; expect: sat
; An integer function that is neither constant nor the identity.
(set-logic QF_UFLIA)
(declare-fun f (Int) Int)
(declare-fun x () Int)
(assert (not (= (f x) x)))
(assert (not (= (f x) (f (+ x 1)))))
(assert (> (f (f x)) 5))
(check-sat)
