"""Small image files of the formats whose decoders pad a picture where its data ends, written
byte by byte: a picture of W x H whose every pixel differs from its neighbours, so that no run or
code covers more than one."""
import struct

W, H = 40, 30


def _pixel(x, y):
    return (x * 6) & 255, (y * 8) & 255, ((x + y) * 3) & 255


def qoi():
    out = b"qoif" + struct.pack(">IIBB", W, H, 3, 0)
    for y in range(H):
        for x in range(W):
            out += bytes([0xFE, *_pixel(x, y)])
    return out + b"\0" * 7 + b"\1"


def tga(rle):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if rle else 2, 0, 0, 0, 0, 0, W, H, 24, 0x20)
    packet = b"\0" if rle else b""  # a raw packet of one pixel
    return header + b"".join(packet + bytes(_pixel(x, y)[::-1]) for y in range(H) for x in range(W))


def pcx():
    header = (struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, W - 1, H - 1, 72, 72) + b"\0" * 48
              + struct.pack("<BBHH", 0, 1, W, 1) + b"\0" * 58)
    runs = b"".join(bytes([0xC1, (x + y) & 255]) for y in range(H) for x in range(W))
    return header + runs + b"\x0c" + bytes(c for i in range(256) for c in (i, i, i))


def gif():
    # Codes of 9 bits, a clear code before each 200 pixels so that they stay 9 bits.
    codes = []
    for i in range(W * H):
        if i % 200 == 0:
            codes.append(256)
        codes.append(i & 255)
    codes.append(257)
    bits = n = 0
    data = bytearray()
    for code in codes:
        bits |= code << n
        n += 9
        while n >= 8:
            data.append(bits & 255)
            bits >>= 8
            n -= 8
    if n:
        data.append(bits)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + bytes(data[i:i + 255]) for i in range(0, len(data), 255)) + b"\0"
    palette = bytes(c for i in range(256) for c in (i, i, i))
    return (b"GIF89a" + struct.pack("<HHBBB", W, H, 0xF7, 0, 0) + palette + b"," + struct.pack("<HHHHB", 0, 0, W, H, 0)
            + b"\x08" + blocks + b";")
