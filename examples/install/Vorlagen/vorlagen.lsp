;; Vorlagen
(princ)
