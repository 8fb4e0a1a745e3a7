#!/usr/bin/python3
"""Draws every picture, the click sound, the icon and the cursor of the game
into res/, so that building needs neither Python nor the fonts.

Run with Debian's own Python, which has the packages it needs (python3-pil,
python3-jieba for breaking the help text between words, sox, and the fonts
fonts-arphic-ukai and fonts-wqy-microhei; `bash tools/setup-debian.sh art`
installs them):
    /usr/bin/python3 tools/art/make_art.py [--sheet DIR]
--sheet also writes a contact sheet and mock-ups of the three screens,
composed the way the game paints them, for checking by eye.

Every picture is drawn deterministically (fixed random seeds), so running
the generator again gives the same bytes.

The look: rice paper and ink, a kaya-wood board, deep teal lacquer for the
title strip and the buttons, warm gold for what is under the cursor.
Opaque pictures that sit on the background are cut from the background
first, so that their edges blend into it seamlessly.
"""
import logging
import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import wave

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont
import jieba

from png_store import write_png

jieba.setLogLevel(logging.WARNING)
# The game's own words, and two compounds of the dictionary that would
# swallow them ("连成五|子", "更|多子").
for _w in ('连成五', '多子'):
    jieba.del_word(_w)
for _w in ('五子', '更多', '对战', '成五'):
    jieba.add_word(_w)

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.normpath(os.path.join(HERE, '..', '..', 'res'))
KAI = '/usr/share/fonts/truetype/arphic/ukai.ttc'
HEI = '/usr/share/fonts/truetype/wqy/wqy-microhei.ttc'

# (resource name, x, y, width, height), in the order the game indexes them.
SPRITES = [
    ('Main', 0, 0, 648, 515), ('ButtonCloseRed', 621, 6, 21, 21),
    ('ButtonCloseGreen', 621, 6, 21, 21), ('QiPan', 25, 55, 431, 433),
    ('ButtonStartDark', 490, 160, 120, 80), ('ButtonOptionDark', 490, 240, 120, 80),
    ('ButtonHelpDark', 490, 320, 120, 80), ('ButtonCloseDark', 490, 400, 120, 80),
    ('ButtonStartLight', 490, 160, 120, 80), ('ButtonOptionLight', 490, 240, 120, 80),
    ('ButtonHelpLight', 490, 320, 120, 80), ('ButtonCloseLight', 490, 400, 120, 80),
    ('OptionCaption', 215, 55, 175, 50), ('ReturnLight', 10, 425, 120, 75),
    ('ReturnDark', 10, 425, 120, 75), ('Modal', 57, 150, 100, 27),
    ('Hard', 57, 200, 100, 27), ('Net', 57, 200, 100, 27), ('QiZi', 57, 250, 100, 27),
    ('Modal1', 194, 150, 100, 27), ('Modal2', 304, 150, 100, 27),
    ('Modal3', 414, 150, 100, 27), ('Modal11', 194, 150, 100, 27),
    ('Modal22', 304, 150, 100, 27), ('Modal33', 414, 150, 100, 27),
    ('Hard1', 194, 200, 100, 27), ('Hard2', 304, 200, 100, 27),
    ('Hard3', 414, 200, 100, 27), ('Hard11', 194, 200, 100, 27),
    ('Hard22', 304, 200, 100, 27), ('Hard33', 414, 200, 100, 27),
    ('Net1', 194, 200, 100, 27), ('Net2', 304, 200, 100, 27), ('Net3', 414, 200, 100, 27),
    ('Net11', 194, 200, 100, 27), ('Net22', 304, 200, 100, 27),
    ('Net33', 414, 200, 100, 27), ('OptionButton', 180, 240, 310, 90),
    ('SelectGreen', 200, 250, 28, 32), ('SelectGreenMask', 200, 250, 28, 32),
    ('SelectRed', 200, 280, 28, 32), ('SelectRedMask', 200, 280, 28, 32),
    ('QiZiPlay', 0, 0, 400, 25), ('QiZiPlayMask', 0, 0, 400, 25),
    ('Message', 0, 0, 432, 98), ('ButtonStopDark', 490, 160, 120, 80),
    ('ButtonStopLight', 490, 160, 120, 80), ('JieShao', 72, 100, 500, 2400),
    ('Help', 220, 66, 168, 44), ('ExitMsg', 0, 0, 441, 179), ('OkA', 170, 130, 120, 36),
    ('OKB', 170, 130, 120, 36), ('CancelA', 300, 130, 120, 36),
    ('CancelB', 300, 130, 120, 36), ('CloseA', 415, 6, 21, 21), ('CloseB', 415, 6, 21, 21),
    ('Hard4', 524, 200, 100, 27), ('Hard44', 524, 200, 100, 27),
    ('ZhuangTai', 466, 38, 168, 94), ('XianShou', 57, 370, 100, 27),
    ('XianShou1', 194, 370, 100, 27), ('XianShou2', 304, 370, 100, 27),
    ('XianShou11', 194, 370, 100, 27), ('XianShou22', 304, 370, 100, 27),
]
SPRITE = {s[0]: s for s in SPRITES}

INK = (38, 34, 30)
PAPER_TOP = (246, 240, 226)
PAPER_BOTTOM = (234, 224, 200)
TEAL = (28, 62, 74)
TEAL_DEEP = (18, 42, 52)
GOLD = (212, 170, 92)
CREAM = (248, 236, 204)
WOOD = (218, 172, 104)
SS = 4  # supersampling factor for smooth shapes

# The eight stone colours, in the order of the game's colour names:
# blue, yellow, green, red, purple, orchid, black, white.
STONE_COLOURS = [(44, 96, 204), (236, 188, 38), (40, 150, 76), (204, 44, 44),
                 (124, 56, 168), (214, 120, 206), (28, 28, 30), (242, 242, 236)]

_fonts = {}


def font(path, size):
    key = (path, size)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(path, size, index=0)
    return _fonts[key]


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def vgradient(w, h, top, bottom):
    col = Image.new('RGB', (1, h))
    for y in range(h):
        col.putpixel((0, y), lerp(top, bottom, y / max(1, h - 1)))
    return col.resize((w, h))


def noise(w, h, seed, amount, stretch=(1, 1)):
    """Grey noise centred on 128, optionally stretched into streaks."""
    rnd = random.Random(seed)
    sw, sh = max(1, w // stretch[0]), max(1, h // stretch[1])
    img = Image.new('L', (sw, sh))
    img.putdata([max(0, min(255, int(128 + rnd.gauss(0, amount)))) for _ in range(sw * sh)])
    return img.resize((w, h), Image.BICUBIC)


def apply_noise(img, n, strength=1.0):
    """Lightens or darkens img by the noise (128 = unchanged)."""
    lut = [int((v - 128) * strength) for v in range(256)]
    delta = n.point(lambda v: max(0, min(255, 128 + lut[v])))
    up = delta.point(lambda v: max(0, v - 128) * 2)
    down = delta.point(lambda v: max(0, 128 - v) * 2)
    out = ImageChops.add(img, Image.merge('RGB', [up.point(lambda v: v // 2)] * 3))
    return ImageChops.subtract(out, Image.merge('RGB', [down.point(lambda v: v // 2)] * 3))


def crop_main(name):
    _, x, y, w, h = SPRITE[name]
    return MAIN.crop((x, y, x + w, y + h))


def text_size(draw, txt, fnt):
    box = draw.textbbox((0, 0), txt, font=fnt)
    return box[2] - box[0], box[3] - box[1], box


def draw_centered(img, txt, fnt, fill, cx, cy, shadow=None, spacing=0):
    d = ImageDraw.Draw(img)
    if spacing:
        widths = [text_size(d, ch, fnt)[0] for ch in txt]
        total = sum(widths) + spacing * (len(txt) - 1)
        x = cx - total / 2
        _, th, box = text_size(d, txt, fnt)
        y = cy - th / 2 - box[1]
        for ch, cw in zip(txt, widths):
            cb = d.textbbox((0, 0), ch, font=fnt)
            if shadow:
                d.text((x - cb[0] + 1, y + 1), ch, font=fnt, fill=shadow)
            d.text((x - cb[0], y), ch, font=fnt, fill=fill)
            x += cw + spacing
        return
    tw, th, box = text_size(d, txt, fnt)
    x = cx - tw / 2 - box[0]
    y = cy - th / 2 - box[1]
    if shadow:
        d.text((x + 1, y + 1), txt, font=fnt, fill=shadow)
    d.text((x, y), txt, font=fnt, fill=fill)


def rounded(img, box, radius, fill=None, outline=None, width=1):
    """A smooth rounded rectangle, drawn supersampled and blended onto img."""
    x0, y0, x1, y1 = box
    w, h = img.size
    big = Image.new('L', (w * SS, h * SS), 0)
    ImageDraw.Draw(big).rounded_rectangle(
        (x0 * SS, y0 * SS, x1 * SS - 1, y1 * SS - 1), radius * SS, fill=255)
    mask = big.resize((w, h), Image.LANCZOS)
    if fill is not None:
        if isinstance(fill, Image.Image):
            img.paste(fill, (0, 0), mask)
        else:
            img.paste(fill, (0, 0, w, h), mask)
    if outline is not None:
        inner = Image.new('L', (w * SS, h * SS), 0)
        ImageDraw.Draw(inner).rounded_rectangle(
            ((x0 + width) * SS, (y0 + width) * SS, (x1 - width) * SS - 1, (y1 - width) * SS - 1),
            max(0, radius - width) * SS, fill=255)
        ring = ImageChops.subtract(big, inner).resize((w, h), Image.LANCZOS)
        img.paste(outline, (0, 0, w, h), ring)
    return mask


def disc_alpha(size, cx, cy, r):
    """Coverage of a disc, antialiased by supersampling."""
    big = Image.new('L', (size[0] * SS, size[1] * SS), 0)
    ImageDraw.Draw(big).ellipse(((cx - r) * SS, (cy - r) * SS, (cx + r) * SS, (cy + r) * SS), fill=255)
    return big.resize(size, Image.LANCZOS)


# ---------------------------------------------------------------- background

def make_main():
    w, h = 648, 515
    img = vgradient(w, h, PAPER_TOP, PAPER_BOTTOM)
    img = apply_noise(img, noise(w, h, 11, 22, (1, 1)), 0.25)
    img = apply_noise(img, noise(w, h, 12, 40, (3, 40)), 0.18)  # paper fibres

    # Distant hills in a pale ink wash along the bottom, behind the board
    # and under the menu column; kept faint so nothing on top loses contrast.
    hills = Image.new('L', (w, h), 0)
    hd = ImageDraw.Draw(hills)
    rnd = random.Random(5)
    for layer, (base, amp, shade) in enumerate([(452, 34, 38), (478, 22, 60)]):
        pts = [(0, h)]
        phase = rnd.random() * 6
        for x in range(0, w + 8, 8):
            y = base - amp * (0.55 * math.sin(x / 83 + phase) + 0.3 * math.sin(x / 31 + 2 * phase)
                              + 0.15 * math.sin(x / 13))
            pts.append((x, y))
        pts.append((w, h))
        hd.polygon(pts, fill=shade)
    hills = hills.filter(ImageFilter.GaussianBlur(2.5))
    ink = Image.new('RGB', (w, h), (118, 128, 120))
    img = Image.composite(ink, img, hills)

    # Title strip: rows 0 to 30, deep teal lacquer with a gold rule below.
    strip = vgradient(w, 31, (36, 76, 90), TEAL_DEEP)
    strip = apply_noise(strip, noise(w, 31, 13, 30, (6, 1)), 0.12)
    img.paste(strip, (0, 0))
    d = ImageDraw.Draw(img)
    d.line((0, 29, w, 29), fill=GOLD)
    d.line((0, 30, w, 30), fill=(120, 92, 48))
    # A pair of stones as the emblem, then the title in brush script.
    for cx, cy, col in [(19, 15, (24, 24, 26)), (28, 15, (240, 238, 228))]:
        a = disc_alpha((w, 31), cx, cy, 7.5)
        shade = Image.new('RGB', (w, 31), col)
        sub = img.crop((0, 0, w, 31))
        sub.paste(shade, (0, 0), a)
        img.paste(sub, (0, 0))
    draw_centered(img, '澄川五子棋', font(KAI, 21), CREAM, 94, 15, shadow=(10, 24, 30), spacing=2)

    # The verse and a small seal at the right of the title strip; the
    # corner above the menu column belongs to the status plaque.
    draw_centered(img, '落子无悔', font(KAI, 15), (196, 170, 116), 548, 15, spacing=3)
    seal = Image.new('RGBA', (22, 22), (0, 0, 0, 0))
    rounded(seal, (0, 0, 22, 22), 3, fill=(178, 40, 34, 240))
    ImageDraw.Draw(seal).rectangle((2, 2, 19, 19), outline=(250, 226, 210, 200))
    draw_centered(seal, '澄', font(KAI, 15), (252, 234, 220, 255), 11, 11)
    img.paste(seal, (590, 4), seal)
    return img


# ---------------------------------------------------------------- the board

def wood(w, h):
    img = Image.new('RGB', (w, h), WOOD)
    # Kaya grain: long horizontal streaks at two scales, then fine noise.
    img = apply_noise(img, noise(w, h, 21, 40, (60, 1)), 0.42)
    img = apply_noise(img, noise(w, h, 22, 30, (12, 2)), 0.22)
    img = apply_noise(img, noise(w, h, 23, 20), 0.15)
    glow = vgradient(w, h, (255, 226, 170), (214, 160, 92))
    return Image.blend(img, glow, 0.18)


def make_board():
    # The crossing of point (x, y) is the centre of its stone, drawn at
    # (31 + 28x, 65 + 28y) in the window: in this picture, (18 + 28x, 22 + 28y).
    _, px, py, w, h = SPRITE['QiPan']
    step = 28
    left, top = 31 + 12 - px, 65 + 12 - py
    right, bottom = left + 14 * step, top + 14 * step
    # The wooden frame is as wide on every side as the picture allows
    # around the grid; what the picture holds beyond it is the paper.
    margin = min(left, top, w - 1 - right, h - 1 - bottom)
    board = (left - margin, top - margin, right + margin + 1, bottom + margin + 1)
    img = crop_main('QiPan')
    img.paste(wood(w, h).crop(board), board[:2])
    d = ImageDraw.Draw(img)
    # A bevelled edge so the board stands off the paper.
    for i, col in enumerate([(96, 60, 28), (150, 102, 52), (236, 200, 140), (228, 186, 122)]):
        d.rectangle((board[0] + i, board[1] + i, board[2] - 1 - i, board[3] - 1 - i), outline=col)
    line = (58, 38, 20)
    for i in range(15):
        d.line((left + i * step, top, left + i * step, bottom), fill=line)
        d.line((left, top + i * step, right, top + i * step), fill=line)
    # The outermost lines are drawn twice as strong, outward, so that the
    # crossings of the edge lines stay exactly on their pixels.
    d.rectangle((left - 1, top - 1, right + 1, bottom + 1), outline=line)
    for gx, gy in [(3, 3), (11, 3), (7, 7), (3, 11), (11, 11)]:
        cx, cy = left + gx * step, top + gy * step
        d.ellipse((cx - 3, cy - 3, cx + 3, cy + 3), fill=line)
    return img


# ---------------------------------------------------------------- stones

def stone_rgba(colour, style, size=25, ss=8):
    """One stone as RGBA: style 0 glossy and shaded, style 1 flat with a ring."""
    n = size * ss
    c = n / 2
    r = size * ss / 2 - 0.6 * ss
    img = Image.new('RGBA', (n, n), (0, 0, 0, 0))
    px = img.load()
    light = colour[0] + colour[1] + colour[2] > 600
    for y in range(n):
        for x in range(n):
            dx, dy = (x + 0.5 - c) / r, (y + 0.5 - c) / r
            dd = dx * dx + dy * dy
            if dd > 1:
                continue
            if style == 0:
                # Lit from the upper left: a sphere's shading plus a soft
                # highlight and a darker rim.
                z = math.sqrt(max(0.0, 1 - dd))
                lx, ly, lz = -0.45, -0.55, 0.70
                diff = max(0.0, dx * lx + dy * ly + z * lz)
                k = 0.38 + 0.72 * diff
                if light:
                    k = 0.70 + 0.34 * diff
                col = [min(255, v * k) for v in colour]
                hx, hy = dx + 0.36, dy + 0.40
                spec = math.exp(-(hx * hx + hy * hy) / 0.06)
                col = [v + (255 - v) * spec * 0.85 for v in col]
                rim = max(0.0, (math.sqrt(dd) - 0.86) / 0.14)
                edge = (90, 90, 90) if light else [v * 0.35 for v in colour]
                col = [col[i] * (1 - rim * 0.7) + edge[i] * rim * 0.7 for i in range(3)]
            else:
                # Flat colour, a ring of lighter (or darker) tone inside,
                # and a crisp dark outline.
                rr = math.sqrt(dd)
                col = list(colour)
                if 0.50 < rr < 0.66:
                    col = [v * 0.72 for v in colour] if light else [v + (255 - v) * 0.5 for v in colour]
                if rr > 0.88:
                    col = [70, 70, 70] if light else [v * 0.45 for v in colour]
            px[x, y] = (int(col[0]), int(col[1]), int(col[2]), 255)
    return img.resize((size, size), Image.LANCZOS)


def masked_on(rgba, under):
    """Splits an RGBA picture into the picture and mask that the game draws
    with MERGEPAINT and SRCAND. Pixels at least half covered are opaque;
    their colour is blended with the colour that normally lies under them,
    which keeps the edges smooth without true transparency."""
    w, h = rgba.size
    pic = Image.new('RGB', (w, h), (255, 255, 255))
    mask = Image.new('RGB', (w, h), (255, 255, 255))
    src = rgba.load()
    pp, mp = pic.load(), mask.load()
    for y in range(h):
        for x in range(w):
            r, g, b, a = src[x, y]
            if a >= 128:
                t = a / 255.0
                u = under(x, y)
                pp[x, y] = tuple(int(round([r, g, b][i] * t + u[i] * (1 - t))) for i in range(3))
                mp[x, y] = (0, 0, 0)
    return pic, mask


def make_stones():
    strip = Image.new('RGBA', (400, 25))
    for p in range(16):
        strip.paste(stone_rgba(STONE_COLOURS[p % 8], p // 8), (p * 25, 0))
    return strip


# ---------------------------------------------------------------- buttons

def menu_button(name, label, hover):
    img = crop_main(name)
    w, h = img.size
    box = (7, 9, w - 7, h - 9)
    # A soft shadow under the plaque.
    sh = Image.new('L', (w, h), 0)
    ImageDraw.Draw(sh).rounded_rectangle((box[0] + 2, box[1] + 3, box[2] + 2, box[3] + 3), 9, fill=90)
    sh = sh.filter(ImageFilter.GaussianBlur(2.5))
    img.paste((60, 48, 30), (0, 0, w, h), sh)
    if hover:
        face = vgradient(w, h, (246, 214, 140), (200, 146, 62))
        rounded(img, box, 9, fill=face, outline=(120, 76, 24), width=1)
        d = ImageDraw.Draw(img)
        d.rounded_rectangle((box[0] + 3, box[1] + 3, box[2] - 4, box[3] - 4), 7, outline=(255, 240, 200))
        draw_centered(img, label, font(KAI, 22), (70, 30, 12), w / 2, h / 2, shadow=(255, 236, 190), spacing=1)
    else:
        face = vgradient(w, h, (44, 88, 104), TEAL_DEEP)
        rounded(img, box, 9, fill=face, outline=(14, 30, 38), width=1)
        d = ImageDraw.Draw(img)
        d.rounded_rectangle((box[0] + 3, box[1] + 3, box[2] - 4, box[3] - 4), 7, outline=(176, 142, 78))
        draw_centered(img, label, font(KAI, 22), CREAM, w / 2, h / 2, shadow=(8, 18, 24), spacing=1)
    return img


def return_button(name, hover):
    img = crop_main(name)
    w, h = img.size
    box = (8, 10, w - 8, h - 10)
    sh = Image.new('L', (w, h), 0)
    ImageDraw.Draw(sh).rounded_rectangle((box[0] + 2, box[1] + 3, box[2] + 2, box[3] + 3), 9, fill=90)
    img.paste((60, 48, 30), (0, 0, w, h), sh.filter(ImageFilter.GaussianBlur(2.5)))
    if hover:
        rounded(img, box, 9, fill=vgradient(w, h, (246, 214, 140), (200, 146, 62)), outline=(120, 76, 24))
        fg, shadow, trim = (70, 30, 12), (255, 236, 190), (255, 240, 200)
    else:
        rounded(img, box, 9, fill=vgradient(w, h, (44, 88, 104), TEAL_DEEP), outline=(14, 30, 38))
        fg, shadow, trim = CREAM, (8, 18, 24), (176, 142, 78)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((box[0] + 3, box[1] + 3, box[2] - 4, box[3] - 4), 7, outline=trim)
    # A brush arrow pointing back, then the word.
    ax, ay = 34, h / 2
    d.polygon([(ax - 10, ay), (ax, ay - 8), (ax, ay + 8)], fill=fg)
    d.rectangle((ax, ay - 3, ax + 8, ay + 3), fill=fg)
    draw_centered(img, '返回', font(KAI, 24), fg, 75, h / 2, shadow=shadow, spacing=2)
    return img


def close_box(base, hover):
    img = base.copy()
    w, h = img.size
    col = (64, 168, 88) if hover else (196, 52, 46)
    rim = (20, 80, 36) if hover else (104, 20, 16)
    a = disc_alpha((w, h), 10.5, 10.5, 9.5)
    img.paste(rim, (0, 0, w, h), a)
    a = disc_alpha((w, h), 10.5, 10.5, 8.4)
    face = Image.new('RGB', (w, h), col)
    hl = disc_alpha((w, h), 8.5, 7.5, 5.0).filter(ImageFilter.GaussianBlur(1.5))
    face.paste((255, 255, 255), (0, 0, w, h), hl.point(lambda v: v * 45 // 255))
    img.paste(face, (0, 0), a)
    big = Image.new('L', (w * SS, h * SS), 0)
    bd = ImageDraw.Draw(big)
    m0, m1 = 6.6 * SS, 14.4 * SS
    bd.line((m0, m0, m1, m1), fill=255, width=int(2.0 * SS))
    bd.line((m0, m1, m1, m0), fill=255, width=int(2.0 * SS))
    img.paste((255, 255, 255), (0, 0, w, h), big.resize((w, h), Image.LANCZOS))
    return img


def caption(name, txt, size):
    img = crop_main(name)
    w, h = img.size
    # A pale brush sweep behind the title.
    sweep = Image.new('L', (w, h), 0)
    sd = ImageDraw.Draw(sweep)
    sd.ellipse((6, h * 0.50, w - 6, h * 0.50 + 14), fill=70)
    sweep = sweep.filter(ImageFilter.GaussianBlur(3))
    img.paste((196, 156, 96), (0, 0, w, h), sweep)
    draw_centered(img, txt, font(KAI, size), INK, w / 2, h / 2, shadow=(214, 200, 172), spacing=3)
    return img


def row_label(name, txt):
    img = crop_main(name)
    w, h = img.size
    d = ImageDraw.Draw(img)
    # An ink dot as the bullet, then the label.
    a = disc_alpha((w, h), 9, h / 2, 4.2)
    img.paste((178, 40, 34), (0, 0, w, h), a)
    f = font(HEI, 16)
    tw, th, box = text_size(d, txt, f)
    d.text((20 - box[0], h / 2 - th / 2 - box[1]), txt, font=f, fill=INK)
    return img


def choice_button(name, txt, chosen):
    img = crop_main(name)
    w, h = img.size
    box = (1, 1, w - 1, h - 1)
    if chosen:
        rounded(img, box, 6, fill=vgradient(w, h, (48, 96, 112), TEAL_DEEP), outline=(12, 28, 34))
        d = ImageDraw.Draw(img)
        d.rounded_rectangle((3, 3, w - 4, h - 4), 4, outline=(176, 142, 78))
        a = disc_alpha((w, h), 14, h / 2, 3.6)
        img.paste(GOLD, (0, 0, w, h), a)
        draw_centered(img, txt, font(HEI, 15), (252, 240, 208), w / 2 + 5, h / 2)
    else:
        rounded(img, box, 6, fill=vgradient(w, h, (252, 248, 238), (232, 222, 198)), outline=(150, 132, 104))
        a = disc_alpha((w, h), 14, h / 2, 3.6)
        d = ImageDraw.Draw(img)
        d.ellipse((10, h / 2 - 4, 18, h / 2 + 4), outline=(150, 132, 104))
        draw_centered(img, txt, font(HEI, 15), (70, 62, 52), w / 2 + 5, h / 2)
    return img


def palette(strip_big):
    img = crop_main('OptionButton')
    w, h = img.size
    # The stones lie on a strip of the board's wood.
    rounded(img, (8, 3, w - 8, h - 3), 7, fill=wood(w, h), outline=(96, 60, 28), width=1)
    for p in range(16):
        col, row = p % 8, p // 8
        cx, cy = 33 + 36 * col, 25 + 35 * row
        st = stone_rgba(STONE_COLOURS[p % 8], p // 8, size=23)
        img.paste(st, (cx - 11, cy - 11), st)
    return img


def frame(colour):
    w, h = 28, 32
    big = Image.new('L', (w * SS, h * SS), 0)
    d = ImageDraw.Draw(big)
    d.rounded_rectangle((0, 0, w * SS - 1, h * SS - 1), 6 * SS, fill=255)
    d.rounded_rectangle((int(2.6 * SS), int(2.6 * SS), int((w - 2.6) * SS) - 1, int((h - 2.6) * SS) - 1),
                        4 * SS, fill=0)
    a = big.resize((w, h), Image.LANCZOS)
    rgba = Image.new('RGBA', (w, h), colour + (255,))
    # A lighter inner line gives the frame some lustre.
    inner = Image.new('L', (w * SS, h * SS), 0)
    di = ImageDraw.Draw(inner)
    di.rounded_rectangle((int(0.9 * SS), int(0.9 * SS), int((w - 0.9) * SS) - 1, int((h - 0.9) * SS) - 1),
                         5 * SS, outline=255, width=int(0.8 * SS))
    rgba.paste(lerp(colour, (255, 255, 255), 0.45) + (255,), (0, 0, w, h), inner.resize((w, h), Image.LANCZOS))
    rgba.putalpha(a)
    return masked_on(rgba, lambda x, y: WOOD)


def panel_face():
    w, h = 432, 98
    img = vgradient(w, h, (92, 126, 170), (52, 82, 122))
    img = apply_noise(img, noise(w, h, 31, 20, (4, 1)), 0.12)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((0, 0, w - 1, h - 1), 9, outline=(24, 40, 66))
    d.rounded_rectangle((1, 1, w - 2, h - 2), 8, outline=(150, 180, 216))
    # The wells of the two boxes, in the boxes' own colour.
    for (x, y, bw, bh) in [(18, 22, 390, 48), (18, 70, 390, 16)]:
        d.rectangle((x - 2, y - 2, x + bw + 1, y + bh + 1), outline=(30, 48, 78))
        d.rectangle((x - 1, y - 1, x + bw, y + bh), fill=(188, 210, 251), outline=(122, 146, 190))
    d.text((20, 3), '消息', font=font(HEI, 13), fill=(236, 242, 255))
    a = disc_alpha((w, h), 414, 11, 4)
    img.paste((236, 196, 100), (0, 0, w, h), a)
    return img


# ---------------------------------------------------------------- help text

HELP = [
    ('h', '澄川五子棋 游戏帮助'),
    ('p', '五子棋是一种两人对弈的棋类游戏。双方轮流在 15\u00a0×\u00a015 棋盘的交叉点上落下一枚棋子，先在横、竖或斜方向上连成五子或更多子的一方获胜；棋盘下满而无人成五，则为和棋。先手执第一种棋子先行。'),
    ('h', '三种游戏模式'),
    ('p', '人机对战：你与电脑对弈，你先行，电脑随即应手。'),
    ('p', '双人对战：两人在同一台电脑上轮流落子。'),
    ('p', '网络对战：通过局域网或互联网对弈，一方做主机，另一方做客户，其余的人可以观战。'),
    ('h', '电脑的棋力'),
    ('p', '人机对战时可以选择初级、中级、高级或大师。初级下得随和，适合初学者；高级攻守兼备，不易取胜；大师像真正的五子棋引擎一样计算，每步思考约一秒钟。'),
    ('h', '鼠标操作'),
    ('p', '在棋盘上按鼠标左键，在该交叉点落子。'),
    ('p', '按鼠标右键悔棋：收回最近的一步棋（人机对战时连同电脑应的一步）。网络对战中，轮到你下棋时才能悔棋，所有人的棋盘同时收回这一步。'),
    ('p', '按住窗口顶部的标题栏可以拖动窗口；点右上角的红色圆钮关闭游戏。'),
    ('h', '游戏选项'),
    ('p', '在主菜单点“游戏选项”进入选项画面：'),
    ('p', '· 游戏模式：人机对战、双人对战或网络对战。'),
    ('p', '· 电脑难度（人机对战）：初级、中级、高级、大师。'),
    ('p', '· 网络角色（网络对战）：主机、客户或观战。'),
    ('p', '· 棋子选择：十六种棋子，八种颜色各有两种式样。红框是先手的棋子，绿框是后手的棋子，两方不能选同一种颜色。'),
    ('p', '选好后点“返回”回到棋盘。'),
    ('h', '网络对战'),
    ('p', '主机：在选项中选“主机”，回到棋盘点“开始游戏”。主机在端口 8899 上等待对方连接，并且先行。'),
    ('p', '客户：选“客户”，在出现的地址框中输入主机的计算机名或 IP 地址（例如 192.168.0.1），再点“开始游戏”连接主机，后行。'),
    ('p', '观战：选“观战”并输入主机地址，即可观看正在进行的对局，中途加入也能看到已下的棋。'),
    ('p', '对局中点“停止游戏”离开网络对局。'),
    ('h', '聊天'),
    ('p', '按回车键弹出消息面板，在下方的输入框中写下要说的话，再按回车发送给所有的人。只有网络模式才能发送消息。'),
    ('h', '键盘'),
    ('p', '回车：弹出消息面板；在输入框中按回车发送消息。'),
    ('p', '消息面板十秒钟后自动隐藏。'),
    ('p', 'Esc：离开选项画面或帮助画面。'),
    ('p', '鼠标滚轮、方向键和翻页键：滚动帮助文字。'),
    ('p', 'Ctrl+Z：悔棋，与按鼠标右键相同。'),
    ('p', 'F2：开始新的一局，与点“开始游戏”相同。'),
    ('h', '祝你玩得愉快！'),
]


# Line breaking follows the usual rules for Chinese text: a line breaks
# only between words (found with jieba's dictionary) or at a blank, never
# inside a word, a Latin word or a number ("IP", "192.168.0.1"), never
# before closing punctuation or after opening punctuation, and a paragraph
# never ends on a short line (one word of one or two characters). A no-break space (U+00A0) glues
# what it joins ("15\u00a0×\u00a015") and is drawn as a blank.
CLOSING = '，。、；：！？）”’》」…'
OPENING = '（“‘《「'
NBSP = '\u00a0'
SHORTEST_LAST = 4  # characters on the last line of a paragraph


def words(txt):
    """The words of a paragraph, blanks and no-break spaces kept as tokens."""
    out = []
    for run in re.findall(r'[A-Za-z0-9.:/_-]+| |' + NBSP + r'|[\u4e00-\u9fff]+|.', txt):
        if '\u4e00' <= run[0] <= '\u9fff':
            out += jieba.lcut(run, HMM=False)
        else:
            out.append(run)
    return out


def units(txt):
    """Splits a paragraph into the pieces no line may break: each is
    (text, blank_before)."""
    out = []
    blank = False
    glue = False
    for tok in words(txt):
        if tok == ' ':
            blank = True
            continue
        if tok == NBSP:
            glue = True
            if out:
                out[-1][0] += NBSP
            continue
        if out and (glue or tok in CLOSING or out[-1][0][-1] in OPENING):
            out[-1][0] += (' ' if blank and not glue else '') + tok
        else:
            out.append([tok, blank])
        blank = glue = False
    return [(t, b) for t, b in out]


def join(pieces):
    return ''.join((' ' if b and i else '') + t for i, (t, b) in enumerate(pieces))


def solid(line):
    """The characters of a line that are not punctuation or blanks."""
    return [c for c in line if c not in CLOSING + OPENING + ' ']


def wrap(draw, txt, fnt, width):
    pieces = units(txt)
    lines, cur = [], []
    for piece in pieces:
        if cur and draw.textlength(join(cur + [piece]), font=fnt) > width:
            lines.append(cur)
            cur = []
        cur.append(piece)
    if cur:
        lines.append(cur)
    # Pull words down from the line before until the last line is long
    # enough not to look left behind.
    while len(lines) > 1 and len(solid(join(lines[-1]))) < SHORTEST_LAST and len(lines[-2]) > 2:
        lines[-1].insert(0, lines[-2].pop())
        if draw.textlength(join(lines[-1]), font=fnt) > width:
            raise SystemExit('cannot break %r well' % txt)
    out = [join(line) for line in lines]
    for line in out:
        if draw.textlength(line, font=fnt) > width:
            raise SystemExit('a piece of %r is wider than a line' % txt)
        if line[0] in CLOSING or line[-1] in OPENING:
            raise SystemExit('line %r breaks at punctuation' % line)
    if len(out) > 1 and len(solid(out[-1])) < SHORTEST_LAST:
        raise SystemExit('paragraph %r ends on a short line' % txt)
    return out


# The help window shows picture rows s + 45 to s + 279 while the offset s
# runs from 0 to 2220; the text fills rows 280 to 2105 exactly, so it
# scrolls in from below at once and out at the top before the offset wraps.
HELP_FIRST_ROW, HELP_LAST_ROW = 280, 2105


def help_greys(img):
    """The help picture's 16 greys (png_store.py stores it as greyscale)."""
    grey = Image.new('P', (1, 1))
    grey.putpalette([v for i in range(16) for v in (i * 17,) * 3])
    return img.convert('RGB').quantize(palette=grey, dither=Image.Dither.NONE)


def ink_rows(img):
    """First and last rows of a picture that are not pure white, as stored."""
    box = ImageChops.invert(help_greys(img).convert('L')).getbbox()
    return (box[1], box[3] - 1) if box else None


def make_help():
    w, h = 500, 2400
    body, head = font(HEI, 15), font(KAI, 22)
    left, width = 40, 420
    scratch = ImageDraw.Draw(Image.new('RGB', (w, h)))

    # Each block is drawn at its own row: a heading with its rule, or one
    # line of a paragraph. Natural rows first, then spread to fill the rows.
    blocks = []
    y = 0
    for kind, txt in HELP:
        if kind == 'h':
            y += 22
            blocks.append((y, 'h', txt))
            y += 46
        else:
            for line in wrap(scratch, txt, body, width):
                blocks.append((y, 'p', line))
                y += 26
            y += 10

    def draw_block(d, y, kind, txt):
        if kind == 'h':
            tw = d.textlength(txt, font=head)
            d.text(((w - tw) / 2, y), txt, font=head, fill=(40, 40, 40))
            d.line(((w - tw) / 2, y + 32, (w + tw) / 2, y + 32), fill=(150, 150, 150))
        else:
            d.text((left, y), txt.replace(NBSP, ' '), font=body, fill=(24, 24, 24))

    def ink_of(block):
        """Rows of ink a block draws, relative to its own row."""
        probe = Image.new('RGB', (w, 100), (255, 255, 255))
        draw_block(ImageDraw.Draw(probe), 20, block[1], block[2])
        first, last = ink_rows(probe)
        return first - 20, last - 20

    top = HELP_FIRST_ROW - ink_of(blocks[0])[0]
    bottom = HELP_LAST_ROW - ink_of(blocks[-1])[1]
    y0, y1 = blocks[0][0], blocks[-1][0]
    scale = (bottom - top) / (y1 - y0)
    if not 0.8 < scale < 1.4:
        raise SystemExit('help text does not fit its rows well: spacing x %.2f' % scale)

    img = Image.new('RGB', (w, h), (255, 255, 255))
    d = ImageDraw.Draw(img)
    for y, kind, txt in blocks:
        draw_block(d, top + int(round((y - y0) * scale)), kind, txt)
    # The help screen draws this picture with SRCAND: pure white must stay
    # pure white, and the ink must keep exactly to its rows.
    if ink_rows(img) != (HELP_FIRST_ROW, HELP_LAST_ROW):
        raise SystemExit('help text spans rows %d to %d' % ink_rows(img))
    return img


# ---------------------------------------------------------------- status

# The status plaque's face is one flat colour, the labels' own background
# (ui/label.cpp), so the text boxes on it do not show as boxes.
STATUS_FACE = (30, 62, 70)
# Where the stone of the player to move sits in the plaque: a well of the
# board's wood, so that the stones' edges, blended onto that wood, fit.
STATUS_WELL = (9, 33, 29, 29)


def status_plaque(wood_colour):
    img = crop_main('ZhuangTai')
    w, h = img.size
    box = (3, 3, w - 3, h - 3)
    sh = Image.new('L', (w, h), 0)
    ImageDraw.Draw(sh).rounded_rectangle((box[0] + 2, box[1] + 2, box[2] + 1, box[3] + 1), 8, fill=80)
    img.paste((60, 48, 30), (0, 0, w, h), sh.filter(ImageFilter.GaussianBlur(1.5)))
    rounded(img, box, 8, fill=STATUS_FACE, outline=(14, 30, 38), width=1)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((box[0] + 2, box[1] + 2, box[2] - 3, box[3] - 3), 6, outline=(176, 142, 78))
    x, y, ww, wh = STATUS_WELL
    rounded(img, (x, y, x + ww, y + wh), 4, fill=wood_colour, outline=(96, 60, 28))
    return img


# ---------------------------------------------------------------- exit box

def exit_box():
    w, h = 441, 179
    img = vgradient(w, h, (250, 244, 230), (232, 220, 194))
    img = apply_noise(img, noise(w, h, 41, 20), 0.2)
    strip = vgradient(w, 31, (36, 76, 90), TEAL_DEEP)
    img.paste(strip, (0, 0))
    d = ImageDraw.Draw(img)
    d.line((0, 30, w, 30), fill=GOLD)
    d.rectangle((0, 0, w - 1, h - 1), outline=(14, 30, 38))
    draw_centered(img, '退出游戏', font(KAI, 19), CREAM, 60, 15, spacing=2)
    draw_centered(img, '确定要退出澄川五子棋吗？', font(HEI, 17), INK, w / 2, 80)
    return img


def small_button(base, txt, hover):
    img = base.copy()
    w, h = img.size
    if hover:
        rounded(img, (1, 1, w - 1, h - 1), 7, fill=vgradient(w, h, (246, 214, 140), (200, 146, 62)),
                outline=(120, 76, 24))
        draw_centered(img, txt, font(KAI, 20), (70, 30, 12), w / 2, h / 2, spacing=4)
    else:
        rounded(img, (1, 1, w - 1, h - 1), 7, fill=vgradient(w, h, (44, 88, 104), TEAL_DEEP),
                outline=(14, 30, 38))
        draw_centered(img, txt, font(KAI, 20), CREAM, w / 2, h / 2, spacing=4)
    return img


# ---------------------------------------------------------------- sound

def make_click(path):
    """A short wooden click: a stone set down on a board. Two decaying
    partials and a touch of noise, stereo, written as MS ADPCM by sox and
    sized so that the whole file is 1,192 bytes."""
    rate = 22050
    rnd = random.Random(3)

    def render(n):
        frames = bytearray()
        for i in range(n):
            t = i / rate
            env = math.exp(-t * 90)
            v = (0.55 * math.sin(2 * math.pi * 1850 * t) * env
                 + 0.35 * math.sin(2 * math.pi * 720 * t) * math.exp(-t * 55)
                 + 0.25 * rnd.uniform(-1, 1) * math.exp(-t * 400))
            attack = min(1.0, i / 12.0)
            s = int(max(-1, min(1, v * attack)) * 24000)
            frames += struct.pack('<hh', s, int(s * 0.92))
        return bytes(frames)

    # sox writes whole blocks of 1,012 stereo samples (1,024 bytes): one
    # block is a 46 ms click. A LIST chunk naming the clip brings the file
    # to its 1,192 bytes.
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, 'click.wav')
        with wave.open(raw, 'wb') as wf:
            wf.setnchannels(2)
            wf.setsampwidth(2)
            wf.setframerate(rate)
            wf.writeframes(render(1012))
        out = os.path.join(tmp, 'adpcm.wav')
        subprocess.run(['sox', '-D', raw, '-e', 'ms-adpcm', out], check=True)  # no dither: same bytes every run
        with open(out, 'rb') as f:
            data = f.read()
    if len(data) != 1114:
        raise SystemExit('sox wrote %d bytes, expected 1,114' % len(data))

    def sub(tag, text):
        b = text.encode('ascii') + b'\0'
        if len(b) % 2:
            b += b'\0'
        return tag + struct.pack('<I', len(b)) + b

    info = b'INFO' + sub(b'INAM', 'Click of a stone') + sub(b'ISFT', 'Gomoku art generator, sox')
    info += b'\0' * (70 - len(info))
    data += b'LIST' + struct.pack('<I', len(info)) + info
    data = data[:4] + struct.pack('<I', len(data) - 8) + data[8:]
    if len(data) != 1192:
        raise SystemExit('click is %d bytes, not 1,192' % len(data))
    with open(path, 'wb') as g:
        g.write(data)


# ---------------------------------------------------------------- icon, cursor

def quantize(img, colours):
    pal = Image.new('P', (1, 1))
    flat = []
    for c in colours:
        flat += list(c)
    flat += [0] * (768 - len(flat))
    pal.putpalette(flat)
    return img.convert('RGB').quantize(palette=pal, dither=Image.Dither.NONE)


def dib(pimg, alpha, bits, colours):
    """A BITMAPINFOHEADER image as .ico and .cur files hold it: doubled
    height, colour table, bottom-up XOR bits, then the AND mask."""
    w, h = pimg.size
    ncol = 1 << bits
    header = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    table = b''.join(struct.pack('<BBBB', c[2], c[1], c[0], 0) for c in colours)
    table += b'\0\0\0\0' * (ncol - len(colours))
    xor_stride = ((w * bits + 31) // 32) * 4
    and_stride = ((w + 31) // 32) * 4
    px = pimg.load()
    al = alpha.load()
    xor, andm = b'', b''
    for y in range(h - 1, -1, -1):
        row = bytearray(xor_stride)
        mrow = bytearray(and_stride)
        for x in range(w):
            transparent = al[x, y] < 128
            idx = 0 if transparent else px[x, y]
            if bits == 4:
                row[x // 2] |= idx << (4 if x % 2 == 0 else 0)
            else:
                row[x] = idx
            if transparent:
                mrow[x // 8] |= 0x80 >> (x % 8)
        xor += bytes(row)
        andm += bytes(mrow)
    return header + table + xor + andm


ICON_COLOURS = [(0, 0, 0), (26, 26, 28), (70, 70, 72), (140, 140, 140), (200, 200, 196),
                (250, 250, 246), (96, 60, 28), (150, 102, 52), (196, 146, 78), (222, 176, 106),
                (240, 204, 140), (40, 76, 90), (176, 40, 34), (236, 188, 38), (58, 38, 20),
                (118, 90, 60)]


def icon_image(size):
    s = size * 8
    img = Image.new('RGBA', (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((0, 0, s - 1, s - 1), s // 8, fill=(222, 176, 106, 255), outline=(96, 60, 28, 255),
                        width=max(8, s // 24))
    step = s / 4
    for i in range(1, 4):
        d.line((i * step, s * 0.08, i * step, s * 0.92), fill=(58, 38, 20, 255), width=max(4, s // 64))
        d.line((s * 0.08, i * step, s * 0.92, i * step), fill=(58, 38, 20, 255), width=max(4, s // 64))
    r = step * 0.62
    for (gx, gy, col) in [(1, 1, (26, 26, 28)), (2, 2, (26, 26, 28)), (3, 3, (26, 26, 28)),
                          (2, 1, (250, 250, 246)), (1, 2, (250, 250, 246))]:
        cx, cy = gx * step, gy * step
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=col + (255,), outline=(70, 70, 72, 255), width=4)
    small = img.resize((size, size), Image.LANCZOS)
    return quantize(small, ICON_COLOURS), small.getchannel('A')


def write_ico(path):
    images = []
    for size in (32, 16):
        p, a = icon_image(size)
        images.append((size, dib(p, a, 4, ICON_COLOURS)))
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b''.join(data for _, data in images)
    with open(path, 'wb') as f:
        f.write(out)


def write_cur(path):
    # A brush-ink arrow: dark outline, warm cream body, gold edge; its tip
    # is the hot spot at (3, 1).
    s = 32 * 8
    img = Image.new('RGBA', (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    pts = [(3, 1), (3, 23), (8.5, 18.5), (12.5, 27.5), (16, 26), (12, 17.5), (19, 17.5)]
    big = [(x * 8 + 4, y * 8 + 4) for x, y in pts]
    d.polygon(big, fill=(28, 24, 20, 255))
    inner = [(x * 8 + 4, y * 8 + 4) for x, y in
             [(4.4, 4.6), (4.4, 20.2), (8.9, 16.3), (13.1, 25.7), (14.2, 25.2), (10.1, 16.2), (16.2, 16.2)]]
    d.polygon(inner, fill=(246, 232, 196, 255))
    d.line(inner[:2], fill=(212, 170, 92, 255), width=8)
    small = img.resize((32, 32), Image.LANCZOS)
    colours = [(0, 0, 0)]
    q = small.convert('RGB').quantize(colors=255, dither=Image.Dither.NONE)
    pal = q.getpalette()[:255 * 3]
    colours += [tuple(pal[i:i + 3]) for i in range(0, len(pal), 3)]
    colours = colours[:256]
    remap = quantize(small, colours)
    data = dib(remap, small.getchannel('A'), 8, colours)
    out = struct.pack('<HHH', 0, 2, 1)
    out += struct.pack('<BBBBHHII', 32, 32, 0, 0, 3, 1, len(data), 6 + 16)
    out += data
    with open(path, 'wb') as f:
        f.write(out)


# ---------------------------------------------------------------- mock-ups

def compose_screens(pics, out_dir):
    """Paints the three screens the way the game does, from the pictures at
    their table places, and a contact sheet of every picture."""

    def blit(canvas, name, src=None):
        _, x, y, w, h = SPRITE[name]
        canvas.paste(src or pics[name], (x, y))

    def masked(canvas, pic, mask, x, y, box):
        region = canvas.crop((x, y, x + box[2] - box[0], y + box[3] - box[1]))
        m = mask.crop(box)
        p = pic.crop(box)
        whitened = ImageChops.lighter(region, ImageChops.invert(m))  # dest OR NOT mask
        out = ImageChops.darker(whitened, p)  # AND with a black/white mask
        # SRCAND is a bitwise AND; darker() equals it wherever one side is
        # pure white, which holds for every pixel the mask leaves open.
        canvas.paste(out, (x, y))

    board = Image.new('RGB', (650, 517), (0, 0, 0))
    blit(board, 'Main')
    blit(board, 'ButtonCloseRed')
    for n in ['ButtonStartDark', 'ButtonOptionLight', 'ButtonHelpDark', 'ButtonCloseDark', 'QiPan']:
        blit(board, n)
    moves = [(7, 7, 1), (8, 8, 2), (8, 6, 1), (6, 8, 2), (9, 5, 1), (10, 4, 2), (7, 6, 1),
             (0, 0, 2), (14, 14, 1), (0, 14, 2), (14, 0, 1), (6, 6, 2)]
    for i, (x, y, v) in enumerate(moves):
        p = 15 if v == 1 else 16
        if i == 1:
            p = 4
        if i == 2:
            p = 9
        masked(board, pics['QiZiPlay'], pics['QiZiPlayMask'], 31 + 28 * x, 65 + 28 * y,
               ((p - 1) * 25, 0, p * 25, 25))
    panel = pics['Message']
    board.paste(panel, (25, 408))
    board.save(os.path.join(out_dir, 'screen_board.png'))

    opt = Image.new('RGB', (650, 517), (0, 0, 0))
    for n in ['Main', 'ButtonCloseGreen', 'OptionCaption', 'ReturnDark', 'Modal', 'QiZi', 'Modal11',
              'Modal2', 'Modal3', 'Hard', 'Hard1', 'Hard22', 'Hard3', 'OptionButton']:
        blit(opt, n)
    for f, p in [(40, 15), (38, 16)]:
        name = 'SelectRed' if f == 40 else 'SelectGreen'
        left = 180 + 14 + 5 + ((p - 1) % 8) * 36
        top = 240 + 9 + ((p - 1) // 8) * 35
        masked(opt, pics[name], pics[name + 'Mask'], left, top, (0, 0, 28, 32))
    opt.save(os.path.join(out_dir, 'screen_options.png'))
    opt2 = opt.copy()
    for n in ['Modal1', 'Modal33', 'Net', 'Net11', 'Net2', 'Net3']:
        blit(opt2, n)
    opt2.save(os.path.join(out_dir, 'screen_options_net.png'))

    for s in (0, 300, 1500):
        hp = Image.new('RGB', (650, 517), (0, 0, 0))
        for n in ['Main', 'ButtonCloseRed', 'ReturnLight', 'Help']:
            blit(hp, n)
        src = pics['JieShao'].crop((0, s, 500, s + 280))
        region = hp.crop((72, 100, 572, 380))
        region = ImageChops.multiply(region, src)  # close to SRCAND on light paper
        clip = Image.new('L', (500, 280), 0)
        ImageDraw.Draw(clip).rectangle((74 - 72, 145 - 100, 573 - 72, 379 - 100), fill=255)
        hp.paste(region, (72, 100), clip)
        hp.save(os.path.join(out_dir, 'screen_help_%d.png' % s))

    # Contact sheet: every picture but the two large ones, on grey.
    names = [s[0] for s in SPRITES if s[0] not in ('Main', 'JieShao', 'QiPan')]
    sheet = Image.new('RGB', (1000, 900), (128, 128, 128))
    x = y = 8
    rowh = 0
    d = ImageDraw.Draw(sheet)
    for n in names:
        im = pics[n]
        if x + im.width + 8 > sheet.width:
            x, y = 8, y + rowh + 22
            rowh = 0
        sheet.paste(im, (x, y))
        d.text((x, y + im.height + 2), n, fill=(255, 255, 255), font=font(HEI, 11))
        x += max(im.width, 70) + 10
        rowh = max(rowh, im.height)
    sheet.save(os.path.join(out_dir, 'contact_sheet.png'))


# ---------------------------------------------------------------- main

def main():
    sheet_dir = None
    if len(sys.argv) == 3 and sys.argv[1] == '--sheet':
        sheet_dir = sys.argv[2]
        os.makedirs(sheet_dir, exist_ok=True)
    os.makedirs(os.path.join(RES, 'png'), exist_ok=True)

    global MAIN
    MAIN = make_main()
    pics = {'Main': MAIN}
    pics['ButtonCloseRed'] = close_box(crop_main('ButtonCloseRed'), False)
    pics['ButtonCloseGreen'] = close_box(crop_main('ButtonCloseGreen'), True)
    pics['QiPan'] = make_board()
    for key, label in [('Start', '开始游戏'), ('Option', '游戏选项'), ('Help', '游戏帮助'),
                       ('Close', '退出游戏'), ('Stop', '停止游戏')]:
        pics['Button%sDark' % key] = menu_button('Button%sDark' % key, label, False)
        pics['Button%sLight' % key] = menu_button('Button%sLight' % key, label, True)
    pics['OptionCaption'] = caption('OptionCaption', '游戏选项', 32)
    pics['Help'] = caption('Help', '游戏帮助', 30)
    pics['ReturnLight'] = return_button('ReturnLight', True)
    pics['ReturnDark'] = return_button('ReturnDark', False)
    for name, label in [('Modal', '游戏模式'), ('Hard', '电脑难度'), ('Net', '网络角色'), ('QiZi', '棋子选择')]:
        pics[name] = row_label(name, label)
    for base, labels in [('Modal', ['人机对战', '双人对战', '网络对战']), ('Hard', ['初级', '中级', '高级']),
                         ('Net', ['主机', '客户', '观战'])]:
        for i, label in enumerate(labels):
            pics['%s%d' % (base, i + 1)] = choice_button('%s%d' % (base, i + 1), label, False)
            pics['%s%d%d' % (base, i + 1, i + 1)] = choice_button('%s%d%d' % (base, i + 1, i + 1), label, True)
    # The master strength, right of the three, in their style.
    pics['Hard4'] = choice_button('Hard4', '大师', False)
    pics['Hard44'] = choice_button('Hard44', '大师', True)
    # Who moves first against the computer, in the strength buttons' style.
    pics['XianShou'] = row_label('XianShou', '先手')
    for i, label in enumerate(['我先手', '电脑先手']):
        pics['XianShou%d' % (i + 1)] = choice_button('XianShou%d' % (i + 1), label, False)
        pics['XianShou%d%d' % (i + 1, i + 1)] = choice_button('XianShou%d%d' % (i + 1, i + 1), label, True)
    strip = make_stones()
    pics['OptionButton'] = palette(strip)
    pics['SelectGreen'], pics['SelectGreenMask'] = frame((36, 168, 72))
    pics['SelectRed'], pics['SelectRedMask'] = frame((214, 38, 38))
    wood = pics['QiPan'].getpixel((200, 200))
    pics['QiZiPlay'], pics['QiZiPlayMask'] = masked_on(strip, lambda x, y: wood)
    pics['ZhuangTai'] = status_plaque(wood)
    pics['Message'] = panel_face()
    pics['JieShao'] = make_help()
    ex = exit_box()
    pics['ExitMsg'] = ex
    for name, txt, hover in [('OkA', '确定', False), ('OKB', '确定', True), ('CancelA', '取消', False),
                             ('CancelB', '取消', True)]:
        _, x, y, w, h = SPRITE[name]
        pics[name] = small_button(ex.crop((x, y, x + w, y + h)), txt, hover)
    for name, hover in [('CloseA', False), ('CloseB', True)]:
        _, x, y, w, h = SPRITE[name]
        pics[name] = close_box(ex.crop((x, y, x + w, y + h)), hover)

    for name, x, y, w, h in SPRITES:
        im = pics[name]
        if im.size != (w, h):
            raise SystemExit('%s is %s, not %dx%d' % (name, im.size, w, h))
        out = os.path.join(RES, 'png', name + '.png')
        if name == 'JieShao':
            # Ink on white needs no colour: 16 greys, stored as greyscale.
            im = help_greys(im)
        write_png(im, out)

    make_click(os.path.join(RES, 'click.wav'))
    write_ico(os.path.join(RES, 'gomoku.ico'))
    write_cur(os.path.join(RES, 'gomoku.cur'))
    if sheet_dir:
        compose_screens(pics, sheet_dir)


if __name__ == '__main__':
    main()
