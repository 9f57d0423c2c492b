#!/usr/bin/env python3
"""Writes kelmira.ico: the program's icon, one 32 x 32 image in 16 colours.

The picture is drawn below, one character per pixel, as an index into the
standard 16-colour palette ('.' is transparent). Run it again after changing
the drawing:  python3 make_icon.py kelmira.ico
"""
import struct
import sys

# Standard 16-colour palette as (red, green, blue), in index order:
# 0 black, 1 maroon, 2 green, 3 olive, 4 navy, 5 purple, 6 teal, 7 silver,
# 8 grey, 9 red, a lime, b yellow, c blue, d fuchsia, e aqua, f white.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# A satellite dish on its stand, receiving a signal (top to bottom).
DRAWING = [
    "................................",
    "........................b.......",
    "......................b...b.....",
    "....................b...b...b...",
    "......................b...b.....",
    "..........0000..........b.......",
    "........00ffff00................",
    ".......0ff7777ff0...............",
    "......0f77777777f0..............",
    ".....0f7777777777f0.............",
    ".....0f77777777777f0............",
    "....0f777777777777f0............",
    "....0f7777777777777f0...........",
    "....0f77777777777770f0..........",
    "....0f7777777777770.0f0.........",
    "....0f777777777770...099........",
    "....0f77777777770....0990.......",
    ".....0f777777770......00........",
    ".....0f77777770.................",
    "......0f777770..................",
    ".......0f7770...................",
    "........0880....................",
    "........0880....................",
    "........0880....................",
    ".......088880...................",
    "......08888880..................",
    ".....0888888880.................",
    "....088888888880................",
    "...0cccccccccccc0...............",
    "...0c4444444444c0...............",
    "...00000000000000...............",
    "................................",
]


def icon_bytes():
    size = 32
    assert len(DRAWING) == size and all(len(row) == size for row in DRAWING)
    # Bitmaps are stored bottom-up.
    rows = list(reversed(DRAWING))
    colour = bytearray()
    mask = bytearray()
    for row in rows:
        for x in range(0, size, 2):
            pair = [0 if c == "." else int(c, 16) for c in row[x:x + 2]]
            colour.append(pair[0] << 4 | pair[1])
        bits = 0
        for x, c in enumerate(row):
            if c == ".":
                bits |= 1 << (31 - x)  # set: transparent
        mask += struct.pack(">I", bits)  # 32 pixels, one 4-byte row, no padding needed
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)  # RGBQUAD order
    # BITMAPINFOHEADER: the height counts the colour and the mask images.
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(colour) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(colour) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + image


if __name__ == "__main__":
    with open(sys.argv[1] if len(sys.argv) > 1 else "kelmira.ico", "wb") as out:
        out.write(icon_bytes())
