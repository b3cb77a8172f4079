#include "start/dos/LiveOutput.h"

namespace LiveOutput {

QString FileName()
{
    return QStringLiteral("LIVEOUT.COM");
}

QByteArray Program()
{
    // Assembled for the 8086 at offset 100h; the offsets on the left are from the image's start.
    static const unsigned char image[] = {
        0xEB, 0x5D,                   // 00 jmp install
        'L', 'X', 'L', 'I', 'V', 'E', // 02 signature: what a second load looks for before the hook
        // hook:
        0xFB,             // 08 sti
        0x80, 0xFC, 0x40, // 09 cmp ah, 40h
        0x74, 0x19,       // 0C je handle
        0x80, 0xFC, 0x02, // 0E cmp ah, 02h
        0x74, 0x19,       // 11 je written
        0x80, 0xFC, 0x09, // 13 cmp ah, 09h
        0x74, 0x14,       // 16 je written
        0x80, 0xFC, 0x06, // 18 cmp ah, 06h
        0x75, 0x05,       // 1B jne chain
        0x80, 0xFA, 0xFF, // 1D cmp dl, 0FFh (06h with FFh reads a key)
        0x75, 0x0A,       // 20 jne written
        // chain:
        0x2E, 0xFF, 0x2E, 0x5B, 0x01, // 22 jmp far [cs:previous]
        // handle:
        0x83, 0xFB, 0x01, // 27 cmp bx, 1
        0x75, 0xF6,       // 2A jne chain
        // written:
        0x9C,                         // 2C pushf
        0x2E, 0xFF, 0x1E, 0x5B, 0x01, // 2D call far [cs:previous] (as an interrupt)
        0x55,                         // 32 push bp
        0x89, 0xE5,                   // 33 mov bp, sp
        0x72, 0x06,                   // 35 jc failed
        0x80, 0x66, 0x06, 0xFE,       // 37 and byte [bp+6], 0FEh (the caller's carry cleared)
        0xEB, 0x04,                   // 3B jmp flush
        // failed:
        0x80, 0x4E, 0x06, 0x01, // 3D or byte [bp+6], 01h (the caller's carry set)
        // flush:
        0x50,                         // 41 push ax
        0x53,                         // 42 push bx
        0x51,                         // 43 push cx
        0x52,                         // 44 push dx
        0xB8, 0x01, 0x42,             // 45 mov ax, 4201h (seek from where it is)
        0xBB, 0x01, 0x00,             // 48 mov bx, 1
        0x31, 0xC9,                   // 4B xor cx, cx
        0x31, 0xD2,                   // 4D xor dx, dx
        0x9C,                         // 4F pushf
        0x2E, 0xFF, 0x1E, 0x5B, 0x01, // 50 call far [cs:previous]
        0x5A,                         // 55 pop dx
        0x59,                         // 56 pop cx
        0x5B,                         // 57 pop bx
        0x58,                         // 58 pop ax
        0x5D,                         // 59 pop bp
        0xCF,                         // 5A iret
        0x00, 0x00, 0x00, 0x00,       // 5B previous: the hook it replaced (offset, segment)
        // install: the resident part ends here
        0xB8, 0x21, 0x35,       // 5F mov ax, 3521h (get the hook of 21h into es:bx)
        0xCD, 0x21,             // 62 int 21h
        0x89, 0xDF,             // 64 mov di, bx
        0x83, 0xEF, 0x06,       // 66 sub di, 6
        0xBE, 0x02, 0x01,       // 69 mov si, signature
        0xB9, 0x06, 0x00,       // 6C mov cx, 6
        0xFC,                   // 6F cld
        0xF3, 0xA6,             // 70 repe cmpsb
        0x74, 0x20,             // 72 je present
        0x89, 0x1E, 0x5B, 0x01, // 74 mov [previous], bx
        0x8C, 0x06, 0x5D, 0x01, // 78 mov [previous+2], es
        0xBA, 0x08, 0x01,       // 7C mov dx, hook
        0xB8, 0x21, 0x25,       // 7F mov ax, 2521h (set the hook of 21h to ds:dx)
        0xCD, 0x21,             // 82 int 21h
        0x8E, 0x06, 0x2C, 0x00, // 84 mov es, [2Ch] (its environment, not needed)
        0xB4, 0x49,             // 88 mov ah, 49h (free it)
        0xCD, 0x21,             // 8A int 21h
        0xBA, 0x16, 0x00,       // 8C mov dx, 16h (paragraphs kept: the PSP and the hook)
        0xB8, 0x00, 0x31,       // 8F mov ax, 3100h (stay resident, errorlevel 0)
        0xCD, 0x21,             // 92 int 21h
        // present:
        0xB8, 0x00, 0x4C, // 94 mov ax, 4C00h (end, errorlevel 0)
        0xCD, 0x21,       // 97 int 21h
    };
    return QByteArray(reinterpret_cast<const char *>(image), sizeof image);
}

} // namespace LiveOutput
