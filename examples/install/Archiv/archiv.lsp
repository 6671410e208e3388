;; Archiv
(princ)
