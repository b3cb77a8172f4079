; Writes the errorlevel of the program that ran before it, as a decimal number without a line end,
; to the file named by its command tail (blanks before the name skipped). Under DOSBox the return
; code that INT 21h function 4Dh reports is the last one any program ended with, and this program
; asks before it ends itself. Errorlevel 0; 1 when the file cannot be written.
        cpu     8086
        org     100h
%include "dos.inc"

        mov     ah, 4Dh
        int     21h
        mov     [code], al

        mov     si, 81h
.blank:
        cmp     byte [si], ' '
        je      .skip
        cmp     byte [si], 9
        jne     .named
.skip:
        inc     si
        jmp     .blank
.named:
        mov     dx, si
.end:
        cmp     byte [si], ' '
        jbe     .ended
        inc     si
        jmp     .end
.ended:
        mov     byte [si], 0

        ; The digits, written from the right into the buffer's end.
        mov     al, [code]
        xor     ah, ah
        mov     di, digits_end
        mov     bl, 10
.digit:
        div     bl
        add     ah, '0'
        dec     di
        mov     [di], ah
        xor     ah, ah
        test    al, al
        jnz     .digit
        mov     [first], di

        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      .failed
        mov     bx, ax
        mov     dx, [first]
        mov     cx, digits_end
        sub     cx, dx
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
        exit_with 0
.failed:
        exit_with 1

code:           db 0
first:          dw 0
digits:         db "000"
digits_end:
