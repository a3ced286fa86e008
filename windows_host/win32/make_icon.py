#!/usr/bin/env python3
"""Writes the program's icon (resource 101): a round speech mark, 16, 32 and 48 pixels, drawn here
so that no image file needs to live in the repository."""
import struct
import sys

ACCENT = (0x7A, 0xA0, 0x25)  # B, G, R of the mark (a teal green)
INK = (0xFF, 0xFF, 0xFF)  # the dots


def pixel(x, y, size):
    """The colour and alpha at the centre of pixel (x, y), y counted from the top."""
    cx = cy = size / 2
    r = size * 0.44
    px, py = x + 0.5, y + 0.5
    inside = (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    # The tail of the speech mark, at the lower left.
    tail = px < size * 0.42 and py > size * 0.62 and (size - py) > (px - size * 0.06) * 0.8
    if not (inside or tail):
        return (0, 0, 0, 0)
    # Three dots of "typing" across the middle.
    for dot in (0.30, 0.50, 0.70):
        if (px - size * dot) ** 2 + (py - cy) ** 2 <= (size * 0.07) ** 2:
            return INK + (0xFF,)
    return ACCENT + (0xFF,)


def image(size):
    rows = []
    for y in reversed(range(size)):  # bottom-up, as a DIB is stored
        rows.append(b"".join(bytes(pixel(x, y, size)) for x in range(size)))
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + bytes(mask_row * size)


def main(path):
    sizes = (16, 32, 48)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
