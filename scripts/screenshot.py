#!/usr/bin/env python3
"""Screenshots of an X window: `xwd` dumps it, this reads the dump and writes a PNG.

    python3 scripts/screenshot.py DISPLAY WINDOW_NAME OUT.png

Also imported by tests (`grab`) to look at what a window shows."""
import struct
import subprocess
import sys
import zlib


def read_xwd(data):
    """(width, height, RGB bytes) of an XWD dump of a true-colour window."""
    if len(data) < 100:
        raise ValueError("XWD dump too short")
    fields = struct.unpack(">25I", data[:100])
    (header_size, version, pixmap_format, depth, width, height, _xoffset, byte_order, _unit, _bit_order,
     _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb, _entries,
     ncolors) = fields[:20]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError(f"unsupported XWD dump: version {version}, format {pixmap_format}, {bits_per_pixel} bpp")
    start = header_size + 12 * ncolors
    if len(data) < start + bytes_per_line * height:
        raise ValueError("XWD dump cut short")
    step = bits_per_pixel // 8

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [shift(m) for m in (red_mask, green_mask, blue_mask)]
    out = bytearray(width * height * 3)
    order = "little" if byte_order == 0 else "big"
    o = 0
    for y in range(height):
        row = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        for x in range(0, width * step, step):
            v = int.from_bytes(row[x:x + step], order)
            out[o] = (v >> shifts[0]) & 0xFF
            out[o + 1] = (v >> shifts[1]) & 0xFF
            out[o + 2] = (v >> shifts[2]) & 0xFF
            o += 3
    return width, height, bytes(out)


def find_window(display, name="Quarn Engine"):
    """The X id of the window titled `name` (xdotool's name search misses SDL's titles), or None."""
    env = {"DISPLAY": display, "PATH": "/usr/bin:/bin"}
    ids = subprocess.run(["xdotool", "search", "--classname", ".*"], capture_output=True, text=True,
                         env=env, timeout=30).stdout.split()
    for wid in ids:
        title = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, text=True,
                               env=env, timeout=30).stdout.strip()
        if title == name:
            return wid
    return None


def grab(display, window_id):
    """What the window shows now on `display`, as (width, height, RGB bytes)."""
    dump = subprocess.run(["xwd", "-silent", "-display", display, "-id", str(window_id)],
                          capture_output=True, check=True, timeout=30).stdout
    return read_xwd(dump)


def write_png(path, width, height, rgb, scale=1):
    """RGB PNG; `scale` > 1 keeps every scale-th pixel, for small pictures."""
    rows = bytearray()
    out_w = len(range(0, width, scale))
    for y in range(0, height, scale):
        rows.append(0)
        line = rgb[y * width * 3:(y + 1) * width * 3]
        if scale == 1:
            rows += line
        else:
            for x in range(0, width, scale):
                rows += line[x * 3:x * 3 + 3]

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", out_w, len(range(0, height, scale)), 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    wid = find_window(sys.argv[1], sys.argv[2])
    if wid is None:
        sys.exit(f"no window titled {sys.argv[2]!r} on {sys.argv[1]}")
    w, h, pixels = grab(sys.argv[1], wid)
    write_png(sys.argv[3], w, h, pixels, int(sys.argv[4]) if len(sys.argv) == 5 else 1)
