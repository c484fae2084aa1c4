#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES and packaging/copyright from the copyright files
of the Debian packages that the Linux and Windows builds link or compile in.

Usage: tools/third_party_notices.py   (from anywhere; needs the packages of
scripts/install-deps and scripts/install-deps-windows installed)

Both outputs are committed; run this again when a library is added or its
Debian version changes. The Windows build compiles the same upstream versions
from Debian's source packages, so one notice serves both builds.
"""

import pathlib
import re
import subprocess

ROOT = pathlib.Path(__file__).resolve().parent.parent

# name, Debian package, where it goes, licence name in packaging/copyright.
LIBRARIES = [
    ("libcurl", "libcurl4-openssl-dev", "Linux (shared) and Windows (static)", "curl"),
    ("nghttp2", "libnghttp2-14", "Linux (through libcurl) and Windows (static)", "MIT"),
    ("zlib", "libz-mingw-w64-dev", "Linux (through libcurl) and Windows (static)", "Zlib"),
    ("c-ares", "libc-ares-dev", "Linux (shared) and Windows (static)", "MIT"),
    ("OpenSSL", "libssl-dev", "Linux (shared)", "Apache-2.0"),
    ("GLFW", "libglfw3-dev", "Linux (shared) and Windows (static)", "Zlib"),
    ("Dear ImGui", "libimgui-dev", "Linux and Windows (static)", "MIT"),
    ("ICU", "libicu-dev", "Linux (shared) and Windows (static)", "MIT"),
    ("CLI11", "libcli11-dev", "Linux and Windows (header-only)", "BSD-3-clause"),
    ("nlohmann/json", "nlohmann-json3-dev", "Linux and Windows (header-only)", "MIT"),
    ("spdlog", "libspdlog-dev", "Linux (shared) and Windows (header-only)", "MIT"),
    ("fmt", "libfmt-dev", "Linux (shared) and Windows (header-only)", "Expat with embedded exception"),
    ("Asio", "libasio-dev", "Linux and Windows (header-only)", "BSL-1.0"),
    ("DejaVu fonts", "fonts-dejavu-core", "Linux and Windows (embedded in the window)", "bitstream-vera"),
    ("mingw-w64 runtime", "mingw-w64-common", "Windows (static)", "ZPL-2.1"),
]

# Licences that Debian ships in /usr/share/common-licenses, which its
# copyright files refer to instead of carrying the text.
COMMON_LICENSES = {"Apache-2.0": "/usr/share/common-licenses/Apache-2.0"}


def paragraphs(text):
    return [p for p in re.split(r"\n[ \t]*\n", text) if p.strip()]


def fields(paragraph):
    """A deb822 paragraph as {field: value}, continuation lines kept."""
    result, name = {}, None
    for line in paragraph.splitlines():
        if line[:1] in (" ", "\t") and name:
            result[name] += "\n" + line
        elif ":" in line:
            name, value = line.split(":", 1)
            result[name] = value.strip()
    return result


def unfold(value):
    """A multi-line deb822 value as plain text (" ." lines are blank)."""
    lines = value.splitlines()
    out = []
    for line in lines[1:]:
        line = line[1:] if line[:1] in (" ", "\t") else line
        out.append("" if line.strip() == "." else line.rstrip())
    return "\n".join(out).strip("\n")


def tidy(block):
    """Copyright lines with their runs of blanks and tabs made single spaces."""
    return "\n".join(" ".join(line.split()) for line in block.splitlines() if line.strip())


def notice_of(package):
    """(copyright lines, licence short name, licence text) of the package's main files."""
    text = pathlib.Path(f"/usr/share/doc/{package}/copyright").read_text(encoding="utf-8")
    if not text.startswith("Format:"):
        # An old free-form file (c-ares): the copyright block and what follows "License:".
        copyright_block = text.split("Copyright:", 1)[1].split("\nLicense:", 1)[0]
        license_text = text.split("\nLicense:", 1)[1].split("\nThe Debian packaging", 1)[0]
        return tidy(copyright_block), "MIT", license_text.strip()
    paras = [fields(p) for p in paragraphs(text)]
    main = next(p for p in paras if p.get("Files", "").split() == ["*"])
    copyright_lines = tidy(main["Copyright"])
    name = main["License"].splitlines()[0].strip()
    body = unfold(main["License"])
    if not body:
        standalone = next((p for p in paras if "Files" not in p and (p.get("License", "").splitlines() or [""])[0].strip() == name
                           and len(p["License"].splitlines()) > 1), None)
        body = unfold(standalone["License"]) if standalone else ""
    if name in COMMON_LICENSES:
        body = pathlib.Path(COMMON_LICENSES[name]).read_text(encoding="utf-8").strip()
    return copyright_lines, name, body


def version_of(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], check=True,
                          capture_output=True, text=True).stdout


def deb822_text(text):
    return "\n".join(" " + line if line.strip() else " ." for line in text.splitlines())


def main():
    notices = []
    for name, package, where, short in LIBRARIES:
        copyright_lines, license_name, body = notice_of(package)
        notices.append((name, package, version_of(package), where, short, copyright_lines, license_name, body))

    rule = "=" * 78
    out = [
        "Third-party notices for sondo",
        "",
        "sondo itself is under the MIT licence (LICENSE). The Linux and Windows builds",
        "link or compile in the libraries below; each entry gives the version (as",
        "Debian 12 carries it, from whose packages and source packages both builds",
        "come), how it is used, its copyright and its licence.",
        "",
        "The Windows build also links the GCC runtime (libstdc++, libgcc) statically,",
        "under the GNU GPL version 3 with the GCC Runtime Library Exception, which",
        "asks for no notice in a program built with it.",
        "",
    ]
    for name, package, version, where, _, copyright_lines, license_name, body in notices:
        out += [rule, f"{name} {version} (Debian package {package})", f"Used: {where}", "",
                copyright_lines, "", f"Licence: {license_name}", "", body, ""]
    (ROOT / "THIRD-PARTY-NOTICES").write_text("\n".join(out), encoding="utf-8")

    # packaging/copyright: Debian's machine-readable format. The program's own
    # files, then one stand-alone paragraph per licence, whose comment names
    # each library under it with its copyright. Licences go by their SPDX
    # identifiers where one exists ("MIT" for what Debian calls Expat).
    deb = [
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
        "Upstream-Name: sondo",
        "Upstream-Contact: @MAINTAINER@",
        "Source: @HOMEPAGE@",
        "Comment: The executable also carries code of the libraries named in the",
        " comments of the licence paragraphs below, compiled in from Debian's",
        " packages; the shared libraries it links come with their own copyright files.",
        "",
        "Files: *",
        "Copyright: 2026 The sondo developers",
        "License: MIT",
        "",
    ]
    expat = (ROOT / "LICENSE").read_text(encoding="utf-8").split("\n\n", 2)[2]
    by_license = {}
    for name, _, version, _, short, copyright_lines, _, body in notices:
        by_license.setdefault(short, {"body": body, "libraries": []})["libraries"].append(
            (name, version, copyright_lines))
    by_license.setdefault("MIT", {"body": expat, "libraries": []})["body"] = expat
    for short, entry in by_license.items():
        body = entry["body"]
        if short in COMMON_LICENSES:
            body = f"On Debian systems, the complete text of the Apache License, Version 2.0\ncan be found in `{COMMON_LICENSES[short]}'."
        comment = []
        for name, version, copyright_lines in entry["libraries"]:
            comment.append(f"{name} {version}:")
            comment += ["  " + line for line in copyright_lines.splitlines()]
        deb += [f"License: {short}", deb822_text(body)]
        if comment:
            deb += ["Comment: The licence of:", deb822_text("\n".join(comment))]
        deb.append("")
    (ROOT / "packaging" / "copyright").write_text("\n".join(deb), encoding="utf-8")


if __name__ == "__main__":
    main()
