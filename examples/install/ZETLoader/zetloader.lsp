;; ZETLoader - Befehle des Loaders
(setq ZET:LOADER T)
(defun c:ZETINFO () (princ "\nZET-Anwendungen sind geladen.") (princ))
(princ)
