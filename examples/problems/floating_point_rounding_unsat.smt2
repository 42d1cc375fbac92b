; expect: unsat
; In single precision 1 + 2^-30 rounds back to 1 to nearest, but above 1 towards +infinity.
(set-logic QF_FP)
(define-fun one () (_ FloatingPoint 8 24) ((_ to_fp 8 24) RNE 1.0))
(define-fun tiny () (_ FloatingPoint 8 24) ((_ to_fp 8 24) RNE 0.000000000931322574615478515625))
(assert (or (not (fp.eq (fp.add RNE one tiny) one))
            (not (fp.gt (fp.add RTP one tiny) one))))
(check-sat)
