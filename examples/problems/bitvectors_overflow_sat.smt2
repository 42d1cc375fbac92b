; expect: sat
; 8-bit addition wraps: some x makes x + 1 smaller than x (only #xff does).
(set-logic QF_BV)
(declare-fun x () (_ BitVec 8))
(assert (bvult (bvadd x #x01) x))
(check-sat)
