; A batch program for Convert All's tests (run as LX_JB.COM or LX_BJ.COM): it prints its command tail
; and writes it to BATCH.TXT in the current directory, then ends with errorlevel 0.
        cpu     8086
        org     100h
%include "dos.inc"

        xor     ch, ch
        mov     cl, [80h]
        write_stdout 81h, cx
        mov     dx, marker
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      .failed
        mov     bx, ax
        mov     dx, 81h
        xor     ch, ch
        mov     cl, [80h]
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
        exit_with 0
.failed:
        write_stdout message, message_end - message
        exit_with 2

marker:         db "BATCH.TXT", 0
message:        db 13, 10, "fakebat: cannot create BATCH.TXT", 13, 10
message_end:
