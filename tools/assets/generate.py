#!/usr/bin/python3
"""Makes every picture, sound, the music, the intro video and the data files of Rotorix.

Run from anywhere:  /usr/bin/python3 tools/assets/generate.py
Pictures and WAVs come out byte-identical on every run; MP3 and AVI are encoded with
fixed, bit-exact encoder settings.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import numpy as np  # noqa: E402
from PIL import Image, ImageDraw  # noqa: E402

import audio  # noqa: E402
import craft  # noqa: E402
import screens  # noqa: E402
from common import (ART, DATA, ROOT, SANS_BOLD, arr, draw_text, font, to_img,  # noqa: E402
                    to_palette, write_bmp24, write_bmp8, write_wav)

VIDEO_W, VIDEO_H, FPS = 640, 480, 25


def log(msg):
    print(msg, flush=True)


# ------------------------------------------------------------------ cursor


def cursor_frames(count=6):
    """32x32 BGRA arrows with a glow that swells and fades. Tip at (3, 3)."""
    frames = []
    arrow = [(3, 3), (3, 24), (8, 19), (12, 28), (16, 26), (12, 18), (19, 18)]
    for i in range(count):
        S = 4
        body = Image.new("L", (32 * S, 32 * S), 0)
        ImageDraw.Draw(body).polygon([(x * S, y * S) for x, y in arrow], fill=255)
        m = np.asarray(body.resize((32, 32), Image.LANCZOS), np.float32) / 255
        pulse = 0.5 + 0.5 * math.sin(2 * math.pi * i / count)
        from common import blur
        glow = np.clip(blur(m, 2.2) * (2.5 + 2.5 * pulse), 0, 1) * (0.45 + 0.55 * pulse)
        outline = np.clip(blur(m, 0.7) * 3, 0, 1)
        rgb = np.zeros((32, 32, 3), np.float32)
        a = np.zeros((32, 32), np.float32)
        gcol = np.array((80, 255, 90), np.float32)
        rgb = gcol * glow[..., None]
        a = glow
        rgb = rgb * (1 - outline[..., None])
        a = np.maximum(a, outline)
        yy = np.arange(32, dtype=np.float32)[:, None]
        face = np.array((255, 255, 255), np.float32) * (1 - 0.25 * (yy - 3) / 25)[..., None]
        inner = np.clip(m * 1.6 - 0.6, 0, 1)
        rgb = rgb * (1 - inner[..., None]) + face * inner[..., None]
        premul = np.where(a[..., None] > 0, rgb / np.maximum(a[..., None], 1e-6), 0)
        rgba = np.dstack([np.clip(premul, 0, 255), a * 255]).round().astype(np.uint8)
        frames.append(rgba)
    return frames


def cur_file(rgba, hot):
    h, w = rgba.shape[:2]
    bgra = rgba[::-1][..., [2, 1, 0, 3]].tobytes()
    mask_row = ((w + 31) // 32) * 4
    andmask = bytearray()
    for row in rgba[::-1]:
        bits = bytearray(mask_row)
        for x in range(w):
            if row[x, 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        andmask += bits
    dib = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(bgra) + len(andmask), 0, 0, 0, 0)
    image = dib + bgra + bytes(andmask)
    head = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, hot[0], hot[1], len(image), 22)
    return head + entry + image


def chunk(tag, data):
    out = tag + struct.pack("<I", len(data)) + data
    return out + (b"\0" if len(data) % 2 else b"")


def write_ani(path):
    frames = cursor_frames(6)
    icons = b"".join(chunk(b"icon", cur_file(f, (3, 3))) for f in frames)
    n = len(frames)
    anih = struct.pack("<9I", 36, n, n, 0, 0, 0, 0, 6, 0x1)  # AF_ICON, 6 jiffies a frame
    info = chunk(b"LIST", b"INFO" + chunk(b"INAM", b"Rotorix pointer\0"))
    body = b"ACON" + info + chunk(b"anih", anih) + chunk(b"LIST", b"fram" + icons)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
    return frames


# ------------------------------------------------------------------ intro video


def ease(x):
    x = min(max(x, 0.0), 1.0)
    return x * x * (3 - 2 * x)


def render_intro(map_imgs, sprite, monster, heli, lettering, camo_bg, music):
    """Pipes rendered frames to ffmpeg; returns a few stills for the contact sheet."""
    # The intro screen stays 36 s unless skipped: the video fills that time and ends on the title card,
    # which holds while its sound fades out, so the screen never shows a dead frame.
    seconds = 35.5
    total = int(seconds * FPS)
    scene = 6.0
    title_at = 2.0 + 4 * scene  # 26 s; the card is whole from 29 s on
    heli_rgba = craft.rgba(sprite)
    mon_rgba = craft.rgba(monster)
    x0, y0, x1, y1 = craft.BODY
    heli_body = heli_rgba.crop((x0, y0, x1 + 1, y1 + 1)).resize((100, 107), Image.LANCZOS)
    mon_body = mon_rgba.resize((94, 101), Image.LANCZOS)
    big_maps = [m.resize((960, 720), Image.LANCZOS) for m in map_imgs]
    title_bg = to_img(camo_bg).resize((VIDEO_W, VIDEO_H), Image.LANCZOS)
    heli_small = heli.resize((400, 178), Image.LANCZOS)
    f_cap = font(SANS_BOLD, 26)
    names = ["GRASSLAND", "DESERT", "SNOWFIELD", "LAVA FIELDS"]

    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "intro.wav")
        start = int(8 * audio.BAR * audio.SR)
        clip = music[start:start + int(seconds * audio.SR)].copy()
        n = len(clip)
        env = np.ones(n)
        env[: int(0.4 * audio.SR)] = np.linspace(0, 1, int(0.4 * audio.SR))
        env[-int(4.0 * audio.SR):] = np.linspace(1, 0, int(4.0 * audio.SR))
        write_wav(wav, 2, audio.SR, 16, audio.to_pcm16(clip * env[:, None]))
        out = os.path.join(DATA, "videos", "intro.avi")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        cmd = ["ffmpeg", "-v", "error", "-y", "-threads", "1",
               "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{VIDEO_W}x{VIDEO_H}", "-r", str(FPS),
               "-i", "-", "-i", wav, "-map", "0:v", "-map", "1:a",
               "-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "5", "-g", "50", "-bf", "0",
               "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100",
               "-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
               "-map_metadata", "-1", "-shortest", out]
        proc = subprocess.Popen(cmd, stdin=subprocess.PIPE)
        stills = []
        rng = np.random.default_rng(5)
        mon_spots = [(int(rng.integers(60, 520)), int(rng.integers(40, 330))) for _ in range(40)]
        for fi in range(total):
            t = fi / FPS
            if t < title_at:
                idx = min(3, max(0, int((t - 2.0) // scene))) if t >= 2.0 else 0
                local = t - 2.0 - idx * scene
                m = big_maps[idx]
                pan = ease((t - 2.0 - idx * scene) / scene) if t >= 2 else 0
                cx = int(40 + 240 * pan) if idx % 2 == 0 else int(280 - 240 * pan)
                cy = int(30 + 180 * pan)
                frame = m.crop((cx, cy, cx + VIDEO_W, cy + VIDEO_H))
                # monster hops every 1.55 s
                hop = mon_spots[int(t / 1.55) % len(mon_spots)]
                frame.paste(mon_body, hop, mon_body)
                # the craft sweeps through on a curve
                ph = t * 0.9
                hx = int(270 + 190 * math.sin(ph))
                hy = int(300 + 90 * math.sin(ph * 1.7 + 1))
                ang = -18 * math.cos(ph)
                spr = heli_body.rotate(ang, resample=Image.BICUBIC, expand=True)
                sh = Image.new("RGBA", spr.size, (0, 0, 0, 0))
                sh.putalpha(spr.getchannel("A").point(lambda v: v * 90 // 255))
                frame.paste(sh, (hx + 24, hy + 30), sh)
                frame.paste(spr, (hx, hy), spr)
                if int(t * 4) % 3 == 0:
                    d = ImageDraw.Draw(frame)
                    ox = hx + spr.size[0] // 2
                    oy = hy + 8
                    d.line([(ox, oy), (ox - int(140 * math.sin(math.radians(ang))), oy - 140)],
                           fill=(255, 80, 60), width=5)
                    d.line([(ox, oy), (ox - int(140 * math.sin(math.radians(ang))), oy - 140)],
                           fill=(255, 230, 200), width=2)
                a = arr(frame)
                if t >= 2.0 and local < 1.6:
                    a = draw_text(a, (24, 440), names[idx], f_cap, (255, 236, 120), stroke=2,
                                  shadow=2, anchor="ls")
                # fade in from black at the start, dip between maps
                fade = ease(t / 1.2)
                if t >= 2.0:
                    edge = min(local, scene - local)
                    fade *= 0.25 + 0.75 * ease(edge / 0.35)
                a *= fade
            else:
                lt = t - title_at
                frame = title_bg.copy()
                a = arr(frame) * 0.8
                hx = int(-420 + 540 * ease(lt / 2.2))
                hp = Image.new("RGBA", (VIDEO_W, VIDEO_H), (0, 0, 0, 0))
                hp.paste(heli_small, (hx, 60))
                a = screens.paste_rgba(a, heli_small, hx, 60, shadow=(24, 150, 0.4))
                sc = 0.6 + 0.4 * ease((lt - 1.0) / 1.6)
                lw = int(lettering.size[0] * sc * 1.05)
                lh = int(lettering.size[1] * sc * 1.05)
                if lt > 1.0:
                    let = lettering.resize((lw, lh), Image.LANCZOS)
                    al = np.asarray(let, np.float32)
                    al[..., 3] *= ease((lt - 1.0) / 1.0)
                    let = Image.fromarray(al.astype(np.uint8), "RGBA")
                    a = screens.paste_rgba(a, let, (VIDEO_W - lw) // 2, 300 - lh // 2 + 40)
                if lt > 3.0:
                    a = draw_text(a, (VIDEO_W // 2, 440), "GET TO THE CHOPPER", font(SANS_BOLD, 24),
                                  (230, 230, 200), stroke=2, shadow=2, anchor="mm")
            img = to_img(a)
            if fi in (int(3.5 * FPS), int(12 * FPS), int(21 * FPS), int(28 * FPS), total - 1):
                stills.append(img)
            proc.stdin.write(img.tobytes())
        proc.stdin.close()
        if proc.wait() != 0:
            raise SystemExit("ffmpeg failed")
    return stills


# ------------------------------------------------------------------ contact sheet


def contact_sheet(items, path):
    """items: (label, PIL image). Lays them out in rows, each scaled to fit a cell."""
    cell_w, cell_h, cols = 340, 280, 4
    rows = (len(items) + cols - 1) // cols
    sheet = Image.new("RGB", (cols * cell_w, rows * cell_h), (26, 28, 30))
    d = ImageDraw.Draw(sheet)
    f = font(SANS_BOLD, 16)
    for i, (label, img) in enumerate(items):
        cx, cy = (i % cols) * cell_w, (i // cols) * cell_h
        img = img.convert("RGB")
        sc = min((cell_w - 20) / img.width, (cell_h - 44) / img.height)
        if sc >= 2:
            sc = math.floor(sc)
            im2 = img.resize((int(img.width * sc), int(img.height * sc)), Image.NEAREST)
        else:
            im2 = img.resize((max(1, int(img.width * sc)), max(1, int(img.height * sc))),
                             Image.LANCZOS)
        sheet.paste(im2, (cx + (cell_w - im2.width) // 2, cy + 8 + (cell_h - 44 - im2.height) // 2))
        d.text((cx + cell_w // 2, cy + cell_h - 26), label, font=f, fill=(230, 230, 220),
               anchor="ma")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    sheet.save(path, optimize=True)


# ------------------------------------------------------------------ main


def main():
    only = set(sys.argv[1:])
    want = lambda k: not only or k in only
    sheet = []

    log("sprites")
    sprite, _ = craft.player_sprite()
    monster = craft.monster_sprite()
    write_bmp24(os.path.join(ART, "rotorix_0.bmp"), sprite)
    write_bmp24(os.path.join(ART, "monster.bmp"), monster)
    sheet += [("rotorix_0.bmp", sprite), ("monster.bmp", monster)]

    log("title and menu highlights")
    title, strips, heli, lettering = screens.title_screen()
    write_bmp24(os.path.join(ART, "title.bmp"), title)
    for name, s in zip(("menu_new", "menu_credits", "menu_quit"), strips):
        write_bmp24(os.path.join(ART, name + ".bmp"), s)
    sheet.append(("title.bmp", title))
    lit = title.copy()
    lit.paste(strips[0], (596, 234))
    sheet.append(("title + menu_new", lit))
    for name, s in zip(("menu_new", "menu_credits", "menu_quit"), strips):
        sheet.append((name + ".bmp", s))

    log("difficulty and credits")
    diff = screens.difficulty_screen()
    diff_p = to_palette(to_img(diff))
    write_bmp8(os.path.join(ART, "difficulty.bmp"), diff_p)
    # preview with the screen's labels to judge legibility
    demo = arr(diff_p.convert("RGB"))
    f37 = font(SANS_BOLD.replace("-Bold", "-Regular"), 32)
    demo = draw_text(demo, (24, 40), "SELECT DIFICULT", font(SANS_BOLD.replace("-Bold", "-Regular"), 42),
                     (0, 0, 0), stroke=0, shadow=0, shade=False)
    for k in range(9):
        demo = draw_text(demo, (184, 112 + 40 * k), str(k + 1), f37,
                         (0, 0, 0) if k == 2 else (255, 255, 0), stroke=0, shadow=0, shade=False)
    demo = draw_text(demo, (184, 472), "SCORE MODE", f37, (255, 255, 0), stroke=0, shadow=0,
                     shade=False)
    sheet.append(("difficulty.bmp (8-bit)", diff_p))
    sheet.append(("difficulty + labels", to_img(demo)))
    cred = to_img(screens.credits_screen())
    write_bmp24(os.path.join(ART, "credits.bmp"), cred)
    sheet.append(("credits.bmp", cred))

    log("maps and previews")
    map_imgs = screens.maps()
    for i, m in enumerate(map_imgs, 1):
        write_bmp24(os.path.join(DATA, "maps", f"{i}.bmp"), m)
        prev = m.resize((160, 120), Image.LANCZOS)
        write_bmp24(os.path.join(ART, f"preview{i}.bmp"), prev)
        hud = arr(m)
        col = (255, 255, 0) if i in (1, 4) else (255, 0, 0)
        fa = font(SANS_BOLD.replace("-Bold", "-Regular"), 16)
        for k, line in enumerate(("Ammo: 120", "Enemies: 10", "Time: 60")):
            hud = draw_text(hud, (8, 6 + 18 * k), line, fa, col, stroke=0, shadow=0, shade=False)
        hud_img = to_img(hud)
        ra = craft.rgba(sprite)
        hud_img.paste(monster, (520, 200), craft.rgba(monster))
        hud_img.paste(ra, (300, 300), ra)
        sheet.append((f"maps/{i}.bmp + HUD, sprites", hud_img))
        sheet.append((f"preview{i}.bmp", prev))

    log("icon")
    ic = to_palette(screens.icon(sprite))
    write_bmp8(os.path.join(ART, "icon.bmp"), ic)
    sheet.append(("icon.bmp", ic))

    log("desktop icons")
    body = craft.body_rgba(craft.PLAYER)
    for size in screens.ICON_SIZES:
        path = os.path.join(ROOT, "dist", "icons", f"{size}.png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        screens.desktop_icon(body, size).save(path, optimize=True)

    log("sound effects")
    ch, rate, bits, data = audio.done_wav()
    write_wav(os.path.join(ART, "done.wav"), ch, rate, bits, data, fmt_extra=True)
    ch, rate, bits, data = audio.move_wav()
    write_wav(os.path.join(ART, "move.wav"), ch, rate, bits, data)
    ch, rate, bits, data = audio.exploze_wav()
    write_wav(os.path.join(ART, "exploze.wav"), ch, rate, bits, data, pad=False)

    log("pointer and score table")
    frames = write_ani(os.path.join(DATA, "cursor.ani"))
    strip = Image.new("RGBA", (32 * len(frames) + 4 * (len(frames) - 1), 32), (60, 90, 50, 255))
    for i, f in enumerate(frames):
        fi = Image.fromarray(f, "RGBA")
        strip.alpha_composite(fi, (36 * i, 0))
    sheet.append(("cursor.ani frames", strip))
    table = [(60, "Ace"), (45, "Falcon"), (30, "Hawk"), (20, "Sparrow"), (10, "Rookie")]
    with open(os.path.join(DATA, "score.dat"), "wb") as f:
        for score, name in table:
            f.write(f"{score}\r\n{name}\r\n".encode("ascii"))

    music = None
    if want("music") or want("video"):
        log("music")
        music = audio.song()
    if want("music"):
        with tempfile.TemporaryDirectory() as tmp:
            wav = os.path.join(tmp, "game.wav")
            write_wav(wav, 2, audio.SR, 16, audio.to_pcm16(music))
            out = os.path.join(DATA, "music", "game.mp3")
            os.makedirs(os.path.dirname(out), exist_ok=True)
            subprocess.run(["lame", "--quiet", "-b", "112", "--cbr", "-q", "2", "-m", "j",
                            "--resample", "44.1", "--noreplaygain", wav, out], check=True)

    if want("video"):
        log("intro video")
        camo_bg = screens.camo(800, 600, 11, screens.CAMO_GREENS)
        stills = render_intro(map_imgs, sprite, monster, heli, lettering, camo_bg, music)
        for k, s in enumerate(stills):
            sheet.append((f"intro.avi still {k + 1}", s))

    log("contact sheet")
    contact_sheet(sheet, os.path.join(ROOT, "docs", "contact-sheet.png"))
    log("done")


if __name__ == "__main__":
    main()
