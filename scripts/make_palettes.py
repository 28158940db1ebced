#!/usr/bin/env python3
"""Writes the seven sprite palettes of res/palettes/ (our own colours, made from ramps).
Run from anywhere: python3 scripts/make_palettes.py"""
import colorsys
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "res", "palettes")


def ramp(hue, sat, count, lo=0.08, hi=0.98):
    """`count` colours of one hue from dark to light."""
    out = []
    for i in range(count):
        v = lo + (hi - lo) * i / max(1, count - 1)
        out.append(colorsys.hsv_to_rgb(hue % 1.0, sat, v))
    return out


def general():
    # Grey ramp, then fifteen hue families of sixteen shades each.
    colors = ramp(0.0, 0.0, 16, 0.0, 1.0)
    for k in range(15):
        colors += ramp(k / 15.0, 0.55 + 0.03 * (k % 4), 16)
    return colors


def themed(hues, sat):
    colors = []
    per = 256 // len(hues)
    for n, h in enumerate(hues):
        colors += ramp(h, sat, per if n < len(hues) - 1 else 256 - per * (len(hues) - 1))
    return colors


PALETTES = {
    "Standard_Graphics.pal": general(),
    "AoE2-HD_Cliff.pal": themed([0.07, 0.09, 0.11, 0.0], 0.35),
    "AoE2-HD_2_OakTree.pal": themed([0.25, 0.30, 0.08, 0.33], 0.6),
    "AoE2-HD_3_PalmTree.pal": themed([0.18, 0.22, 0.12, 0.28], 0.65),
    "AoE2-HD_4_PineTree.pal": themed([0.36, 0.40, 0.07, 0.45], 0.5),
    "AoE2-HD_5_SnowPineTree.pal": themed([0.55, 0.60, 0.38, 0.0], 0.2),
    "AoE2-HD_6_FireEffects.pal": themed([0.0, 0.04, 0.08, 0.13], 0.9),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, colors in PALETTES.items():
        assert len(colors) == 256, name
        lines = ["JASC-PAL", "0100", str(len(colors))]
        lines += ["%d %d %d" % tuple(round(c * 255) for c in rgb) for rgb in colors]
        with open(os.path.join(OUT, name), "w", newline="\n") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
