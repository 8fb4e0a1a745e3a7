#!/usr/bin/python3
"""How the game's pictures are stored, chosen for start-up, which decodes
every one of them: the same pixels, in the encoding that libpng turns into
the game's rows with the fewest instructions.

- A picture of greys only (the help text, the masks) is 8-bit greyscale,
  deflated at level 9: its decoding is mostly libpng's grey-to-RGB
  expansion, which no encoding avoids, and a third of the bytes of RGB
  inflate in a third of the time.
- Any other picture is 8-bit RGB, every row with filter type None (the
  pictures' texture defeats the predictors anyway), in stored deflate
  blocks: inflating the textured pictures costs about 28 instructions a
  byte, while stored blocks cost only the two checksums that every decode
  keeps (about 8). The files are three times larger, which the temporary
  copy and the executable's pages cost far less than the inflate saved.
  A picture that deflate shrinks sixteenfold or more is all long matches,
  which inflate faster than that, and stays deflated.

Run with Debian's own Python (python3-pil) to store the pictures of res/png
again this way, keeping every pixel (checked after writing):
    /usr/bin/python3 tools/art/png_store.py
make_art.py writes its pictures through write_png.
"""
import glob
import os
import struct
import sys
import zlib

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
RES_PNG = os.path.normpath(os.path.join(HERE, '..', '..', 'res', 'png'))

# Deflate must shrink a picture this many times to stay deflated.
KEEP_DEFLATED = 16


def _chunk(kind, data):
    return (struct.pack('>I', len(data)) + kind + data +
            struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))


def _is_grey(rgb):
    r, g, b = rgb.split()
    return r.tobytes() == g.tobytes() == b.tobytes()


def encode_png(im):
    """The PNG bytes of an image (any mode PIL converts to RGB; no alpha)."""
    rgb = im.convert('RGB')
    w, h = rgb.size
    if _is_grey(rgb):
        raw, colour_type, channels = rgb.split()[0].tobytes(), 0, 1
    else:
        raw, colour_type, channels = rgb.tobytes(), 2, 3
    stride = channels * w
    rows = b''.join(b'\x00' + raw[y * stride:(y + 1) * stride] for y in range(h))
    data = zlib.compress(rows, 9)
    if colour_type == 2 and len(data) * KEEP_DEFLATED > len(rows):
        data = zlib.compress(rows, 0)
    header = struct.pack('>IIBBBBB', w, h, 8, colour_type, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + _chunk(b'IHDR', header) + _chunk(b'IDAT', data) +
            _chunk(b'IEND', b''))


def write_png(im, path):
    with open(path, 'wb') as f:
        f.write(encode_png(im))


def main():
    paths = sorted(glob.glob(os.path.join(RES_PNG, '*.png')))
    if not paths:
        sys.exit('no pictures in %s' % RES_PNG)
    for path in paths:
        with Image.open(path) as im:
            before = im.convert('RGB')
        write_png(before, path)
        with Image.open(path) as im:
            if im.convert('RGB').tobytes() != before.tobytes():
                sys.exit('%s: the pixels changed' % path)
    print('%d pictures stored again, %d bytes in all' %
          (len(paths), sum(os.path.getsize(p) for p in paths)))


if __name__ == '__main__':
    main()
