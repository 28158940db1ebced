"""A small SLP writer for tests that make their own sprite files."""
import struct


def slp_file(path, frames=1, width=4, height=1, properties=0, count=None):
    """One colour block row per frame."""
    header = b"2.0N" + struct.pack("<i", frames if count is None else count) + b"\0" * 24
    body = bytearray(header + b"\0" * (32 * frames))
    for i in range(frames):
        outline = len(body)
        body += struct.pack("<HH", 0, 0) * height
        offsets = len(body)
        body += b"\0" * (4 * height)
        for r in range(height):
            struct.pack_into("<I", body, offsets + 4 * r, len(body))
            body += bytes([0x04, 1, 0x0F])
        struct.pack_into("<IIIIiiii", body, 32 + 32 * i, offsets, outline, 0, properties, width, height, 1, height)
    path.write_bytes(bytes(body))
    return str(path)
