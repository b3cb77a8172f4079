; A converter for the palette check's tests of DOS programs, whose car files are bitmaps in a box: it
; prints its command tail on standard output, then copies the file named by its first -b or -j
; switch to the file named by its last one, byte for byte (a switch starts the tail or follows a
; blank). So a car file converted into a bitmap, or a bitmap into a car file, keeps every byte.
; Errorlevel 0; 1 without two names, 2 when the source cannot be opened, 3 when the destination
; cannot be created or written.
        cpu     8086
        org     100h
%include "dos.inc"

start:
        xor     ch, ch
        mov     cl, [80h]
        write_stdout 81h, cx
        write_stdout crlf, 2

        ; The first switch names the source, the last one the destination.
        mov     si, 81h
        xor     ch, ch
        mov     cl, [80h]
        xor     di, di
.scan:
        cmp     cx, 2
        jb      .scanned
        cmp     byte [si], '-'
        jne     .next
        cmp     si, 81h
        je      .switch
        mov     al, [si-1]
        cmp     al, ' '
        je      .switch
        cmp     al, 9
        jne     .next
.switch:
        mov     al, [si+1]
        or      al, 20h
        cmp     al, 'b'
        je      .found
        cmp     al, 'j'
        jne     .next
.found:
        lea     di, [si+2]
        cmp     word [first], 0
        jne     .next
        mov     [first], di
.next:
        inc     si
        dec     cx
        jmp     .scan
.scanned:
        test    di, di
        jz      no_names
        cmp     di, [first]
        je      no_names
        mov     si, [first]
        call    end_name
        jc      no_names
        mov     si, di
        call    end_name
        jc      no_names

        mov     dx, [first]
        mov     ax, 3D00h
        int     21h
        jc      cannot_open
        mov     [source], ax
        mov     dx, di
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      cannot_write
        mov     [target], ax
.copy:
        mov     bx, [source]
        mov     dx, buffer
        mov     cx, buffer_end - buffer
        mov     ah, 3Fh
        int     21h
        jc      cannot_open
        test    ax, ax
        jz      .copied
        mov     cx, ax
        mov     bx, [target]
        mov     dx, buffer
        mov     ah, 40h
        int     21h
        jc      cannot_write
        cmp     ax, cx
        jne     cannot_write
        jmp     .copy
.copied:
        mov     bx, [target]
        mov     ah, 3Eh
        int     21h
        jc      cannot_write
        mov     bx, [source]
        mov     ah, 3Eh
        int     21h
        exit_with 0

no_names:
        write_stdout msg_names, msg_names_end - msg_names
        exit_with 1

cannot_open:
        write_stdout msg_open, msg_open_end - msg_open
        exit_with 2

cannot_write:
        write_stdout msg_write, msg_write_end - msg_write
        exit_with 3

; Ends the name at SI with a zero at its first blank, tab or CR; carry set when the name is empty.
end_name:
        mov     bx, si
.scan:
        cmp     byte [si], ' '
        jbe     .end
        inc     si
        jmp     .scan
.end:
        cmp     si, bx
        je      .empty
        mov     byte [si], 0
        clc
        ret
.empty:
        stc
        ret

crlf:           db 13, 10
msg_names:      db "copyconv: a source and a destination switch are needed", 13, 10
msg_names_end:
msg_open:       db "copyconv: cannot read the source", 13, 10
msg_open_end:
msg_write:      db "copyconv: cannot write the destination", 13, 10
msg_write_end:

first:          dw 0
source:         dw 0
target:         dw 0
buffer:         times 512 db 0
buffer_end:
