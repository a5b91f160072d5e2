#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus (run from anywhere;
ImageMagick's `convert` makes the JPEG, WebP, BMP and GIF copies of the scenes). The seeds
are committed; run this again only to change them."""
import json
import os
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.path.join(HERE, "corpus")
PALETTE = json.load(open(os.path.join(ROOT, "resources", "known_palette.json"), encoding="utf-8"))
COLORS = [tuple(c["rgb"]) for c in PALETTE["colors"]]


def put(target, name, data):
    os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
    with open(os.path.join(CORPUS, target, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def png(w, h, rgb_rows):
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rgb_rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def game_scene(w, h, cell, swatch):
    """A game area: grey background, a white canvas of 24 x 24 cells with a few painted, and a
    dark panel with rows of four palette swatches."""
    px = [[(128, 128, 128)] * w for _ in range(h)]

    def rect(x, y, rw, rh, c):
        for yy in range(max(0, y), min(h, y + rh)):
            for xx in range(max(0, x), min(w, x + rw)):
                px[yy][xx] = c

    cx, cy = 4, 4
    rect(cx - 1, cy - 1, 24 * cell + 2, 24 * cell + 2, (60, 60, 60))
    rect(cx, cy, 24 * cell, 24 * cell, (255, 255, 255))
    for i in range(24):
        rect(cx + i * cell, cy + (i * 7 % 24) * cell, cell, cell, COLORS[i % len(COLORS)])
    px0 = cx + 24 * cell + 8
    rect(px0, 4, w - px0 - 4, h - 8, (50, 50, 50))
    gap = swatch // 4
    for i, c in enumerate(COLORS[:4 * ((h - 8 - gap) // (swatch + gap))]):
        rect(px0 + gap + (i % 4) * (swatch + gap), 4 + gap + (i // 4) * (swatch + gap), swatch, swatch, c)
    return px


def scene_bytes(w, h, bg, rects):
    """The input layout of fuzz_support.h's scene_from: sizes, background, rectangles."""
    def u16(v):
        return struct.pack("<H", v)

    def colour(c):
        if isinstance(c, int):
            return bytes([c])  # a palette index (< 96), panel dark or canvas white
        return bytes([200, c[2], c[1], c[0]])  # any colour, given as B, G, R

    out = u16(w - 1) + u16(h - 1) + colour(bg) + u16(len(rects))
    for x, y, rw, rh, c in rects:
        out += u16(x) + u16(y) + u16(rw - 1) + u16(rh - 1) + colour(c)
    return out


def scene_rects(swatch, rows, offset=0):
    rects = [(4, 4, 96, 96, 120)]  # the canvas
    for i in range(4 * rows):
        rects.append((110 + 3 + (i % 4) * (swatch + 3), 8 + (i // 4) * (swatch + 3), swatch, swatch,
                      (offset + i) % len(COLORS)))
    return [(100, 0, 100 + 4 * (swatch + 3) + 6, 20 + rows * (swatch + 3), 100)] + rects


def main():
    # Settings: the defaults as saved, a partial file, a wrong type, broken JSON.
    settings = {"roi": {"x": 10, "y": 20, "w": 800, "h": 600}, "match_threshold": 12.0,
                "swatch_threshold": 10.0, "scroll_step": 15, "scroll_pulse_ms": 50,
                "scroll_settle_ms": 400, "click_interval_ms": 60, "swatch_click_settle_ms": 120,
                "start_delay_s": 3}
    put("fuzz_settings", "saved.json", json.dumps(settings, indent=2).replace("\n", "\r\n"))
    put("fuzz_settings", "partial.json", '{"roi": {"x": -5, "y": 0}, "scroll_step": 99999}')
    put("fuzz_settings", "wrong-type.json", '{"match_threshold": "12", "roi": [1, 2, 3, 4]}')
    put("fuzz_settings", "broken.json", '{"roi": {"x": 1,')

    # Palettes: the shipped one, a small one, one with a bad colour.
    put("fuzz_palette", "shipped.json", open(os.path.join(ROOT, "resources", "known_palette.json"), "rb").read())
    put("fuzz_palette", "small.json", json.dumps({"grid_columns": 2, "colors": [
        {"rgb": [255, 255, 255], "name": "白"}, {"rgb": [0, 0, 0], "name": "黑"},
        {"rgb": [200, 30, 40], "name": "红"}]}, ensure_ascii=False))
    put("fuzz_palette", "bad-colour.json", '{"grid_columns": 0, "colors": [{"rgb": [256, -1, 1.5]}]}')

    # Pictures and captures: a game scene as PNG, and the same in other formats.
    scene = game_scene(200, 110, 4, 10)
    scene_png = png(200, 110, scene)
    tiny = png(3, 2, [[(255, 0, 0), (0, 255, 0), (0, 0, 255)], [(0, 0, 0), (255, 255, 255), (9, 9, 9)]])
    put("fuzz_picture", "scene.png", b"\x01" + scene_png)
    put("fuzz_picture", "tiny-grid2.png", b"\x04" + tiny)
    put("fuzz_picture", "balloon.png", b"\x01" + open(os.path.join(ROOT, "resources", "sample_balloon.png"), "rb").read())
    put("fuzz_capture", "scene.png", b"\x80\x80" + scene_png)
    put("fuzz_capture", "offset.png", b"\x00\xff" + scene_png)
    tmp = os.path.join(CORPUS, "scene-tmp.png")
    open(tmp, "wb").write(scene_png)
    for ext in ("jpg", "webp", "bmp", "gif"):
        out = os.path.join(CORPUS, "scene-tmp." + ext)
        subprocess.run(["convert", tmp, "-quality", "60", out], check=True)
        data = open(out, "rb").read()
        os.remove(out)
        put("fuzz_picture", "scene." + ext, b"\x01" + data)
        if ext in ("bmp", "webp"):
            put("fuzz_capture", "scene." + ext, b"\x80\x80" + data)
    os.remove(tmp)

    # Scenes: the options' bytes, then an image.
    def scene_input(min_side, max_side, grid, image):
        head = struct.pack("<HHHB", min_side - 1, max_side - min_side, 79, 8)
        head += struct.pack("<HH", 2000, 2000)  # the area's place: (0, 0)
        head += struct.pack("<HHHHH", 500 + 4 * 4, 500 + 4 * 4, 39, 39, grid - 1)
        return head + image

    put("fuzz_scene", "game.bin", scene_input(8, 12, 24, scene_bytes(200, 120, 128, scene_rects(10, 3))))
    put("fuzz_scene", "one-pixel.bin", scene_input(1, 1, 1, scene_bytes(1, 1, 0, [])))
    put("fuzz_scene", "thin.bin", scene_input(1, 64, 3, scene_bytes(400, 2, 110, [(0, 0, 50, 2, 120)])))

    # Palette screenshots: two overlapping lists, then a names file.
    shots = struct.pack("<H", 1) + scene_bytes(200, 120, 128, scene_rects(10, 3, 0)) + scene_bytes(
        200, 120, 128, scene_rects(10, 3, 8))
    put("fuzz_extract_palette", "two-shots.bin", shots + "\n".join(["白", "灰", "红"] * 3).encode())
    put("fuzz_extract_palette", "one-shot-bom.bin", struct.pack("<H", 0) + scene_bytes(
        200, 120, 128, scene_rects(12, 2)) + b"\xef\xbb\xbfa\r\nb\r\n")

    # The practice game's command lines and state files.
    for name, args in {"sizes": ["--cell", "20", "--swatch", "40", "--rows", "5.5"],
                       "faults": ["--full-hd", "--selected-ring", "--lose-cell-press", "7",
                                  "--select-latency", "120", "--dead-cells", "0,0;23,23"],
                       "short": ["--short-panel", "--pos", "100,200", "--notch-px", "30"],
                       "bad": ["--cell", "x", "extra"],
                       "behaviours": ["--hover", "ghost", "--fill-anim-ms", "120", "--drag=lines",
                                      "--toast-after", "30", "--toast-ms", "5000",
                                      "--cover-at-start", "--cover-ms", "3000"]}.items():
        put("fuzz_game_options", name + ".bin", b"\0".join(a.encode() for a in args))
    canvas = [[None] * 24 for _ in range(24)]
    canvas[0][0] = 3
    canvas[23][5] = 0
    state = {"window": {"x": 0, "y": 0, "w": 800, "h": 600}, "canvas": canvas, "painted_cells": 2,
             "missed_clicks": 0, "canvas_wheel_notches": 0, "swatch_clicks": 2, "cell_clicks": 2,
             "short_presses": 0, "click_times_ms": [10, 20, 30, 40]}
    put("fuzz_game_state", "state.json", json.dumps(state))
    state["window"] = None
    state["canvas"] = canvas[:3]
    put("fuzz_game_state", "short-canvas.json", json.dumps(state))
    state.update({"window": {"x": 0, "y": 0, "w": 800, "h": 600}, "canvas": canvas, "toast_presses": 1,
                  "drag_strokes": 2, "drag_paints": 7, "pans": 1,
                  "board_shift": {"x": -26, "y": 52}, "hover_changes": 9})
    put("fuzz_game_state", "behaviours.json", json.dumps(state))

    # The pace: settings (gap, swatch wait, learnt or not), then outcomes of 7 bytes (taken,
    # missed, covered, unseen, white, flags: 1 late colour, 2 swatch missed; one unused).
    def pace(gap, swatch, learnt, outcomes):
        return struct.pack("<iiB", gap, swatch, learnt) + b"".join(bytes(o) + b"\0" for o in outcomes)
    put("fuzz_press_pace", "speeds-up-then-loses.bin", pace(60, 120, 1, [(8, 0, 0, 0, 0, 0)] * 5 + [(3, 1, 0, 0, 0, 0)] * 6))
    put("fuzz_press_pace", "takes-nothing.bin", pace(60, 120, 1, [(0, 3, 0, 0, 0, 0)] * 6 + [(0, 0, 0, 0, 32, 0)]))
    put("fuzz_press_pace", "late-and-lost-swatches.bin", pace(0, 0, 0, [(6, 0, 0, 0, 0, 1), (5, 0, 1, 1, 0, 2)] * 8))
    put("fuzz_press_pace", "absurd.bin", pace(2**31 - 1, -2**31, 1, [(255, 255, 255, 255, 255, 3), (0, 255, 0, 0, 0, 0)] * 4))

    # The conversion options: format, sizes, grid, options, then a colour table or a flat
    # colour, then the pixel bytes.
    formats = {"rgb32": 0, "argb32": 1, "argb32pm": 2, "rgb888": 3, "bgr888": 4, "rgba8888": 5,
               "rgbx8888": 6, "grey8": 7, "indexed8": 8, "mono": 9, "rgb16": 10, "rgba64": 11}
    fits = {"stretch": 0, "crop": 1, "pad": 2}

    def conversion(fmt, w, h, grid, fit, white, fs, tail=b"", flat=None, big=(3999, 0, 2999, 0)):
        out = bytes([formats[fmt]]) + struct.pack("<HH", w - 1, h - 1)
        out += b"\0" if grid == 24 else b"\1" + struct.pack("<H", grid - 1)
        out += bytes([fits[fit] | (4 if white else 0) | (8 if fs else 0) | (16 if flat is not None else 0)])
        out += struct.pack("<HBHB", *big)
        return out + (bytes([flat]) if flat is not None else tail)

    balloon_rows = bytes(v for y in range(30) for x in range(40)
                         for v in ((x * 6) % 256, (y * 8) % 256, 255 - x * 5, 255 if (x - 20) ** 2 + (y - 15) ** 2 < 120 else 40))
    put("fuzz_conversion", "argb-pad-white-fs.bin", conversion("argb32", 40, 30, 24, "pad", True, True, balloon_rows,
                                                               big=(0, 0, 65534, 255)))
    put("fuzz_conversion", "argb-crop-keep.bin", conversion("argb32", 40, 30, 24, "crop", False, False, balloon_rows))
    put("fuzz_conversion", "rgb888-stretch-fs.bin", conversion("rgb888", 60, 20, 24, "stretch", False, True,
                                                               bytes(v for c in COLORS[:20] for v in c)))
    table = b"".join(bytes([r, g, b, a]) for (r, g, b), a in zip(COLORS[:8], [255, 255, 0, 128, 255, 255, 0, 255]))
    put("fuzz_conversion", "indexed-transparent-white.bin", conversion("indexed8", 33, 17, 24, "pad", True, False,
                                                                       struct.pack("<H", 7) + table + bytes(range(64))))
    put("fuzz_conversion", "grey-tall-grid7.bin", conversion("grey8", 1, 100, 7, "pad", False, True, bytes(range(0, 250, 5))))
    put("fuzz_conversion", "mono-crop.bin", conversion("mono", 50, 9, 24, "crop", True, True,
                                                       bytes([0, 0, 0, 255, 255, 255, 255, 255]) + b"\x5a\xa5\x0f"))
    put("fuzz_conversion", "flat-fs.bin", conversion("rgba64", 31, 7, 24, "stretch", True, True, flat=5))
    put("fuzz_conversion", "rgb16-one-pixel-grid1.bin", conversion("rgb16", 1, 1, 1, "crop", False, True, b"\x1f\xf8"))

    # The looks before a press: the area's place, threshold, choice of grid and captures, an
    # unused grid, expected colours, target, swatch point and index, then the scene(s).
    def press_look(dx, dy, how, target, at, index, scene, other=b"", grid=(400, 400, 400, 400, 24),
                   expected=()):
        out = struct.pack("<HHHB", 8000 + dx, 8000 + dy, 100, how)
        out += struct.pack("<HHHHH", *grid[:4], grid[4] - 1)
        out += struct.pack("<H", len(expected))
        for (row, col), i in expected:
            out += struct.pack("<HHH", row + 2, col + 2, i + 2)
        out += struct.pack("<HHHHH", target[0] + 2, target[1] + 2, at[0] + 100, at[1] + 100, index + 2)
        return out + scene + other

    game = scene_bytes(200, 120, (128, 128, 128), scene_rects(10, 3))
    moved = scene_bytes(200, 120, (128, 128, 128), [(20, 10, 96, 96, 120)])
    # how: bit 0 set = the given grid, not the located one; bit 1 set = captures of the same screen.
    put("fuzz_press_look", "located-same.bin", press_look(0, 0, 2, (5, 7), (118, 13), 0, game,
                                                          expected=[((5, 7), 3), ((6, 7), 40)]))
    put("fuzz_press_look", "located-moved.bin", press_look(-3000, -1000, 0, (0, 0), (131, 13), 1, game, moved))
    put("fuzz_press_look", "any-grid-same.bin", press_look(2500, 600, 3, (23, 23), (144, 13), 2, game,
                                                           grid=(420, 410, 250, 320, 24)))
    put("fuzz_press_look", "edge-target.bin", press_look(0, 0, 2, (-1, 24), (0, 0), 95, game))
    put("fuzz_press_look", "one-pixel.bin", press_look(0, 0, 1, (0, 0), (0, 0), 0, scene_bytes(1, 1, 0, []),
                                                       scene_bytes(1, 1, 120, [])))


    # fuzz_stroke_plan: a flags byte (bit 0: strokes turn, bit 1: segments between stops), then
    # a byte a cell, row-major, modulo 4: 0 to paint, 1 right already, 2 and 3 another colour.
    def board(kind):
        return bytes(kind(r, c) for r in range(24) for c in range(24))

    def u_shape(r, c):
        y, x = r % 6, c % 6
        return 0 if ((x in (0, 4) and y < 5) or (y == 4 and x < 5)) else (2 if x < 4 and y < 4 else 3)

    put("fuzz_stroke_plan", "one-region-turning-lines.bin", bytes([3]))
    put("fuzz_stroke_plan", "checkerboard-straight.bin", bytes([0]) + board(lambda r, c: (r + c) % 2 * 2))
    put("fuzz_stroke_plan", "staircases-turning.bin", bytes([1]) + board(lambda r, c: 0 if (c - r) % 8 < 2 else 2))
    put("fuzz_stroke_plan", "u-shapes-lines.bin", bytes([3]) + board(u_shape))
    put("fuzz_stroke_plan", "regions-half-right.bin",
        bytes([3]) + board(lambda r, c: ((r // 2) * 8 + c // 3) * 5 % 4))

main()
