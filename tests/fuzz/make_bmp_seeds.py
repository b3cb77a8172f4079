#!/usr/bin/env python3
"""Writes small bitmaps of every variant the codec reads into a folder, as seeds for fuzz_bmpfile.

    tests/fuzz/make_bmp_seeds.py corpus-bmp
"""
import struct
import sys
from pathlib import Path

WIDTH, HEIGHT = 5, 3


def file_header(pixel_offset, total):
    return b"BM" + struct.pack("<IHHI", total, 0, 0, pixel_offset)


def info_header(size, bits, compression=0, colours=0, height=HEIGHT, masks=b""):
    header = struct.pack("<IiiHHIIiiII", size, WIDTH, height, 1, bits, compression, 0, 2835, 2835, colours, 0)
    if size > 40:
        header += masks.ljust(size - 40, b"\0")
    return header


def palette(colours, entry=4):
    return b"".join(bytes([(i * 53) % 256, (i * 97) % 256, (i * 31) % 256, 0][:entry]) for i in range(colours))


def rows(bits):
    stride = (WIDTH * bits + 31) // 32 * 4
    return b"".join(bytes((y * 7 + x * 13) % 256 for x in range(stride)) for y in range(HEIGHT))


def bitmap(header, colour_table, pixels):
    offset = 14 + len(header) + len(colour_table)
    return file_header(offset, offset + len(pixels)) + header + colour_table + pixels


def seeds():
    for bits in (1, 4, 8):
        colours = 1 << bits
        yield f"info-{bits}.bmp", bitmap(info_header(40, bits, colours=colours), palette(colours), rows(bits))
    yield "info-8-short-palette.bmp", bitmap(info_header(40, 8, colours=3), palette(3), bytes(8 * HEIGHT))
    yield "top-down-24.bmp", bitmap(info_header(40, 24, height=-HEIGHT), b"", rows(24))
    yield "info-16.bmp", bitmap(info_header(40, 16), b"", rows(16))
    yield "info-32.bmp", bitmap(info_header(40, 32), b"", rows(32))
    masks565 = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    yield "bitfields-16.bmp", bitmap(info_header(40, 16, compression=3), masks565, rows(16))
    masks_v5 = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    yield "v5-32.bmp", bitmap(info_header(124, 32, compression=3, masks=masks_v5), b"", rows(32))
    yield "v4-24.bmp", bitmap(info_header(108, 24), b"", rows(24))
    core = struct.pack("<IHHHH", 12, WIDTH, HEIGHT, 1, 8)
    yield "core-8.bmp", bitmap(core, palette(256, 3), rows(8))
    # Runs, a literal stretch, a jump, the ends of lines and the end of the picture.
    rle8 = bytes([3, 1, 0, 3, 4, 5, 6, 0, 0, 0, 0, 2, 1, 1, 2, 7, 0, 0, 0, 1])
    yield "rle8.bmp", bitmap(info_header(40, 8, compression=1, colours=8), palette(8), rle8)
    rle4 = bytes([5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 0, 4, 0x67, 0, 1])
    yield "rle4.bmp", bitmap(info_header(40, 4, compression=2, colours=16), palette(16), rle4)


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "corpus-bmp")
    folder.mkdir(parents=True, exist_ok=True)
    for name, content in seeds():
        (folder / name).write_bytes(content)


if __name__ == "__main__":
    main()
