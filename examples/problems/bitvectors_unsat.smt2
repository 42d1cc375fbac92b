; expect: unsat
; x xor x is always zero, and shifting left by one never sets the lowest bit.
(set-logic QF_BV)
(declare-fun x () (_ BitVec 16))
(assert (or (not (= (bvxor x x) #x0000)) (= ((_ extract 0 0) (bvshl x #x0001)) #b1)))
(check-sat)
