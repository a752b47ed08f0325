#!/usr/bin/env python3
"""Writes the uncompressed kernel (an ELF with a PVH entry) from a bzImage.

qemu boots the ELF directly, which spares the guest unpacking the xz-compressed kernel under
emulation: about 15 s of every boot on a busy machine.
"""
import lzma
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: extract_vmlinux.py BZIMAGE OUTPUT")
    data = open(sys.argv[1], "rb").read()
    start = data.find(b"\xfd7zXZ\x00")
    while start >= 0:
        try:
            kernel = lzma.LZMADecompressor().decompress(data[start:])
        except lzma.LZMAError:
            start = data.find(b"\xfd7zXZ\x00", start + 1)
            continue
        if kernel.startswith(b"\x7fELF"):
            open(sys.argv[2], "wb").write(kernel)
            return
        start = data.find(b"\xfd7zXZ\x00", start + 1)
    sys.exit(f"no xz-compressed ELF kernel in {sys.argv[1]}")


if __name__ == "__main__":
    main()
