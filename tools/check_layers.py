#!/usr/bin/env python3
"""Keeps the modules of src/ in their layers.

A module may include and link only itself and the modules below it. The two
front ends, cli and ui, stand side by side and never reach each other.
Prints each breach and exits 1 when there is one.

    check_layers.py [SRC_DIR]
"""
import pathlib
import re
import sys

# Each module with the modules it may use besides itself.
LAYERS = ["web", "io", "http_client", "network_utils", "engine", "report"]
ALLOWED = {name: set(LAYERS[:i]) for i, name in enumerate(LAYERS)}
ALLOWED["cli"] = set(LAYERS)
ALLOWED["ui"] = set(LAYERS)
ALLOWED["completions"] = set(LAYERS) | {"cli"}
ALLOWED["main"] = set(LAYERS) | {"cli", "ui"}

# Libraries named after another module than their folder.
LIBRARY_MODULE = {"sondo_icon": "main"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)
LIBRARY = re.compile(r"\bsondo_([a-z_]+)\b")


def library_module(name):
    return LIBRARY_MODULE.get("sondo_" + name, name)


def breaches(src):
    found = []
    folders = sorted(p for p in src.iterdir() if p.is_dir())
    for folder in folders:
        module = folder.name
        if module not in ALLOWED:
            found.append(f"{folder}: a module the layer table does not know")
            continue
        allowed = ALLOWED[module] | {module}
        for path in sorted(folder.rglob("*")):
            if not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            if path.name == "CMakeLists.txt":
                used = {library_module(m.group(1)) for m in LIBRARY.finditer(text)}
                kind = "links"
            else:
                used = {m.group(1) for m in INCLUDE.finditer(text)}
                kind = "includes"
            for other in sorted(used & set(ALLOWED) - allowed):
                found.append(f"{path}: {module} {kind} {other}, which is not below it")
    return found


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    found = breaches(src)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
