#!/usr/bin/env python3
"""Draws the eight call tones the user can choose, as short mono WAV files that loop cleanly.

Usage: make_call_tones.py OUTPUT_FOLDER

Each tone is a few notes that begin and end in silence, so a player looping the file has no click
at the seam and a short pause between rings. The files are made at build time, always the same
bytes for the same script, so nothing binary is kept in the repository.
"""

import math
import os
import struct
import sys
import wave

RATE = 44100


def note(frequency, seconds, partials=((1.0, 1.0),), attack=0.01, decay=None, vibrato=0.0, glide_to=None):
    """Samples (floats in -1..1) of one note: a sum of partials (ratio, weight) under an envelope.

    With `decay` the note rings out exponentially (a bell); otherwise it holds and fades at the end.
    `glide_to` slides the pitch linearly to that frequency over the note."""
    count = int(seconds * RATE)
    total = sum(weight for _, weight in partials)
    samples = []
    phase = [0.0] * len(partials)
    release = min(0.04, seconds / 4)
    for i in range(count):
        t = i / RATE
        f = frequency if glide_to is None else frequency + (glide_to - frequency) * (i / count)
        if vibrato:
            f *= 1.0 + vibrato * math.sin(2 * math.pi * 5.5 * t)
        value = 0.0
        for k, (ratio, weight) in enumerate(partials):
            phase[k] += 2 * math.pi * f * ratio / RATE
            value += weight * math.sin(phase[k])
        value /= total
        envelope = min(1.0, t / attack) if attack > 0 else 1.0
        if decay is not None:
            envelope *= math.exp(-t / decay)
        remaining = (count - i) / RATE
        if remaining < release:
            envelope *= remaining / release
        samples.append(value * envelope)
    return samples


def silence(seconds):
    return [0.0] * int(seconds * RATE)


BELL = ((1.0, 1.0), (2.76, 0.35), (5.4, 0.12))
WARM = ((1.0, 1.0), (2.0, 0.3), (3.0, 0.1))


def aurora():
    # A rising major arpeggio.
    return note(523.25, 0.22, WARM) + note(659.25, 0.22, WARM) + note(783.99, 0.45, WARM) + silence(0.6)


def orbita():
    # Two tones trading places, twice.
    pair = note(660, 0.16, WARM) + note(880, 0.16, WARM)
    return pair + pair + silence(0.2) + pair + pair + silence(0.5)


def cristal():
    # High bells ringing out.
    return note(1318.5, 0.5, BELL, attack=0.002, decay=0.18) + note(1760, 0.9, BELL, attack=0.002, decay=0.25) + silence(0.3)


def brisa():
    # A soft sweep up and back down.
    return note(500, 0.5, attack=0.15, glide_to=720) + note(720, 0.5, glide_to=500) + silence(0.6)


def farol():
    # Slow, even pulses, as a lighthouse turns.
    pulse = note(440, 0.3, WARM, attack=0.06)
    return pulse + silence(0.25) + pulse + silence(0.25) + pulse + silence(0.6)


def mare():
    # One low note swelling and ebbing like a wave, then a second one higher.
    return note(392, 0.8, WARM, attack=0.35) + note(523.25, 0.7, WARM, attack=0.3) + silence(0.4)


def prisma():
    # A quick run of pentatonic sparkles.
    run = []
    for frequency in (1046.5, 1174.7, 1318.5, 1568.0, 1760.0, 1568.0):
        run += note(frequency, 0.11, BELL, attack=0.003, decay=0.06)
    return run + silence(0.15) + run + silence(0.5)


def luar():
    # Two gentle low notes with a slow vibrato.
    return note(329.63, 0.6, attack=0.08, vibrato=0.006) + note(493.88, 0.8, attack=0.08, vibrato=0.006) + silence(0.5)


TONES = {
    "aurora": aurora,
    "orbita": orbita,
    "cristal": cristal,
    "brisa": brisa,
    "farol": farol,
    "mare": mare,
    "prisma": prisma,
    "luar": luar,
}


def write(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.7 * 32767 / peak
    frames = b"".join(struct.pack("<h", int(round(s * scale))) for s in samples)
    # Written beside the target and moved over it, so a build that stops halfway leaves no half file.
    partial = path + ".partial"
    with wave.open(partial, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)
    os.replace(partial, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_call_tones.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in TONES.items():
        write(os.path.join(folder, name + ".wav"), make())


if __name__ == "__main__":
    main()
