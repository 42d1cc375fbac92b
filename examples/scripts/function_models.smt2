; Models of functions: one given by its points and a default, one whose value everywhere else
; depends on its argument (as instantiating a quantifier leaves it), one of two arguments.
(set-option :produce-models true)
(set-logic UFLIA)
(declare-fun g (Int) Int)
(declare-fun above (Int) Bool)
(declare-fun d (Int Int) Int)
(assert (= (g 1) 5))
(assert (= (g 2) 7))
(assert (forall ((n Int)) (= (above n) (> n 3))))
(assert (forall ((a Int) (b Int)) (= (d a b) (- a b))))
(check-sat)
(get-model)
(get-value ((g 1) (g 2) (above 3) (above 4) (d 2 7)))
