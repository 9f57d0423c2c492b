#!/usr/bin/env python3
"""Generates a full-size product corpus for the compression benchmark.

Eight folders, then about 167 files, about 3.3 MB in all, shaped like the
installer's product: real 32-bit Windows programs and DLLs (mingw's runtime
DLLs and the project's own windows build, stripped as a product ships them),
texts, PCM sound (tones, noise, speech-like), and uncompressed bitmaps.
Everything generated is seeded, so two runs give the same bytes.

usage: make_corpus.py OUTDIR [--windows-build DIR]
"""
import argparse
import glob
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

FOLDERS = ["Program", "Filters", "Modules", "Sounds", "Images", "Docs", "Lang", "Data"]
BINARY_BUDGET = 1_550_000


def strip_copy(source, target):
    tool = shutil.which("i686-w64-mingw32-strip")
    if tool and subprocess.run([tool, "-o", target, source], capture_output=True).returncode == 0:
        return
    shutil.copyfile(source, target)


def binaries(out, windows_build):
    sources = []
    if windows_build and os.path.isdir(windows_build):
        sources += sorted(glob.glob(os.path.join(windows_build, "tools", "kelpack", "kelpack.exe")))
        sources += sorted(glob.glob(os.path.join(windows_build, "payload", "**", "*.exe"), recursive=True))
        sources += sorted(glob.glob(os.path.join(windows_build, "payload", "**", "*.ax"), recursive=True))
        sources += sorted(glob.glob(os.path.join(windows_build, "payload", "**", "*.dll"), recursive=True))
    sources += sorted(glob.glob("/usr/lib/gcc/i686-w64-mingw32/*-posix/lib*.dll"))
    sources += sorted(glob.glob("/usr/i686-w64-mingw32/lib/*.dll"))
    skip = ("libstdc++", "libgfortran")  # larger than a product's whole binary share
    used = 0
    count = 0
    seen = set()
    with tempfile.TemporaryDirectory() as tmp:
        for i, src in enumerate(sources):
            name = os.path.basename(src)
            if name in seen or any(name.startswith(s) for s in skip):
                continue
            stripped = os.path.join(tmp, name)
            strip_copy(src, stripped)
            size = os.path.getsize(stripped)
            if used + size > BINARY_BUDGET:
                continue
            seen.add(name)
            folder = "Program" if name.endswith(".exe") else ("Filters" if count % 2 == 0 else "Modules")
            if name.endswith(".dll") and folder == "Filters":
                name = name[:-4] + ".ax"
            shutil.copyfile(stripped, os.path.join(out, folder, name))
            used += size
            count += 1
    return count, used


WORDS = ("the tuner signal channel program guide record filter module settings window value user "
         "select install copy folder registry device driver stream audio video decoder transport "
         "packet satellite frequency symbol rate polarity scan list favourite time shift picture "
         "quality buffer capture card remote control language subtitle teletext service provider").split()


def prose(rng, size):
    lines = []
    total = 0
    while total < size:
        n = rng.randint(6, 16)
        sentence = " ".join(rng.choice(WORDS) for _ in range(n)).capitalize() + "."
        lines.append(sentence)
        total += len(sentence) + 1
        if rng.random() < 0.15:
            lines.append("")
    return ("\n".join(lines)[:size] + "\n").encode("ascii")


def ini_file(rng, sections):
    out = []
    for s in range(sections):
        out.append("[Section%d]" % s)
        for k in range(rng.randint(4, 14)):
            out.append("%s%d=%s" % (rng.choice(WORDS).capitalize(), k, rng.choice(
                [str(rng.randint(0, 65535)), rng.choice(WORDS), "C:\\Program Files\\Kelmira\\" + rng.choice(WORDS)])))
        out.append("")
    return "\r\n".join(out).encode("ascii")


def channel_list(rng, rows):
    out = ["Name;Frequency;Polarity;SymbolRate;VPID;APID;SID"]
    for i in range(rows):
        out.append("%s %d;%d;%s;%d;%d;%d;%d" % (rng.choice(WORDS).capitalize(), i, 10700 + rng.randint(0, 2000),
                                              rng.choice("HV"), rng.choice([22000, 27500, 29900]),
                                              rng.randint(32, 8000), rng.randint(32, 8000), i + 1))
    return "\r\n".join(out).encode("ascii")


def wav(samples, channels, bits, generator):
    width = bits // 8
    data = bytearray()
    for i in range(samples):
        for c in range(channels):
            v = generator(i, c)
            if bits == 16:
                data += struct.pack("<h", max(-32768, min(32767, int(v))))
            else:
                data.append(max(0, min(255, int(v / 256) + 128)))
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, channels, 22050, 22050 * channels * width, channels * width, bits) + b"data" + struct.pack(
        "<I", len(data))
    return header + bytes(data)


def tone(freqs, amp, rng, noise):
    def gen(i, c):
        t = i / 22050.0
        v = sum(amp * math.sin(2 * math.pi * f * t + c) for f in freqs) / len(freqs)
        return v * (0.6 + 0.4 * math.sin(2 * math.pi * 1.3 * t)) + rng.uniform(-noise, noise)
    return gen


def speech_like(rng):
    state = {"f": 140.0, "env": 0.0}
    def gen(i, c):
        if i % 2205 == 0:
            state["f"] = rng.uniform(90, 260)
            state["env"] = rng.choice([0.0, 0.3, 0.8, 1.0])
        t = i / 22050.0
        base = sum(math.sin(2 * math.pi * state["f"] * k * t) / k for k in range(1, 6))
        return 7000 * state["env"] * base * (0.5 + 0.5 * math.sin(2 * math.pi * 3 * t)) + rng.uniform(-300, 300)
    return gen


def bmp24(width, height, pixel):
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b & 255, g & 255, r & 255))
        line += b"\0" * (row - width * 3)
        data += line
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54) + struct.pack(
        "<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + bytes(data)


def bmp8(width, height, pixel):
    row = (width + 3) & ~3
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
    data = bytearray()
    for y in range(height):
        data += bytes(pixel(x, y) & 255 for x in range(width)) + b"\0" * (row - width)
    offset = 54 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + struct.pack(
        "<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(data), 2835, 2835, 256, 0)
    return header + palette + bytes(data)


def imagemagick_bitmaps(out, rng):
    convert = shutil.which("convert")
    made = 0
    if not convert:
        return made
    for i, source in enumerate(["rose:", "logo:", "wizard:", "granite:", "netscape:"]):
        target = os.path.join(out, "Images", "builtin%d.bmp" % i)
        args = [convert, source, "-resize", "160x120!", "-type", "TrueColor", "BMP3:" + target]
        if subprocess.run(args, capture_output=True).returncode == 0:
            made += 1
    return made


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--windows-build", default=None)
    args = parser.parse_args()
    out = args.outdir
    if os.path.exists(out):
        shutil.rmtree(out)
    for f in FOLDERS:
        os.makedirs(os.path.join(out, f))
    rng = random.Random(20240601)

    nbin, binbytes = binaries(out, args.windows_build)

    # Sounds: tones, noise bursts, speech-like, in mono/stereo, 8 and 16 bits.
    for i in range(14):
        kind = i % 4
        samples = rng.randint(7000, 16000)
        if kind == 0:
            data = wav(samples, 2, 16, tone([440 + 40 * i, 660], 9000, rng, 150))
        elif kind == 1:
            data = wav(samples, 1, 16, speech_like(rng))
        elif kind == 2:
            data = wav(samples // 2, 1, 16, lambda n, c: rng.gauss(0, 2500) * math.exp(-n / 3000.0))
        else:
            data = wav(samples, 1, 8, tone([800 + 50 * i], 20000, rng, 400))
        write(os.path.join(out, "Sounds", "sound%02d.wav" % i), data)

    # Images: gradients, shaded shapes, grey maps, icons, and imagemagick's own.
    for i in range(12):
        w, h = rng.choice([(128, 96), (160, 120), (96, 96), (200, 60)])
        if i % 3 == 0:
            data = bmp24(w, h, lambda x, y: (x * 2 + y, 120 + int(60 * math.sin(x / 9.0)), 200 - y + rng.randint(-2, 2)))
        elif i % 3 == 1:
            cx, cy = w / 2, h / 2
            data = bmp24(w, h, lambda x, y: (255, 255, 255) if (x - cx) ** 2 + (y - cy) ** 2 > (h / 2.5) ** 2 else
                         (30 + x, 60 + y, 140))
        else:
            data = bmp8(w, h, lambda x, y: int(128 + 100 * math.sin(x / 7.0) * math.cos(y / 5.0)))
        write(os.path.join(out, "Images", "image%02d.bmp" % i), data)
    imagemagick_bitmaps(out, rng)

    # Texts: licences and docs from the system, prose, ini files, lists.
    docs = sorted(glob.glob("/usr/share/common-licenses/*"))
    for i, path in enumerate(docs[:10]):
        if os.path.isfile(path):
            shutil.copyfile(path, os.path.join(out, "Docs", os.path.basename(path) + ".txt"))
    for i in range(20):
        write(os.path.join(out, "Docs", "chapter%02d.txt" % i), prose(rng, rng.randint(3000, 16000)))
    for i in range(24):
        write(os.path.join(out, "Lang", "strings%02d.ini" % i), ini_file(rng, rng.randint(3, 12)))
    for i in range(12):
        write(os.path.join(out, "Data", "channels%02d.csv" % i), channel_list(rng, rng.randint(80, 400)))

    # Small data files fill up to the product's count.
    count = sum(len(files) for _, _, files in os.walk(out))
    i = 0
    while count < 167:
        kind = i % 3
        if kind == 0:
            data = ini_file(rng, rng.randint(1, 3))
        elif kind == 1:
            data = bytes(rng.getrandbits(8) if rng.random() < 0.3 else 0 for _ in range(rng.randint(200, 3000)))
        else:
            data = prose(rng, rng.randint(300, 2500))
        write(os.path.join(out, "Data", "item%03d.dat" % i), data)
        i += 1
        count += 1

    total = sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(out) for f in files)
    print("%s: %d folders, %d files (%d binaries, %d bytes of them), %d bytes" %
          (out, len(FOLDERS), count, nbin, binbytes, total))


if __name__ == "__main__":
    sys.exit(main())
