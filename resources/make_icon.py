#!/usr/bin/python3
"""Draws the program icon, a deck card with an arrow into it, as a 16x16 24-bit .ico file."""
import struct
import sys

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
    header = struct.pack("<IiiHHIIiiII", BITMAPINFOHEADER_SIZE, SIZE, 2 * SIZE, 1,
                         BITS_PER_PIXEL, 0, 0, 0, 0, 0, 0)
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
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, BITS_PER_PIXEL, len(image),
                        len(directory) + entry_size)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    assert all(len(row) == SIZE for row in PICTURE) and len(PICTURE) == SIZE
    with open(sys.argv[1], "wb") as output:
        output.write(icon_file_bytes())


if __name__ == "__main__":
    main()
