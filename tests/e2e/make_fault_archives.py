#!/usr/bin/env python3
"""Archives with one fault each, made at build time from the packed product
for the fault scenarios of install_scenarios.py and security_scenarios.py.

  make_fault_archives.py rename IN OUT NAME NEWNAME
      OUT is IN with the file entry NAME stored under NEWNAME (any length,
      any characters): the header grows or shrinks by the difference, its
      header CRC is computed anew, the packed data stays as it is.
  make_fault_archives.py damage IN OUT NAME
      OUT is IN with one byte of NAME's packed data inverted, the one in
      the middle of it; headers and CRCs stay as they are, so the fault is
      met only when that entry's data is decoded.

Both write OUT.json beside OUT: {"entry": index of the changed entry in
archive order, "name": NAME, "stored": the name now stored}.

The block layout is the one the project's reader reads and kelpack writes:
marker (7 bytes), main header (its size at offset 5), then blocks that
begin with CRC (2), type (1), flags (2), header size (2), and, with flag
0x8000, the size of the data after the header (4). File headers (0x74) keep
their name size at offset 26 and the name from offset 32.
"""
import json
import struct
import sys
import zlib

FILE_BLOCK = 0x74
END_BLOCK = 0x77
HAS_DATA = 0x8000


def blocks(data):
    """(start, header size, data size) of every block after the main header."""
    position = 7 + struct.unpack_from("<H", data, 7 + 5)[0]
    while position + 7 <= len(data):
        kind, flags, size = struct.unpack_from("<BHH", data, position + 2)
        extra = struct.unpack_from("<I", data, position + 7)[0] if flags & HAS_DATA else 0
        yield position, kind, size, extra
        if kind == END_BLOCK or size < 7:
            return
        position += size + extra


def file_entries(data):
    index = 0
    for start, kind, size, extra in blocks(data):
        if kind != FILE_BLOCK:
            continue
        name_size = struct.unpack_from("<H", data, start + 26)[0]
        name = data[start + 32:start + 32 + name_size].decode("latin-1")
        yield index, start, size, extra, name
        index += 1


def find(data, name):
    for entry in file_entries(data):
        if entry[4] == name:
            return entry
    sys.exit("make_fault_archives: no entry %r" % name)


def with_crc(header):
    crc = zlib.crc32(header[2:]) & 0xFFFF
    return struct.pack("<H", crc) + header[2:]


def rename(data, name, new_name):
    index, start, size, extra, _ = find(data, name)
    stored = new_name.encode("latin-1")
    header = bytearray(data[start:start + 32])
    struct.pack_into("<H", header, 5, 32 + len(stored))
    struct.pack_into("<H", header, 26, len(stored))
    header = with_crc(bytes(header) + stored)
    return data[:start] + header + data[start + size:], index, new_name


def damage(data, name):
    index, start, size, extra, _ = find(data, name)
    if extra < 16:
        sys.exit("make_fault_archives: %r has only %d bytes of packed data" % (name, extra))
    out = bytearray(data)
    out[start + size + extra // 2] ^= 0xFF
    return bytes(out), index, name


def main(argv):
    if len(argv) < 5 or argv[1] not in ("rename", "damage"):
        sys.exit(__doc__)
    command, source, target, name = argv[1:5]
    with open(source, "rb") as f:
        data = f.read()
    if command == "rename":
        out, index, stored = rename(data, name, argv[5])
    else:
        out, index, stored = damage(data, name)
    with open(target, "wb") as f:
        f.write(out)
    with open(target + ".json", "w") as f:
        json.dump({"entry": index, "name": name, "stored": stored}, f)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
