#!/usr/bin/env python3
"""Prints the kernel modules that the named ones need, dependencies first, one path a line.

The modules come from an unpacked kernel package, which carries no modules.dep: each module's
own .modinfo section names what it depends on.
"""
import pathlib
import sys


def modinfo_depends(path):
    data = path.read_bytes()
    marker = b"\0depends="
    at = data.find(marker)
    if at < 0:
        return []
    value = data[at + len(marker):data.index(b"\0", at + 1)].decode()
    return [name for name in value.split(",") if name]


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: module_order.py MODULES_DIR NAME...")
    root = pathlib.Path(sys.argv[1])
    by_name = {p.name[:-3].replace("-", "_"): p for p in root.rglob("*.ko")}
    ordered, seen = [], set()

    def visit(name):
        key = name.replace("-", "_")
        if key in seen:
            return
        seen.add(key)
        if key not in by_name:
            sys.exit(f"module {name} is not in {root}")
        for dependency in modinfo_depends(by_name[key]):
            visit(dependency)
        ordered.append(by_name[key])

    for name in sys.argv[2:]:
        visit(name)
    for path in ordered:
        print(path)


if __name__ == "__main__":
    main()
