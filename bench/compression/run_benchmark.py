#!/usr/bin/env python3
"""Compression benchmark: kelpack a -m1..-m5 against xz -9, xz -6, zstd -19
and gzip -9, for size, speed and peak memory.

Runs every compressor on the same inputs in one run. xz, zstd and gzip
compress a tar of the folder (tar --sort=name, fixed owner and time, so the
tar is the same every run; it is made beforehand and fed through a pipe, so
its making is not timed). Each compressor runs --rounds times, the rounds of
all compressors interleaved in a shuffled order; the table gives the fastest
round's wall-clock time and the largest peak resident memory seen (maximum
RSS, from GNU time).
Every kelpack archive is checked with `kelpack t` before its size counts.

kelpack runs at its default thread count (one worker a core, as far as its
memory budget goes) unless --threads gives a count for -mt; --scaling adds
-m5 rows at other thread counts on the largest input.

Inputs: (a) the sample product folder (the windows build's payload-stage/,
given by --product), skipped when missing; (b) the generated full-size
product corpus (make_corpus.py); (c) --copies copies of the corpus side by
side in one folder (16 by default; 0 skips it); (d) edge inputs: random
bytes, a tiny text, zeros (sizes only).

usage: run_benchmark.py --kelpack PATH [--product DIR] [--corpus DIR]
                        [--windows-build DIR] [--rounds N] [--threads N]
                        [--copies N] [--scaling 1,15]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def tar_bytes(folder):
    return subprocess.run(["tar", "--sort=name", "--mtime=@0", "--owner=0", "--group=0", "--numeric-owner",
                           "-C", folder, "-cf", "-", "."], check=True, capture_output=True).stdout


def measured(args, data=None):
    """Runs args with `data` on stdin; returns (wall seconds, peak RSS in KB,
    bytes on stdout). GNU time runs the compressor as its own child, so the
    peak is the compressor's alone."""
    with tempfile.NamedTemporaryFile() as report:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + args,
                                input=data, capture_output=True)
        seconds = time.perf_counter() - start
        if result.returncode != 0:
            raise SystemExit("%s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
        peak_kb = int(open(report.name).read().split()[-1])
    return seconds, peak_kb, len(result.stdout)


def files_of(folder):
    for d, _, files in sorted(os.walk(folder)):
        for f in sorted(files):
            yield os.path.join(d, f)


class Compressor:
    def __init__(self, label, run):
        self.label = label
        self.run = run  # () -> (seconds, peak KB, bytes)


def kelpack_compressor(binary, method, threads, folder, workdir):
    """threads 0: kelpack's default count, no -mt."""
    archive = os.path.join(workdir, "bench-m%d-t%d.rar" % (method, threads))
    thread_option = ["-mt%d" % threads] if threads else []

    def run():
        if os.path.exists(archive):
            os.remove(archive)
        seconds, peak, _ = measured([binary, "a", "-m%d" % method] + thread_option + [archive, folder])
        check = subprocess.run([binary, "t", archive], capture_output=True)
        if check.returncode != 0:
            raise SystemExit("kelpack t failed on %s: %s" % (
                archive, check.stdout.decode() + check.stderr.decode()))
        return seconds, peak, os.path.getsize(archive)
    return Compressor("kelpack a -m%d%s" % (method, " -mt%d" % threads if threads else ""), run)


def stream_compressor(label, args, tar):
    return Compressor(label + " (tar)", lambda: measured(args, tar))


def measure(name, folder, args, workdir, scaling=()):
    raw = sum(os.path.getsize(p) for p in files_of(folder))
    count = sum(1 for _ in files_of(folder))
    tar = tar_bytes(folder)
    compressors = [kelpack_compressor(args.kelpack, m, args.threads, folder, workdir) for m in (5, 4, 3, 2, 1)]
    compressors += [kelpack_compressor(args.kelpack, 5, t, folder, workdir) for t in scaling if t != args.threads]
    compressors += [stream_compressor("xz -9", ["xz", "-9", "-c", "-T1"], tar),
                    stream_compressor("xz -6", ["xz", "-6", "-c", "-T1"], tar),
                    stream_compressor("zstd -19", ["zstd", "-19", "-c", "-T1", "-q"], tar),
                    stream_compressor("gzip -9", ["gzip", "-9", "-c"], tar)]
    best = {c.label: [float("inf"), 0, None] for c in compressors}
    order = list(compressors)
    rng = random.Random(1)
    for _ in range(args.rounds):
        rng.shuffle(order)  # interleaved: a burst of load falls on no single row
        for c in order:
            seconds, peak, size = c.run()
            b = best[c.label]
            b[0] = min(b[0], seconds)
            b[1] = max(b[1], peak)
            if b[2] is not None and b[2] != size:
                raise SystemExit("%s: size changed between rounds (%d, %d)" % (c.label, b[2], size))
            b[2] = size
    xz = best["xz -9 (tar)"][2]
    gz = best["gzip -9 (tar)"][2]
    print("\n%s: %d files, %d bytes (tar %d bytes); min of %d rounds\n" % (name, count, raw, len(tar), args.rounds))
    print("| compressor | bytes | of input | vs xz -9 | vs gzip -9 | seconds | MB/s | peak MB |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for c in compressors:
        seconds, peak, size = best[c.label]
        print("| %s | %d | %.3f | %.3f | %.3f | %.2f | %.2f | %.1f |" % (
            c.label, size, size / raw, size / xz, size / gz, seconds, raw / seconds / 1e6, peak / 1024.0))
    sys.stdout.flush()
    return {c.label: best[c.label] for c in compressors}, raw


def copies_of(corpus, target, n):
    os.makedirs(target)
    for i in range(n):
        shutil.copytree(corpus, os.path.join(target, "copy%02d" % (i + 1)))
    return target


def edge_sizes(args, workdir):
    edges = {"random 200 KB": lambda r: bytes(r.getrandbits(8) for _ in range(200000)),
             "tiny text (17 B)": lambda r: b"hello, installer\n",
             "zeros 100 KB": lambda r: bytes(100000)}
    print("\nEdge inputs (bytes; kelpack sizes are whole archives, headers included):\n")
    print("| input | -m5 | -m1 | gzip -9 tar | xz -9 tar | gzip -9 file | -m5 and -m1 <= gzip -9 tar |")
    print("|---|---:|---:|---:|---:|---:|---|")
    for label, make in edges.items():
        folder = os.path.join(workdir, "edge-" + label.split()[0])
        os.makedirs(folder)
        data = make(random.Random(7))
        with open(os.path.join(folder, "data.bin"), "wb") as f:
            f.write(data)
        tar = tar_bytes(folder)
        sizes = [kelpack_compressor(args.kelpack, m, args.threads, folder, workdir).run()[2] for m in (5, 1)]
        gz = measured(["gzip", "-9", "-c"], tar)[2]
        xz = measured(["xz", "-9", "-c"], tar)[2]
        gzf = measured(["gzip", "-9", "-c"], data)[2]
        print("| %s | %d | %d | %d | %d | %d | %s |" % (label, sizes[0], sizes[1], gz, xz, gzf,
                                                     "yes" if max(sizes) <= gz else "NO"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelpack", required=True)
    parser.add_argument("--product", default=None, help="the sample product folder")
    parser.add_argument("--corpus", default=None, help="where to generate the full-size corpus")
    parser.add_argument("--windows-build", default=None, help="windows build whose programs join the corpus")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--threads", type=int, default=0,
                        help="kelpack's -mt for the main rows (0: its default count)")
    parser.add_argument("--copies", type=int, default=16)
    parser.add_argument("--scaling", default="", help="thread counts for extra -m5 rows on the largest input")
    args = parser.parse_args()
    scaling = [int(t) for t in args.scaling.split(",") if t]

    with tempfile.TemporaryDirectory() as workdir:
        product = args.product
        if product and os.path.isdir(product) and any(True for _ in files_of(product)):
            measure("sample product (%s)" % product, product, args, workdir)
        else:
            print("sample product: not found (%s), skipped" % product)

        corpus = args.corpus or os.path.join(workdir, "corpus")
        if not os.path.isdir(corpus):
            gen = [sys.executable, os.path.join(HERE, "make_corpus.py"), corpus]
            if args.windows_build:
                gen += ["--windows-build", args.windows_build]
            print(subprocess.run(gen, check=True, capture_output=True, text=True).stdout.strip())
        measure("full-size product corpus", corpus, args, workdir, scaling if args.copies == 0 else ())
        if args.copies > 0:
            many = copies_of(corpus, os.path.join(workdir, "copies"), args.copies)
            measure("%d copies of the corpus" % args.copies, many, args, workdir, scaling)
            shutil.rmtree(many)
        edge_sizes(args, workdir)


if __name__ == "__main__":
    sys.exit(main())
