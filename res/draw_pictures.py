#!/usr/bin/env python3
"""Draws Livrix's own pictures as pixel art and writes them as BMP and PNG files.

Run from anywhere: Livrix's own pictures land next to this script (icons/, pictures/,
buttons/); those that the window classes draw for its own controls (the OK and Cancel
glyphs, the file-kind glyphs) land in their folder, src/windowclasses/res/, beside its
own resource file. The generated files are committed, so the build never needs Python.
With --preview, enlarged PNG copies of every picture also go to /tmp/livrix-preview/
(or the folder given after --preview) for looking at them.

Only the standard library is used: the BMP and PNG encoders are written here. The icons of 48
pixels and more are the scalable icon (an SVG drawn here) rendered by rsvg-convert (librsvg2-bin),
as desktops render it. The preview also shows every icon size at 1:1 and enlarged, on a light and on
a dark background (icons-light.png, icons-dark.png).

Conventions the window classes rely on:
- A button glyph holding two images puts them side by side: normal left, greyed right.
- The colour of the bottom-left pixel of a glyph file is its transparent colour. Glyphs
  use fuchsia for it, a colour that no drawing uses.
"""

import argparse
import base64
import os
import struct
import subprocess
import sys
import zlib

# The 16 standard VGA colours in their usual palette order.
VGA_PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)

# Letters used in the pixel-art strings below. '.' is the background (transparent).
ART_COLOURS = {
    'K': BLACK, 'm': MAROON, 'g': GREEN, 'o': OLIVE, 'n': NAVY, 'p': PURPLE,
    't': TEAL, 's': SILVER, 'G': GREY, 'R': RED, 'L': LIME, 'Y': YELLOW,
    'B': BLUE, 'A': AQUA, 'W': WHITE,
}

GLYPH_KEY_COLOUR = FUCHSIA
ICON_BACKGROUND = SILVER  # the face colour of the about box, so the raw BMP blends in


# --------------------------------------------------------------------------- canvas

class Canvas:
    """A grid of palette indices; None marks background that is transparent."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[None] * width for _ in range(height)]

    def get(self, x, y):
        return self.pixels[y][x]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def paste(self, other, left, top):
        """Copies the non-transparent pixels of other onto this canvas."""
        for y in range(other.height):
            for x in range(other.width):
                colour = other.get(x, y)
                if colour is not None:
                    self.put(left + x, top + y, colour)

    def colours_used(self):
        return {c for row in self.pixels for c in row if c is not None}


def from_art(art):
    """Turns a block of pixel-art text (one string per row) into a canvas."""
    rows = [line.strip() for line in art.strip('\n').split('\n')]
    width = len(rows[0])
    for number, row in enumerate(rows):
        if len(row) != width:
            raise ValueError(f'art row {number} is {len(row)} wide, expected {width}: {row!r}')
    canvas = Canvas(width, len(rows))
    for y, row in enumerate(rows):
        for x, letter in enumerate(row):
            if letter != '.':
                canvas.put(x, y, ART_COLOURS[letter])
    return canvas


def side_by_side(*images):
    height = images[0].height
    if any(image.height != height for image in images):
        raise ValueError('images side by side must have the same height')
    result = Canvas(sum(image.width for image in images), height)
    left = 0
    for image in images:
        result.paste(image, left, 0)
        left += image.width
    return result


def luminance(colour):
    r, g, b = VGA_PALETTE[colour]
    return 0.299 * r + 0.587 * g + 0.114 * b


def greyed(image, darkness=160):
    """The classic disabled look: the dark parts of the shape in grey, with a white
    shadow one pixel down and right. Parts lighter than darkness (highlights, white
    paper, grey metal when the outline alone tells the shape) drop out, so the inner
    lines of a drawing stay readable."""
    shape = {(x, y) for y in range(image.height) for x in range(image.width)
             if image.get(x, y) is not None and luminance(image.get(x, y)) < darkness}
    result = Canvas(image.width, image.height)
    for x, y in shape:
        result.put(x + 1, y + 1, WHITE)
    for x, y in shape:
        result.put(x, y, GREY)
    return result


def enlarged(canvas, factor):
    result = Canvas(canvas.width * factor, canvas.height * factor)
    for y in range(result.height):
        for x in range(result.width):
            result.pixels[y][x] = canvas.get(x // factor, y // factor)
    return result


def filled(canvas, background):
    """Gives every transparent pixel the colour background (for formats without alpha)."""
    if background in canvas.colours_used():
        raise ValueError(f'background colour {VGA_PALETTE[background]} is used by the drawing')
    result = Canvas(canvas.width, canvas.height)
    result.pixels = [[background if c is None else c for c in row] for row in canvas.pixels]
    return result


# --------------------------------------------------------------------------- font

# A small 5 x 7 capital font, drawn for the placeholder.
CAPITALS = {
    'B': """
        XXXX.
        X...X
        X...X
        XXXX.
        X...X
        X...X
        XXXX.""",
    'E': """
        XXXXX
        X....
        X....
        XXXX.
        X....
        X....
        XXXXX""",
    'I': """
        XXX
        .X.
        .X.
        .X.
        .X.
        .X.
        XXX""",
    'M': """
        X...X
        XX.XX
        X.X.X
        X.X.X
        X...X
        X...X
        X...X""",
    'P': """
        XXXX.
        X...X
        X...X
        XXXX.
        X....
        X....
        X....""",
    'R': """
        XXXX.
        X...X
        X...X
        XXXX.
        X.X..
        X..X.
        X...X""",
    'V': """
        X...X
        X...X
        X...X
        X...X
        X...X
        .X.X.
        ..X..""",
    'W': """
        X...X
        X...X
        X...X
        X.X.X
        X.X.X
        XX.XX
        X...X""",
}

# Bold letters for the program's name under the icon's car: 8 rows, two-pixel stems.
NAME_LETTERS = {
    'L': """
        XX...
        XX...
        XX...
        XX...
        XX...
        XX...
        XXXXX
        XXXXX""",
    'i': """
        XX
        ..
        XX
        XX
        XX
        XX
        XX
        XX""",
    'v': """
        ......
        ......
        XX..XX
        XX..XX
        XX..XX
        .XXXX.
        .XXXX.
        ..XX..""",
    'r': """
        .....
        .....
        XX.XX
        XXXXX
        XXX..
        XX...
        XX...
        XX...""",
    'x': """
        ......
        ......
        XX..XX
        .XXXX.
        ..XX..
        ..XX..
        .XXXX.
        XX..XX""",
}


def letter_masks(font):
    masks = {}
    for letter, art in font.items():
        rows = [line.strip() for line in art.strip('\n').split('\n')]
        masks[letter] = rows
    return masks


def text_width(font, text, spacing):
    masks = letter_masks(font)
    return sum(len(masks[c][0]) for c in text) + spacing * (len(text) - 1)


def draw_text(canvas, font, text, left, top, colour, spacing=1):
    masks = letter_masks(font)
    x = left
    for letter in text:
        rows = masks[letter]
        for dy, row in enumerate(rows):
            for dx, bit in enumerate(row):
                if bit == 'X':
                    canvas.put(x + dx, top + dy, colour)
        x += len(rows[0]) + spacing


def draw_centred_text(canvas, font, text, top, colour, spacing=1):
    left = (canvas.width - text_width(font, text, spacing)) // 2
    draw_text(canvas, font, text, left, top, colour, spacing)


# --------------------------------------------------------------------------- drawings

# Wheels seen from the side: black tyre, grey rim, white ring, black hub.
REAR_WHEEL = """
    ...KKKK...
    .KKKKKKKK.
    .KKGGGGKK.
    KKGGWWGGKK
    KKGWKKWGKK
    KKGWKKWGKK
    KKGGWWGGKK
    .KKGGGGKK.
    .KKKKKKKK.
    ...KKKK...
"""

FRONT_WHEEL = """
    ..KKKKK..
    .KKKKKKK.
    KKKGGGKKK
    KKGGWGGKK
    KKGWKWGKK
    KKGGWGGKK
    KKKGGGKKK
    .KKKKKKK.
    ..KKKKK..
"""

# A formula car facing right: rear wing, engine cover and airbox, driver's helmet,
# long nose and the front wing; the wheels are drawn over it.
CAR_BODY = """
    ................................
    KKKKKKK.........................
    KRRRRRK.........................
    KRWWWRK......KKK................
    KRRRRRK.....KRRRKKK.............
    KKKKKKK....KRRRRKYYK............
    ...KK.....KRRRRRKYBBK...........
    ...KK....KRRRRRRKYYYKKK.........
    ...KK...KRRRRRRRRKKKKKRRKKK.....
    ...KKKKKRRRRRRRRRRRRRRRRRRRRKKK.
    ...KRRRRRRRRWWWWWWRRRRRRRRRRRRRK
    ...KmmmmmRRRRRRRRRRmmmmmmmmmmKK.
    ...KKmmmmmmmmmmmmmmmKKKKKKKKK...
    ....KKKKKKKKKKKKKKKK............
    ................................
    ................................
    ................................
    ................................
"""

# The front wing's endplate stands outboard, in front of the near front wheel.
FRONT_WING = """
    ..KKK
    .KRRK
    KRRRK
    KKKKK
"""


def racing_car():
    """The 32 x 18 red racing car of the icon and the About button."""
    car = from_art(CAR_BODY)
    car.paste(from_art(REAR_WHEEL), 1, 8)
    car.paste(from_art(FRONT_WHEEL), 19, 9)
    car.paste(from_art(FRONT_WING), 27, 13)
    return car


def application_icon():
    icon = Canvas(32, 32)
    icon.paste(racing_car(), 0, 2)
    draw_centred_text(icon, NAME_LETTERS, 'Livrix', 22, BLACK)
    return icon


# The icon for the smallest sizes: the same car, drawn again at half the size, without the name,
# which no 16-pixel icon could show.
SMALL_CAR_BODY = """
    ................
    ................
    ................
    KKKKK...........
    KRWRK.....KK....
    KKKKK....KYYK...
    ..K.....KRYBBK..
    ..K....KRRKKKKK.
    ..KKKKKRRRRRRRKK
    ..KRRRRWWWWRRRRK
    ..KmmmmmmmmmmmK.
    ...KKKKKKKKKKK..
    ................
    ................
    ................
    ................
"""

SMALL_WHEEL = """
    .KKK.
    KGGGK
    KGKGK
    KGGGK
    .KKK.
"""


def small_application_icon():
    icon = from_art(SMALL_CAR_BODY)
    icon.paste(from_art(SMALL_WHEEL), 0, 8)
    icon.paste(from_art(SMALL_WHEEL), 10, 9)
    return icon


def centred_on(canvas, size):
    """The canvas in the middle of a larger transparent square, for sizes between two drawings."""
    result = Canvas(size, size)
    result.paste(canvas, (size - canvas.width) // 2, (size - canvas.height) // 2)
    return result


def pixel_icon_sizes():
    """Size of each small hicolor icon -> its pixel art. At these sizes every pixel is drawn by hand:
    the small car up to 24 pixels, the large car at 32. No name: no icon this small could show it
    legibly, and the desktop writes it under the icon anyway."""
    small = small_application_icon()
    return {
        16: small,
        22: centred_on(small, 22),
        24: centred_on(small, 24),
        32: centred_on(racing_car(), 32),
    }


# The sizes drawn from the scalable picture: from 48 pixels on, a smooth outline shows more than
# enlarged pixels do.
SCALABLE_ICON_SIZES = (48, 64, 128, 256)


def hex_colour(colour):
    r, g, b = VGA_PALETTE[colour]
    return f'#{r:02x}{g:02x}{b:02x}'


def svg_wheel(x, y, radius):
    """Tyre, rim, the white ring and the hub, as in the pixel art's wheels."""
    return (f'  <circle cx="{x}" cy="{y}" r="{radius}" fill="{hex_colour(BLACK)}"/>\n'
            f'  <circle cx="{x}" cy="{y}" r="{radius * 0.66:g}" fill="{hex_colour(GREY)}"/>\n'
            f'  <circle cx="{x}" cy="{y}" r="{radius * 0.38:g}" fill="none" stroke="{hex_colour(WHITE)}" '
            f'stroke-width="{radius * 0.13:g}"/>\n'
            f'  <circle cx="{x}" cy="{y}" r="{radius * 0.17:g}" fill="{hex_colour(BLACK)}"/>\n')


def scalable_icon_svg():
    """The large car of the pixel art as an outline drawing on a 256-unit square, in the same colours
    and parts: rear wing with its white stripe on a pylon, the body rising to the airbox, the yellow
    helmet with its blue visor, the long nose, the maroon underside, the white side stripe, the two
    wheels and the front wing. Parts further back come first."""
    red, black, white = hex_colour(RED), hex_colour(BLACK), hex_colour(WHITE)
    outline = f'stroke="{black}" stroke-width="6" stroke-linejoin="round"'
    parts = [
        f'  <rect x="26" y="98" width="12" height="40" fill="{black}"/>\n',
        f'  <rect x="6" y="64" width="50" height="38" rx="5" fill="{red}" {outline}/>\n',
        f'  <rect x="16" y="78" width="30" height="9" rx="2" fill="{white}"/>\n',
        f'  <circle cx="152" cy="96" r="18" fill="{hex_colour(YELLOW)}" {outline}/>\n',
        # The visor: the front of the helmet between two heights, its edge on the helmet's inner edge.
        f'  <path d="M 151 85 L 163.2 85 A 15 15 0 0 1 166.8 99 L 151 99 Z" fill="{hex_colour(BLUE)}"/>\n',
        '  <path d="M 30 160 L 30 130 C 56 128 78 112 96 90 C 102 82 112 78 122 80 '
        'C 128 82 130 96 130 108 L 176 110 C 200 114 226 122 249 131 C 256 135 254 142 246 143 '
        f'L 200 150 C 150 160 90 164 30 160 Z" fill="{red}" {outline}/>\n',
        '  <path d="M 33 148 C 90 152 150 150 222 140 L 200 148 C 150 157 90 161 33 157 Z" '
        f'fill="{hex_colour(MAROON)}"/>\n',
        f'  <path d="M 94 135 L 152 129 L 152 138 L 94 143 Z" fill="{white}"/>\n',
        f'  <path d="M 196 182 L 238 182 L 238 192 L 196 192 Z" fill="{black}"/>\n',
        svg_wheel(48, 160, 40),
        svg_wheel(188, 164, 36),
        f'  <path d="M 220 196 L 220 180 C 220 170 234 160 250 160 L 250 196 Z" fill="{red}" {outline}/>\n',
    ]
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">\n'
            + ''.join(parts) + '</svg>\n').encode('ascii')


def rendered_png(svg_path, size):
    """The scalable picture rendered at a size by librsvg, as desktops render it."""
    return subprocess.run(['rsvg-convert', '-w', str(size), '-h', str(size), svg_path],
                          check=True, capture_output=True).stdout


def placeholder():
    picture = Canvas(64, 41)
    picture.pixels = [[SILVER] * 64 for _ in range(41)]
    line_height = 7
    gap = 4
    top = (41 - (2 * line_height + gap)) // 2
    draw_centred_text(picture, CAPITALS, 'BMP', top, GREY)
    draw_centred_text(picture, CAPITALS, 'PREVIEW', top + line_height + gap, GREY)
    return picture


CONVERT = """
    ...KKKKKKK......
    ...KWWWWWK......
    ...KWWWWWK.KKK..
    KKKKKKKWWK.KKK..
    KWWWWWKWWK..KK..
    KWWWWWKWWK..KK..
    KWWWWWKKKKKKKKKK
    KWWWWWK....KKKK.
    KWWWWWK.....KK..
    KKKKKKK.........
    ..........KKKKKK
    ..........KRRRRK
    ..........KRRRmK
    ..........KRRRmK
    ..........KRmmmK
    ..........KKKKKK
"""

BRUSH = """
    ..............KK
    .............KmK
    ............KmRK
    ...........KmRK.
    ..........KmRK..
    .........KmRK...
    ........KKRK....
    .......KGWKK....
    ......KGWWGK....
    .....KGWWGK.....
    ....KKGGGK......
    ...KBBKKK.......
    ..KBBBBK........
    ..KBBBK.........
    .KBBK...........
    .KK.............
"""

CROSS = """
    ..................
    ..................
    ..KKK........KKK..
    ..KRRK......KRRK..
    ..KRRRK....KRRRm..
    ...KRRRK..KRRRm...
    ....KRRRKKRRRm....
    .....KRRRRRRm.....
    ......KRRRRm......
    ......KRRRRK......
    .....KRRRRRRK.....
    ....KRRRmmRRRK....
    ...KRRRm..KRRRK...
    ..KRRRm....KRRRm..
    ..KRRm......KRRm..
    ..Kmm........Kmm..
    ..................
    ..................
"""

CHECK = """
    ..................
    ..................
    ..............Kg..
    .............KgL..
    ............KgLg..
    ...........KgLgK..
    ..........KgLgK...
    ..K......KgLgK....
    .KgK....KgLgK.....
    .KgLK..KgLgK......
    ..KgLKKgLgK.......
    ...KgLgLgK........
    ....KgLgK.........
    .....KgK..........
    ......K...........
    ..................
    ..................
    ..................
"""

CANCEL_X = """
    ..................
    ..................
    ..................
    ...RR........RR...
    ...RRR......RRR...
    ....RRR....RRR....
    .....RRR..RRR.....
    ......RRRRRR......
    .......RRRR.......
    .......RRRR.......
    ......RRRRRR......
    .....RRR..RRR.....
    ....RRR....RRR....
    ...RRR......RRR...
    ...RR........RR...
    ..................
    ..................
    ..................
"""

FILE = """
    ..KKKKKKKK......
    ..KWWWWWWKK.....
    ..KWWWWWWKWK....
    ..KWWWWWWKWWK...
    ..KWWWWWWKKKKK..
    ..KWWWWWWWWWWK..
    ..KWGGGGGGGWWK..
    ..KWWWWWWWWWWK..
    ..KWGGGGGGGWWK..
    ..KWWWWWWWWWWK..
    ..KWGGGGGGGWWK..
    ..KWWWWWWWWWWK..
    ..KWGGGGGWWWWK..
    ..KWWWWWWWWWWK..
    ..KKKKKKKKKKKK..
    ................
"""

FOLDER_CLOSED = """
    ................
    ................
    ..KKKKK.........
    .KYWYWYK........
    KYYYYYYYKKKKKKK.
    KWWWWWWWWWWWWWK.
    KWYYYYYYYYYYYoK.
    KWYYYYYYYYYYYoK.
    KWYYYYYYYYYYYoK.
    KWYYYYYYYYYYYoK.
    KWYYYYYYYYYYYoK.
    KWYYYYYYYYYYYoK.
    KWYYYYYYYYYYYoK.
    KoooooooooooooK.
    KKKKKKKKKKKKKKK.
    ................
"""

FOLDER_OPEN = """
    ................
    ................
    ..KKKKK.........
    .KYWYWYK........
    KYYYYYYYKKKKK...
    KYWWWWWWWWWWYK..
    KYWYYYYYYYYYoK..
    KYWYKKKKKKKKKKKK
    KYWKWWWWWWWWWWYK
    KYKWYYYYYYYYYoK.
    KYKYYYYYYYYYYoK.
    KKWYYYYYYYYYoK..
    KKYYYYYYYYYYoK..
    KKoooooooooooK..
    KKKKKKKKKKKKK...
    ................
"""

DRIVE_FIXED = """
    ................
    ................
    ................
    ................
    ...KKKKKKKKKKKK.
    ..KWWWWWWWWWWsK.
    .KWWWWWWWWWWsKK.
    KKKKKKKKKKKKKGK.
    KWssssssssssKGK.
    KWsssssssssGKGK.
    KWLgsssGGGGGKK..
    KGGGGGGGGGGGK...
    KKKKKKKKKKKKK...
    ................
    ................
    ................
"""

DRIVE_REMOVABLE = """
    ................
    ................
    ................
    ...KKKKKKKKKKKK.
    ..KWWWWWWWWWWsK.
    .KWWWWWWWWWWsKK.
    KKKKKKKKKKKKKGK.
    KWssssssssssKGK.
    KWsKKKKKKKKsKGK.
    KWssGGGGGGssKGK.
    KWssssssssssKGK.
    KWLgssssssGsKK..
    KGGGGGGGGGGGK...
    KKKKKKKKKKKKK...
    ................
    ................
"""

DRIVE_NETWORK = """
    ...KKKKKKKKKKKK.
    ..KWWWWWWWWWWsK.
    .KWWWWWWWWWWsKK.
    KKKKKKKKKKKKKGK.
    KWssssssssssKGK.
    KWsssssssssGKGK.
    KWLgsssGGGGGKK..
    KGGGGGGGGGGGK...
    KKKKKKKKKKKKK...
    .....KttK.......
    .....KttK.......
    .....KttK.......
    KKKKKKttKKKKKKKK
    tttttttttttttttt
    KKKKKKKKKKKKKKKK
    ................
"""


def disc():
    """A compact disc seen from the front: silver with a coloured sheen and a hole."""
    image = Canvas(16, 16)
    centre = 7.0
    for y in range(15):
        for x in range(15):
            distance = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            if distance > 7.4 or distance < 1.5:
                continue
            if distance > 6.5 or distance < 2.5:
                colour = BLACK
            elif distance < 3.5:
                colour = GREY
            elif 4.5 <= distance < 5.5 and (x - centre) * (y - centre) > 0:
                colour = AQUA if x < centre else LIME
            elif x + y < 2 * centre:
                colour = WHITE
            else:
                colour = SILVER
            image.put(x, y, colour)
    return image


BIG_GEAR = """
    ....KKK....
    .KK.KWK.KK.
    .KWKKsKKGK.
    ..KssGGGK..
    KKKsKKKGKKK
    KWsGK.KGGGK
    KKKGKKKGKKK
    ..KGGGGGK..
    .KGKKGKKGK.
    .KK.KGK.KK.
    ....KKK....
"""

SMALL_GEAR = """
    ...KKK...
    ...KWK...
    ..KsGGK..
    KKsKKKGKK
    KWGK.KGGK
    KKGKKKGKK
    ..KGGGK..
    ...KGK...
    ...KKK...
"""


def gears():
    image = Canvas(16, 16)
    image.paste(from_art(BIG_GEAR), 0, 0)
    image.paste(from_art(SMALL_GEAR), 7, 7)
    return image


def two_state_glyph_from(image, darkness=160):
    return side_by_side(image, greyed(image, darkness))


def two_state_glyph(art):
    return two_state_glyph_from(from_art(art))


def button_glyphs():
    """name -> (canvas, bits per pixel)"""
    return {
        'convert.bmp': (two_state_glyph(CONVERT), 4),
        'brush.bmp': (two_state_glyph(BRUSH), 4),
        'gears.bmp': (two_state_glyph_from(gears(), darkness=100), 4),
        'car.bmp': (racing_car(), 4),
        # The warning window's Cancel button uses this same file as a 256-colour bitmap.
        'exit.bmp': (two_state_glyph(CROSS), 8),
        'ok.bmp': (two_state_glyph(CHECK), 4),
        'cancel.bmp': (two_state_glyph(CANCEL_X), 4),
    }


def control_glyphs():
    return {
        'file.bmp': from_art(FILE),
        'folder_closed.bmp': from_art(FOLDER_CLOSED),
        'folder_open.bmp': from_art(FOLDER_OPEN),
        'drive_fixed.bmp': from_art(DRIVE_FIXED),
        'drive_removable.bmp': from_art(DRIVE_REMOVABLE),
        'drive_network.bmp': from_art(DRIVE_NETWORK),
        'drive_cdrom.bmp': disc(),
    }


# --------------------------------------------------------------------------- encoders

def palette_for(bits):
    """4 bits: the 16 VGA colours. 8 bits: those 16 first, then a 6x6x6 colour cube and
    a grey ramp to fill the 256 entries."""
    if bits == 4:
        return list(VGA_PALETTE)
    colours = list(VGA_PALETTE)
    steps = [0, 51, 102, 153, 204, 255]
    colours += [(r, g, b) for r in steps for g in steps for b in steps]
    colours += [(8 + 10 * i,) * 3 for i in range(256 - len(colours))]
    return colours


def bmp_bytes(canvas, bits):
    """An uncompressed Windows bitmap: BITMAPFILEHEADER + BITMAPINFOHEADER, a full
    palette, rows bottom-up, each padded to a multiple of 4 bytes."""
    if any(c is None for row in canvas.pixels for c in row):
        raise ValueError('a bitmap needs every pixel filled')
    palette = palette_for(bits)
    row_bytes = (canvas.width * bits + 31) // 32 * 4
    pixel_data = bytearray()
    for y in reversed(range(canvas.height)):
        row = canvas.pixels[y]
        if bits == 4:
            packed = bytearray()
            for x in range(0, canvas.width, 2):
                high = row[x]
                low = row[x + 1] if x + 1 < canvas.width else 0
                packed.append(high << 4 | low)
        else:
            packed = bytearray(row)
        packed += b'\0' * (row_bytes - len(packed))
        pixel_data += packed
    palette_data = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    header_size = 14 + 40
    offset = header_size + len(palette_data)
    file_size = offset + len(pixel_data)
    file_header = struct.pack('<2sIHHI', b'BM', file_size, 0, 0, offset)
    pixels_per_metre = 2835  # 72 dots per inch
    info_header = struct.pack('<IiiHHIIiiII', 40, canvas.width, canvas.height, 1, bits, 0,
                              len(pixel_data), pixels_per_metre, pixels_per_metre,
                              len(palette), 0)
    return file_header + info_header + palette_data + bytes(pixel_data)


def png_chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)


def png_bytes(canvas, background=None):
    """An 8-bit RGBA PNG. Transparent pixels get alpha 0, or the colour background
    when one is given."""
    raw = bytearray()
    for row in canvas.pixels:
        raw.append(0)  # filter type None
        for colour in row:
            if colour is None and background is None:
                raw += b'\0\0\0\0'
            else:
                r, g, b = VGA_PALETTE[background if colour is None else colour]
                raw += bytes((r, g, b, 255))
    header = struct.pack('>IIBBBBB', canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', header)
            + png_chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + png_chunk(b'IEND', b''))


# --------------------------------------------------------------------------- checks

def read_bmp(data):
    """Decodes the bitmaps written above, to prove that they hold what was drawn."""
    magic, file_size, _, _, offset = struct.unpack_from('<2sIHHI', data, 0)
    (size, width, height, planes, bits, compression, image_size, _, _, used,
     _) = struct.unpack_from('<IiiHHIIiiII', data, 14)
    assert magic == b'BM' and file_size == len(data) and size == 40 and planes == 1
    assert compression == 0 and bits in (4, 8) and used == 1 << bits
    assert offset == 54 + 4 * used and image_size == len(data) - offset
    row_bytes = (width * bits + 31) // 32 * 4
    assert image_size == row_bytes * height
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * row_bytes
        row = []
        for x in range(width):
            if bits == 8:
                row.append(data[start + x])
            else:
                byte = data[start + x // 2]
                row.append(byte >> 4 if x % 2 == 0 else byte & 15)
        rows.append(row)
    return width, height, rows


def check_glyph(name, canvas):
    if GLYPH_KEY_COLOUR in canvas.colours_used():
        raise ValueError(f'{name}: the drawing uses the transparent colour')
    if canvas.get(0, canvas.height - 1) is not None:
        raise ValueError(f'{name}: the bottom-left pixel must be background')


# --------------------------------------------------------------------------- main

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as stream:
        stream.write(data)


EXPECTED_SIZES = {
    'icons/livrix.bmp': (32, 32),
    'pictures/placeholder.bmp': (64, 41),
    'buttons/convert.bmp': (32, 16),
    'buttons/brush.bmp': (32, 16),
    'buttons/gears.bmp': (32, 16),
    'buttons/car.bmp': (32, 18),
    'buttons/exit.bmp': (36, 18),
    'buttons/ok.bmp': (36, 18),
    'buttons/cancel.bmp': (36, 18),
}


# The pictures of the window classes' own controls: they own them and registers them itself.
LAYER_FOLDER = os.path.join('..', 'src', 'windowclasses', 'res')
LAYER_BUTTONS = {'ok.bmp', 'cancel.bmp'}


def folder_for(relative):
    """The folder, relative to this script, that holds the picture."""
    kind, name = relative.split('/')
    if kind == 'glyphs' or (kind == 'buttons' and name in LAYER_BUTTONS):
        return LAYER_FOLDER
    return '.'


def check_size(relative, canvas):
    expected = EXPECTED_SIZES.get(relative, (16, 16))
    if (canvas.width, canvas.height) != expected:
        raise ValueError(f'{relative} is {canvas.width} x {canvas.height}, expected {expected}')


def pictures():
    """relative path -> (canvas with transparency, bits, colour for the background)"""
    result = {}
    icon = application_icon()
    result['icons/livrix.bmp'] = (icon, 4, ICON_BACKGROUND)
    result['pictures/placeholder.bmp'] = (placeholder(), 4, None)
    for name, (canvas, bits) in button_glyphs().items():
        check_glyph(name, canvas)
        result['buttons/' + name] = (canvas, bits, GLYPH_KEY_COLOUR)
    for name, canvas in control_glyphs().items():
        check_glyph(name, canvas)
        result['glyphs/' + name] = (canvas, 4, GLYPH_KEY_COLOUR)
    return result


def contact_sheet(images, factor, columns=4, gap=2):
    """All pictures in one grid, enlarged, on the button face colour: for looking."""
    cell_width = max(image.width for image in images) + gap
    cell_height = max(image.height for image in images) + gap
    rows = (len(images) + columns - 1) // columns
    sheet = Canvas(columns * cell_width + gap, rows * cell_height + gap)
    sheet.pixels = [[WHITE] * sheet.width for _ in range(sheet.height)]
    for number, image in enumerate(images):
        left = gap + number % columns * cell_width
        top = gap + number // columns * cell_height
        face = Canvas(image.width, image.height)
        face.pixels = [[SILVER] * image.width for _ in range(image.height)]
        sheet.paste(face, left, top)
        sheet.paste(image, left, top)
    return enlarged(sheet, factor)


def icon_sheet(icons_folder, background):
    """Every installed icon size side by side at 1:1, and below at four times its size with hard
    pixels, on one background colour: an SVG that rsvg-convert turns into the picture."""
    sizes = sorted(list(pixel_icon_sizes()) + list(SCALABLE_ICON_SIZES))
    images, x = [], 8
    for size in sizes:
        name = 'livrix.png' if size == 32 else f'livrix-{size}.png'
        with open(os.path.join(icons_folder, name), 'rb') as stream:
            data = base64.b64encode(stream.read()).decode('ascii')
        for scale, top in ((1, 8), (4 if size < 128 else 2, 280)):
            images.append(f'<image x="{x}" y="{top}" width="{size * scale}" height="{size * scale}" '
                          f'style="image-rendering:pixelated" href="data:image/png;base64,{data}"/>')
        x += size * (4 if size < 128 else 2) + 8
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{x}" height="{280 + 520}">'
            f'<rect width="100%" height="100%" fill="{background}"/>' + ''.join(images) + '</svg>')


def write_icon_sheets(folder, icons_folder):
    for name, background in (('icons-light.png', '#f4f4f4'), ('icons-dark.png', '#2b2b2b')):
        sheet = subprocess.run(['rsvg-convert'], input=icon_sheet(icons_folder, background).encode('ascii'),
                               check=True, capture_output=True).stdout
        write(os.path.join(folder, name), sheet)


def write_previews(folder, drawn):
    # Transparent parts are shown on the button face colour, as they appear on screen.
    for relative, (canvas, _, _) in drawn.items():
        name = relative.replace('/', '-').replace('.bmp', '.png')
        write(os.path.join(folder, name), png_bytes(enlarged(canvas, 8), SILVER))
    buttons = [canvas for relative, (canvas, _, _) in drawn.items() if relative.startswith('buttons/')]
    glyphs = [canvas for relative, (canvas, _, _) in drawn.items() if relative.startswith('glyphs/')]
    write(os.path.join(folder, 'sheet-buttons.png'), png_bytes(contact_sheet(buttons, 6, 2)))
    write(os.path.join(folder, 'sheet-glyphs.png'), png_bytes(contact_sheet(glyphs, 8, 4)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--preview', nargs='?', const='/tmp/livrix-preview', metavar='DIR',
                        help='also write 8x enlargements as PNG for looking at them')
    arguments = parser.parse_args()
    root = os.path.dirname(os.path.abspath(__file__))

    drawn = pictures()
    for relative, (canvas, bits, background) in drawn.items():
        check_size(relative, canvas)
        solid = canvas if background is None else filled(canvas, background)
        data = bmp_bytes(solid, bits)
        if read_bmp(data) != (solid.width, solid.height, solid.pixels):
            raise AssertionError(f'{relative} does not decode to what was drawn')
        write(os.path.normpath(os.path.join(root, folder_for(relative), relative)), data)

    # The 32-pixel icon keeps its plain name: the program loads it from its resources as well.
    for size, icon in pixel_icon_sizes().items():
        if (icon.width, icon.height) != (size, size):
            raise ValueError(f'the {size}-pixel icon is {icon.width} x {icon.height}')
        name = 'livrix.png' if size == 32 else f'livrix-{size}.png'
        write(os.path.join(root, 'icons', name), png_bytes(icon))
    svg_path = os.path.join(root, 'icons/livrix.svg')
    write(svg_path, scalable_icon_svg())
    for size in SCALABLE_ICON_SIZES:
        write(os.path.join(root, 'icons', f'livrix-{size}.png'), rendered_png(svg_path, size))

    if arguments.preview:
        write_previews(arguments.preview, drawn)
        write_icon_sheets(arguments.preview, os.path.join(root, 'icons'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
