#!/usr/bin/python3
"""Sound quality of the Glinter sound codings, measured through orx.

Makes a fixed set of sounds with sox and espeak-ng (tones, a chord, a
sweep, pink noise, speech, a music-like mix; 16000 to 48000 Hz, mono and
stereo), codes each into a .gnt with `orx convert IN.wav OUT.gnt
--audio-level N` at several levels, decodes it with `orx decode` and
prints, per sound and level:

  SNR      signal-to-noise ratio in dB after lining the decoded track up
           with the input (the delay column says by how much)
  seg      segmental SNR in dB over 20 ms segments (each held to -10 .. 35
           dB; segments 40 dB under the loudest are left out)
  range    on steady tones: the spread in dB of the loudness of 256-sample
           blocks, each against the input's same block (a warbling tone
           shows here)
  kbit/s   the track's share of the file: the .gnt's size less that of the
           same (black) pictures without sound
  delay    decoded sample where the input's first sample lies
  len      decoded samples less input samples

beside the delta coding (level 4) and, as a reference only, sox's Ogg
Vorbis at its default quality (sox is never linked into anything).

Needs numpy (Debian's python3-numpy), sox and espeak-ng.

usage: bench/sound_quality.py [--orx build/bin/orx] [--levels 100,104,...]
                              [--sounds name,...] [--work DIR]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import wave

import numpy as np

# name, rate, channels, sox synth effects (None: speech), tone (block range)
SOUNDS = [
    ("sine250-16k-mono", 16000, 1, "synth 3 sine 250 vol 0.5", True),
    ("sine1k-44k-mono", 44100, 1, "synth 3 sine 1000 vol 0.5", True),
    ("sine4k-22k-mono", 22050, 1, "synth 3 sine 4000 vol 0.5", True),
    ("sine10k-48k-stereo", 48000, 2, "synth 3 sine 10000 vol 0.5", True),
    ("chord-32k-stereo", 32000, 2, "synth 3 sine 440 sine 660 remix 1,2v0.5 2,1v0.5 vol 0.5",
     True),
    ("sweep-44k-mono", 44100, 1, "synth 3 sine 100-10000 vol 0.5", False),
    ("pink-44k-mono", 44100, 1, "synth 3 pinknoise vol 0.5", False),
    ("speech-22k-mono", 22050, 1, None, False),
    ("speech-44k-stereo", 44100, 2, None, False),
    ("music-44k-stereo", 44100, 2, "music", False),
]

SPEECH = ("The transform coder should sound right. A steady tone must not warble, "
          "and speech must stay clear at every level.")

DEFAULT_LEVELS = [100, 104, 120, 150, 199, 200, 204, 250, 299]


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def make_sound(work, name, rate, channels, effects):
    path = os.path.join(work, name + ".wav")
    if os.path.exists(path):
        return path
    fmt = ["-r", str(rate), "-c", str(channels), "-b", "16", "-e", "signed-integer"]
    if effects is None:
        raw = os.path.join(work, name + "-espeak.wav")
        run(["espeak-ng", "-w", raw, SPEECH])
        remix = ["remix", "1", "1"] if channels == 2 else []
        # The second channel a little later, so the two are not one signal.
        delay = ["delay", "0", "0.0007"] if channels == 2 else []
        run(["sox", raw] + fmt + [path, "rate", str(rate)] + remix + delay + ["norm", "-3"])
    elif effects == "music":
        # Plucked notes over a soft bass and a little noise, in stereo.
        notes = []
        for i, f in enumerate([220, 277, 330, 440, 330, 277, 247, 294]):
            n = os.path.join(work, "note%d.wav" % i)
            run(["sox", "-R", "-n"] + fmt + [n, "synth", "0.5", "pluck", str(f),
                                            "pluck", str(f * 1.5), "fade", "0", "0.5", "0.3"])
            notes.append(n)
        melody = os.path.join(work, "melody.wav")
        run(["sox"] + notes + [melody])
        bed = os.path.join(work, "bed.wav")
        run(["sox", "-R", "-n"] + fmt + [bed, "synth", "4", "sine", "110", "sine", "165",
                                        "synth", "4", "pinknoise", "amod", "0.2", "vol", "0.2"])
        run(["sox", "-R", "-m", melody, bed, path, "norm", "-3"])
    else:
        run(["sox", "-R", "-n"] + fmt + [path] + effects.split())
    return path


def read_wav(path):
    with wave.open(path, "rb") as w:
        ch, rate, n = w.getnchannels(), w.getframerate(), w.getnframes()
        assert w.getsampwidth() == 2, path
        data = np.frombuffer(w.readframes(n), dtype="<i2").astype(np.float64)
    return data.reshape(-1, ch), rate


def find_delay(ref, out, reach=4096):
    a, b = ref.sum(axis=1), out.sum(axis=1)
    size = 1
    while size < len(a) + len(b):
        size *= 2
    corr = np.fft.irfft(np.fft.rfft(b, size) * np.conj(np.fft.rfft(a, size)), size)
    lags = np.concatenate([np.arange(0, reach + 1), np.arange(-reach, 0)])
    values = np.concatenate([corr[: reach + 1], corr[-reach:]])
    return int(lags[np.argmax(values)])


def measure(ref, out, rate, tone):
    delay = find_delay(ref, out)
    start_out = max(delay, 0)
    start_ref = max(-delay, 0)
    n = min(len(ref) - start_ref, len(out) - start_out)
    x = ref[start_ref:start_ref + n]
    y = out[start_out:start_out + n]
    noise = ((y - x) ** 2).sum()
    snr = 10 * np.log10((x ** 2).sum() / noise) if noise > 0 else 200.0
    seg = int(rate * 0.02)
    segs = []
    ex = [(x[i:i + seg] ** 2).sum() for i in range(0, n - seg + 1, seg)]
    loudest = max(ex) if ex else 0
    for k, i in enumerate(range(0, n - seg + 1, seg)):
        if ex[k] <= loudest * 1e-4 or ex[k] == 0:
            continue
        e = ((y[i:i + seg] - x[i:i + seg]) ** 2).sum()
        s = 35.0 if e == 0 else 10 * np.log10(ex[k] / e)
        segs.append(min(35.0, max(-10.0, s)))
    segsnr = float(np.mean(segs)) if segs else float("nan")
    block_range = None
    if tone:
        # Against the input's own block levels (a chord beats by itself).
        levels = [10 * np.log10(max((y[i:i + 256] ** 2).mean(), 1e-9) /
                                max((x[i:i + 256] ** 2).mean(), 1e-9))
                  for i in range(256, n - 512, 256)]
        block_range = max(levels) - min(levels) if levels else float("nan")
    return snr, segsnr, block_range, delay, len(out) - len(ref)


ORX_ENV = dict(os.environ, ORX_STATUS="log")


def pictures_only_bytes(orx, wav, work, name):
    """Size of a .gnt of the sound-only input's black frames, without sound."""
    folder = os.path.join(work, name + "-frames")
    gnt = os.path.join(work, name + "-pictures.gnt")
    if not os.path.exists(gnt):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        run([orx, "convert", wav, os.path.join(folder, "f.bmp"), "-y"], env=ORX_ENV)
        frames = sorted(f for f in os.listdir(folder) if f.endswith(".bmp"))
        digits = len(frames[0]) - len("f.bmp")
        pattern = os.path.join(folder, "f" + "?" * digits + ".bmp")
        if frames[0] != "f" + "0" * digits + ".bmp":
            raise SystemExit("unexpected frame names: " + frames[0])
        run([orx, "convert", pattern + "*0-%d" % (len(frames) - 1), gnt, "-y"], env=ORX_ENV)
    return os.path.getsize(gnt)


def code_with_orx(orx, wav, level, work, name):
    gnt = os.path.join(work, "coded.gnt")
    level_option = [] if level is None else ["--audio-level", str(level)]
    run([orx, "convert", wav, gnt, "-y"] + level_option, env=ORX_ENV)
    out = os.path.join(work, "decoded")
    shutil.rmtree(out, ignore_errors=True)
    run([orx, "decode", gnt, out], env=ORX_ENV)
    track = os.path.getsize(gnt) - pictures_only_bytes(orx, wav, work, name)
    return os.path.join(out, "track0.wav"), track


def code_with_vorbis(wav, work):
    ogg = os.path.join(work, "ref.ogg")
    dec = os.path.join(work, "ref-decoded.wav")
    run(["sox", wav, ogg])
    run(["sox", ogg, "-b", "16", dec])
    return dec, os.path.getsize(ogg)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--orx", default="build/bin/orx")
    ap.add_argument("--levels", default=",".join(map(str, DEFAULT_LEVELS)))
    ap.add_argument("--sounds", default="")
    ap.add_argument("--work", default="")
    ap.add_argument("--no-vorbis", action="store_true")
    ap.add_argument("--no-delta", action="store_true")
    a = ap.parse_args()
    # "default": no --audio-level at all (also for an orx without the option).
    levels = [None if v == "default" else int(v) for v in a.levels.split(",") if v]
    chosen = set(a.sounds.split(",")) if a.sounds else None
    work = a.work or tempfile.mkdtemp(prefix="sound-quality-")
    os.makedirs(work, exist_ok=True)
    print("%-20s %-7s %7s %7s %7s %8s %6s %5s" %
          ("sound", "coding", "SNR", "seg", "range", "kbit/s", "delay", "len"))
    for name, rate, channels, effects, tone in SOUNDS:
        if chosen and name not in chosen:
            continue
        wav = make_sound(work, name, rate, channels, effects)
        ref, _ = read_wav(wav)
        seconds = len(ref) / rate
        rows = [("L%d" % lv if lv is not None else "default", lv) for lv in levels]
        if not a.no_delta:
            rows.append(("delta4", 4))
        for label, level in rows:
            decoded, size = code_with_orx(a.orx, wav, level, work, name)
            out, _ = read_wav(decoded)
            snr, seg, rng, delay, extra = measure(ref, out, rate, tone)
            print("%-20s %-7s %7.1f %7.1f %7s %8.1f %6d %5d" %
                  (name, label, snr, seg, "-" if rng is None else "%.1f" % rng,
                   size * 8 / seconds / 1000, delay, extra))
            sys.stdout.flush()
        if not a.no_vorbis:
            decoded, size = code_with_vorbis(wav, work)
            out, _ = read_wav(decoded)
            snr, seg, rng, delay, extra = measure(ref, out, rate, tone)
            print("%-20s %-7s %7.1f %7.1f %7s %8.1f %6d %5d" %
                  (name, "vorbis", snr, seg, "-" if rng is None else "%.1f" % rng,
                   size * 8 / seconds / 1000, delay, extra))
    if not a.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
