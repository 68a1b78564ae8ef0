"""Cuts a font down to the given code points and writes it as woff2, colour layers (COLR/CPAL)
included. Uses fontTools from Debian's python3-fonttools and python3-brotli.

    subset_font.py SOURCE OUTPUT CODEPOINT...      (code points in hex)
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def main(source, output, *points):
    options = subset.Options()
    options.flavor = "woff2"
    options.layout_features = ["*"]
    font = TTFont(source)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[int(point, 16) for point in points])
    subsetter.subset(font)
    subset.save_font(font, output, options)


if __name__ == "__main__":
    main(*sys.argv[1:])
