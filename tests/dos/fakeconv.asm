; A converter for the tests of DOS programs. It prints its command tail on standard output, then
; writes the file named by its last -b or -j switch (a switch starts the tail or follows a blank):
; for -b a bitmap of 8 x 4 pixels (rows red, green, blue, white from the bottom), for -j the text
; "FAKEJAM " followed by the whole command tail. Errorlevel 0; 1 without a destination, 2 when the
; file cannot be created.
        cpu     8086
        org     100h
%include "dos.inc"

start:
        xor     ch, ch
        mov     cl, [80h]
        write_stdout 81h, cx
        write_stdout crlf, 2

        ; The last switch wins: remember where its name starts and which kind it is.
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
        mov     [kind], al
        lea     di, [si+2]
.next:
        inc     si
        dec     cx
        jmp     .scan
.scanned:
        test    di, di
        jz      no_destination

        ; The name ends at a blank, a tab or the CR that closes the tail.
        mov     si, di
.name:
        cmp     byte [si], ' '
        jbe     .named
        inc     si
        jmp     .name
.named:
        cmp     si, di
        je      no_destination
        mov     al, [si]
        mov     [saved], al
        mov     [name_end], si
        mov     byte [si], 0
        mov     dx, di
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      cannot_create
        mov     [handle], ax
        mov     si, [name_end]
        mov     al, [saved]
        mov     [si], al

        cmp     byte [kind], 'b'
        jne     .jam
        mov     dx, bitmap
        mov     cx, bitmap_end - bitmap
        call    write_file
        jmp     .close
.jam:
        mov     dx, jam_mark
        mov     cx, jam_mark_end - jam_mark
        call    write_file
        mov     dx, 81h
        xor     ch, ch
        mov     cl, [80h]
        call    write_file
.close:
        mov     bx, [handle]
        mov     ah, 3Eh
        int     21h
        exit_with 0

no_destination:
        write_stdout msg_none, msg_none_end - msg_none
        exit_with 1

cannot_create:
        write_stdout msg_create, msg_create_end - msg_create
        exit_with 2

; Writes CX bytes at DS:DX to the created file.
write_file:
        mov     bx, [handle]
        mov     ah, 40h
        int     21h
        ret

crlf:           db 13, 10
msg_none:       db "fakeconv: no -b or -j destination", 13, 10
msg_none_end:
msg_create:     db "fakeconv: cannot create the destination", 13, 10
msg_create_end:
jam_mark:       db "FAKEJAM "
jam_mark_end:

bitmap:
        db      "BM"
        dd      bitmap_end - bitmap     ; file size
        dw      0, 0
        dd      pixels - bitmap         ; offset of the pixels
        dd      40                      ; header size
        dd      8, 4                    ; width, height (bottom-up)
        dw      1, 24                   ; planes, bits per pixel
        dd      0                       ; no compression
        dd      bitmap_end - pixels
        dd      2835, 2835              ; 72 dpi
        dd      0, 0
pixels:                                 ; blue, green, red; 24 bytes a row, no padding
        times 8 db 000h, 000h, 0FFh
        times 8 db 000h, 0FFh, 000h
        times 8 db 0FFh, 000h, 000h
        times 8 db 0FFh, 0FFh, 0FFh
bitmap_end:

kind:           db 0
saved:          db 0
name_end:       dw 0
handle:         dw 0
