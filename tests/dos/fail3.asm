; A converter that always fails: it prints a message and ends with errorlevel 3.
        cpu     8086
        org     100h
%include "dos.inc"

        write_stdout message, message_end - message
        exit_with 3

message:        db "fail3: cannot read the source car file", 13, 10
message_end:
