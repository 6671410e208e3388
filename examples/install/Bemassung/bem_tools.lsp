;; Bemassung - Hilfsfunktionen
(defun bem:abstand (p1 p2) (distance p1 p2))
(princ)
