"""The example's own sprite files, drawn in code at start: a PNG sprite sheet with its rect file for
one unit type, an SLP file (with its palette colours) for the other, and the terrain textures.

Both unit types have 5 drawn orientations of FRAMES walking frames: facing the viewer, then turning
clockwise on screen through down-left, left and up-left to facing away. The engine mirrors the
other three."""
import math
import os
import random
import struct
import zlib

FRAMES = 8
ORIENTATIONS = 5
# Screen direction (x right, y down) each drawn orientation faces.
FACING = [(math.sin(-math.pi / 4 * d), math.cos(math.pi / 4 * d)) for d in range(ORIENTATIONS)]

Image = list  # rows of (r, g, b, a) tuples; a pixel of alpha 0 is transparent


def blank(width, height):
    return [[(0, 0, 0, 0)] * width for _ in range(height)]


def write_png(path, pixels):
    """RGBA, 8 bits per channel, no filtering: small and readable by any PNG reader."""
    height, width = len(pixels), len(pixels[0])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for px in row:
            raw.extend(px)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 6)))
        f.write(chunk(b"IEND", b""))


def _disc(img, cx, cy, r, color):
    for y in range(max(0, int(cy - r - 1)), min(len(img), int(cy + r + 2))):
        for x in range(max(0, int(cx - r - 1)), min(len(img[0]), int(cx + r + 2))):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                img[y][x] = color


def _line(img, x0, y0, x1, y1, color, width=1.0):
    steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
    for i in range(steps + 1):
        t = i / steps
        _disc(img, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width * 0.5, color)


def figure(width, height, facing, frame, body, trim, shadow=None):
    """One walking figure standing on the bottom centre of its frame, turned towards `facing`.
    `shadow` is the colour of its ground shadow, or None."""
    img = blank(width, height)
    fx, fy = facing
    cx, ground = width / 2, height - 3
    phase = math.sin(2 * math.pi * frame / FRAMES)
    if shadow is not None:
        for y in range(ground - 2, ground + 3):
            for x in range(width):
                if ((x + 0.5 - cx) / (width * 0.34)) ** 2 + ((y + 0.5 - ground) / 2.6) ** 2 <= 1:
                    img[y][x] = shadow
    # Legs swing along the facing; their spread shrinks when the figure is seen from the front.
    side = abs(fx) * 0.8 + 0.2
    for sign in (-1, 1):
        hip_x = cx + sign * 2.5 * (1 - abs(fx) * 0.6)
        foot_x = hip_x + sign * phase * 3.5 * side * (1 if fx <= 0 else -1)
        foot_y = ground - (1.5 * max(0.0, sign * phase) if abs(fx) < 0.3 else 0)
        _line(img, hip_x, ground - 10, foot_x, foot_y, trim, 3)
    # Body, head, and a spear held towards the facing.
    top = ground - 10 - 12
    for y in range(int(top), ground - 9):
        half = 5 + (y - top) * 0.15
        for x in range(int(cx - half), int(cx + half) + 1):
            if 0 <= x < width:
                img[y][x] = body
    _disc(img, cx, top - 3.5, 4.2, (236, 200, 160, 255))
    if fy > -0.5:  # eyes show unless the figure looks away
        for e in (-1.6, 1.6):
            _disc(img, cx + fx * 2.2 + e * (1 - abs(fx) * 0.7), top - 3.8 + fy * 0.6, 0.7, (20, 20, 30, 255))
    hand_x, hand_y = cx + fx * 6, top + 5 + phase * fy
    _line(img, hand_x - fx * 4, hand_y + 6, hand_x + fx * 9, hand_y - 9 + fy * 4, (90, 60, 30, 255), 1.6)
    _disc(img, hand_x + fx * 9, hand_y - 9 + fy * 4, 1.5, (220, 220, 230, 255))
    return img


def outlined(img, color):
    """A copy of `img` with a one-pixel line of `color` around the figure: every pixel that is not
    part of the figure (transparent or shadow) and touches it, diagonals included."""
    height, width = len(img), len(img[0])
    out = [row[:] for row in img]
    for y in range(height):
        for x in range(width):
            if img[y][x][3] == 255:
                continue
            if any(img[j][i][3] == 255 for j in range(max(0, y - 1), min(height, y + 2))
                   for i in range(max(0, x - 1), min(width, x + 2))):
                out[y][x] = color
    return out


def write_sprite_sheet(folder, name="knight", size=(32, 40), outline=None):
    """A PNG of ORIENTATIONS rows of FRAMES figures, and the sheet file listing one rect a line;
    with `outline`, a colour, each figure has a line of it around. Returns the asset path
    "image:sheet"."""
    w, h = size
    sheet = blank(w * FRAMES, h * ORIENTATIONS)
    lines = ["# x, y, width, height, anchorX, anchorY: one walking frame a line, orientation by orientation"]
    for d in range(ORIENTATIONS):
        for f in range(FRAMES):
            frame = figure(w, h, FACING[d], f, (40, 90, 200, 255), (30, 40, 90, 255))
            if outline is not None:
                frame = outlined(frame, outline)
            for y in range(h):
                sheet[d * h + y][f * w:(f + 1) * w] = frame[y]
            lines.append(f"{f * w},{d * h},{w},{h},{w // 2},{h - 3}")
    image = os.path.join(folder, name + ".png")
    rects = os.path.join(folder, name + ".txt")
    write_png(image, sheet)
    with open(rects, "w") as out:
        out.write("\n".join(lines) + "\n")
    return image + ":" + rects


# --- SLP ---------------------------------------------------------------------------------------

SHADOW = "shadow"


def read_palette(path):
    """The colours of a JASC palette file: two header lines, the count, then "r g b" a line."""
    with open(path) as f:
        lines = f.read().splitlines()
    if len(lines) < 3 or lines[0].strip() != "JASC-PAL":
        raise ValueError(f"{path}: not a JASC palette file")
    count = int(lines[2])
    colors = [tuple(int(v) for v in line.split()[:3]) for line in lines[3:3 + count]]
    if len(colors) != count:
        raise ValueError(f"{path}: {count} colours announced, {len(colors)} found")
    return colors


class Quantizer:
    """Nearest palette index of an RGB colour; index 0 is left out, since frames use it rarely and
    it reads as 'nothing' in many tools."""

    def __init__(self, palette):
        self.palette = palette
        self.cache = {}

    def __call__(self, rgb):
        if rgb not in self.cache:
            self.cache[rgb] = min(range(1, len(self.palette)),
                                  key=lambda i: sum((a - b) ** 2 for a, b in zip(self.palette[i], rgb)))
        return self.cache[rgb]


def _row_commands(row):
    """One row of palette indices, None (transparent) or SHADOW, as SLP commands. Leading and
    trailing transparent pixels are left to the outline table."""
    runs: list = []
    for value in row:
        if runs and runs[-1][0] == value and runs[-1][1] < 255:
            runs[-1][1] += 1
        else:
            runs.append([value, 1])
    out = bytearray()
    block: list = []  # short colour runs gathered into one colour block

    def flush():
        if block:
            out.extend(bytes([len(block) << 2]) + bytes(block))
            block.clear()

    for value, run in runs:
        if isinstance(value, int) and run < 3:
            if len(block) + run > 63:
                flush()
            block.extend([value] * run)
            continue
        flush()
        if value is None:
            out += bytes([(run << 2) | 1]) if run < 64 else bytes([0x01, run])
        elif value == SHADOW:
            out += bytes([(run << 4) | 0x0B]) if run < 16 else bytes([0x0B, run])
        else:
            out += bytes([(run << 4) | 0x07, value]) if run < 16 else bytes([0x07, run, value])
    flush()
    return bytes(out) + b"\x0f"


def encode_slp(frames):
    """SLP bytes of `frames`: each a dict with "rows" (lists of palette index, None or SHADOW, all of
    one width), "anchor" (x, y) and optionally "properties" (the palette choice, 0 by default)."""
    count = len(frames)
    header = b"2.0N" + struct.pack("<i", count) + b"quarn example".ljust(24, b"\0")
    table_size = 32 + 32 * count
    body = bytearray()
    records = []
    for frame in frames:
        rows = frame["rows"]
        height, width = len(rows), len(rows[0]) if rows else 0
        outline, streams = [], []
        for row in rows:
            if any(v is not None for v in row):
                left = next(k for k, v in enumerate(row) if v is not None)
                right = next(k for k, v in enumerate(reversed(row)) if v is not None)
                outline.append((left, right))
                streams.append(_row_commands(row[left:len(row) - right]))
            else:
                outline.append((0x8000, 0x8000))
                streams.append(b"\x0f")
        outline_at = table_size + len(body)
        body += b"".join(struct.pack("<HH", l, r) for l, r in outline)
        commands_at = table_size + len(body)
        offsets_size = 4 * height
        at = commands_at + offsets_size
        offsets = []
        for s in streams:
            offsets.append(at)
            at += len(s)
        body += b"".join(struct.pack("<I", o) for o in offsets)
        body += b"".join(streams)
        ax, ay = frame["anchor"]
        records.append(struct.pack("<IIIIiiii", commands_at, outline_at, 0, frame.get("properties", 0),
                                   width, height, ax, ay))
    return header + b"".join(records) + bytes(body)


def write_slp(folder, palette_path, name="goblin", size=(32, 40), outline=None):
    """An SLP file of ORIENTATIONS x FRAMES walking figures with shadows, coloured from the palette;
    with `outline`, a colour, each figure has a line of it around."""
    quantize = Quantizer(read_palette(palette_path))
    w, h = size
    frames = []
    for d in range(ORIENTATIONS):
        for f in range(FRAMES):
            img = figure(w, h, FACING[d], f, (200, 50, 40, 255), (90, 30, 20, 255), shadow=(0, 0, 0, 100))
            if outline is not None:
                img = outlined(img, outline)
            rows = [[None if px[3] == 0 else SHADOW if px[3] < 255 else quantize(px[:3]) for px in row]
                    for row in img]
            frames.append({"rows": rows, "anchor": (w // 2, h - 3)})
    path = os.path.join(folder, name + ".slp")
    with open(path, "wb") as out:
        out.write(encode_slp(frames))
    return path


# --- Terrain textures ----------------------------------------------------------------------------

def write_noise_texture(path, base, spread, size=64, seed=0, stones=0):
    """A tileable-looking speckled texture around `base`, with a few darker stones."""
    rng = random.Random(seed)
    img = []
    for y in range(size):
        row = []
        for x in range(size):
            n = rng.uniform(-spread, spread) + spread * 0.5 * math.sin(x * 0.4) * math.cos(y * 0.33)
            row.append(tuple(max(0, min(255, int(c + n))) for c in base) + (255,))
        img.append(row)
    for _ in range(stones):
        _disc(img, rng.uniform(0, size), rng.uniform(0, size), rng.uniform(0.8, 1.8),
              tuple(int(c * 0.7) for c in base) + (255,))
    write_png(path, img)
    return path
