"""Shared helpers for the Rotorix asset generator: file writers, noise, shading, text."""
import os
import struct

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ART = os.path.join(ROOT, "src", "assets", "art")
DATA = os.path.join(ROOT, "data")

FONT_DIR = "/usr/share/fonts/truetype"
SANS_BOLD = os.path.join(FONT_DIR, "liberation2", "LiberationSans-Bold.ttf")
SANS = os.path.join(FONT_DIR, "liberation2", "LiberationSans-Regular.ttf")
SANS_BOLD_ITALIC = os.path.join(FONT_DIR, "liberation2", "LiberationSans-BoldItalic.ttf")
DEJAVU_BOLD = os.path.join(FONT_DIR, "dejavu", "DejaVuSans-Bold.ttf")


def font(path, size):
    return ImageFont.truetype(path, size)


# --------------------------------------------------------------------------- files

def _bmp_headers(w, h, bits, palette_entries, image_size):
    off = 14 + 40 + 4 * palette_entries
    file_header = struct.pack("<2sIHHI", b"BM", off + image_size, 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, image_size, 2835, 2835,
                       palette_entries, 0)
    return file_header + info


def write_bmp24(path, img):
    """Uncompressed 24-bit BMP, bottom-up, rows padded to 4 bytes."""
    a = np.asarray(img.convert("RGB"), dtype=np.uint8)
    h, w, _ = a.shape
    row = (w * 3 + 3) & ~3
    bgr = a[::-1, :, ::-1].reshape(h, w * 3)
    buf = np.zeros((h, row), np.uint8)
    buf[:, : w * 3] = bgr
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(_bmp_headers(w, h, 24, 0, row * h))
        f.write(buf.tobytes())


def write_bmp8(path, img):
    """Uncompressed 8-bit BMP with a full 256-entry palette (BI_RGB)."""
    assert img.mode == "P"
    idx = np.asarray(img, dtype=np.uint8)
    h, w = idx.shape
    pal = list(img.getpalette()[: 256 * 3])
    pal += [0] * (768 - len(pal))
    row = (w + 3) & ~3
    buf = np.zeros((h, row), np.uint8)
    buf[:, :w] = idx[::-1]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(_bmp_headers(w, h, 8, 256, row * h))
        for i in range(256):
            r, g, b = pal[3 * i: 3 * i + 3]
            f.write(bytes((b, g, r, 0)))
        f.write(buf.tobytes())


def to_palette(img, colors=256):
    q = img.convert("RGB").quantize(colors, method=Image.Quantize.MEDIANCUT,
                                    dither=Image.Dither.NONE)
    return q


def write_wav(path, channels, rate, bits, frames_bytes, fmt_extra=False, pad=True):
    """RIFF WAVE with PCM data. fmt_extra adds the 2-byte cbSize (0) to make an
    18-byte fmt chunk; pad=False leaves an odd data chunk without its pad byte."""
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    if fmt_extra:
        fmt += struct.pack("<H", 0)
    data = bytes(frames_bytes)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data
    if pad and len(data) % 2:
        body += b"\0"
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


# --------------------------------------------------------------------------- noise

def value_noise(w, h, cell, rng):
    """Smooth noise in 0..1 with features of about `cell` pixels."""
    gw, gh = w // cell + 3, h // cell + 3
    g = rng.random((gh, gw)).astype(np.float32)
    im = Image.fromarray(g, "F").resize((gw * cell, gh * cell), Image.BICUBIC)
    a = np.asarray(im)[cell: cell + h, cell: cell + w]
    return np.clip(a, 0, 1)


def fbm(w, h, cell, octaves, rng, gain=0.5):
    total = np.zeros((h, w), np.float32)
    amp, norm = 1.0, 0.0
    c = cell
    for _ in range(octaves):
        total += amp * value_noise(w, h, max(1, int(c)), rng)
        norm += amp
        amp *= gain
        c /= 2
    return total / norm


def _box(a, r, axis):
    if r < 1:
        return a
    pad = [(0, 0)] * a.ndim
    pad[axis] = (r + 1, r)
    p = np.pad(a, pad, mode="edge")
    c = np.cumsum(p, axis=axis, dtype=np.float64)
    n = a.shape[axis]
    hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return ((hi - lo) / (2 * r + 1)).astype(np.float32)


def blur(a, radius):
    """Gaussian-like blur (three box passes) of a 2-D float array."""
    a = np.asarray(a, np.float32)
    r = max(0, int(round(radius * 0.87)))
    if r == 0:
        if radius <= 0:
            return a
        r = 1
    for _ in range(3):
        a = _box(_box(a, r, 0), r, 1)
    return a


def bevel(mask, radius, strength, light=(-0.7, -0.7)):
    """Multiplier that lights a raised shape from the top left."""
    hgt = blur(mask, radius)
    gy, gx = np.gradient(hgt)
    return 1.0 + strength * radius * (-(gx * light[0] + gy * light[1]))


def normalize(a):
    lo, hi = float(a.min()), float(a.max())
    return (a - lo) / (hi - lo + 1e-9)


def camo(w, h, seed, colors, cells=(90, 70, 55), thresholds=(0.5, 0.52, 0.56), grain=0.06):
    """Woodland camouflage: blobs of colours[1..] over colours[0], softly edged, with grain."""
    rng = np.random.default_rng(seed)
    out = np.empty((h, w, 3), np.float32)
    out[:] = colors[0]
    for i, col in enumerate(colors[1:]):
        n = normalize(fbm(w, h, cells[i % len(cells)], 4, rng))
        m = (n > thresholds[i % len(thresholds)]).astype(np.float32)
        m = blur(m, 1.2)
        out = out * (1 - m[..., None]) + np.array(col, np.float32) * m[..., None]
        # a slight rim of shadow under each blob gives the cloth some depth
        rim = np.clip(blur(m, 3.0) - m, 0, 1)
        out *= (1 - 0.25 * rim)[..., None]
    g = fbm(w, h, 6, 2, rng) - 0.5
    fine = rng.random((h, w)).astype(np.float32) - 0.5
    out *= (1 + grain * 2 * g + grain * 0.6 * fine)[..., None]
    return out


def to_img(a):
    return Image.fromarray(np.clip(a + 0.5, 0, 255).astype(np.uint8), "RGB")


def arr(img):
    return np.asarray(img.convert("RGB"), dtype=np.float32)


# --------------------------------------------------------------------------- text

def text_mask(size, xy, text, fnt, anchor="la", stroke=0):
    m = Image.new("L", size, 0)
    ImageDraw.Draw(m).text(xy, text, font=fnt, fill=255, anchor=anchor, stroke_width=stroke,
                           stroke_fill=255)
    return np.asarray(m, np.float32) / 255.0


def composite(base, color, alpha):
    """base HxWx3 float, color (3,) or HxWx3, alpha HxW in 0..1."""
    a = alpha[..., None]
    return base * (1 - a) + np.asarray(color, np.float32) * a


def draw_text(base, xy, text, fnt, fill, outline=(0, 0, 0), stroke=2, shadow=2, anchor="la",
              shade=True):
    """Lettering with a dark outline, a drop shadow and a top-to-bottom sheen."""
    h, w, _ = base.shape
    if shadow:
        sm = text_mask((w, h), (xy[0] + shadow, xy[1] + shadow), text, fnt, anchor, stroke)
        base = composite(base, (0, 0, 0), blur(sm, 1.5) * 0.6)
    if stroke:
        om = text_mask((w, h), xy, text, fnt, anchor, stroke)
        base = composite(base, outline, om)
    fm = text_mask((w, h), xy, text, fnt, anchor)
    fill = np.asarray(fill, np.float32)
    if shade:
        ys, xs = np.nonzero(fm > 0)
        if len(ys):
            y0, y1 = ys.min(), ys.max() + 1
            t = np.zeros(h, np.float32)
            t[y0:y1] = np.linspace(0, 1, y1 - y0)
            gain = (1.18 - 0.38 * t)[:, None, None]
            col = np.clip(fill[None, None, :] * gain, 0, 255)
            col = col * bevel(fm, 1.5, 0.5)[..., None]
            base = composite(base, np.clip(col, 0, 255), fm)
            return base
    return composite(base, fill, fm)
