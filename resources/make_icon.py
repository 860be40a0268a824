#!/usr/bin/python3
"""Draws the program icon, a deck card with an arrow into it: as a 16x16 24-bit .ico file for
the program and the page, or as a larger PNG (each pixel a square block) for the page's manifest.

usage: make_icon.py OUTPUT.ico
       make_icon.py OUTPUT.png SIZE    (SIZE a multiple of 16)
"""
import struct
import sys
import zlib

SIZE = 16
BITS_PER_PIXEL = 24
BITMAPINFOHEADER_SIZE = 40

# One letter per pixel, top row first; '.' is transparent.
PICTURE = [
    "................",
    "......########..",
    "......#bbbbbb#..",
    "..#########bb#..",
    "..#wwwwwww#bb#..",
    "..#wwwgwww#bb#..",
    "..#wwwgwww#bb#..",
    "..#wwwgwww#bb#..",
    "..#wwwgwww#bb#..",
    "..#wgggggw#bb#..",
    "..#wwgggww#bb#..",
    "..#wwwgwww#bb#..",
    "..#wwwwwww####..",
    "..#wwwwwww#.....",
    "..#########.....",
    "................",
]

COLOURS = {  # red, green, blue
    ".": (0x00, 0x00, 0x00),
    "#": (0x2B, 0x2B, 0x3A),
    "b": (0x2E, 0x6B, 0xC9),
    "w": (0xFA, 0xF5, 0xE6),
    "g": (0x2E, 0x9E, 0x4F),
}


def image_bytes():
    """The icon image: BITMAPINFOHEADER, colour rows, then the AND mask, both bottom-up."""
    # The height counts the colour bitmap and the mask together.
    header = struct.pack(
        "<IiiHHIIiiII", BITMAPINFOHEADER_SIZE, SIZE, 2 * SIZE, 1, BITS_PER_PIXEL, 0, 0, 0, 0, 0, 0
    )
    colour = bytearray()
    mask = bytearray()
    for row in reversed(PICTURE):
        for letter in row:
            red, green, blue = COLOURS[letter]
            colour += bytes((blue, green, red))
        # Mask rows are padded to 32 bits; a set bit lets the background through.
        bits = 0
        for letter in row:
            bits = (bits << 1) | (letter == ".")
        mask += struct.pack(">HH", bits, 0)
    return header + colour + mask


def icon_file_bytes():
    image = image_bytes()
    directory = struct.pack("<HHH", 0, 1, 1)
    entry_size = 16
    entry = struct.pack(
        "<BBBBHHII", SIZE, SIZE, 0, 0, 1, BITS_PER_PIXEL, len(image), len(directory) + entry_size
    )
    return directory + entry + image


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file_bytes(size):
    """The picture at `size` pixels a side as an 8-bit RGBA PNG; '.' is fully transparent."""
    scale = size // SIZE
    rows = bytearray()
    for row in PICTURE:
        line = bytearray([0])  # no filter
        for letter in row:
            alpha = 0 if letter == "." else 0xFF
            line += bytes((*COLOURS[letter], alpha)) * scale
        rows += bytes(line) * scale
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + png_chunk(b"IHDR", header)
        + png_chunk(b"IDAT", zlib.compress(bytes(rows), 9))
        + png_chunk(b"IEND", b"")
    )


def main():
    assert all(len(row) == SIZE for row in PICTURE) and len(PICTURE) == SIZE
    if len(sys.argv) == 2 and sys.argv[1].endswith(".ico"):
        data = icon_file_bytes()
    elif (
        len(sys.argv) == 3
        and sys.argv[1].endswith(".png")
        and sys.argv[2].isdigit()
        and int(sys.argv[2]) % SIZE == 0
        and int(sys.argv[2]) > 0
    ):
        data = png_file_bytes(int(sys.argv[2]))
    else:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as output:
        output.write(data)


if __name__ == "__main__":
    main()
