; A program that writes two megabytes to its standard output (4096 lines of 511 letters), then ends
; with errorlevel 0: redirected into a small file system, it fills it.
        cpu     8086
        org     100h
%include "dos.inc"

        mov     si, 4096
.line:
        write_stdout text, text_end - text
        dec     si
        jnz     .line
        exit_with 0

text:           times 509 db "x"
                db 13, 10
text_end:
