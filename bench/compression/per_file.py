#!/usr/bin/env python3
"""Where an archive's bytes go against xz: packs each file of a folder alone
with `kelpack a -mN` and with `xz -9e`, and prints both sizes, their
difference and each file's share of the whole difference, largest first.
kelpack's size is the packed data alone (the archive less its headers, read
from `kelpack l`), so that a file's name does not count against it.

With --together, the files named (paths inside the folder) are also packed
as one solid archive and as one xz stream, in the order given: what the
solid stream gains from the one file against the other.

usage: per_file.py --kelpack KELPACK FOLDER [--method 5] [--together A B ...]
"""
import argparse
import os
import subprocess
import sys
import tempfile


def xz_size(paths):
    data = b"".join(open(p, "rb").read() for p in paths)
    return len(subprocess.run(["xz", "-9e", "-T1", "-c"], input=data, capture_output=True,
                              check=True).stdout)


def kelpack_packed(kelpack, method, paths, work):
    """Sum of the entries' packed sizes, from the listing."""
    archive = os.path.join(work, "one.rar")
    if os.path.exists(archive):
        os.remove(archive)
    subprocess.run([kelpack, "a", f"-m{method}", archive] + paths, check=True,
                   capture_output=True)
    test = subprocess.run([kelpack, "t", archive], capture_output=True, text=True)
    if test.returncode != 0:
        sys.exit(f"kelpack t failed on {paths}: {test.stdout}{test.stderr}")
    listing = subprocess.run([kelpack, "l", archive], capture_output=True, text=True,
                             check=True).stdout
    return listing_packed(listing)


def listing_packed(listing):
    # The listing's last line: the total size, then the total packed size.
    fields = listing.strip().splitlines()[-1].split()
    if len(fields) < 2 or not fields[0].isdigit() or not fields[1].isdigit():
        sys.exit(f"unexpected listing: {listing}")
    return int(fields[1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelpack", required=True)
    parser.add_argument("--method", type=int, default=5)
    parser.add_argument("--together", nargs="+", default=[])
    parser.add_argument("folder")
    args = parser.parse_args()
    kelpack = os.path.abspath(args.kelpack)

    files = []
    for root, _, names in os.walk(args.folder):
        for name in names:
            files.append(os.path.join(root, name))
    files.sort()
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for path in files:
            rows.append((os.path.relpath(path, args.folder), os.path.getsize(path),
                         kelpack_packed(kelpack, args.method, [path], work), xz_size([path])))
        together = None
        if args.together:
            paths = [os.path.join(args.folder, p) for p in args.together]
            together = (kelpack_packed(kelpack, args.method, paths, work), xz_size(paths))

    gap = sum(k - x for _, _, k, x in rows)
    print(f"| file | bytes | -m{args.method} alone | xz -9e alone | difference | share |")
    print("|---|---:|---:|---:|---:|---:|")
    for name, size, k, x in sorted(rows, key=lambda r: r[3] - r[2]):
        share = (k - x) / gap if gap else 0.0
        print(f"| {name} | {size} | {k} | {x} | {k - x:+d} | {share:.2f} |")
    print(f"| all, each alone | {sum(r[1] for r in rows)} | {sum(r[2] for r in rows)} | "
          f"{sum(r[3] for r in rows)} | {gap:+d} | 1.00 |")
    if together:
        print(f"\n{' + '.join(args.together)} as one stream: -m{args.method} {together[0]}, "
              f"xz -9e {together[1]} ({together[0] / together[1]:.3f})")


if __name__ == "__main__":
    main()
