"""The player's craft (rotorix_0) and its negative twin, the monster."""
import numpy as np
from PIL import Image, ImageDraw

from common import bevel, blur

S = 8  # supersampling factor
LIME = (0, 255, 0)

# Body box of the 140x140 sprite: columns 37..103, rows 37..108; centre line x = 70.5.
BODY = (37, 37, 103, 108)
NOTCH_COLS = (66, 75)
NOTCH_FIRST_BODY_ROW = 52

PLAYER = {
    "hull": (236, 238, 242), "prong": (232, 234, 240), "tip": (222, 34, 38),
    "flank": (206, 38, 44), "canopy": (38, 92, 214), "fin": (196, 202, 212),
    "nozzle": (74, 76, 86), "glow": (255, 156, 48), "gun": (56, 58, 66),
    "stripe": (206, 38, 44), "outline": (22, 22, 30),
}
MONSTER = {
    "hull": (66, 68, 76), "prong": (70, 72, 80), "tip": (40, 224, 226),
    "flank": (48, 214, 222), "canopy": (250, 238, 150), "fin": (92, 96, 106),
    "nozzle": (184, 182, 172), "glow": (40, 110, 230), "gun": (200, 200, 192),
    "stripe": (48, 214, 222), "outline": (12, 12, 16),
}


def _mirror(pts):
    return [(141.0 - x, y) for x, y in pts]


def _parts():
    """Polygons in sprite pixel units, drawn in order (later on top)."""
    fin_l = [(55.0, 90.0), (62.5, 93.0), (61.0, 109.35), (52.5, 109.35), (49.5, 103.0)]
    flank_l = [(36.6, 73.0), (43.0, 64.0), (54.0, 59.0), (55.0, 97.0), (46.0, 99.0), (36.6, 91.0)]
    hull = [(60.0, 47.0), (55.5, 56.0), (51.5, 67.0), (50.0, 80.0), (52.0, 92.0), (57.5, 100.0),
            (64.0, 104.0)]
    hull = hull + _mirror(hull)[::-1]
    prong_l = [(58.6, 36.7), (66.0, 36.7), (66.0, 60.0), (57.0, 63.0), (55.8, 45.0)]
    tip_l = [(58.6, 36.7), (66.0, 36.7), (66.0, 43.0), (56.6, 43.0)]
    canopy = [(70.5, 57.0), (80.5, 83.0), (60.5, 83.0)]
    nozzle = [(62.0, 97.0), (79.0, 97.0), (78.0, 107.0), (63.0, 107.0)]
    glow = [(64.5, 100.5), (76.5, 100.5), (76.0, 105.5), (65.0, 105.5)]
    gun = [(67.5, 51.0), (73.5, 51.0), (73.5, 56.0), (67.5, 56.0)]
    stripe_l = [(53.0, 68.0), (56.0, 68.0), (57.5, 94.0), (54.5, 94.0)]
    return [
        ("fin", [fin_l, _mirror(fin_l)]),
        ("flank", [flank_l, _mirror(flank_l)]),
        ("nozzle", [nozzle]),
        ("glow", [glow]),
        ("prong", [prong_l, _mirror(prong_l)]),
        ("hull", [hull]),
        ("stripe", [stripe_l, _mirror(stripe_l)]),
        ("tip", [tip_l, _mirror(tip_l)]),
        ("canopy", [canopy]),
        ("gun", [gun]),
    ]


def paint(palette):
    """The craft painted at S times the sprite's size: (colours float n x n x 3,
    body coverage float n x n) with n = 140 * S."""
    n = 140 * S
    parts = _parts()
    label = Image.new("L", (n, n), 0)
    d = ImageDraw.Draw(label)
    names = [p[0] for p in parts]
    for i, (name, polys) in enumerate(parts):
        for poly in polys:
            d.polygon([(x * S, y * S) for x, y in poly], fill=i + 1)
    lab = np.asarray(label).astype(np.int32)
    body = (lab > 0).astype(np.float32)

    col = np.zeros((n, n, 3), np.float32)
    for i, name in enumerate(names):
        col[lab == i + 1] = palette[name]

    # raised body, with the canopy and flanks as separate bulges
    canopy = (lab == names.index("canopy") + 1).astype(np.float32)
    flank = (lab == names.index("flank") + 1).astype(np.float32)
    shade = bevel(body, 2.6 * S, 0.9) * bevel(canopy, 1.4 * S, 0.6) * bevel(flank, 1.2 * S, 0.4)
    col *= np.clip(shade, 0.45, 1.5)[..., None]

    # canopy: dark at the rear, a glint at the front left
    yy, xx = np.mgrid[0:n, 0:n].astype(np.float32) / S
    t = np.clip((yy - 57) / 26, 0, 1)
    col = np.where(canopy[..., None] > 0, col * (1.15 - 0.5 * t)[..., None], col)
    glint = ((xx - 67.0) ** 2 / 2.0 + (yy - 68.0) ** 2 / 30.0 < 1.0) & (canopy > 0)
    col[glint] = col[glint] * 0.3 + 255 * 0.7
    # exhaust glow gets hotter in the middle
    g = lab == names.index("glow") + 1
    col[g] *= (1.0 + 0.35 * np.exp(-((xx[g] - 70.5) ** 2) / 8.0))[:, None]

    # panel lines between parts and a few on the hull
    edge = np.zeros((n, n), bool)
    for sh in ((1, 0), (0, 1)):
        diff = lab != np.roll(lab, sh, axis=(0, 1))
        edge |= diff | np.roll(diff, (-sh[0], -sh[1]), axis=(0, 1))
    for k in range(S // 3):
        edge |= np.roll(edge, 1, axis=0) & (k == 0)
    hullm = lab == names.index("hull") + 1
    seams = hullm & ((np.abs(yy - 90.5) < 0.22) | ((np.abs(xx - 70.5) < 0.2) & (yy > 84)))
    line = (edge & (body > 0)) | seams
    col[line] *= 0.55

    # rivets along the flanks
    for cy in range(68, 96, 6):
        for cx in (41.5, 141 - 41.5):
            r = (xx - cx) ** 2 + (yy - cy) ** 2 < 0.45
            col[r & (flank > 0)] *= 0.6
    return col, body


def render(palette):
    """Returns (rgb uint8 140x140x3, mask bool 140x140) with exact body geometry."""
    col, body = paint(palette)

    # down-sample: average only covered sub-pixels so no key colour bleeds in
    cov = body.reshape(140, S, 140, S).mean(axis=(1, 3))
    csum = (col * body[..., None]).reshape(140, S, 140, S, 3).sum(axis=(1, 3))
    cnt = body.reshape(140, S, 140, S).sum(axis=(1, 3))
    rgb = csum / np.maximum(cnt, 1)[..., None]
    mask = cov >= 0.5

    # exact frame: nothing outside the body box, the notch open to row 51
    x0, y0, x1, y1 = BODY
    box = np.zeros_like(mask)
    box[y0: y1 + 1, x0: x1 + 1] = True
    mask &= box
    mask[y0:NOTCH_FIRST_BODY_ROW, NOTCH_COLS[0]: NOTCH_COLS[1] + 1] = False
    assert mask[NOTCH_FIRST_BODY_ROW, NOTCH_COLS[0]: NOTCH_COLS[1] + 1].all()

    # dark outline on the silhouette's edge pixels
    m = mask
    inner = m & np.roll(m, 1, 0) & np.roll(m, -1, 0) & np.roll(m, 1, 1) & np.roll(m, -1, 1)
    rim = m & ~inner
    rgb[rim] = rgb[rim] * 0.35 + np.asarray(palette["outline"], np.float32) * 0.65

    out = np.clip(rgb + 0.5, 0, 255).astype(np.uint8)
    # never a visible green that a 16-bit display would confuse with the key
    near = (out[..., 0] < 8) & (out[..., 1] >= 252) & (out[..., 2] < 8)
    out[near & mask] = (8, 240, 8)
    out[~mask] = LIME

    ys, xs = np.nonzero(mask)
    assert (xs.min(), ys.min(), xs.max(), ys.max()) == BODY, (xs.min(), ys.min(), xs.max(), ys.max())
    return out, mask


def player_sprite():
    rgb, mask = render(PLAYER)
    return Image.fromarray(rgb, "RGB"), mask


def monster_sprite():
    rgb, mask = render(MONSTER)
    x0, y0, x1, y1 = BODY
    rgb = rgb[y0: y1 + 1, x0: x1 + 1][::-1].copy()
    return Image.fromarray(rgb, "RGB")


def body_rgba(palette):
    """The craft's body box at S times the sprite's size, RGBA with soft edges,
    for pictures far larger than the sprite (the desktop icons)."""
    col, body = paint(palette)
    x0, y0, x1, y1 = BODY
    box = (slice(y0 * S, (y1 + 1) * S), slice(x0 * S, (x1 + 1) * S))
    rgb = np.clip(col[box] + 0.5, 0, 255).astype(np.uint8)
    alpha = (body[box] * 255).astype(np.uint8)
    return Image.fromarray(np.dstack([rgb, alpha]), "RGBA")


def rgba(img_rgb):
    """Lime-keyed picture as RGBA for compositing."""
    a = np.asarray(img_rgb.convert("RGB"))
    alpha = ~((a[..., 0] == 0) & (a[..., 1] == 255) & (a[..., 2] == 0))
    out = np.dstack([a, (alpha * 255).astype(np.uint8)])
    return Image.fromarray(out, "RGBA")
