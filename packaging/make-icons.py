#!/usr/bin/python3
# Draws the desktop icon (a corner of the wooden board with three black and
# two white stones) at the hicolor sizes, from one large drawing scaled
# down, so that every size is smooth. Needs Debian's
# python3-pil; the PNGs it writes are committed, so building needs neither.
#
#   /usr/bin/python3 packaging/make-icons.py
import os

from PIL import Image, ImageDraw, ImageFilter

SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
BIG = 1024
HERE = os.path.dirname(os.path.abspath(__file__))


def stone(size, black):
    """One stone with a soft highlight, drawn at 4x and scaled down."""
    s = size * 4
    im = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    base = (24, 24, 28) if black else (238, 236, 228)
    rim = (0, 0, 0) if black else (150, 146, 138)
    d.ellipse((0, 0, s - 1, s - 1), fill=rim)
    d.ellipse((s * 0.03, s * 0.03, s * 0.97, s * 0.97), fill=base)
    glow = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    g = ImageDraw.Draw(glow)
    shine = (120, 120, 130, 150) if black else (255, 255, 255, 230)
    g.ellipse((s * 0.22, s * 0.14, s * 0.55, s * 0.42), fill=shine)
    glow = glow.filter(ImageFilter.GaussianBlur(s * 0.06))
    im = Image.alpha_composite(im, glow)
    mask = Image.new("L", (s, s), 0)
    ImageDraw.Draw(mask).ellipse((0, 0, s - 1, s - 1), fill=255)
    im.putalpha(Image.composite(im.getchannel("A"), mask, mask))
    return im.resize((size, size), Image.LANCZOS)


def draw():
    im = Image.new("RGBA", (BIG, BIG), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    margin, radius = 40, 120
    # Shadow, then the board with a darker edge.
    shadow = Image.new("RGBA", (BIG, BIG), (0, 0, 0, 0))
    ImageDraw.Draw(shadow).rounded_rectangle(
        (margin + 16, margin + 28, BIG - margin + 8, BIG - margin + 20), radius, fill=(0, 0, 0, 110))
    im = Image.alpha_composite(im, shadow.filter(ImageFilter.GaussianBlur(18)))
    d = ImageDraw.Draw(im)
    d.rounded_rectangle((margin, margin, BIG - margin, BIG - margin), radius, fill=(122, 72, 30))
    inner = margin + 28
    d.rounded_rectangle((inner, inner, BIG - inner, BIG - inner), radius - 28, fill=(222, 170, 98))
    # Wood grain: faint horizontal streaks.
    grain = Image.new("RGBA", (BIG, BIG), (0, 0, 0, 0))
    gd = ImageDraw.Draw(grain)
    for i, y in enumerate(range(inner + 20, BIG - inner, 46)):
        gd.line((inner + 30, y + (i % 3) * 6, BIG - inner - 30, y + ((i + 1) % 3) * 6), fill=(176, 118, 56, 60), width=10)
    im = Image.alpha_composite(im, grain.filter(ImageFilter.GaussianBlur(4)))
    d = ImageDraw.Draw(im)
    # A 4 x 4 grid of points; the lines are thick enough to survive 32 px.
    first, step, n = 230, 188, 4
    last = first + step * (n - 1)
    for k in range(n):
        p = first + step * k
        d.line((p, first - 80, p, last + 80), fill=(92, 52, 20), width=22)
        d.line((first - 80, p, last + 80, p), fill=(92, 52, 20), width=22)
    size = 176
    for (cx, cy, black) in ((0, 0, True), (1, 0, False), (0, 1, False), (1, 1, True), (2, 2, True)):
        x, y = first + step * cx - size // 2, first + step * cy - size // 2
        im.alpha_composite(stone(size, black), (x, y))
    return im


def main():
    big = draw()
    for s in SIZES:
        folder = os.path.join(HERE, "icons", "hicolor", f"{s}x{s}", "apps")
        os.makedirs(folder, exist_ok=True)
        big.resize((s, s), Image.LANCZOS).save(os.path.join(folder, "gomoku.png"), optimize=True)


if __name__ == "__main__":
    main()
