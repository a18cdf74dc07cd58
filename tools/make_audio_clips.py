#!/usr/bin/env python3
"""Synthesises every sound of the game into assets/audio as mono 16-bit PCM WAVs.

    python3 tools/make_audio_clips.py [ASSETS_DIR]

Nothing is recorded or downloaded: shots, breakage and blasts are shaped noise and swept sines,
the music is plucked strings (Karplus-Strong), a whistle and a low drum. Each clip draws its
noise from its own generator seeded with the clip's name, so the files are the same on every
run and changing one clip leaves the others alone.

The mix is set here, not in the scenes: the level plays music and effects on one shared source
at full volume, so each clip is normalised to its own peak. Effects peak a few dB under full
scale and music well under them, so that a shot over the music stays clear of the mixer's
clamp and stands out. The table printed at the end gives each clip's peak and loudness.
"""
import array
import math
import os
import random
import sys
import wave

SEED = 20240611
FX_RATE = 22050
MUSIC_RATE = 22050
DRONE_RATE = 16000  # the suspense loop holds nothing above a few kHz
TWO_PI = 2 * math.pi


# ---- building blocks -------------------------------------------------------------------------


def zeros(n):
    return [0.0] * n


def rng_for(name):
    return random.Random(f"{SEED}:{name}")


def noise(n, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def lowpass(x, fc, rate):
    """One pole; cheap and without ringing, which is what rumble and tails want."""
    a = 1.0 - math.exp(-TWO_PI * fc / rate)
    y, out = 0.0, []
    for s in x:
        y += a * (s - y)
        out.append(y)
    return out


def highpass(x, fc, rate):
    low = lowpass(x, fc, rate)
    return [s - l for s, l in zip(x, low)]


def bandpass(x, fc, q, rate):
    """Two-pole resonator (constant peak gain), for the ring of metal, glass and wood."""
    w = TWO_PI * fc / rate
    alpha = math.sin(w) / (2 * q)
    b0, b2 = alpha, -alpha
    a0, a1, a2 = 1 + alpha, -2 * math.cos(w), 1 - alpha
    b0, b2, a1, a2 = b0 / a0, b2 / a0, a1 / a0, a2 / a0
    x1 = x2 = y1 = y2 = 0.0
    out = []
    for s in x:
        y = b0 * s + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1 = x1, s
        y2, y1 = y1, y
        out.append(y)
    return out


def decay_env(n, rate, seconds, attack=0.0):
    """Exponential decay to 1/e after `seconds`, after a linear attack."""
    out = []
    for i in range(n):
        t = i / rate
        a = min(1.0, t / attack) if attack > 0 else 1.0
        out.append(a * math.exp(-t / seconds))
    return out


def times(x, env):
    return [s * e for s, e in zip(x, env)]


def add(into, sig, start=0, gain=1.0, wrap=False):
    """Adds `sig` from sample `start`; with `wrap` what runs past the end comes round to the
    start, which is how the loops stay seamless."""
    n = len(into)
    for i, s in enumerate(sig):
        j = start + i
        if j >= n:
            if not wrap:
                break
            j %= n
        into[j] += gain * s


def sweep(n, rate, f_start, f_end, speed):
    """A sine whose pitch falls from f_start towards f_end at `speed` per second: a thump."""
    out, phase = [], 0.0
    for i in range(n):
        t = i / rate
        f = f_end + (f_start - f_end) * math.exp(-t * speed)
        phase += TWO_PI * f / rate
        out.append(math.sin(phase))
    return out


def saturate(x, drive):
    k = math.tanh(drive)
    return [math.tanh(drive * s) / k for s in x]


def echoes(x, rate, taps, fc):
    """Delayed, darker copies: the slap of a shot off the buildings across the street."""
    out = list(x)
    dark = lowpass(x, fc, rate)
    for delay, gain in taps:
        add(out, dark, int(delay * rate), gain)
    return out


def fade_out(x, rate, seconds):
    n = min(len(x), int(seconds * rate))
    for i in range(n):
        x[len(x) - n + i] *= 0.5 * (1 + math.cos(math.pi * (i + 1) / n))
    return x


def rotate(x, lead):
    """The last `lead` samples of a loop moved to its front: the same loop, another seam."""
    return x[len(x) - lead:] + x[:len(x) - lead]


def normalise(x, peak):
    top = max(abs(s) for s in x) or 1.0
    return [s * peak / top for s in x]


def dc_block(x, rate):
    return highpass(x, 20, rate)


# ---- gunfire ---------------------------------------------------------------------------------


def gunshot(rate, seconds, rng, crack_fc, body_fc, body_decay, thump, tail_decay, taps, drive):
    """Crack, body, thump and tail; `thump` is (from Hz, to Hz, fall speed, decay s, gain)."""
    n = int(rate * seconds)
    out = zeros(n)
    crack_n = int(0.005 * rate)
    crack = highpass(noise(crack_n, rng), crack_fc, rate)
    add(out, [s * (1 - i / crack_n) for i, s in enumerate(crack)], 0, 1.2)
    body = lowpass(noise(n, rng), body_fc, rate)
    add(out, times(body, decay_env(n, rate, body_decay, 0.0005)), 0, 2.2)
    f0, f1, speed, decay, gain = thump
    add(out, times(sweep(n, rate, f0, f1, speed), decay_env(n, rate, decay, 0.001)), 0, gain)
    tail = lowpass(noise(n, rng), body_fc * 0.35, rate)
    add(out, times(tail, decay_env(n, rate, tail_decay, 0.01)), 0, 1.6)
    out = echoes(out, rate, taps, body_fc * 0.5)
    out = saturate(dc_block(out, rate), drive)
    return fade_out(out, rate, min(0.08, seconds * 0.3))


def pistol_a(rate, rng):
    # Kept at 0.35 s: the tests of the audio module time a one-shot by this clip.
    return gunshot(rate, 0.35, rng, 3000, 2600, 0.018, (170, 60, 40, 0.045, 0.9), 0.07,
                   [(0.11, 0.22), (0.19, 0.1)], 2.0)


def pistol_b(rate, rng):
    # Brighter and snappier, a short barrel.
    return gunshot(rate, 0.42, rng, 4200, 3600, 0.012, (210, 80, 55, 0.03, 0.7), 0.05,
                   [(0.09, 0.25), (0.15, 0.12), (0.27, 0.06)], 2.4)


def pistol_c(rate, rng):
    # The heavy revolver: more thump, a longer slap.
    return gunshot(rate, 0.55, rng, 2400, 2000, 0.026, (140, 48, 30, 0.07, 1.2), 0.1,
                   [(0.14, 0.28), (0.26, 0.14), (0.4, 0.06)], 2.2)


def rifle(rate, rng):
    # The enemies' long gun, heard from across the street: a deep boom that rolls away.
    taps = [(0.16, 0.35), (0.3, 0.25), (0.47, 0.16), (0.66, 0.1), (0.88, 0.05)]
    return gunshot(rate, 1.3, rng, 1800, 1500, 0.04, (110, 38, 18, 0.12, 1.3), 0.22, taps, 2.6)


def ricochet(rate, rng, seconds, f_start, f_end, wobble):
    """The whine of a bullet glancing off: a falling tone with a little noise around it."""
    n = int(rate * seconds)
    out = zeros(n)
    tick_n = int(0.003 * rate)
    add(out, highpass(noise(tick_n, rng), 3500, rate), 0, 0.8)
    phase, tone = 0.0, []
    wob_rate = rng.uniform(17, 29)
    for i in range(n):
        t = i / rate
        f = f_start * (f_end / f_start) ** (t / seconds)
        f *= 1 + wobble * math.sin(TWO_PI * wob_rate * t)
        phase += TWO_PI * f / rate
        tone.append(math.sin(phase) + 0.25 * math.sin(2 * phase))
    hiss = bandpass(noise(n, rng), (f_start + f_end) / 2, 2.0, rate)
    env = [min(1.0, i / (0.012 * rate)) * (1 - i / n) ** 1.6 for i in range(n)]
    add(out, times(tone, env), 0, 0.5)
    add(out, times(hiss, env), 0, 0.9)
    return fade_out(out, rate, 0.03)


# ---- breakage, blasts, bodies ----------------------------------------------------------------


def glass_break(rate, rng):
    n = int(rate * 0.9)
    out = zeros(n)
    impact_n = int(0.02 * rate)
    impact = highpass(noise(impact_n, rng), 2500, rate)
    add(out, times(impact, decay_env(impact_n, rate, 0.006)), 0, 1.0)
    # Shards ringing as they fall and land: short high partials, thinning out.
    for _ in range(70):
        start = int(rate * min(0.8, rng.expovariate(1 / 0.12)))
        f = rng.uniform(2400, 7800)
        length = int(rate * rng.uniform(0.02, 0.09))
        decay = length / rate / 3
        ring = [math.sin(TWO_PI * f * i / rate) * math.exp(-i / rate / decay)
                for i in range(length)]
        add(out, ring, start, rng.uniform(0.1, 0.35) * math.exp(-start / rate / 0.35))
    crackle = highpass(noise(n, rng), 4000, rate)
    add(out, times(crackle, decay_env(n, rate, 0.08)), 0, 0.3)
    return fade_out(dc_block(out, rate), rate, 0.05)


def wood_splinter(rate, rng):
    """A wooden load smashing: a hollow knock, then splinters cracking off."""
    n = int(rate * 0.95)
    out = zeros(n)
    knock = times(bandpass(noise(n, rng), 320, 3.0, rate), decay_env(n, rate, 0.05, 0.001))
    add(out, knock, 0, 3.5)
    add(out, times(sweep(n, rate, 130, 55, 25), decay_env(n, rate, 0.08, 0.001)), 0, 0.8)
    for _ in range(90):
        start = int(rate * min(0.85, rng.expovariate(1 / 0.11)))
        length = int(rate * rng.uniform(0.002, 0.012))
        burst = bandpass(noise(length, rng), rng.uniform(500, 3200), rng.uniform(2, 6), rate)
        burst = times(burst, [1 - i / length for i in range(length)])
        add(out, burst, start, rng.uniform(0.6, 2.2) * math.exp(-start / rate / 0.3))
    return fade_out(saturate(dc_block(out, rate), 1.5), rate, 0.06)


def explosion(rate, rng):
    n = int(rate * 1.8)
    out = zeros(n)
    crack_n = int(0.008 * rate)
    add(out, highpass(noise(crack_n, rng), 1500, rate), 0, 1.0)
    add(out, times(sweep(n, rate, 90, 32, 9), decay_env(n, rate, 0.35, 0.004)), 0, 1.1)
    rumble = lowpass(lowpass(noise(n, rng), 260, rate), 400, rate)
    swell = [1 + 0.35 * math.sin(TWO_PI * 3.1 * i / rate + 1.3) for i in range(n)]
    add(out, times(times(rumble, swell), decay_env(n, rate, 0.5, 0.01)), 0, 9.0)
    # Debris pattering down after the blast.
    for _ in range(45):
        start = int(rate * rng.uniform(0.15, 1.3))
        length = int(rate * rng.uniform(0.003, 0.02))
        bit = bandpass(noise(length, rng), rng.uniform(400, 2500), 3, rate)
        add(out, times(bit, [1 - i / length for i in range(length)]), start,
            rng.uniform(0.2, 0.8) * math.exp(-start / rate / 0.6))
    out = echoes(out, rate, [(0.21, 0.3), (0.43, 0.15)], 500)
    return fade_out(saturate(dc_block(out, rate), 2.2), rate, 0.25)


def body_fall(rate, rng):
    """A body hitting the dirt: a dull thud, the limbs a moment later, a little dust."""
    n = int(rate * 0.7)
    out = zeros(n)
    for start, gain, f in ((0.0, 1.0, 75), (0.11, 0.45, 95), (0.19, 0.25, 110)):
        s = int(start * rate)
        m = n - s
        thud = lowpass(lowpass(noise(m, rng), 180, rate), 250, rate)
        add(out, times(thud, decay_env(m, rate, 0.05, 0.002)), s, 6.0 * gain)
        add(out, times(sweep(m, rate, f * 1.6, f, 30), decay_env(m, rate, 0.06, 0.002)), s, gain)
    dust = highpass(lowpass(noise(n, rng), 3000, rate), 600, rate)
    add(out, times(dust, decay_env(n, rate, 0.15, 0.03)), 0, 0.25)
    return fade_out(dc_block(out, rate), rate, 0.08)


def heartbeat(rate, rng):
    # Two beats of lub-dub, one a second, over exactly two seconds so it can follow itself.
    n = int(rate * 2.0)
    out = zeros(n)
    for beat in (0.0, 1.0):
        for offset, gain, f in ((0.0, 1.0, 58), (0.24, 0.65, 70)):
            s = int((beat + offset) * rate)
            m = min(n - s, int(0.4 * rate))
            tone = times(sweep(m, rate, f * 1.5, f, 35), decay_env(m, rate, 0.07, 0.008))
            thud = times(lowpass(noise(m, rng), 120, rate), decay_env(m, rate, 0.04, 0.004))
            add(out, tone, s, gain)
            add(out, thud, s, 3.0 * gain)
    return dc_block(out, rate)


def countdown_tick(rate, rng):
    """A revolver's hammer being drawn back: two small metal clicks."""
    n = int(rate * 0.16)
    out = zeros(n)
    for start, f, gain in ((0.0, 2900, 0.6), (0.055, 2100, 1.0)):
        s = int(start * rate)
        m = int(0.04 * rate)
        click = bandpass(noise(m, rng), f, 9, rate)
        add(out, times(click, decay_env(m, rate, 0.006, 0.0003)), s, gain)
        add(out, highpass(noise(int(0.001 * rate), rng), 4000, rate), s, 0.3 * gain)
    return fade_out(out, rate, 0.02)


# ---- instruments -----------------------------------------------------------------------------


def midi_hz(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def pluck(rate, rng, note, seconds, bright=0.5, damp=0.996, pick=0.2):
    """Karplus-Strong string: a noise burst circulating in a delay line that averages itself
    darker each round. `pick` notches the burst like picking near the bridge, the twang. An
    all-pass in the loop supplies the fraction of a sample that keeps the strings in tune with
    the whistle."""
    period = rate / midi_hz(note) - 0.5  # the averaging adds half a sample
    whole = max(2, int(period - 0.1))
    frac = period - whole
    c = (1 - frac) / (1 + frac)
    burst = lowpass(noise(whole, rng), 1500 + 9000 * bright, rate)
    p = max(1, int(whole * pick))
    n = int(rate * seconds)
    out = [burst[i] - 0.8 * burst[i - p] for i in range(min(whole, n))] + [0.0] * max(0, n - whole)
    x1 = y1 = 0.0
    for i in range(whole, n):
        a = damp * 0.5 * (out[i - whole] + out[i - whole - 1])
        y1 = c * a + x1 - c * y1
        x1 = a
        out[i] = y1
    # A short release so a held note never stops on a click.
    release = min(n, int(0.03 * rate))
    for i in range(release):
        out[n - release + i] *= 1 - (i + 1) / release
    return out


def strum(rate, rng, notes, seconds, spread=0.018, **kw):
    out = zeros(int(rate * (seconds + spread * len(notes))))
    for k, note in enumerate(notes):
        add(out, pluck(rate, rng, note, seconds, **kw), int(k * spread * rate), 1 / len(notes) ** 0.5)
    return out


def whistle(rate, rng, notes, step):
    """Notes are (start beat, beats, midi or None); the pitch glides into each note, with a
    vibrato that comes in as the note is held and a breath of noise under it."""
    total = max(b + l for b, l, _ in notes)
    n = int(rate * (total * step + 0.3))
    out = zeros(n)
    breath = bandpass(noise(n, rng), 1800, 0.8, rate)
    phase, f = 0.0, None
    amp = 0.0
    events = sorted(notes)
    k = 0
    target, note_start, note_end = None, 0.0, 0.0
    for i in range(n):
        t = i / rate
        while k < len(events) and events[k][0] * step <= t:
            b, length, note = events[k]
            target = None if note is None else midi_hz(note)
            note_start, note_end = b * step, (b + length) * step
            k += 1
        sounding = target is not None and t < note_end - 0.03
        if sounding:
            f = target if f is None else f + (target - f) * min(1.0, 25.0 / rate * 6)
        amp += ((1.0 if sounding else 0.0) - amp) * (1 - math.exp(-1 / (0.025 * rate)))
        if f is None:
            continue
        held = max(0.0, t - note_start - 0.15)
        vib = 1 + 0.007 * min(1.0, held * 3) * math.sin(TWO_PI * 5.6 * t)
        phase += TWO_PI * f * vib / rate
        out[i] = amp * (math.sin(phase) + 0.04 * math.sin(2 * phase) + 0.06 * breath[i])
    return out


def drum(rate, rng, seconds=0.7, f_start=120, f_end=52):
    """The low drum: a falling skin tone and the thump of the beater."""
    n = int(rate * seconds)
    out = times(sweep(n, rate, f_start, f_end, 14), decay_env(n, rate, 0.22, 0.002))
    add(out, times(lowpass(noise(n, rng), 400, rate), decay_env(n, rate, 0.03, 0.001)), 0, 1.5)
    return fade_out(out, rate, 0.05)


def woodblock(rate, rng):
    n = int(rate * 0.08)
    out = [math.sin(TWO_PI * 820 * i / rate) + 0.5 * math.sin(TWO_PI * 1350 * i / rate)
           for i in range(n)]
    out = times(out, decay_env(n, rate, 0.012, 0.0005))
    add(out, highpass(noise(int(0.002 * rate), rng), 2000, rate), 0, 0.4)
    return out


# ---- music -----------------------------------------------------------------------------------

BEAT = 0.6  # 100 beats a minute

# An A-minor ballad over a falling line: Am, G, F, E and back.
CHORDS = {
    "Am": (45, (57, 60, 64, 69)),
    "G": (43, (55, 59, 62, 67)),
    "F": (41, (53, 57, 60, 65)),
    "E": (40, (52, 56, 59, 64)),
}
BARS = ["Am", "G", "F", "E", "Am", "G", ("F", "E"), "Am"]
# The whistled tune, (beat within the bar, beats, note) per bar.
TUNE = [
    [(0, 1, 76), (1, 3, 81)],
    [(0, 0.5, 79), (0.5, 0.5, 77), (1, 1, 76), (2, 2, 74)],
    [(0, 1, 72), (1, 0.5, 74), (1.5, 0.5, 76), (2, 1, 77), (3, 1, 81)],
    [(0, 2.5, 80), (2.5, 1.5, 76)],
    [(0, 1.5, 81), (1.5, 0.5, 76), (2, 1, 81), (3, 1, 83)],
    [(0, 2, 84), (2, 1, 83), (3, 1, 79)],
    [(0, 1, 81), (1, 1, 77), (2, 1, 80), (3, 1, 83)],
    [(0, 3, 81)],
]


def bar_chords(bar):
    return bar if isinstance(bar, tuple) else (bar, bar)


def guitar_bar(out, rate, rng, bar, start, wrap):
    """Bass on the beat, chord tones on the off-beats: the plodding gait of a horse."""
    halves = bar_chords(bar)
    for beat in range(4):
        bass, tones = CHORDS[halves[beat // 2]]
        s = start + int(beat * BEAT * rate)
        low = bass if beat % 2 == 0 else bass + 7
        add(out, pluck(rate, rng, low, 1.2, bright=0.35, damp=0.997), s, 0.9, wrap)
        for k, tone in enumerate((tones[1 + beat % 2], tones[2 + beat % 2])):
            off = s + int((0.5 + 0.25 * k) * BEAT * rate)
            add(out, pluck(rate, rng, tone, 0.5, bright=0.7, damp=0.994, pick=0.12), off, 0.35, wrap)


def theme(rate, bars, loop, tail=1.5):
    """The western theme over the given bars; with `loop` the tails wrap round to the start."""
    rng = rng_for("theme")
    bar_n = int(4 * BEAT * rate)
    n = bar_n * len(bars) + (0 if loop else int(tail * rate))
    out = zeros(n)
    kick = drum(rate, rng)
    soft = drum(rate, rng, 0.5, 150, 70)
    block = woodblock(rate, rng)
    tune = []
    for k, index in enumerate(bars):
        start = k * bar_n
        guitar_bar(out, rate, rng, BARS[index], start, loop)
        add(out, kick, start, 0.9, loop)
        add(out, soft, start + int(2 * BEAT * rate), 0.45, loop)
        for beat in (1, 3):
            add(out, block, start + int(beat * BEAT * rate), 0.12, loop)
        tune += [(4 * k + b, length, note) for b, length, note in TUNE[index]]
    if index == len(BARS) - 1:  # the turnaround drum fill into the top
        for b in (2.5, 3, 3.5):
            add(out, soft, (len(bars) - 1) * bar_n + int(b * BEAT * rate), 0.35, loop)
    add(out, whistle(rate, rng, tune, BEAT), 0, 0.5, loop)
    if loop:
        # The file starts a quarter beat before the top, in the tune's one rest, so the seam
        # falls between notes rather than on an attack.
        return rotate(out, int(0.25 * BEAT * rate))
    return fade_out(dc_block(out, rate), rate, tail * 0.8)


def suspense_music(rate):
    """Twenty seconds that follow on from themselves: a low open fifth breathing slowly, a
    string's low note falling a semitone every bar, a drum like a distant heart, a high thin
    tone. Every held tone makes whole cycles in the loop and every note's tail wraps round."""
    rng = rng_for("suspense")
    seconds = 20.0
    n = int(rate * seconds)
    out = zeros(n)
    for i in range(n):
        t = i / rate
        breathe = 0.65 + 0.35 * math.sin(TWO_PI * t / 4.0)  # five breaths a loop
        shimmer = 0.5 - 0.5 * math.cos(TWO_PI * t / 10.0)
        out[i] = (breathe * (math.sin(TWO_PI * 55 * t) + 0.5 * math.sin(TWO_PI * 82.5 * t))
                  + 0.04 * shimmer * math.sin(TWO_PI * 1320 * t + 2 * math.sin(TWO_PI * 0.5 * t)))
    beat = drum(rate, rng, 0.8, 90, 45)
    for k in range(16):  # one every 1.25 s
        add(out, beat, int(k * 1.25 * rate), 0.55 if k % 2 == 0 else 0.3, True)
    for k, note in enumerate((45, 44, 43, 42, 43, 44, 45, 40)):
        add(out, pluck(rate, rng, note, 2.4, bright=0.3, damp=0.998), int(k * 2.5 * rate), 0.9, True)
    return rotate(out, int(0.3 * rate))  # the seam between two drum beats


def end_music(rate):
    """The shooting: a drum roll building into a strummed chord under a high whistled A."""
    rng = rng_for("end")
    n = int(rate * 5.0)
    out = zeros(n)
    hit = drum(rate, rng, 0.6, 140, 60)
    t, gap = 0.0, 0.24
    while t < 1.6:
        add(out, hit, int(t * rate), 0.35 + 0.4 * t / 1.6)
        t += gap
        gap = max(0.07, gap * 0.85)
    s = int(1.7 * rate)
    add(out, drum(rate, rng, 1.2, 100, 40), s, 1.2)
    add(out, strum(rate, rng, (45, 52, 57, 60, 64, 69), 2.8, bright=0.6), s, 1.4)
    add(out, whistle(rate, rng, [(0, 2.2, 81), (2.2, 1.4, 76)], 1.0), s, 0.45)
    return fade_out(dc_block(out, rate), rate, 0.8)


def sting(rate, name, chord_notes, tune, drum_at, spread):
    rng = rng_for(name)
    n = int(rate * 3.2)
    out = zeros(n)
    add(out, strum(rate, rng, chord_notes, 2.6, spread=spread, bright=0.65), 0, 1.4)
    add(out, whistle(rate, rng, tune, 1.0), int(0.1 * rate), 0.5)
    for at, gain in drum_at:
        add(out, drum(rate, rng), int(at * rate), gain)
    return fade_out(dc_block(out, rate), rate, 0.6)


def success_sting(rate):
    # A major chord rolled upwards and a whistle leaping up to it.
    return sting(rate, "success", (45, 52, 57, 61, 64, 69, 73), [(0, 0.18, 76), (0.18, 0.18, 81),
                 (0.36, 1.8, 85)], [(0.0, 0.8), (0.36, 0.9)], 0.045)


def fail_sting(rate):
    # The whistle sags down a semitone at a time over a dark low chord.
    return sting(rate, "fail", (38, 45, 50, 53, 57), [(0, 0.45, 74), (0.45, 0.45, 73),
                 (0.9, 0.45, 72), (1.35, 1.3, 71)], [(0.0, 0.9), (1.35, 0.7)], 0.03)


# ---- the whole set ---------------------------------------------------------------------------

# (name, rate, peak, make): the peak is the mix level of the clip.
CLIPS = [
    # Gunfire is the loudest thing in the game.
    ("shot", 16000, 0.7, lambda r: pistol_a(r, rng_for("shot"))),
    ("pistol_snap", FX_RATE, 0.68, lambda r: pistol_b(r, rng_for("pistol_snap"))),
    ("pistol_heavy", FX_RATE, 0.72, lambda r: pistol_c(r, rng_for("pistol_heavy"))),
    # Several enemies fire together, so their gun sits lower.
    ("rifle_shot", FX_RATE, 0.5, lambda r: rifle(r, rng_for("rifle_shot"))),
    ("ricochet_1", FX_RATE, 0.35, lambda r: ricochet(r, rng_for("ricochet_1"), 0.55, 3400, 1300, 0.02)),
    ("ricochet_2", FX_RATE, 0.35, lambda r: ricochet(r, rng_for("ricochet_2"), 0.75, 2600, 900, 0.035)),
    ("glass_break", FX_RATE, 0.6, lambda r: glass_break(r, rng_for("glass_break"))),
    ("wood_splinter", FX_RATE, 0.6, lambda r: wood_splinter(r, rng_for("wood_splinter"))),
    ("explosion", FX_RATE, 0.8, lambda r: explosion(r, rng_for("explosion"))),
    ("body_fall", FX_RATE, 0.5, lambda r: body_fall(r, rng_for("body_fall"))),
    ("heartbeat", FX_RATE, 0.55, lambda r: heartbeat(r, rng_for("heartbeat"))),
    ("countdown_tick", FX_RATE, 0.5, lambda r: countdown_tick(r, rng_for("countdown_tick"))),
    ("success_sting", MUSIC_RATE, 0.5, success_sting),
    ("fail_sting", MUSIC_RATE, 0.5, fail_sting),
    # Music stays under the effects; the menu has nothing else to make room for.
    ("menu_theme", MUSIC_RATE, 0.45, lambda r: theme(r, list(range(8)), loop=True)),
    ("main_music", MUSIC_RATE, 0.32, lambda r: theme(r, [0, 1, 2, 7], loop=False)),
    ("suspense_music", DRONE_RATE, 0.26, suspense_music),
    ("end_music", MUSIC_RATE, 0.36, end_music),
]


def db(x):
    return 20 * math.log10(x) if x > 0 else -120.0


def loudness(x, rate):
    """Peak, RMS over the whole clip and RMS of its loudest 50 ms, in dB of full scale."""
    peak = max(abs(s) for s in x)
    rms = math.sqrt(sum(s * s for s in x) / len(x))
    w = max(1, int(0.05 * rate))
    sq = [s * s for s in x]
    run = sum(sq[:w])
    best = run
    for i in range(w, len(sq)):
        run += sq[i] - sq[i - w]
        best = max(best, run)
    return db(peak), db(rms), db(math.sqrt(max(best, 0) / w))


def write(folder, name, rate, samples):
    pcm = array.array("h", (int(round(max(-1.0, min(1.0, s)) * 32767)) for s in samples))
    if sys.byteorder != "little":
        pcm.byteswap()
    path = os.path.join(folder, name + ".wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())
    return path


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets")
    folder = os.path.join(root, "audio")
    os.makedirs(folder, exist_ok=True)
    print(f"{'clip':<16}{'rate':>7}{'seconds':>9}{'peak dB':>9}{'RMS dB':>8}{'50ms dB':>9}{'KB':>6}")
    for name, rate, peak, make in CLIPS:
        samples = normalise(make(rate), peak)
        path = write(folder, name, rate, samples)
        p, rms, short = loudness(samples, rate)
        kb = os.path.getsize(path) // 1024
        print(f"{name:<16}{rate:>7}{len(samples) / rate:>9.2f}{p:>9.1f}{rms:>8.1f}{short:>9.1f}{kb:>6}")


if __name__ == "__main__":
    main()
