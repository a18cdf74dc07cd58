#!/usr/bin/env python3
"""Writes the game's placeholder sound clips to assets/audio as small mono 16-bit PCM WAVs.

The clips are synthesised, so they can be made again at any time:
    python3 tools/make_audio_clips.py [ASSETS_DIR]
The output is the same on every run (fixed random seed).
"""
import math
import os
import random
import struct
import sys
import wave

EFFECT_RATE = 16000
MUSIC_RATE = 11025


def write(folder, name, rate, samples):
    path = os.path.join(folder, name + ".wav")
    frames = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32000)) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)
    print(f"{path}: {len(samples) / rate:.2f} s")


def thump(t, start, freq, decay):
    if t < start:
        return 0.0
    u = t - start
    return math.sin(2 * math.pi * freq * u) * math.exp(-u * decay)


def heartbeat(rate):
    # Two beats of lub-dub, one a second.
    out = []
    for i in range(int(rate * 2.0)):
        t = i / rate
        beat = t % 1.0
        out.append(0.9 * thump(beat, 0.0, 55, 18) + 0.6 * thump(beat, 0.22, 48, 20))
    return out


def shot(rate, rng):
    out = []
    for i in range(int(rate * 0.35)):
        t = i / rate
        noise = rng.uniform(-1, 1) * math.exp(-t * 22)
        out.append(0.8 * noise + 0.5 * thump(t, 0.0, 90, 25))
    return out


def explosion(rate, rng):
    out, low = [], 0.0
    for i in range(int(rate * 1.2)):
        t = i / rate
        low += (rng.uniform(-1, 1) - low) * 0.08  # low-passed rumble
        out.append(2.5 * low * math.exp(-t * 3.5) + 0.4 * thump(t, 0.0, 40, 6))
    return out


def glass_break(rate, rng):
    out = []
    for i in range(int(rate * 0.5)):
        t = i / rate
        tinkle = sum(math.sin(2 * math.pi * f * t) for f in (2900, 3700, 5100)) / 3
        crackle = rng.uniform(-1, 1) if rng.random() < 0.3 else 0.0
        out.append((0.5 * tinkle + 0.5 * crackle) * math.exp(-t * 9))
    return out


def tune(rate, notes, step, tone):
    """Notes are semitones above A3 (None for a rest), each `step` seconds long."""
    out = []
    for n in notes:
        for i in range(int(rate * step)):
            t = i / rate
            if n is None:
                out.append(0.0)
                continue
            f = 220.0 * 2 ** (n / 12)
            env = min(1.0, t * 40) * math.exp(-t * 2.5)
            out.append(tone * env * (math.sin(2 * math.pi * f * t) + 0.3 * math.sin(4 * math.pi * f * t)))
    return out


def suspense_music(rate):
    # A low pulsing drone that loops without a click (whole periods in 2 s).
    out = []
    for i in range(int(rate * 2.0)):
        t = i / rate
        pulse = 0.6 + 0.4 * math.sin(2 * math.pi * 2 * t)
        out.append(0.35 * pulse * (math.sin(2 * math.pi * 55 * t) + 0.5 * math.sin(2 * math.pi * 82.5 * t)))
    return out


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets")
    folder = os.path.join(root, "audio")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20240611)
    write(folder, "heartbeat", EFFECT_RATE, heartbeat(EFFECT_RATE))
    write(folder, "shot", EFFECT_RATE, shot(EFFECT_RATE, rng))
    write(folder, "explosion", EFFECT_RATE, explosion(EFFECT_RATE, rng))
    write(folder, "glass_break", EFFECT_RATE, glass_break(EFFECT_RATE, rng))
    write(folder, "suspense_music", MUSIC_RATE, suspense_music(MUSIC_RATE))
    write(folder, "main_music", MUSIC_RATE, tune(MUSIC_RATE, [0, 3, 7, 10, 7, 3, 5, None], 0.25, 0.35))
    write(folder, "end_music", MUSIC_RATE, tune(MUSIC_RATE, [0, 4, 7, 12, 16, None], 0.3, 0.4))


if __name__ == "__main__":
    main()
