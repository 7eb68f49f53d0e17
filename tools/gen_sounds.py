#!/usr/bin/env python3
# Generates the game's sounds by synthesis (standard library only, fixed seeds):
# sounds/sfx/fireball.wav (a whoosh), sounds/sfx/fireball-hit.wav (an impact),
# and sounds/bgm/time-to-reflect-what-i-have-done.ogg (a calm loop, via oggenc).
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 48000
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SFX_DIR = os.path.join(ROOT, "sounds", "sfx")
BGM_DIR = os.path.join(ROOT, "sounds", "bgm")

# Peaks leave headroom so music and a couple of effects rarely reach the
# mixer's clamp together.
SFX_PEAK = 0.6
MUSIC_PEAK = 0.35
OGG_QUALITY = "0"  # modest: the track is soft sines and pads, which code cheaply


# --- helpers ---------------------------------------------------------------

def write_wav(path, channels, frames):
    """frames: list of per-channel float lists in -1..1, written as s16 PCM."""
    count = len(frames[0])
    data = bytearray()
    for i in range(count):
        for c in range(channels):
            v = max(-1.0, min(1.0, frames[c][i]))
            data += struct.pack("<h", int(round(v * 32767)))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(data))


def normalise(channels, peak):
    top = max(max(abs(v) for v in ch) for ch in channels)
    gain = peak / top if top > 0 else 1.0
    return [[v * gain for v in ch] for ch in channels]


class Bandpass:
    """Chamberlin state-variable filter; the centre may change every sample."""

    def __init__(self, q):
        self.low = 0.0
        self.band = 0.0
        self.damp = 1.0 / q

    def step(self, x, centre_hz):
        f = 2.0 * math.sin(math.pi * min(centre_hz, RATE / 7) / RATE)
        self.low += f * self.band
        high = x - self.low - self.damp * self.band
        self.band += f * high
        return self.band


def lowpass(samples, cutoff_hz):
    a = 1.0 - math.exp(-2.0 * math.pi * cutoff_hz / RATE)
    y = 0.0
    out = []
    for x in samples:
        y += a * (x - y)
        out.append(y)
    return out


def fade_edges(samples, fade_in_s, fade_out_s):
    n = len(samples)
    fin = max(1, int(fade_in_s * RATE))
    fout = max(1, int(fade_out_s * RATE))
    for i in range(min(fin, n)):
        samples[i] *= i / fin
    for i in range(min(fout, n)):
        samples[n - 1 - i] *= i / fout
    return samples


# --- fireball: a rising, then falling band of noise with crackle -------------

def fireball():
    rng = random.Random(1)
    length = int(0.55 * RATE)
    band = Bandpass(q=2.5)
    rumble = Bandpass(q=1.2)
    out = []
    for i in range(length):
        t = i / length
        # Fast swell, long tail: the flame rushes past.
        env = (t / 0.12) if t < 0.12 else math.exp(-(t - 0.12) * 5.0)
        centre = 350.0 + 2600.0 * math.sin(math.pi * min(t / 0.8, 1.0)) ** 1.5
        noise = rng.uniform(-1.0, 1.0)
        whoosh = band.step(noise, centre)
        body = rumble.step(noise, 180.0 + 120.0 * t) * 0.6
        crackle = rng.uniform(-1.0, 1.0) if rng.random() < 0.004 * env else 0.0
        out.append((whoosh + body) * env + crackle * 0.5 * env)
    out = fade_edges(lowpass(out, 7000.0), 0.002, 0.03)
    return normalise([out], SFX_PEAK)


# --- fireball hit: a falling thump, a noise burst and a crackling tail --------

def fireball_hit():
    rng = random.Random(2)
    length = int(0.45 * RATE)
    left, right = [], []
    phase = 0.0
    burst = [Bandpass(q=0.9), Bandpass(q=0.9)]
    for i in range(length):
        t = i / RATE
        freq = 45.0 + 120.0 * math.exp(-t * 18.0)
        phase += 2.0 * math.pi * freq / RATE
        thump = math.sin(phase) * math.exp(-t * 11.0)
        sides = []
        for c in range(2):
            noise = rng.uniform(-1.0, 1.0)
            crack = burst[c].step(noise, 900.0 + 1800.0 * math.exp(-t * 25.0)) * math.exp(-t * 28.0)
            sizzle = (rng.uniform(-1.0, 1.0) if rng.random() < 0.02 * math.exp(-t * 7.0) else 0.0)
            sides.append(thump * 0.9 + crack * 1.4 + sizzle * 0.35)
        left.append(sides[0])
        right.append(sides[1])
    left = fade_edges(lowpass(left, 8000.0), 0.001, 0.04)
    right = fade_edges(lowpass(right, 8000.0), 0.001, 0.04)
    return normalise([left, right], SFX_PEAK)


# --- music: 16 bars at 72 BPM in D major, rendered on a circular timeline ------
# Every note's tail that runs past the end is added at the start, so the
# track ends exactly where it began and loops without a seam. The loop point
# itself is a breath of near-silence: the mixer restarts the track with the
# rest of its device buffer silent, which would click on a sounding chord.

BPM = 72
BEAT = RATE * 60 // BPM  # 40000 frames
BARS = 16
TOTAL = BARS * 4 * BEAT  # 2,560,000 frames, 53.3 s
PAD_ATTACK = int(0.9 * RATE)
PAD_RELEASE = int(1.6 * RATE)
LOOP_FADE_OUT = int(1.0 * RATE)  # the last second settles into the breath
LOOP_FADE_IN = int(0.03 * RATE)  # and the first notes rise out of it


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


# Two bars per chord: Dmaj7, Bm7, Gmaj7, Asus4 -> A; the eight bars play twice.
CHORDS = [
    (50, [62, 66, 69, 73]),  # D: D4 F#4 A4 C#5
    (47, [62, 66, 69, 71]),  # Bm7: D4 F#4 A4 B4
    (43, [62, 66, 67, 71]),  # Gmaj7: D4 F#4 G4 B4
    (45, [62, 64, 69, 73]),  # A (sus): D4 E4 A4 C#5
]

# Melody as (beat offset within the 8-bar phrase, length in beats, midi note).
PHRASE_A = [
    (0, 1.5, 78), (1.5, 0.5, 76), (2, 2, 74),
    (4, 1, 73), (5, 1, 74), (6, 2, 76),
    (8, 1.5, 74), (9.5, 0.5, 71), (10, 2, 69),
    (12, 1, 71), (13, 1, 74), (14, 2, 73),
    (16, 1.5, 71), (17.5, 0.5, 74), (18, 2, 79),
    (20, 1, 78), (21, 1, 76), (22, 2, 74),
    (24, 2, 76), (26, 1, 73), (27, 1, 69),
    (28, 3, 71), (31, 1, 73),
]
PHRASE_B = [
    (0, 1, 81), (1, 1, 78), (2, 2, 76),
    (4, 0.5, 74), (4.5, 0.5, 76), (5, 1, 78), (6, 2, 81),
    (8, 1.5, 83), (9.5, 0.5, 81), (10, 2, 78),
    (12, 1, 76), (13, 1, 78), (14, 2, 74),
    (16, 1, 71), (17, 1, 74), (18, 2, 78),
    (20, 1.5, 76), (21.5, 0.5, 74), (22, 2, 71),
    (24, 1, 73), (25, 1, 76), (26, 2, 81),
    (28, 3, 76),  # no pickup here: the phrase lets the loop point breathe
]


NOTE_RELEASE_S = 0.06  # a note cut while still sounding would click


def add_tone(buf, start, length, freq, partials, attack, decay, gain):
    """Adds a note with exponential decay and a short release at its end;
    wraps past the end of the loop."""
    two_pi = 2.0 * math.pi
    incs = [two_pi * freq * k / RATE for k, _ in partials]
    amps = [a * gain for _, a in partials]
    att = max(1, int(attack * RATE))
    release = min(length, int(NOTE_RELEASE_S * RATE))
    k_decay = math.exp(-1.0 / (decay * RATE))
    env = 1.0
    n_total = len(buf)
    for i in range(length):
        if i < att:
            e = i / att
        else:
            env *= k_decay
            e = env
        if e < 1e-4 and i > att:
            break
        if i >= length - release:
            e *= math.sin(0.5 * math.pi * (length - i) / release) ** 2
        s = 0.0
        for inc, amp in zip(incs, amps):
            s += amp * math.sin(inc * i)
        buf[(start + i) % n_total] += s * e


def add_pad(buf, start, length, freq, detune, gain):
    """A soft pad tone: slow swell, held, slow release; wraps past the end."""
    attack = PAD_ATTACK
    release = PAD_RELEASE
    inc_a = 2.0 * math.pi * freq * (1.0 + detune) / RATE
    inc_b = 2.0 * math.pi * freq * (1.0 - detune) / RATE
    inc_c = 2.0 * math.pi * freq * 2.0 / RATE
    n_total = len(buf)
    for i in range(length + release):
        if i < attack:
            e = math.sin(0.5 * math.pi * i / attack) ** 2
        elif i < length:
            e = 1.0
        else:
            e = math.cos(0.5 * math.pi * (i - length) / release) ** 2
        s = math.sin(inc_a * i) + math.sin(inc_b * i) + 0.15 * math.sin(inc_c * i)
        buf[(start + i) % n_total] += s * e * gain


def echo(src, dst_left, dst_right, delay, feedback, taps):
    """Ping-pong echoes of src, circular like the rest of the track."""
    n = len(src)
    gain = 1.0
    for tap in range(1, taps + 1):
        gain *= feedback
        dst = dst_left if tap % 2 else dst_right
        shift = tap * delay
        for i in range(n):
            v = src[i]
            if v:
                dst[(i + shift) % n] += v * gain


def music():
    left = [0.0] * TOTAL
    right = [0.0] * TOTAL
    pad_l = [0.0] * TOTAL
    pad_r = [0.0] * TOTAL
    bass = [0.0] * TOTAL
    lead = [0.0] * TOTAL
    chord_len = 8 * BEAT
    for repeat in range(2):
        for index, (root, notes) in enumerate(CHORDS):
            start = (repeat * 4 + index) * chord_len
            # The last chord has released by the loop point instead of ringing into it.
            held = chord_len - PAD_RELEASE if (repeat, index) == (1, len(CHORDS) - 1) else chord_len
            for n, note in enumerate(notes):
                target = pad_l if n % 2 == 0 else pad_r
                add_pad(target, start, held, midi_hz(note - 12), 0.0015, 0.05)
                add_pad(pad_r if target is pad_l else pad_l, start, held, midi_hz(note - 12), 0.0009, 0.025)
            # Bass: the root on beats 1 and 3.5 of the first bar, beat 1 of the second.
            for beat in (0, 2.5, 4):
                add_tone(bass, start + int(beat * BEAT), int(3.5 * BEAT), midi_hz(root - 12),
                         [(1, 1.0), (2, 0.25), (3, 0.06)], 0.02, 1.3, 0.22)
    for repeat, phrase in enumerate((PHRASE_A, PHRASE_B)):
        base = repeat * 32 * BEAT
        for beat, beats, note in phrase:
            add_tone(lead, base + int(beat * BEAT), int((beats + 3) * BEAT), midi_hz(note),
                     [(1, 1.0), (2, 0.35), (3, 0.12), (4.02, 0.05)], 0.006, 0.55 + 0.25 * beats, 0.16)
    lead_l = [v * 0.9 for v in lead]
    lead_r = [v * 0.8 for v in lead]
    echo(lead, lead_l, lead_r, int(0.75 * BEAT), 0.42, 4)
    pad_l = lowpass(pad_l, 2200.0)
    pad_r = lowpass(pad_r, 2200.0)
    for i in range(TOTAL):
        left[i] = pad_l[i] + bass[i] + lead_l[i]
        right[i] = pad_r[i] + bass[i] + lead_r[i]
    for side in (left, right):
        for i in range(LOOP_FADE_OUT):
            side[TOTAL - 1 - i] *= math.sin(0.5 * math.pi * i / LOOP_FADE_OUT) ** 2
        for i in range(LOOP_FADE_IN):
            side[i] *= math.sin(0.5 * math.pi * i / LOOP_FADE_IN) ** 2
    return normalise([left, right], MUSIC_PEAK)


def main():
    os.makedirs(SFX_DIR, exist_ok=True)
    os.makedirs(BGM_DIR, exist_ok=True)
    write_wav(os.path.join(SFX_DIR, "fireball.wav"), 1, fireball())
    write_wav(os.path.join(SFX_DIR, "fireball-hit.wav"), 2, fireball_hit())
    track = music()
    ogg = os.path.join(BGM_DIR, "time-to-reflect-what-i-have-done.ogg")
    with tempfile.TemporaryDirectory() as tmp:
        pcm = os.path.join(tmp, "music.wav")
        write_wav(pcm, 2, track)
        # A fixed serial number keeps the output the same from run to run.
        subprocess.run(["oggenc", "--quiet", "-q", OGG_QUALITY, "--serial", "1", "-o", ogg, pcm], check=True)
    print("gen_sounds: wrote fireball.wav, fireball-hit.wav and the music track")


if __name__ == "__main__":
    sys.exit(main())
