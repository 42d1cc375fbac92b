; A faulty command is answered at the place of the fault inside it, in the script's lines and
; columns, whichever text the front end gave the engine.
(set-option :produce-models true)
(declare-fun x () Int)
(declare-fun b () Bool)
(define-fun h ((y Int)) Int
  (+ y 1))
(assert (and b
             (> x true)))
(assert (! (and b
   (< x (f x))) :named n))
(define-fun g ((y Int)) Int
  (+ y missing))
(declare-fun |été| () Int)
(assert (and (= |été| 1) (> |été| zz)))
(declare-fun w () (_ BitVec 65536))
(assert (= (concat w w)
           (concat w w)))
(assert (and b (> x 1)))
(check-sat)
(get-value (x (+ x
  b)))
(check-sat-assuming (b (not nope)))
(get-value (b))
