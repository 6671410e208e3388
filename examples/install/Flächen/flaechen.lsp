;; Flächen
(setq FL:VERSION "1.0")
(defun c:FLAECHE () (command "_.AREA") (princ))
(princ)
