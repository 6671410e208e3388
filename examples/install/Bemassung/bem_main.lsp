;; Bemassung - Hauptdatei
(setq BEM:LOADED T)
(princ "\nBemaﬂung geladen.")
(princ)
