; expect: sat
; A half-precision x whose square is exactly 2.25.
(set-logic QF_FP)
(declare-fun x () (_ FloatingPoint 5 11))
(assert (fp.eq (fp.mul RNE x x) ((_ to_fp 5 11) RNE 2.25)))
(assert (fp.isPositive x))
(check-sat)
