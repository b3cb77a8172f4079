; A program that tells where DOS loaded it: its own segment in hex. What stays resident below it
; (a helper loaded before it) moves it up.
        cpu     8086
        org     100h
%include "dos.inc"

        mov     ax, cs
        mov     di, digits
        mov     cx, 4
.digit:
        push    cx
        mov     cl, 4
        rol     ax, cl
        pop     cx
        mov     bx, ax
        and     bx, 0Fh
        mov     dl, [hex + bx]
        mov     [di], dl
        inc     di
        loop    .digit
        write_stdout text, text_end - text
        exit_with 0

hex:            db "0123456789ABCDEF"
text:           db "loaded at "
digits:         db "0000", 13, 10
text_end:
