"""The yardstick of the command's disk figure: a plain single-threaded script over Python's
lzma that writes the same deck files as `pelmora -o DIR FOLDER` for the replays directly in
FOLDER, each straight to its name, unsynced.

usage: write_decks.py DIR FOLDER
"""
import lzma
import os
import struct
import sys

HEADER_SIZE = 32
WIDE_LEAD = 0x2
FOUR_DECKS = 0x20


def unpack_body(data):
    (flags,) = struct.unpack_from("<I", data, 8)
    (body_size,) = struct.unpack_from("<I", data, 16)
    props = data[24]
    (dict_size,) = struct.unpack_from("<I", data, 25)
    lc, rest = props % 9, props // 9
    lzma1 = {
        "id": lzma.FILTER_LZMA1,
        "lc": lc,
        "lp": rest % 5,
        "pb": rest // 5,
        "dict_size": dict_size,
    }
    decoder = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[lzma1])
    return flags, decoder.decompress(data[HEADER_SIZE:], max_length=body_size)


def deck_texts(flags, body):
    lead = 160 if flags & WIDE_LEAD else 80
    (options,) = struct.unpack_from("<I", body, lead + 12)
    at = lead + 16
    texts = []
    for _ in range(4 if options & FOUR_DECKS else 2):
        (main_count,) = struct.unpack_from("<I", body, at)
        main = struct.unpack_from("<%dI" % main_count, body, at + 4)
        at += 4 + 4 * main_count
        (extra_count,) = struct.unpack_from("<I", body, at)
        extra = struct.unpack_from("<%dI" % extra_count, body, at + 4)
        at += 4 + 4 * extra_count
        lines = ["#created by Pelmora(Lunzetta)", "#main"] + [str(code) for code in main]
        lines += ["#extra"] + [str(code) for code in extra]
        texts.append(("\r\n".join(lines) + "\r\n").encode("ascii"))
    return texts


def main():
    out, folder = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as stream:
            flags, body = unpack_body(stream.read())
        for number, text in enumerate(deck_texts(flags, body), 1):
            with open(os.path.join(out, "%s%d.ydk" % (name, number)), "wb") as deck:
                deck.write(text)


if __name__ == "__main__":
    main()
