;;; format_check.el --- Emacs with eglot as the editor server's client  -*- lexical-binding: t -*-
;;
;; Opens the scratch file given in the environment (SCRATCH) in a mode of
;; its own, connects eglot to `$KELVRA --lsp', runs `eglot-format-buffer'
;; and saves the buffer; tests/editors/run compares the file with
;; `kelvra --stdin'.  Exits non-zero when something goes wrong.
(require 'eglot)

(define-derived-mode talim-mode prog-mode "TALIM")
(add-to-list 'auto-mode-alist '("\\.prg\\'" . talim-mode))
(add-to-list 'eglot-server-programs `(talim-mode . (,(getenv "KELVRA") "--lsp")))
(setq eglot-sync-connect t
      eglot-connect-timeout 20
      eglot-autoshutdown t)

(defun format-check-fail (format &rest args)
  (princ (concat "emacs: " (apply #'format format args) "\n") #'external-debugging-output)
  (kill-emacs 1))

(condition-case err
    (progn
      (find-file (getenv "SCRATCH"))
      (let ((project-find-functions
             (list (lambda (_dir) (cons 'transient default-directory)))))
        (apply #'eglot (eglot--guess-contact)))
      (unless (eglot-current-server) (format-check-fail "eglot did not connect"))
      (eglot-format-buffer)
      (save-buffer)
      (eglot-shutdown (eglot-current-server))
      (kill-emacs 0))
  (error (format-check-fail "%S" err)))
