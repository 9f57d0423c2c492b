#!/usr/bin/env python3
"""Writes random text over 32 letters with a six-byte copy of recent text
every 40 bytes: the matches win a little over plain literals, so nearly
every byte is packed as a literal code of its own, which is what makes the
writer hold the most for the segments waiting for their block.

usage: worst_text.py OUT_FILE SIZE_BYTES   (the README used 64000000)
"""
import random
import sys

random.seed(7)
size = int(sys.argv[2])
table = bytes(b"abcdefghijklmnopqrstuvwxyz .,;\n-"[i % 32] for i in range(256))
out = bytearray()
while len(out) < size:
    out += random.randbytes(40).translate(table)
    back = random.randint(8, 200)
    out += out[-back:-back + 6]
with open(sys.argv[1], "wb") as f:
    f.write(out[:size])
