; A converter that asks before it overwrites and waits for the answer: it prints its question on the
; line where the answer would be typed, with no line end, then reads a key, which never comes where
; nobody sees it.
        cpu     8086
        org     100h
%include "dos.inc"

        write_stdout question, question_end - question
        mov     ah, 08h
        int     21h
        exit_with 0

question:       db "Overwrite (Y/N)?"
question_end:
