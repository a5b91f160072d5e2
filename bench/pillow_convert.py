#!/usr/bin/env python3
"""The conversion pipeline in plain Pillow + numpy, as the yardstick for morvane-cli convert.

    pillow_convert.py PICTURE PALETTE.json

Decodes the picture, reduces it to 24 x 24 with Pillow's Lanczos filter, converts cells and
palette to CIELAB (sRGB, D65) and picks each cell's nearest palette colour by CIEDE2000,
all vectorised with numpy; prints the number of colours needed and the largest difference.
"""
import json
import sys

import numpy as np
from PIL import Image

GRID = 24


def srgb_to_lab(rgb):
    c = rgb.astype(np.float64) / 255.0
    c = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    m = np.array([[0.4124564, 0.3575761, 0.1804375],
                  [0.2126729, 0.7151522, 0.0721750],
                  [0.0193339, 0.1191920, 0.9503041]])
    xyz = c @ m.T / np.array([0.95047, 1.0, 1.08883])
    f = np.where(xyz > (6 / 29) ** 3, np.cbrt(xyz), xyz / (3 * (6 / 29) ** 2) + 4 / 29)
    return np.stack([116 * f[..., 1] - 16,
                     500 * (f[..., 0] - f[..., 1]),
                     200 * (f[..., 1] - f[..., 2])], axis=-1)


def ciede2000(lab1, lab2):
    """Every row of lab1 against every row of lab2: a len(lab1) x len(lab2) matrix."""
    L1, a1, b1 = (lab1[:, None, k] for k in range(3))
    L2, a2, b2 = (lab2[None, :, k] for k in range(3))
    c_bar = (np.hypot(a1, b1) + np.hypot(a2, b2)) / 2
    g = 0.5 * (1 - np.sqrt(c_bar ** 7 / (c_bar ** 7 + 25.0 ** 7)))
    a1p, a2p = a1 * (1 + g), a2 * (1 + g)
    c1p, c2p = np.hypot(a1p, b1), np.hypot(a2p, b2)
    h1p = np.degrees(np.arctan2(b1, a1p)) % 360
    h2p = np.degrees(np.arctan2(b2, a2p)) % 360
    dl = L2 - L1
    dc = c2p - c1p
    dh = h2p - h1p
    dh = np.where(dh > 180, dh - 360, np.where(dh < -180, dh + 360, dh))
    dh = np.where(c1p * c2p == 0, 0, dh)
    dH = 2 * np.sqrt(c1p * c2p) * np.sin(np.radians(dh) / 2)
    l_bar = (L1 + L2) / 2
    c_bar_p = (c1p + c2p) / 2
    h_sum = h1p + h2p
    h_bar = np.where(np.abs(h1p - h2p) > 180,
                     np.where(h_sum < 360, h_sum + 360, h_sum - 360), h_sum) / 2
    h_bar = np.where(c1p * c2p == 0, h_sum, h_bar)
    t = (1 - 0.17 * np.cos(np.radians(h_bar - 30)) + 0.24 * np.cos(np.radians(2 * h_bar))
         + 0.32 * np.cos(np.radians(3 * h_bar + 6)) - 0.20 * np.cos(np.radians(4 * h_bar - 63)))
    sl = 1 + 0.015 * (l_bar - 50) ** 2 / np.sqrt(20 + (l_bar - 50) ** 2)
    sc = 1 + 0.045 * c_bar_p
    sh = 1 + 0.015 * c_bar_p * t
    rt = (-2 * np.sqrt(c_bar_p ** 7 / (c_bar_p ** 7 + 25.0 ** 7))
          * np.sin(np.radians(60 * np.exp(-(((h_bar - 275) / 25) ** 2)))))
    return np.sqrt((dl / sl) ** 2 + (dc / sc) ** 2 + (dH / sh) ** 2
                   + rt * (dc / sc) * (dH / sh))


def main():
    picture, palette_file = sys.argv[1], sys.argv[2]
    with open(palette_file, encoding="utf-8") as f:
        palette = np.array([c["rgb"] for c in json.load(f)["colors"]], dtype=np.uint8)
    image = Image.open(picture)
    cells = np.asarray(image.convert("RGB").resize((GRID, GRID), Image.LANCZOS))
    d = ciede2000(srgb_to_lab(cells.reshape(-1, 3)), srgb_to_lab(palette))
    index = d.argmin(axis=1)
    print(len(np.unique(index)), "colours, largest difference",
          round(float(d[np.arange(len(index)), index].max()), 2))


if __name__ == "__main__":
    main()
