#!/usr/bin/env python3
"""Compression benchmark: kelpack a -m5 and -m3 against gzip -9 and xz -9.

Runs every compressor on the same inputs in one run and prints a table of
sizes, ratios and wall-clock times. gzip and xz compress a tar of the folder
(tar --sort=name, fixed owner and time, so the tar is the same every run);
their per-file sums (each file compressed alone) are shown too. Times are
single measurements on a shared machine: compare them side by side only.

Inputs: (a) the sample product folder (the windows build's payload-stage/,
given by --product), skipped when missing; (b) the generated full-size
product corpus (make_corpus.py); (c) edge inputs: random bytes, a tiny
text, zeros.

usage: run_benchmark.py --kelpack PATH [--product DIR] [--corpus DIR]
                        [--windows-build DIR]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def tar_bytes(folder):
    return subprocess.run(["tar", "--sort=name", "--mtime=@0", "--owner=0", "--group=0", "--numeric-owner",
                           "-C", folder, "-cf", "-", "."], check=True, capture_output=True).stdout


def timed(args, data=None):
    start = time.perf_counter()
    result = subprocess.run(args, input=data, capture_output=True, check=True)
    return result.stdout, time.perf_counter() - start


def files_of(folder):
    for d, _, files in sorted(os.walk(folder)):
        for f in sorted(files):
            yield os.path.join(d, f)


def per_file(tool, folder):
    total = 0
    seconds = 0.0
    for path in files_of(folder):
        with open(path, "rb") as f:
            out, s = timed([tool, "-9", "-c"], f.read())
        total += len(out)
        seconds += s
    return total, seconds


def kelpack(binary, method, folder, workdir):
    archive = os.path.join(workdir, "bench-m%d.rar" % method)
    if os.path.exists(archive):
        os.remove(archive)
    _, seconds = timed([binary, "a", "-m%d" % method, archive, folder])
    check = subprocess.run([binary, "t", archive], capture_output=True)
    if check.returncode != 0:
        raise SystemExit("kelpack t failed on %s: %s" % (archive, check.stdout.decode() + check.stderr.decode()))
    return os.path.getsize(archive), seconds


def measure(name, folder, binary, workdir):
    raw = sum(os.path.getsize(p) for p in files_of(folder))
    count = sum(1 for _ in files_of(folder))
    tar = tar_bytes(folder)
    rows = []
    gz, gz_s = timed(["gzip", "-9", "-c"], tar)
    xz, xz_s = timed(["xz", "-9", "-c"], tar)
    gz_files, gz_files_s = per_file("gzip", folder)
    xz_files, xz_files_s = per_file("xz", folder)
    m5, m5_s = kelpack(binary, 5, folder, workdir)
    m3, m3_s = kelpack(binary, 3, folder, workdir)
    rows.append(("kelpack a -m5", m5, m5_s))
    rows.append(("kelpack a -m3", m3, m3_s))
    rows.append(("gzip -9 (tar)", len(gz), gz_s))
    rows.append(("xz -9 (tar)", len(xz), xz_s))
    rows.append(("gzip -9 (per file)", gz_files, gz_files_s))
    rows.append(("xz -9 (per file)", xz_files, xz_files_s))
    print("\n%s: %d files, %d bytes (tar %d bytes)\n" % (name, count, raw, len(tar)))
    print("| compressor | bytes | of input | vs gzip -9 tar | vs xz -9 tar | seconds | MB/s |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for label, size, seconds in rows:
        print("| %s | %d | %.3f | %.3f | %.3f | %.2f | %.2f |" % (
            label, size, size / raw, size / len(gz), size / len(xz), seconds, raw / seconds / 1e6))
    return {"m5": m5, "m3": m3, "gzip": len(gz), "xz": len(xz), "gzip_files": gz_files}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelpack", required=True)
    parser.add_argument("--product", default=None, help="the sample product folder")
    parser.add_argument("--corpus", default=None, help="where to generate the full-size corpus")
    parser.add_argument("--windows-build", default=None, help="windows build whose programs join the corpus")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as workdir:
        results = {}
        product = args.product
        if product and os.path.isdir(product) and any(True for _ in files_of(product)):
            results["product"] = measure("sample product (%s)" % product, product, args.kelpack, workdir)
        else:
            print("sample product: not found (%s), skipped" % product)

        corpus = args.corpus or os.path.join(workdir, "corpus")
        gen = [sys.executable, os.path.join(HERE, "make_corpus.py"), corpus]
        if args.windows_build:
            gen += ["--windows-build", args.windows_build]
        print(subprocess.run(gen, check=True, capture_output=True, text=True).stdout.strip())
        results["corpus"] = measure("full-size product corpus", corpus, args.kelpack, workdir)

        # Edge inputs: what a compressor must not lose on.
        edges = {"random 200 KB": lambda r: bytes(r.getrandbits(8) for _ in range(200000)),
                 "tiny text": lambda r: b"hello, installer\n",
                 "zeros 100 KB": lambda r: bytes(100000)}
        import random
        for label, make in edges.items():
            folder = os.path.join(workdir, "edge-" + label.split()[0])
            os.makedirs(folder)
            with open(os.path.join(folder, "data.bin"), "wb") as f:
                f.write(make(random.Random(7)))
            results[label] = measure("edge input: " + label, folder, args.kelpack, workdir)

        print("\ntargets:")
        for name, r in results.items():
            if name not in ("product", "corpus"):
                print("  %s: -m5 and -m3 never above gzip -9 (tar): %s" % (
                    name, "yes" if max(r["m5"], r["m3"]) <= r["gzip"] else "NO"))
                continue
            print("  %s: -m5 %.3f x gzip -9 (target <= 0.85), %.3f x xz -9 (goal <= 1.15), "
                  "-m5 and -m3 never above gzip -9: %s" % (
                      name, r["m5"] / r["gzip"], r["m5"] / r["xz"],
                      "yes" if max(r["m5"], r["m3"]) <= r["gzip"] else "NO"))


if __name__ == "__main__":
    sys.exit(main())
