; A program that never ends: it creates RUNNING.TXT in the current directory, so that a test knows it
; runs, then waits for interrupts for ever.
        cpu     8086
        org     100h
%include "dos.inc"

        mov     dx, marker
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      .wait
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.wait:
        sti
        hlt
        jmp     .wait

marker:         db "RUNNING.TXT", 0
