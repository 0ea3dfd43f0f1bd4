"""Full-screen pictures: title with its menu highlights, difficulty, credits, maps, icon."""
import numpy as np
from PIL import Image, ImageDraw

import craft
from common import (DEJAVU_BOLD, SANS, SANS_BOLD, SANS_BOLD_ITALIC, bevel, blur, camo,
                    composite, draw_text, fbm, font, normalize, text_mask, to_img, value_noise)

W, H = 800, 600
CAMO_GREENS = [(78, 104, 52), (44, 66, 34), (112, 128, 72), (28, 40, 24)]

MENU_BOXES = [  # entry, left, top, width, height
    ("NEW GAME", 596, 234, 180, 65),
    ("CREDITS", 596, 299, 180, 46),
    ("QUIT", 596, 345, 180, 64),
]
ORANGE = (255, 146, 28)


def panel(base, x0, y0, x1, y1, dark=0.45, border=(150, 160, 110)):
    """Darkened inset panel with a bevelled frame."""
    base = base.copy()
    base[y0:y1, x0:x1] *= dark
    hl = np.asarray(border, np.float32)
    base[y0:y0 + 2, x0:x1] = hl * 0.55
    base[y0:y1, x0:x0 + 2] = hl * 0.55
    base[y1 - 2:y1, x0:x1] = hl
    base[y0:y1, x1 - 2:x1] = hl
    base[y0 + 2:y0 + 3, x0 + 2:x1 - 2] *= 0.6
    return base


# ------------------------------------------------------------------ attack helicopter

def gunship(scale=2):
    """Side view of a green attack helicopter, nose left. RGBA, about 540x240."""
    S = scale
    w, h = 540, 240
    n = lambda pts: [(x * S, y * S) for x, y in pts]
    lab = Image.new("L", (w * S, h * S), 0)
    d = ImageDraw.Draw(lab)
    # 1 boom/fuselage, 2 canopy, 3 engine, 4 wing, 5 pods, 6 dark metal, 7 fin, 8 tail rotor hub
    d.polygon(n([(330, 118), (470, 128), (500, 126), (505, 138), (470, 144), (330, 152)]), fill=1)
    d.polygon(n([(470, 132), (488, 78), (506, 76), (510, 84), (500, 138)]), fill=7)
    d.polygon(n([(30, 150), (44, 134), (80, 124), (120, 116), (170, 104), (230, 100),
                 (300, 104), (340, 118), (345, 150), (300, 168), (220, 178), (120, 176),
                 (70, 170), (40, 162)]), fill=1)
    d.polygon(n([(70, 128), (98, 110), (135, 104), (150, 118), (96, 128)]), fill=2)
    d.polygon(n([(150, 104), (178, 86), (225, 84), (238, 100), (160, 110)]), fill=2)
    d.polygon(n([(225, 100), (240, 84), (310, 84), (330, 100), (320, 112), (240, 112)]), fill=3)
    d.ellipse(n([(300, 88), (330, 108)]), fill=6)
    d.polygon(n([(185, 140), (270, 134), (276, 146), (190, 152)]), fill=4)
    d.rounded_rectangle(n([(192, 150), (236, 166)]), radius=6 * S, fill=5)
    d.rounded_rectangle(n([(240, 148), (280, 162)]), radius=6 * S, fill=5)
    d.polygon(n([(36, 160), (72, 166), (74, 176), (40, 172)]), fill=6)
    d.rectangle(n([(0, 168), (44, 172)]), fill=6)
    d.rectangle(n([(264, 64), (274, 86)]), fill=6)
    d.line(n([(120, 176), (112, 196)]), fill=6, width=4 * S)
    d.line(n([(240, 178), (248, 196)]), fill=6, width=4 * S)
    d.ellipse(n([(100, 190), (124, 214)]), fill=6)
    d.ellipse(n([(236, 190), (260, 214)]), fill=6)
    d.line(n([(470, 142), (474, 160)]), fill=6, width=3 * S)
    d.ellipse(n([(466, 156), (482, 172)]), fill=6)
    d.ellipse(n([(492, 96), (508, 112)]), fill=8)
    L = np.asarray(lab).astype(np.int32)
    body = (L > 0).astype(np.float32)
    base = {1: (104, 142, 66), 2: (40, 70, 78), 3: (92, 126, 58), 4: (80, 108, 52),
            5: (62, 80, 44), 6: (42, 46, 42), 7: (100, 136, 64), 8: (50, 54, 50)}
    col = np.zeros(L.shape + (3,), np.float32)
    for k, c in base.items():
        col[L == k] = c
    rng = np.random.default_rng(77)
    hh, ww = L.shape
    blot = normalize(fbm(ww, hh, 40 * S, 3, rng)) > 0.58
    col[blot & ((L == 1) | (L == 3) | (L == 7))] *= 0.68
    yy, xx = np.mgrid[0:hh, 0:ww].astype(np.float32)
    shade = bevel(body, 6 * S, 1.1, light=(-0.3, -0.95))
    for k in (2, 3, 5):
        shade *= bevel((L == k).astype(np.float32), 3 * S, 0.7, light=(-0.3, -0.95))
    col *= np.clip(shade, 0.4, 1.6)[..., None]
    # glass glint
    can = L == 2
    col[can] += (np.clip(1 - np.abs((xx - yy * 0.9) % (60 * S) - 20 * S) / (6 * S), 0, 1) * 90)[can, None]
    # panel lines
    edge = np.zeros(L.shape, bool)
    for ax in (0, 1):
        edge |= L != np.roll(L, 1, axis=ax)
    edge &= body > 0
    col[edge] *= 0.45
    for x in (150, 230, 340, 410):
        m = (np.abs(xx - x * S) < S * 0.6) & (L == 1)
        col[m] *= 0.7
    # outline
    grow = blur(body, 1.2 * S) > 0.02
    alpha = np.clip(grow.astype(np.float32), 0, 1)
    rgb = np.where(body[..., None] > 0, col, np.array([16, 22, 12], np.float32))
    # main rotor: a blurred disc with two blades
    rotor = np.zeros(L.shape, np.float32)
    cx, cy = 269 * S, 62 * S
    ell = ((xx - cx) / (255 * S)) ** 2 + ((yy - cy) / (9 * S)) ** 2
    rotor = np.clip(1 - ell, 0, 1) ** 0.5 * 0.42
    blades = (np.abs(yy - cy + (xx - cx) * 0.012) < 3.2 * S) & (np.abs(xx - cx) < 250 * S)
    blades2 = (np.abs(yy - cy - (xx - cx) * 0.02) < 2.0 * S) & (np.abs(xx - cx) < 180 * S)
    rotor = np.maximum(rotor, np.maximum(blades * 0.9, blades2 * 0.6))
    rcol = np.array([28, 32, 26], np.float32)
    rgb = rgb * alpha[..., None] + rcol * rotor[..., None] * (1 - alpha[..., None])
    alpha = np.clip(alpha + rotor * (1 - alpha), 0, 1)
    # tail rotor blur
    tr = ((xx - 500 * S) ** 2 + (yy - 104 * S) ** 2) < (30 * S) ** 2
    ta = tr * (1 - alpha) * 0.3
    rgb = rgb + (rcol - rgb) * (ta[..., None] / np.maximum(alpha + ta, 1e-6)[..., None]) * (alpha == 0)[..., None]
    rgb = np.where((alpha == 0)[..., None] & tr[..., None], rcol, rgb)
    alpha = np.maximum(alpha, ta)
    img = np.dstack([np.clip(rgb, 0, 255), alpha * 255]).astype(np.uint8)
    return Image.fromarray(img, "RGBA").resize((w, h), Image.LANCZOS)


def paste_rgba(base, img, x, y, shadow=None):
    """Alpha-composite an RGBA picture into a float array (clipped at the edges),
    with an optional soft ground shadow (dx, dy, strength)."""
    a = np.asarray(img, np.float32)
    H_, W_ = base.shape[:2]

    def put(dst, src, px, py):
        h, w = src.shape[:2]
        sx0, sy0 = max(0, -px), max(0, -py)
        dx0, dy0 = max(0, px), max(0, py)
        w2, h2 = min(w - sx0, W_ - dx0), min(h - sy0, H_ - dy0)
        if w2 <= 0 or h2 <= 0:
            return None
        return (slice(dy0, dy0 + h2), slice(dx0, dx0 + w2)), src[sy0:sy0 + h2, sx0:sx0 + w2]

    if shadow:
        sx, sy, strength = shadow
        sh = np.zeros((H_, W_), np.float32)
        r = put(sh, a[..., 3] / 255, x + sx, y + sy)
        if r:
            sh[r[0]] = r[1]
            sh = blur(sh, 6) * strength
            base = base * (1 - sh[..., None])
    r = put(base, a, x, y)
    if r:
        region = base[r[0]]
        al = r[1][..., 3:4] / 255
        base[r[0]] = region * (1 - al) + r[1][..., :3] * al
    return base


def title_lettering(size=(560, 150)):
    """'KORDAVAN' in big red letters with a green extrusion and outline. RGBA."""
    w, h = size
    f = font(DEJAVU_BOLD, 100)
    probe = ImageDraw.Draw(Image.new("L", (10, 10)))
    bb = probe.textbbox((0, 0), "KORDAVAN", font=f)
    scale = min((w - 30) / (bb[2] - bb[0]), (h - 30) / (bb[3] - bb[1]))
    f = font(DEJAVU_BOLD, int(100 * scale))
    xy = (w // 2 - 6, h // 2 - 6)
    face = text_mask((w, h), xy, "KORDAVAN", f, "mm")
    rgb = np.zeros((h, w, 3), np.float32)
    alpha = np.zeros((h, w), np.float32)
    depth = 10
    for k in range(depth, 0, -1):
        m = text_mask((w, h), (xy[0] + k, xy[1] + k), "KORDAVAN", f, "mm", stroke=3)
        shade = 0.45 + 0.4 * (1 - k / depth)
        rgb = composite(rgb, np.array((40, 150, 40)) * shade, m)
        alpha = np.maximum(alpha, m)
    out = text_mask((w, h), xy, "KORDAVAN", f, "mm", stroke=3)
    rgb = composite(rgb, (70, 220, 70), out)
    dark = text_mask((w, h), xy, "KORDAVAN", f, "mm", stroke=1)
    rgb = composite(rgb, (20, 50, 16), dark)
    alpha = np.maximum(alpha, out)
    t = np.linspace(0, 1, h, dtype=np.float32)[:, None, None]
    red = np.array((255, 60, 40), np.float32) * (1.15 - 0.55 * t)
    red = red * bevel(face, 2.5, 0.6)[..., None]
    rgb = composite(rgb, np.clip(red, 0, 255), face)
    img = np.dstack([np.clip(rgb, 0, 255), alpha * 255]).astype(np.uint8)
    return Image.fromarray(img, "RGBA")


def title_screen():
    base = camo(W, H, 11, CAMO_GREENS)
    grey = base.mean(axis=2, keepdims=True)
    base = (base * 0.7 + grey * 0.3) * 0.78  # muted, so the gunship stands out
    # vignette
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    v = 1 - 0.35 * (((xx - 400) / 520) ** 2 + ((yy - 300) / 420) ** 2)
    base *= v[..., None]
    # calm dark board for the pilots' table at the top left
    base = panel(base, 118, 4, 432, 104, dark=0.32)
    base = draw_text(base, (275, 110), "TOP PILOTS", font(SANS_BOLD, 14), (200, 205, 160),
                     stroke=1, shadow=1, anchor="ma")
    heli = gunship()
    base = paste_rgba(base, heli, 20, 120, shadow=(30, 190, 0.45))
    lettering = title_lettering()
    base = paste_rgba(base, lettering, 10, 372, shadow=(6, 8, 0.5))
    base = draw_text(base, (290, 520), "GUNSHIP  ARCADE  ACTION", font(SANS_BOLD, 20),
                     (214, 220, 170), stroke=2, shadow=2, anchor="ma")
    # menu column
    base = panel(base, 584, 150, 790, 424, dark=0.38)
    base = draw_text(base, (687, 172), "MAIN MENU", font(SANS_BOLD, 28), (222, 226, 196),
                     stroke=2, shadow=2, anchor="ma")
    base[214:216, 600:774] = (150, 160, 110)
    base[216:217, 600:774] *= 0.5
    f = font(SANS_BOLD, 30)
    masks = []
    for label, x, y, w, h in MENU_BOXES:
        cx, cy = x + w // 2, y + h // 2
        base = draw_text(base, (cx, cy), label, f, ORANGE, stroke=2, shadow=3, anchor="mm")
        masks.append(text_mask((W, H), (cx, cy), label, f, "mm", stroke=2))
    title = to_img(base)
    strips = []
    for (label, x, y, w, h), m in zip(MENU_BOXES, masks):
        glow = np.clip(blur(m, 6) * 2.2, 0, 1) * (1 - m * 0.0)
        halo = np.clip(blur(m, 2) * 1.5, 0, 1)
        g = np.clip(glow * 0.85 + halo * 0.4, 0, 1)
        lit = np.asarray(title, np.float32).copy()
        lit = lit + (np.array((90, 255, 70), np.float32) - lit) * g[..., None] * (1 - m[..., None])
        strip = to_img(lit).crop((x, y, x + w, y + h))
        strips.append(strip)
    return title, strips, heli, lettering


# ------------------------------------------------------------------ difficulty, credits

def difficulty_screen():
    base = camo(W, H, 23, [(92, 120, 62), (68, 92, 46), (116, 136, 78), (56, 74, 40)],
                cells=(110, 80, 60), grain=0.05) * 1.0
    return base


def credits_screen():
    base = camo(W, H, 31, [(70, 96, 48), (44, 64, 32), (96, 116, 64), (30, 42, 24)])
    base *= 0.85
    # faint aeroplane silhouette across the page
    plane = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(plane)
    d.polygon([(120, 300), (170, 280), (640, 270), (700, 290), (640, 310), (170, 318)], fill=255)
    d.polygon([(330, 282), (420, 100), (470, 100), (430, 282)], fill=255)
    d.polygon([(330, 306), (420, 490), (470, 490), (430, 306)], fill=255)
    d.polygon([(610, 276), (660, 200), (690, 200), (670, 280)], fill=255)
    d.polygon([(610, 304), (660, 380), (690, 380), (670, 300)], fill=255)
    pm = blur(np.asarray(plane, np.float32) / 255, 2)
    base *= (1 - 0.32 * pm)[..., None]
    # heading
    base = draw_text(base, (400, 18), "CREDITS", font(SANS_BOLD, 64), (176, 180, 184),
                     stroke=3, shadow=4, anchor="ma")
    roles = [
        ("PROGRAMMING", ["The Rotorix team", "Flight model, lasers", "and everything that ticks"],
         "Radio: channel 1"),
        ("GRAPHICS", ["The Rotorix team", "Craft, maps and menus", "drawn pixel by pixel"],
         "Radio: channel 2"),
        ("TESTING", ["The Rotorix team", "Ten thousand crashes", "so you would not have to"],
         "Radio: channel 3"),
        ("MUSIC", ["The Rotorix team", "Tunes and explosions", "made from pure sine waves"],
         "Radio: channel 4"),
    ]
    boxes = [(40, 110, 390, 300), (410, 110, 760, 300), (40, 316, 390, 506), (410, 316, 760, 506)]
    fh = font(SANS_BOLD, 28)
    fl = font(SANS, 20)
    fc = font(SANS_BOLD_ITALIC, 17)
    for (role, lines, contact), (x0, y0, x1, y1) in zip(roles, boxes):
        base = panel(base, x0, y0, x1, y1, dark=0.5, border=(160, 170, 120))
        base = draw_text(base, (x0 + 20, y0 + 16), role, fh, (255, 200, 60), stroke=2, shadow=2)
        base[y0 + 52:y0 + 54, x0 + 20:x1 - 20] = (160, 170, 120)
        for i, line in enumerate(lines):
            base = draw_text(base, (x0 + 22, y0 + 66 + 28 * i), line, fl, (228, 232, 214),
                             stroke=0, shadow=1, shade=False)
        base = draw_text(base, (x0 + 22, y1 - 30), contact, fc, (150, 210, 150), stroke=0,
                         shadow=1, shade=False)
    # cartoon pilot at the bottom left
    base = cartoon_pilot(base, 64, 520)
    base = draw_text(base, (430, 548), "Press ESC to return", font(SANS_BOLD, 24),
                     (240, 240, 230), stroke=2, shadow=2, anchor="mm")
    return base


def cartoon_pilot(base, x, y):
    """A little pilot waving: round head, flying helmet, goggles, overall."""
    S = 4
    w, h = 90, 78
    lab = Image.new("L", (w * S, h * S), 0)
    d = ImageDraw.Draw(lab)
    n = lambda *p: [v * S for v in p]
    d.rounded_rectangle(n(22, 44, 68, 78), radius=10 * S, fill=1)     # overall
    d.line(n(62, 52, 84, 30), fill=1, width=9 * S)                      # waving arm
    d.ellipse(n(78, 20, 90, 32), fill=2)                                # hand
    d.ellipse(n(24, 6, 66, 48), fill=2)                                 # face
    d.chord(n(22, 2, 68, 40), 180, 360, fill=3)                         # helmet
    d.rectangle(n(22, 18, 68, 22), fill=3)
    d.ellipse(n(30, 16, 44, 28), fill=4)                                # goggles
    d.ellipse(n(46, 16, 60, 28), fill=4)
    d.arc(n(34, 28, 56, 42), 20, 160, fill=5, width=2 * S)               # smile
    d.rectangle(n(40, 50, 50, 58), fill=6)                              # badge
    L = np.asarray(lab).astype(np.int32)
    cols = {1: (70, 110, 160), 2: (250, 206, 160), 3: (120, 80, 44), 4: (150, 210, 240),
            5: (120, 40, 30), 6: (240, 200, 40)}
    col = np.zeros(L.shape + (3,), np.float32)
    for k, c in cols.items():
        col[L == k] = c
    body = (L > 0).astype(np.float32)
    col *= np.clip(bevel(body, 3 * S, 0.9), 0.5, 1.5)[..., None]
    edge = np.zeros(L.shape, bool)
    for ax in (0, 1):
        edge |= L != np.roll(L, 1, axis=ax)
    col[edge & (body > 0)] *= 0.3
    out = blur(body, 0.6 * S) > 0.05
    a = np.where(body > 0, 1.0, out * 1.0)
    col = np.where((body == 0)[..., None], 20, col)
    img = Image.fromarray(np.dstack([np.clip(col, 0, 255), a * 255]).astype(np.uint8), "RGBA")
    img = img.resize((w, h), Image.LANCZOS)
    return paste_rgba(base, img, x - 20, y, shadow=(4, 4, 0.4))


# ------------------------------------------------------------------ maps

def _shade_relief(height, strength):
    gy, gx = np.gradient(height)
    return 1 + strength * (gx * 0.7 + gy * 0.7)


def map_grass():
    rng = np.random.default_rng(101)
    n1 = normalize(fbm(W, H, 120, 5, rng))
    n2 = normalize(fbm(W, H, 16, 3, rng))
    base = np.empty((H, W, 3), np.float32)
    light, dark = np.array((112, 156, 62)), np.array((56, 100, 38))
    base[:] = dark + (light - dark) * n1[..., None]
    base *= (0.9 + 0.2 * n2)[..., None]
    blades = rng.random((H, W)) - 0.5
    base *= (1 + 0.12 * blades)[..., None]
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    # flowers
    fl = rng.random((H, W)) > 0.9985
    base[fl] = (240, 230, 120)
    fl2 = rng.random((H, W)) > 0.9988
    base[fl2] = (240, 240, 240)
    # road: a gentle curve from the left edge to the bottom
    cx = 260 + 170 * np.sin(yy / 600 * np.pi * 1.1) + 0.25 * (yy - 300)
    dist = np.abs(xx - cx)
    road = dist < 34
    verge = (dist < 40) & ~road
    asphalt = 104 + 22 * (rng.random((H, W)) - 0.5) + 14 * (n2 - 0.5)
    base[verge] = base[verge] * 0.55 + np.array((150, 130, 90)) * 0.45
    base[road] = np.stack([asphalt] * 3, -1)[road] * np.array((1.0, 1.0, 1.04))
    kerb = road & (dist > 31)
    base[kerb] *= 0.7
    dash = road & (dist < 2.0) & ((yy % 40) < 22)
    base[dash] = (232, 226, 200)
    # pond with a sandy shore
    pn = normalize(fbm(W, H, 90, 3, rng))
    pd = np.sqrt(((xx - 590) / 150) ** 2 + ((yy - 380) / 105) ** 2) + (pn - 0.5) * 0.45
    water = pd < 1.0
    shore = (pd < 1.12) & ~water
    base[shore] = base[shore] * 0.3 + np.array((176, 160, 110)) * 0.7
    depth = np.clip(1 - pd, 0, 1)
    wcol = np.array((70, 130, 170)) * (1 - depth[..., None]) + np.array((24, 64, 110)) * depth[..., None]
    ripple = 0.06 * np.sin(xx * 0.09 + 3 * pn) * np.sin(yy * 0.13)
    wcol = wcol * (1 + ripple[..., None])
    base[water] = wcol[water]
    glint = water & (np.abs((xx - 560) * 0.4 + (yy - 330)) < 3) & (np.abs(xx - 560) < 40)
    base[glint] = base[glint] * 0.4 + 150
    # lily pads and reeds
    for _ in range(14):
        px, py = rng.integers(480, 700), rng.integers(300, 460)
        if pd[py, px] < 0.8:
            m = (xx - px) ** 2 + (yy - py) ** 2 < rng.integers(9, 30)
            base[m] = (66, 130, 50)
    base = trees(base, rng, 38, avoid=lambda x, y: abs(x - cx[y, x]) < 60 or pd[y, x] < 1.3
                 or (x < 340 and y < 110))
    return base


def trees(base, rng, count, avoid, tone=((40, 96, 34), (70, 130, 48))):
    H_, W_ = base.shape[:2]
    yy, xx = np.mgrid[0:H_, 0:W_].astype(np.float32)
    leaves = 0.75 + 0.5 * normalize(fbm(W_, H_, 5, 2, rng))
    placed = 0
    while placed < count:
        x, y = int(rng.integers(10, W_ - 10)), int(rng.integers(10, H_ - 10))
        if avoid(x, y):
            continue
        r = float(rng.uniform(10, 20))
        x0, x1, y0, y1 = max(0, x - 40), min(W_, x + 40), max(0, y - 40), min(H_, y + 40)
        sx, sy = xx[y0:y1, x0:x1], yy[y0:y1, x0:x1]
        d_sh = np.sqrt((sx - x - r * 0.5) ** 2 + (sy - y - r * 0.5) ** 2)
        sh = np.clip((r * 1.05 - d_sh) / 4, 0, 1) * 0.45
        reg = base[y0:y1, x0:x1] * (1 - sh[..., None])
        d = np.sqrt((sx - x) ** 2 + (sy - y) ** 2)
        cov = np.clip((r - d) / 1.2, 0, 1)
        lump = leaves[y0:y1, x0:x1]
        lit = np.clip(1 - ((sx - x + r * 0.35) ** 2 + (sy - y + r * 0.35) ** 2) / (r * r * 1.6), 0, 1)
        col = (np.array(tone[0]) + (np.array(tone[1]) - np.array(tone[0])) * lit[..., None]) * lump[..., None]
        reg = reg * (1 - cov[..., None]) + col * cov[..., None]
        rim = np.clip((r - d) / 1.2, 0, 1) * np.clip((d - r + 2.2) / 1.2, 0, 1)
        reg *= (1 - 0.4 * rim)[..., None]
        base[y0:y1, x0:x1] = reg
        placed += 1
    return base


def map_desert():
    rng = np.random.default_rng(202)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    n1 = normalize(fbm(W, H, 160, 4, rng))
    warp = normalize(fbm(W, H, 200, 2, rng)) * 60
    dunes = np.sin((xx * 0.35 + yy * 0.9 + warp * 3) / 26.0)
    ripples = np.sin((xx * 0.2 + yy + warp) / 3.2) * 0.5
    height = dunes * 6 + ripples + n1 * 20
    shade = _shade_relief(height, 0.35)
    sand = np.array((214, 180, 118)) * (0.85 + 0.25 * n1)[..., None]
    base = sand * shade[..., None]
    base *= (1 + 0.07 * (rng.random((H, W)) - 0.5))[..., None]
    # rocks: irregular lumps with a lit face and a long shadow
    for i in range(26):
        x, y = int(rng.integers(30, W - 30)), int(rng.integers(30, H - 30))
        if x < 330 and y < 110:
            continue
        r = float(rng.uniform(8, 30)) if i % 4 else float(rng.uniform(30, 46))
        base = rock(base, rng, x, y, r, (128, 104, 84))
    # dry cracks
    cr = normalize(fbm(W, H, 60, 3, rng))
    lines = np.abs(cr - 0.5) < 0.006
    base[lines] *= 0.82
    return base


def rock(base, rng, x, y, r, color, shadow=0.5):
    H_, W_ = base.shape[:2]
    pad = int(r * 2.2) + 4
    x0, x1, y0, y1 = max(0, x - pad), min(W_, x + pad), max(0, y - pad), min(H_, y + pad)
    sy, sx = np.mgrid[y0:y1, x0:x1].astype(np.float32)
    ang = np.arctan2(sy - y, sx - x)
    k = rng.uniform(0, 6.28, 3)
    rad = r * (1 + 0.18 * np.sin(3 * ang + k[0]) + 0.1 * np.sin(5 * ang + k[1]) + 0.06 * np.sin(9 * ang + k[2]))
    d = np.sqrt((sx - x) ** 2 + (sy - y) ** 2)
    inside = np.clip((rad - d) / 1.2, 0, 1)
    ds = np.sqrt((sx - x - r * 0.6) ** 2 + (sy - y - r * 0.45) ** 2)
    sh = np.clip((rad - ds) / 3, 0, 1) * shadow
    reg = base[y0:y1, x0:x1] * (1 - sh[..., None])
    hgt = np.clip(1 - d / np.maximum(rad, 1), 0, 1) ** 0.6
    gy, gx = np.gradient(hgt)
    light = np.clip(0.75 + (gx * 0.7 + gy * 0.7) * r * -1.6 + 0.0, 0.35, 1.45)
    tex = 0.9 + 0.2 * rng.random(d.shape)
    col = np.array(color, np.float32) * (light * tex)[..., None]
    rim = inside * np.clip((d - rad + 2.0) / 1.0, 0, 1)
    col *= (1 - 0.45 * rim)[..., None]
    base[y0:y1, x0:x1] = reg * (1 - inside[..., None]) + col * inside[..., None]
    return base


def map_snow():
    rng = np.random.default_rng(303)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    n1 = normalize(fbm(W, H, 140, 5, rng))
    height = n1 * 30
    shade = _shade_relief(height, 0.6)
    base = np.array((226, 234, 244), np.float32) * (0.86 + 0.12 * n1)[..., None] * shade[..., None]
    base += (rng.random((H, W)) > 0.997)[..., None] * 30
    # frozen river from top right to bottom left
    wig = 50 * np.sin(yy / 95.0) + 30 * np.sin(yy / 41.0 + 1)
    cx = 640 - yy * 0.55 + wig
    dist = np.abs(xx - cx)
    width = 46 + 10 * np.sin(yy / 70.0)
    ice = dist < width
    bank = (dist < width + 7) & ~ice
    base[bank] *= 0.82
    icec = np.array((150, 196, 226)) * (0.92 + 0.16 * normalize(fbm(W, H, 30, 3, rng)))[..., None]
    centre = np.clip(1 - dist / width, 0, 1)
    icec = icec * (1 - 0.18 * centre)[..., None]
    cracks = np.abs(normalize(fbm(W, H, 40, 3, rng)) - 0.5) < 0.012
    icec[cracks] = (236, 246, 252)
    streak = (np.abs(((xx + yy * 0.5) % 70) - 35) < 1.2)
    icec[streak] = icec[streak] * 0.7 + np.array((250, 252, 255)) * 0.3
    base[ice] = icec[ice]
    # snowy pines and a few boulders
    for i in range(10):
        x, y = int(rng.integers(30, W - 30)), int(rng.integers(130, H - 30))
        if abs(x - cx[y, x]) < 90:
            continue
        base = rock(base, rng, x, y, float(rng.uniform(8, 18)), (120, 124, 132), shadow=0.25)
    base = trees(base, rng, 22, avoid=lambda x, y: abs(x - cx[y, x]) < 80 or (x < 340 and y < 110),
                 tone=((40, 80, 64), (150, 190, 180)))
    return base


def map_lava():
    rng = np.random.default_rng(404)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    n1 = normalize(fbm(W, H, 100, 5, rng))
    ridge = 1 - np.abs(normalize(fbm(W, H, 70, 4, rng)) * 2 - 1)
    heat = np.clip((ridge - 0.72) / 0.28, 0, 1) ** 1.4
    crust = np.array((52, 34, 30)) * (0.7 + 0.5 * n1)[..., None]
    crust *= _shade_relief(n1 * 40, 0.5)[..., None]
    lava = (np.array((255, 70, 10)) * (1 - heat[..., None]) + np.array((255, 220, 90)) * heat[..., None])
    glow = np.clip(blur(heat, 6) * 2.0, 0, 1)
    base = crust + np.array((200, 60, 10)) * glow[..., None] * 0.5
    m = np.clip(heat * 3, 0, 1)
    base = base * (1 - m[..., None]) + lava * m[..., None]
    # the dark rock plateau (top left, under the dashboard text)
    pn = normalize(fbm(W, H, 80, 3, rng))
    pd = np.sqrt(((xx - 190) / 330) ** 2 + ((yy - 120) / 240) ** 2) + (pn - 0.5) * 0.5
    plat = np.clip((1 - pd) * 25, 0, 1)
    rockc = np.array((46, 44, 48)) * (0.8 + 0.4 * normalize(fbm(W, H, 20, 3, rng)))[..., None]
    strata = 0.92 + 0.08 * np.sin(yy * 0.5 + pn * 20)
    rockc *= strata[..., None]
    cliff = np.clip((1 - pd) * 25, 0, 1) * np.clip((pd - 0.88) * 25, 0, 1)
    base = base * (1 - plat[..., None]) + rockc * plat[..., None]
    base *= (1 - 0.5 * cliff)[..., None]
    outer = np.clip((pd - 1.0) * 10, 0, 1) * np.clip((1.12 - pd) * 10, 0, 1)
    base *= (1 - 0.45 * outer)[..., None]
    for _ in range(9):
        x, y = int(rng.integers(40, W - 40)), int(rng.integers(40, H - 40))
        if pd[y, x] < 1.2:
            continue
        base = rock(base, rng, x, y, float(rng.uniform(8, 20)), (60, 52, 52))
    return base


def maps():
    return [to_img(m()) for m in (map_grass, map_desert, map_snow, map_lava)]


def icon(sprite):
    a = np.zeros((32, 32, 3), np.float32)
    t = np.linspace(0, 1, 32, dtype=np.float32)
    a[:] = (np.array((40, 170, 60)) * (1 - t[:, None, None]) + np.array((8, 60, 20)) * t[:, None, None])
    x0, y0, x1, y1 = craft.BODY
    body = craft.rgba(sprite).crop((x0 - 2, y0 - 2, x1 + 3, y1 + 3))
    body = body.resize((28, 30), Image.LANCZOS)
    a = paste_rgba(a, body, 2, 1)
    return to_img(a)


ICON_SIZES = (32, 48, 64, 128, 256)


def desktop_icon(body, size):
    """The menu icon: the player's craft on a rounded green tile, size x size RGBA.
    Drawn at four times the size and box-filtered down, so small sizes stay crisp.
    body is the craft's body box as RGBA (craft.body_rgba)."""
    k = 4
    n = size * k
    inset = round(n * 0.03)
    tile = Image.new("L", (n, n), 0)
    ImageDraw.Draw(tile).rounded_rectangle((inset, inset, n - 1 - inset, n - 1 - inset),
                                           radius=n * 0.18, fill=255)
    mask = np.asarray(tile, np.float32) / 255
    t = np.linspace(0, 1, n, dtype=np.float32)[:, None, None]
    rgb = np.array((40, 170, 60), np.float32) * (1 - t) + np.array((8, 60, 20), np.float32) * t
    rgb = np.broadcast_to(rgb, (n, n, 3)) * np.clip(bevel(mask, n * 0.02, 0.8), 0.5, 1.4)[..., None]

    # the craft, nose up, four fifths of the tile's height, with a soft shadow
    h = round(n * 0.8)
    w = round(body.width * h / body.height)
    craft_img = body.convert("RGBa").resize((w, h), Image.LANCZOS).convert("RGBA")
    x, y = (n - w) // 2, (n - h) // 2
    rgb = paste_rgba(rgb.copy(), craft_img, x, y, shadow=(round(n * 0.03), round(n * 0.04), 0.55))

    rgba = np.dstack([np.clip(rgb, 0, 255), mask * 255])
    big = Image.fromarray((rgba + 0.5).astype(np.uint8), "RGBA")
    return big.convert("RGBa").resize((size, size), Image.BOX).convert("RGBA")
