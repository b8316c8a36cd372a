#!/usr/bin/env python3
"""Builds the client's text faces into TrueType files.

The faces come as WOFF2 web fonts (npm packages installed by scripts/setup.sh
into third_party/fonts/node_modules); the client's text engine wants plain
TrueType. The body face is a variable font whose weight axis Qt 6.4 cannot
set, so its two weights in use are also written as static instances.

    build_fonts.py NODE_MODULES OUT_DIR
"""
import shutil
import sys
from pathlib import Path

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

TITLE = ("@fontsource/lilita-one", "lilita-one-latin-400-normal.woff2", "LilitaOne-Regular.ttf")
BODY = ("@fontsource-variable/baloo-2", "baloo-2-latin-wght-normal.woff2", "Baloo2.ttf")
BODY_FAMILY = "Baloo 2"
# Weight, file, style name, whether it is the face's bold.
BODY_WEIGHTS = ((560, "Baloo2-560.ttf", "Medium", False), (800, "Baloo2-800.ttf", "ExtraBold", True))


def to_ttf(src: Path, dst: Path) -> TTFont:
    font = TTFont(str(src))
    font.flavor = None
    font.save(str(dst))
    return TTFont(str(dst))


def name_static(font: TTFont, weight: int, style: str, bold: bool) -> None:
    # One family with two weights: the legacy family/subfamily pair stays inside
    # the four styles older engines know, the typographic pair says the truth.
    names = font["name"]
    for rec in list(names.names):
        if rec.nameID in (1, 2, 3, 4, 6, 16, 17, 25):
            names.removeNames(nameID=rec.nameID)
    ps = "Baloo2-" + style
    for name_id, text in (
        (1, BODY_FAMILY),
        (2, "Bold" if bold else "Regular"),
        (3, ps),
        (4, BODY_FAMILY + " " + style),
        (6, ps),
        (16, BODY_FAMILY),
        (17, style),
    ):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    # fsSelection: bit 0 italic, bit 5 bold, bit 6 regular.
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | (0b100000 if bold else 0b1000000)
    font["head"].macStyle = (font["head"].macStyle & ~1) | (1 if bold else 0)


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    modules, out = Path(sys.argv[1]), Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)

    for package, woff2, ttf in (TITLE, BODY):
        src = modules / package / "files" / woff2
        if not src.is_file():
            print(f"build_fonts: {src} is missing; run scripts/setup.sh", file=sys.stderr)
            return 1
        to_ttf(src, out / ttf)
        # The licence travels with the face it covers.
        shutil.copyfile(modules / package / "LICENSE", out / (Path(ttf).stem + ".LICENSE.txt"))

    for weight, name, style, bold in BODY_WEIGHTS:
        font = TTFont(str(out / BODY[2]))
        static = instancer.instantiateVariableFont(font, {"wght": weight})
        name_static(static, weight, style, bold)
        static.save(str(out / name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
