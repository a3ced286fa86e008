#!/usr/bin/env python3
"""Writes a web font (WOFF2 or WOFF) out as a plain TrueType file named as one face of a family.

The font database of the toolkit loads plain font files only. The packaged web fonts are cut from
variable masters and carry names such as "DM Sans 9pt SemiBold"; the theme asks for the family by
its plain name ("DM Sans"), so every face is renamed to that family, with its style taken from the
weight class and the italic bit. Glyphs and metrics are kept as they are."""
import sys

from fontTools.ttLib import TTFont

WEIGHT_NAMES = {
    100: "Thin", 200: "ExtraLight", 300: "Light", 400: "Regular", 500: "Medium",
    600: "SemiBold", 700: "Bold", 800: "ExtraBold", 900: "Black",
}
NAME_IDS = (1, 2, 4, 6, 16, 17)


def style_of(font):
    weight = font["OS/2"].usWeightClass
    italic = bool(font["OS/2"].fsSelection & 1)
    name = WEIGHT_NAMES.get(round(weight / 100) * 100, "Regular")
    if italic:
        name = "Italic" if name == "Regular" else name + " Italic"
    return weight, italic, name


def rename(font, family):
    weight, italic, style = style_of(font)
    # The four basic styles fit the legacy subfamily; others keep "Regular"/"Italic" there and
    # carry their real style in the typographic subfamily, as fonts with many weights do.
    legacy = style if weight in (400, 700) else ("Italic" if italic else "Regular")
    full = family if style == "Regular" else family + " " + style
    postscript = (family + "-" + style).replace(" ", "")
    names = font["name"]
    names.names = [record for record in names.names if record.nameID not in NAME_IDS]
    for platform, encoding, language in ((3, 1, 0x409), (1, 0, 0)):
        for name_id, text in ((1, family), (2, legacy), (4, full), (6, postscript), (16, family), (17, style)):
            names.setName(text, name_id, platform, encoding, language)
    # Faces of one family sometimes name different vendors (one Space Mono face says "CF", the
    # others "NONE"); the font database then splits the family by foundry and a plain request for
    # the family no longer finds it. No vendor on any face keeps the family whole.
    font["OS/2"].achVendID = "    "


def main():
    if len(sys.argv) != 4:
        print("usage: web_font_to_ttf.py SOURCE.woff2 TARGET.ttf FAMILY", file=sys.stderr)
        return 2
    font = TTFont(sys.argv[1])
    font.flavor = None
    rename(font, sys.argv[3])
    font.save(sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
