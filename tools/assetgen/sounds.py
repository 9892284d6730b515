"""The five sound effects, synthesised as mono 44.1 kHz and encoded with oggenc.

Each effect is a list of float samples in -1..1. Every note starts and ends
on a short fade so that nothing clicks, and the mix is scaled to a peak well
below full scale because the Vorbis encoder may overshoot a little.
"""
import math
import os
import random
import re
import struct
import subprocess
import tempfile
import wave

RATE = 44100
PEAK = 0.72


def _silence(seconds):
    return [0.0] * int(seconds * RATE)


def _add(track, start, samples):
    offset = int(start * RATE)
    if len(track) < offset + len(samples):
        track.extend([0.0] * (offset + len(samples) - len(track)))
    for i, value in enumerate(samples):
        track[offset + i] += value


def _envelope(i, count, attack, release):
    """Linear attack, exponential-looking decay, and a final fade to zero."""
    t = i / RATE
    total = count / RATE
    level = min(1.0, t / attack) if attack > 0 else 1.0
    remaining = total - t
    if remaining < release:
        level *= max(0.0, remaining / release)
    return level


def _tone(seconds, frequency, harmonics=((1, 1.0),), decay=0.0, attack=0.004, release=0.02,
          glide_to=None, vibrato=0.0):
    """A tone of `harmonics` (multiple, level) whose pitch may glide
    exponentially to `glide_to` and whose level decays at `decay` per second."""
    count = int(seconds * RATE)
    out = []
    phase = 0.0
    for i in range(count):
        progress = i / count
        f = frequency if glide_to is None else frequency * (glide_to / frequency) ** progress
        if vibrato:
            f *= 1.0 + vibrato * math.sin(2 * math.pi * 6.0 * i / RATE)
        phase += 2 * math.pi * f / RATE
        value = sum(level * math.sin(phase * multiple) for multiple, level in harmonics)
        level = _envelope(i, count, attack, release) * math.exp(-decay * i / RATE)
        out.append(value * level)
    return out


def _normalised(samples, peak=PEAK):
    top = max(abs(v) for v in samples) or 1.0
    return [v * peak / top for v in samples]


def tack():
    """A key click: a short bright tick over a soft body, about 40 ms."""
    noise = random.Random(7)
    count = int(0.04 * RATE)
    out = []
    previous = 0.0
    for i in range(count):
        t = i / RATE
        # High-passed noise gives the snap of the plastic.
        white = noise.uniform(-1.0, 1.0)
        snap = (white - previous) * math.exp(-t * 260.0)
        previous = white
        body = math.sin(2 * math.pi * 1850.0 * t) * math.exp(-t * 140.0)
        thump = math.sin(2 * math.pi * 420.0 * t) * math.exp(-t * 90.0)
        out.append((0.35 * snap + 0.55 * body + 0.3 * thump) * _envelope(i, count, 0.0006, 0.008))
    return _normalised(out, 0.6)


def eat_food():
    """A short upward blip."""
    out = _tone(0.09, 660.0, harmonics=((1, 1.0), (2, 0.25), (3, 0.12)), decay=14.0, glide_to=1320.0,
                attack=0.003, release=0.03)
    return _normalised(out + _silence(0.01))


def eat_bonus():
    """A bright rising arpeggio: C6, E6, G6 and C7."""
    track = []
    notes = [1046.5, 1318.5, 1568.0, 2093.0]
    for index, frequency in enumerate(notes):
        last = index == len(notes) - 1
        note = _tone(0.22 if last else 0.12, frequency, harmonics=((1, 1.0), (2, 0.3), (3, 0.1)),
                     decay=9.0 if last else 16.0, attack=0.003, release=0.05 if last else 0.03)
        _add(track, index * 0.06, note)
    return _normalised(track + _silence(0.02))


def bonus_appears():
    """A two-note bell chime, G5 then D6, with slightly inharmonic partials."""
    track = []
    bell = ((1, 1.0), (2.01, 0.35), (3.02, 0.12), (4.1, 0.06))
    _add(track, 0.0, _tone(0.45, 784.0, harmonics=bell, decay=7.0, attack=0.002, release=0.1))
    _add(track, 0.16, _tone(0.55, 1174.7, harmonics=bell, decay=6.0, attack=0.002, release=0.14))
    return _normalised(track + _silence(0.02))


def die():
    """A falling, slightly buzzy tone with vibrato, under a second."""
    out = _tone(0.8, 560.0, harmonics=((1, 1.0), (2, 0.45), (3, 0.3), (5, 0.12)), decay=1.6, attack=0.006,
                release=0.22, glide_to=110.0, vibrato=0.018)
    return _normalised(out + _silence(0.02))


SOUND_HEADER = os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "shell", "SoundEffects.h")
# The synthesis of each effect, by its name in the game's code.
_SYNTHS = {
    "tack": tack,
    "eatFood": eat_food,
    "eatBonus": eat_bonus,
    "bonusAppears": bonus_appears,
    "die": die,
}


def _read_effects(path):
    """The effects' file names, read from the game's own table of them."""
    with open(path, encoding="utf-8") as header:
        files = dict(re.findall(r'inline constexpr const char\* (\w+) = "([^"]+)";', header.read()))
    if set(files) != set(_SYNTHS):
        raise SystemExit(f"{path}: the effects there ({', '.join(sorted(files))}) are not the ones synthesised here "
                         f"({', '.join(sorted(_SYNTHS))})")
    return {files[name]: make for name, make in _SYNTHS.items()}


EFFECTS = _read_effects(SOUND_HEADER)


def write_wav(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(round(v * 32767))) for v in samples))


def encode(samples, target):
    """Encodes to Ogg Vorbis; a fixed stream serial keeps the file identical
    from run to run."""
    with tempfile.TemporaryDirectory() as scratch:
        wav = os.path.join(scratch, "effect.wav")
        write_wav(wav, samples)
        subprocess.run(["oggenc", "--quiet", "--quality", "5", "--serial", "1", "-o", target, wav], check=True)


def write_all(directory):
    for name, make in EFFECTS.items():
        encode(make(), os.path.join(directory, name))
