"""Sound effects and the background tune, synthesised with numpy."""
import numpy as np

# ------------------------------------------------------------------ effects


def done_wav():
    """Two short rising chirps: 3423 stereo frames at 22050 Hz, 16-bit."""
    rate, n = 22050, 3423
    t = np.arange(n) / rate
    out = np.zeros(n)
    for start, f0 in ((0.0, 880.0), (0.072, 1318.5)):
        tt = t - start
        on = (tt >= 0) & (tt < 0.07)
        env = np.where(on, np.minimum(tt / 0.004, 1) * np.exp(-np.maximum(tt, 0) * 38), 0)
        ph = 2 * np.pi * (f0 * tt + 900 * tt * tt)
        out += env * (np.sin(ph) + 0.3 * np.sin(2 * ph) + 0.12 * np.sin(3 * ph))
    out *= 0.7 / np.abs(out).max()
    left = out
    right = np.roll(out, 6) * 0.92
    s = (np.stack([left, right], 1) * 32767).round().astype("<i2")
    return 2, rate, 16, s.tobytes()


def move_wav():
    """A single full-scale click: 31 mono frames at 19944 Hz, 16-bit."""
    n = 31
    k = np.arange(n)
    click = np.cos(k * np.pi / 2.6) * np.exp(-k / 5.0)
    click /= np.abs(click).max()
    s = np.clip(np.round(click * 32767), -32768, 32767).astype("<i2")
    s[0] = 32767
    return 1, 19944, 16, s.tobytes()


def exploze_wav():
    """A loud noisy burst fading out: 41531 mono frames at 22000 Hz, 8-bit unsigned."""
    rate, n = 22000, 41531
    rng = np.random.default_rng(9)
    t = np.arange(n) / rate
    white = rng.standard_normal(n)
    # darker rumble: a couple of one-pole low-passes, opening less as it fades
    low = np.zeros(n)
    acc = 0.0
    for i in range(n):
        a = 0.05 + 0.5 * np.exp(-t[i] * 6)
        acc += a * (white[i] - acc)
        low[i] = acc
    low /= np.abs(low).max()
    crackle = white * (rng.random(n) > 0.985) * np.exp(-t * 3)
    thump = np.sin(2 * np.pi * (70 * t - 40 * t * t)) * np.exp(-t * 9)
    env = np.minimum(t / 0.003, 1) * (np.exp(-t * 2.2) * 0.85 + 0.15 * np.exp(-t * 0.9))
    env *= np.clip((t[-1] - t) / 0.25, 0, 1)
    sig = env * (0.9 * low + 0.25 * crackle) + 0.8 * thump
    sig = np.tanh(sig * 2.2) / np.tanh(2.2)
    s = np.clip(np.round(128 + sig * 127), 0, 255).astype(np.uint8)
    return 1, rate, 8, s.tobytes()


# ------------------------------------------------------------------ music

SR = 44100
# 102 bars of this tempo last 219 s: the game plays the music again every 220 s, and its play command
# rewinds only a track that has ended, so the track ends just before that.
BPM = 111.75
BEAT = 60.0 / BPM
BAR = 4 * BEAT


def midi(n):
    return 440.0 * 2 ** ((n - 69) / 12.0)


def _osc_saw(f, t, harmonics=10, roll=1.0):
    out = np.zeros_like(t)
    for k in range(1, harmonics + 1):
        if f * k > 12000:
            break
        out += np.sin(2 * np.pi * f * k * t) / k ** roll
    return out


def _adsr(n, a, d, s, r, hold):
    t = np.arange(n) / SR
    env = np.where(t < a, t / max(a, 1e-4), s + (1 - s) * np.exp(-(t - a) / max(d, 1e-4)))
    rel = np.clip(1 - (t - hold) / r, 0, 1)
    return env * np.where(t > hold, rel, 1)


class Track:
    def __init__(self, seconds):
        self.buf = np.zeros((int(seconds * SR) + SR * 4, 2))

    def add(self, start, mono, pan=0.0, gain=1.0):
        i = int(start * SR)
        n = len(mono)
        l, r = np.cos((pan + 1) * np.pi / 4), np.sin((pan + 1) * np.pi / 4)
        self.buf[i:i + n, 0] += mono * gain * l * 1.414
        self.buf[i:i + n, 1] += mono * gain * r * 1.414


def _bass(f, dur):
    n = int((dur + 0.05) * SR)
    t = np.arange(n) / SR
    w = _osc_saw(f, t, 8, 1.3) + 0.6 * np.sin(2 * np.pi * f * t)
    return w * _adsr(n, 0.005, 0.12, 0.55, 0.05, dur)


def _pad(freqs, dur):
    n = int((dur + 0.4) * SR)
    t = np.arange(n) / SR
    w = np.zeros(n)
    for f in freqs:
        for det in (-0.12, 0.12):
            w += _osc_saw(f * 2 ** (det / 12), t, 6, 1.8)
    return w * _adsr(n, 0.25, 0.6, 0.8, 0.4, dur) / len(freqs)


def _lead(f, dur):
    n = int((dur + 0.12) * SR)
    t = np.arange(n) / SR
    vib = 1 + 0.004 * np.sin(2 * np.pi * 5.5 * t) * np.clip(t / 0.2, 0, 1)
    ph = 2 * np.pi * f * np.cumsum(vib) / SR
    w = np.sin(ph) + 0.33 * np.sin(3 * ph) * 0.5 + 0.2 * np.sin(2 * ph) + 0.1 * np.sin(5 * ph)
    return w * _adsr(n, 0.012, 0.25, 0.6, 0.1, dur)


def _pluck(f, dur):
    n = int((dur + 0.2) * SR)
    t = np.arange(n) / SR
    w = np.sin(2 * np.pi * f * t) + 0.3 * np.sin(4 * np.pi * f * t)
    return w * np.exp(-t * 9)


def _kick():
    n = int(0.3 * SR)
    t = np.arange(n) / SR
    f = 45 + 90 * np.exp(-t * 30)
    return np.sin(2 * np.pi * np.cumsum(f) / SR) * np.exp(-t * 9)


def _snare(rng):
    n = int(0.22 * SR)
    t = np.arange(n) / SR
    noise = rng.standard_normal(n)
    noise = noise - np.concatenate([[0], noise[:-1]]) * 0.6
    return (0.55 * noise * np.exp(-t * 20) + 0.5 * np.sin(2 * np.pi * 185 * t) * np.exp(-t * 28))


def _hat(rng, open_=False):
    n = int((0.18 if open_ else 0.05) * SR)
    t = np.arange(n) / SR
    noise = rng.standard_normal(n)
    hp = noise - np.concatenate([[0], noise[:-1]])
    return hp * np.exp(-t * (18 if open_ else 70)) * 0.35


# D minor: Dm Bb F C | Gm Bb Dm C
PROG_A = [(50, "m"), (46, ""), (53, ""), (48, "")]
PROG_B = [(55, "m"), (46, ""), (50, "m"), (48, "")]
SCALE = [0, 2, 3, 5, 7, 8, 10]  # natural minor from D


def chord(root, kind):
    third = 3 if kind == "m" else 4
    return [root, root + third, root + 7]


def _phrase(rng, prog, bars):
    """A two-bar motif per chord pair, repeated with variation, in D minor."""
    notes = []
    rhythm_bank = [
        [1, 0.5, 0.5, 1, 1], [0.5, 0.5, 1, 0.5, 0.5, 1], [1.5, 0.5, 1, 1],
        [0.5, 0.5, 0.5, 0.5, 2], [1, 1, 0.5, 0.5, 1],
    ]
    motif = None
    for b in range(bars):
        root, kind = prog[b % len(prog)]
        tones = [n + 24 for n in chord(root, kind)] + [chord(root, kind)[0] + 36]
        if b % 4 == 0 or motif is None:
            rh = rhythm_bank[rng.integers(len(rhythm_bank))]
            steps = [int(rng.integers(-2, 3)) for _ in rh]
            motif = (rh, steps)
        rh, steps = motif
        pos = 0.0
        cur = tones[int(rng.integers(0, 3))]
        for i, (d, st) in enumerate(zip(rh, steps)):
            if i == 0 or d >= 1:
                cur = min(tones, key=lambda x: abs(x - (cur + st * 2)))
            else:
                deg = (cur - 62) % 12
                idx = min(range(7), key=lambda k: abs(SCALE[k] - deg))
                idx = (idx + (1 if st >= 0 else -1)) % 7
                cur = 62 + 12 * ((cur - 62) // 12) + SCALE[idx]
            cur = int(np.clip(cur, 62, 81))
            if b % 4 == 3 and i == len(rh) - 1:
                d = d  # phrase end: let it ring
            notes.append((b * 4 + pos, d * 0.92, cur))
            pos += d
    return notes


def song():
    """Just under 220 s: intro, A, B, A, breakdown, B, A, and an outro whose last two bars, without drums,
    lead back to the intro's start."""
    rng = np.random.default_rng(2024)
    sections = [("intro", 8), ("A", 16), ("B", 16), ("A", 16), ("break", 8), ("B2", 16), ("A", 16),
                ("outro", 6)]
    total_bars = sum(b for _, b in sections)
    tr = Track(total_bars * BAR)
    kick, hats = _kick(), [_hat(rng) for _ in range(4)]
    ohat = _hat(rng, True)
    snares = [_snare(rng) for _ in range(3)]
    lead_a = _phrase(np.random.default_rng(7), PROG_A, 8)
    lead_b = _phrase(np.random.default_rng(12), PROG_B, 8)
    lead_b2 = _phrase(np.random.default_rng(19), PROG_B, 8)
    bar0 = 0
    for name, bars in sections:
        for b in range(bars):
            t0 = (bar0 + b) * BAR
            part = "B" if name == "B2" else name  # the second B: the same chords, another tune
            prog = PROG_B if part == "B" else PROG_A
            root, kind = prog[b % 4]
            ch = chord(root, kind)
            # pad
            pad_gain = 0.16 if name in ("intro", "break", "outro") else 0.12
            tr.add(t0, _pad([midi(n + 12) for n in ch], BAR * 0.98), pan=0.0, gain=pad_gain)
            # bass
            if name != "break":
                pattern = [0, 0, 12, 0, 0, 7, 12, 0]
                for k, iv in enumerate(pattern):
                    if name == "intro" and b < 4 and k % 2:
                        continue
                    tr.add(t0 + k * BEAT / 2, _bass(midi(root - 12 + iv), BEAT / 2 * 0.85),
                           gain=0.22)
            # arpeggio in B and breakdown
            if part in ("B", "break"):
                arp = ch + [ch[0] + 12]
                for k in range(8):
                    n = arp[[0, 1, 2, 3, 2, 1, 2, 3][k]] + 12
                    tr.add(t0 + k * BEAT / 2, _pluck(midi(n), BEAT / 2),
                           pan=-0.4 if k % 2 else 0.4, gain=0.09)
            # drums
            drums = part in ("A", "B") or (name == "intro" and b >= 4) or (name == "outro" and b < bars - 2)
            if drums:
                for k in range(4):
                    if k in (0, 2) or (k == 3 and b % 2 and name != "intro"):
                        off = BEAT * 0.5 if k == 3 else 0
                        tr.add(t0 + k * BEAT + off, kick, gain=0.5)
                    if k in (1, 3) and name != "intro":
                        tr.add(t0 + k * BEAT, snares[(b + k) % 3], gain=0.26)
                for k in range(8):
                    h = ohat if (k == 7 and b % 4 == 3) else hats[k % 4]
                    tr.add(t0 + k * BEAT / 2, h, pan=0.3, gain=0.16 if k % 2 else 0.22)
                if b % 8 == 7 and part in ("A", "B"):
                    for k in range(4):
                        tr.add(t0 + 3 * BEAT + k * BEAT / 4, snares[k % 3], gain=0.12 + 0.04 * k)
            # lead
            if part in ("A", "B", "break"):
                mel = lead_b2 if name == "B2" else lead_b if name == "B" else lead_a
                lb = b % 8
                g = 0.11 if name != "break" else 0.07
                for beat, dur, n in mel:
                    if lb * 4 <= beat < lb * 4 + 4:
                        when = t0 + (beat - lb * 4) * BEAT
                        note = _lead(midi(n), dur * BEAT)
                        tr.add(when, note, gain=g)
                        tr.add(when + BEAT * 0.75, note, pan=-0.6, gain=g * 0.3)
                        tr.add(when + BEAT * 1.5, note, pan=0.6, gain=g * 0.15)
        bar0 += bars
    out = tr.buf[: int(total_bars * BAR * SR)]
    # short room reverb: a few feedback-free taps
    wet = np.zeros_like(out)
    for d, g in ((0.031, 0.22), (0.047, 0.18), (0.071, 0.14), (0.113, 0.1), (0.167, 0.07)):
        k = int(d * SR)
        wet[k:, 0] += out[:-k, 1] * g
        wet[k:, 1] += out[:-k, 0] * g
    out = out + wet
    out = np.tanh(out * 1.1)
    out *= 0.89 / np.abs(out).max()
    return out


def to_pcm16(stereo):
    return np.clip(np.round(stereo * 32767), -32768, 32767).astype("<i2").tobytes()
