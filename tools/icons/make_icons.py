#!/usr/bin/env python3
"""Writes the program's SVG icons, toolbar images and frame icon into
App/Resources, plus IconNames.inc and app.qrc.

One style for all: 32 x 32 grid, flat fills from one palette, a dark rounded
outline. The icon order is part of the archive format (categories and items
store icon indices): append new icons at the end, never reorder.

Run from the repository root:  python3 tools/icons/make_icons.py
"""
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "App", "Resources")

INK = "#2d3748"
C = dict(
    blue="#4f8fd6", lblue="#a9cdf2", teal="#2bb3a3", green="#5cb85c", lgreen="#b9e3a8",
    amber="#f0b429", yellow="#ffd84d", orange="#f08c3a", red="#e05252", purple="#8e6bd6",
    pink="#e56aa6", grey="#9aa5b1", lgrey="#d5dbe1", brown="#b07a4f", navy="#3b5b92",
    paper="#f7f9fc", white="#ffffff", sky="#cfe8ff", gold="#e8b923", skin="#f5c9a0",
    dark=INK,
)


def rect(x, y, w, h, fill="none", rx=0, sw=None):
    s = f' stroke-width="{sw}"' if sw else ""
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="{C.get(fill, fill)}"{s}/>'


def circ(cx, cy, r, fill="none", sw=None):
    s = f' stroke-width="{sw}"' if sw else ""
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{C.get(fill, fill)}"{s}/>'


def ell(cx, cy, rx, ry, fill="none"):
    return f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="{C.get(fill, fill)}"/>'


def path(d, fill="none", sw=None):
    s = f' stroke-width="{sw}"' if sw else ""
    return f'<path d="{d}" fill="{C.get(fill, fill)}"{s}/>'


def line(x1, y1, x2, y2, sw=None, color=None):
    s = f' stroke-width="{sw}"' if sw else ""
    c = f' stroke="{C.get(color, color)}"' if color else ""
    return f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}"{s}{c}/>'


def text_lines(x1, x2, ys, sw=1.4):
    return "".join(line(x1, y, x2, y, sw) for y in ys)


def folder(fill):
    return (path("M3 9 V25 a2 2 0 0 0 2 2 H27 a2 2 0 0 0 2-2 V11 a2 2 0 0 0-2-2 H15 l-3-3 H5 a2 2 0 0 0-2 2 Z", fill)
            + path("M3 13 H29", "none"))


def page(fill="paper"):
    return path("M7 3 H19 L25 9 V29 H7 Z", fill) + path("M19 3 V9 H25", "none")


def card(fill, x=3, y=7, w=26, h=18):
    return rect(x, y, w, h, fill, rx=3)


def star_path(cx, cy, r1, r2, n=5):
    import math
    pts = []
    for i in range(n * 2):
        r = r1 if i % 2 == 0 else r2
        a = math.pi / n * i - math.pi / 2
        pts.append(f"{cx + r * math.cos(a):.2f} {cy + r * math.sin(a):.2f}")
    return "M" + " L".join(pts) + " Z"


def gear_path(cx, cy, r1, r2, teeth=8):
    import math
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        r = r1 if (i % 4) in (0, 1) else r2
        pts.append(f"{cx + r * math.cos(a):.2f} {cy + r * math.sin(a):.2f}")
    return "M" + " L".join(pts) + " Z"


# (name, svg body) in icon order; index n is icon resource 491 + n.
ICONS = [
    ("Form", rect(6, 5, 20, 24, "paper", rx=2) + rect(11, 3, 10, 5, "blue", rx=1.5)
     + rect(10, 12, 3, 3, "lblue") + line(15, 13.5, 23, 13.5) + rect(10, 18, 3, 3, "lblue")
     + line(15, 19.5, 23, 19.5) + line(10, 25, 23, 25)),
    ("Category", folder("amber")),
    ("Item", rect(5, 4, 22, 24, "paper", rx=2.5) + rect(5, 4, 22, 6, "blue", rx=2.5)
     + line(9, 15, 23, 15) + line(9, 19, 23, 19) + line(9, 23, 18, 23)),
    ("Bank", path("M3 12 L16 4 L29 12 Z", "navy") + rect(4, 25, 24, 3, "lgrey")
     + "".join(rect(x, 14, 3, 10, "lgrey") for x in (7, 12.5, 17, 22))),
    ("Credit card", card("blue") + rect(3, 11, 26, 4, "dark") + rect(6, 18, 6, 4, "gold", rx=1)
     + line(16, 21, 25, 21)),
    ("Key", circ(10, 16, 6, "gold") + circ(10, 16, 2, "white") + path("M16 16 H29 V20 M24 16 V19", "none", 2.2)),
    ("Password", rect(2, 10, 28, 12, "paper", rx=3)
     + "".join(path(star_path(x, 16, 3, 1.3, 6), "dark", 0.6) for x in (8, 16, 24))),
    ("Lock", path("M10 14 V10 a6 6 0 0 1 12 0 V14", "none", 2.4) + rect(6, 14, 20, 15, "gold", rx=2.5)
     + circ(16, 20.5, 2, "dark") + line(16, 21, 16, 25, 2)),
    ("Document", page() + text_lines(10, 22, (14, 18, 22, 26))),
    ("Passport", rect(7, 3, 19, 26, "navy", rx=2) + circ(16.5, 14, 5, "none", 1.4)
     + path("M11.5 14 H21.5 M16.5 9 C14 11.5 14 16.5 16.5 19 C19 16.5 19 11.5 16.5 9", "none", 1.1)
     + line(11, 24, 22, 24, 1.4, "gold")),
    ("Identity card", card("lblue", 2, 6, 28, 20) + circ(10, 14, 3, "skin") + path("M5 22 a5 4 0 0 1 10 0 Z", "blue")
     + line(18, 12, 26, 12) + line(18, 16, 26, 16) + line(18, 20, 23, 20)),
    ("Car", path("M4 20 V16 L8 10 H22 L27 16 V20 Z", "red") + path("M9 11.5 L7 16 H24 L21 11.5 Z", "sky")
     + rect(3, 19, 26, 4, "red", rx=1.5) + circ(9, 23, 3, "dark") + circ(23, 23, 3, "dark")),
    ("Home", path("M4 15 L16 5 L28 15", "none", 2) + path("M7 13 V28 H25 V13", "paper")
     + rect(13, 19, 6, 9, "brown") + rect(20, 16, 3, 3, "sky") + rect(9, 16, 3, 3, "sky")),
    ("Insurance", path("M16 3 L27 7 V15 C27 22 22 27 16 29 C10 27 5 22 5 15 V7 Z", "teal")
     + path("M16 9 V23 M10 15 H22", "none", 2.4)),
    ("Web site", circ(16, 16, 12, "sky") + ell(16, 16, 5, 12) + path("M4 16 H28 M6 10 H26 M6 22 H26", "none")),
    ("Attached file", path("M20 9 L11 18 a3 3 0 0 0 4 4 L25 12 a5.5 5.5 0 0 0-8-8 L7 14 a8 8 0 0 0 11 11 L25 18",
                           "none", 2.2)),
    ("Mail", rect(3, 7, 26, 18, "paper", rx=2) + path("M3 9 L16 18 L29 9", "none")),
    ("Phone", path("M8 4 L12 4 L14 10 L11 12 C12.5 16 16 19.5 20 21 L22 18 L28 20 V24 C28 26 26 28 24 28"
                   " C14 27 5 18 4 8 C4 6 6 4 8 4 Z", "green")),
    ("Mobile phone", rect(9, 3, 14, 26, "dark", rx=2.5) + rect(11, 6, 10, 17, "sky") + circ(16, 26, 1.2, "white")),
    ("Computer", rect(3, 5, 26, 17, "dark", rx=2) + rect(5, 7, 22, 13, "sky") + path("M13 22 L12 27 H20 L19 22", "lgrey")
     + line(10, 27, 22, 27)),
    ("Laptop", rect(6, 7, 20, 14, "dark", rx=1.5) + rect(8, 9, 16, 10, "sky") + path("M2 24 H30 L28 27 H4 Z", "lgrey")),
    ("Server", "".join(rect(5, y, 22, 7, "lgrey", rx=1.5) + circ(9, y + 3.5, 1.2, "green") + line(14, y + 3.5, 23, y + 3.5)
                       for y in (4, 12.5, 21))),
    ("Network", path("M4 13 a17 17 0 0 1 24 0", "none", 2.2) + path("M8 17.5 a11 11 0 0 1 16 0", "none", 2.2)
     + path("M12 22 a5 5 0 0 1 8 0", "none", 2.2) + circ(16, 26, 2, "dark")),
    ("Membership", card("purple", 3, 6, 26, 20) + path(star_path(11, 16, 5, 2.2), "gold", 1)
     + line(19, 13, 26, 13, 1.6, "white") + line(19, 18, 25, 18, 1.6, "white")),
    ("Travel", path("M28 5 C26 3 24 4 22 6 L18 10 L6 7 L4 9 L14 14 L10 19 L6 18 L5 19 L9 23 L13 27 L14 26 L13 22"
                    " L18 18 L23 28 L25 26 L22 14 L26 10 C28 8 29 7 28 5 Z", "lblue")),
    ("Hotel", path("M3 8 V27 M3 22 H29 V27 M29 22 V17 a3 3 0 0 0-3-3 H13 V22", "none", 2) + circ(8, 17, 3, "pink")
     + rect(13, 14, 16, 8, "lblue", rx=2)),
    ("Train", rect(7, 3, 18, 21, "blue", rx=4) + rect(10, 7, 12, 7, "sky", rx=1) + circ(11, 19, 1.6, "yellow")
     + circ(21, 19, 1.6, "yellow") + path("M10 24 L7 29 M22 24 L25 29", "none", 2)),
    ("Health", rect(4, 4, 24, 24, "white", rx=5) + path("M13 8 H19 V13 H24 V19 H19 V24 H13 V19 H8 V13 H13 Z", "red")),
    ("Medicine", path("M6.5 18.5 L18.5 6.5 a5 5 0 0 1 7 7 L13.5 25.5 a5 5 0 0 1-7-7 Z", "white")
     + path("M12.5 12.5 L19.5 19.5 L25.5 13.5 a5 5 0 0 0-7-7 Z", "orange")),
    ("Heart", path("M16 27 C8 21 3 16.5 3 11 a6.5 6.5 0 0 1 13-1 a6.5 6.5 0 0 1 13 1 C29 16.5 24 21 16 27 Z", "red")),
    ("Money", rect(2, 8, 28, 16, "lgreen", rx=2) + circ(16, 16, 4.5, "green") + circ(6.5, 16, 1.3, "green")
     + circ(25.5, 16, 1.3, "green")),
    ("Coins", ell(12, 22, 9, 4, "gold") + path("M3 18 V22 M21 18 V22", "none") + ell(12, 18, 9, 4, "yellow")
     + ell(21, 12, 8, 3.5, "gold") + path("M13 8 V12 M29 8 V12", "none") + ell(21, 8, 8, 3.5, "yellow")),
    ("Wallet", path("M4 9 H25 a2 2 0 0 1 2 2 V26 a2 2 0 0 1-2 2 H6 a2 2 0 0 1-2-2 Z", "brown")
     + path("M4 9 L21 4 L23 9", "orange") + rect(19, 15, 10, 7, "orange", rx=2) + circ(23, 18.5, 1.3, "dark")),
    ("Investments", path("M4 4 V28 H28", "none", 2) + rect(8, 18, 4, 8, "blue") + rect(14, 13, 4, 13, "teal")
     + rect(20, 8, 4, 18, "green") + path("M7 14 L13 9 L18 11 L26 4", "none", 1.8)),
    ("Invoice", path("M7 3 H25 V29 L22 27 L19 29 L16 27 L13 29 L10 27 L7 29 Z", "paper")
     + text_lines(11, 21, (9, 13, 17)) + line(15, 22, 21, 22, 2)),
    ("Shopping", path("M2 5 H6 L10 21 H25 L28 9 H8", "none", 2) + path("M9 9 H28 L25.5 19 H11 Z", "orange")
     + circ(11, 25.5, 2, "dark") + circ(23, 25.5, 2, "dark")),
    ("Gift", rect(5, 13, 22, 15, "red", rx=1) + rect(3, 9, 26, 5, "pink", rx=1) + rect(14, 9, 4, 19, "gold")
     + path("M16 9 C11 3 6 6 10 9 M16 9 C21 3 26 6 22 9", "none")),
    ("Tag", path("M4 5 H15 L28 18 L18 28 L5 15 Z", "amber") + circ(10, 10, 2, "white")),
    ("Work", rect(3, 10, 26, 17, "brown", rx=2.5) + path("M12 10 V7 a2 2 0 0 1 2-2 H18 a2 2 0 0 1 2 2 V10", "none")
     + line(3, 17, 29, 17) + rect(14, 15, 4, 4, "gold", rx=1)),
    ("Contact", circ(16, 11, 6, "skin") + path("M5 28 C5 20 10 18 16 18 C22 18 27 20 27 28 Z", "blue")),
    ("Family", circ(11, 10, 4.5, "skin") + path("M3 27 C3 20 6.5 17.5 11 17.5 C15.5 17.5 19 20 19 27 Z", "teal")
     + circ(22.5, 13, 3.5, "skin") + path("M16 28 C16 22 18.5 20 22.5 20 C26.5 20 29 22 29 28 Z", "pink")),
    ("Calendar", rect(4, 6, 24, 22, "paper", rx=2.5) + path("M4 13 V8.5 a2.5 2.5 0 0 1 2.5-2.5 H25.5 a2.5 2.5 0 0 1 2.5 2.5 V13 Z", "red")
     + line(10, 3, 10, 8, 2) + line(22, 3, 22, 8, 2)
     + "".join(rect(x, y, 3, 3, "lgrey", sw=0.8) for x in (8, 14.5, 21) for y in (16, 22))),
    ("Clock", circ(16, 16, 12, "paper") + path("M16 9 V16 L21 19", "none", 2) + circ(16, 16, 1.2, "dark")),
    ("Favourite", path(star_path(16, 16.5, 13, 5.5), "yellow")),
    ("Note", path("M5 5 H27 V20 L20 27 H5 Z", "yellow") + path("M27 20 H20 V27", "amber") + text_lines(9, 22, (11, 15))),
    ("Book", path("M16 8 C12 5 7 5 3 6 V26 C7 25 12 25 16 28 C20 25 25 25 29 26 V6 C25 5 20 5 16 8 Z", "paper")
     + path("M16 8 V28", "none") + path("M6 10 C9 9.5 11 10 13 11 M6 14 C9 13.5 11 14 13 15 M19 11 C21 10 23 9.5 26 10", "none", 1.1)),
    ("Education", path("M2 12 L16 5 L30 12 L16 19 Z", "navy") + path("M8 15 V22 C11 25 21 25 24 22 V15 L16 19 Z", "blue")
     + path("M27 13 V21", "none", 1.6) + circ(27, 22, 1.4, "gold")),
    ("Music", path("M12 23 V7 L26 4 V20", "none", 2) + ell(9, 23, 3.5, 3, "purple") + ell(23, 20, 3.5, 3, "purple")
     + path("M12 11 L26 8", "none", 2)),
    ("Camera", rect(3, 9, 26, 18, "grey", rx=3) + path("M10 9 L12 5 H20 L22 9", "lgrey") + circ(16, 18, 6, "dark")
     + circ(16, 18, 3.5, "lblue") + circ(24.5, 13, 1.2, "yellow")),
    ("Archive", rect(3, 5, 26, 22, "navy", rx=3) + rect(6, 8, 20, 16, "blue", rx=2) + circ(16, 16, 5, "lgrey")
     + path("M16 11 V13 M16 19 V21 M11 16 H13 M19 16 H21", "none", 1.4) + circ(16, 16, 1.6, "dark")
     + rect(6, 27, 4, 2, "dark") + rect(22, 27, 4, 2, "dark")),
    ("Film", rect(4, 5, 24, 22, "dark", rx=2) + rect(9, 8, 14, 16, "lblue")
     + "".join(rect(5.5, y, 2, 2, "white", sw=0.6) + rect(24.5, y, 2, 2, "white", sw=0.6) for y in (8, 12.5, 17, 21.5))),
    ("Games", path("M9 9 H23 C27 9 30 14 29.5 20 C29 25 25 26 22 22 H10 C7 26 3 25 2.5 20 C2 14 5 9 9 9 Z", "purple")
     + path("M7 16 H13 M10 13 V19", "none", 1.8, ) + circ(21, 14.5, 1.5, "yellow") + circ(24.5, 17.5, 1.5, "red")),
    ("Tools", path("M20 4 a7 7 0 0 0-6 9 L4 23 a3 3 0 0 0 5 5 L19 18 a7 7 0 0 0 9-6 L24 16 L20 15 L19 11 L23 7 Z", "grey")),
    ("Settings", path(gear_path(16, 16, 12, 9.5), "grey") + circ(16, 16, 4, "white")),
    ("Ideas", path("M11 21 C7 18 6 14 7 11 C8.5 6 12 4 16 4 C20 4 23.5 6 25 11 C26 14 25 18 21 21 V24 H11 Z", "yellow")
     + rect(11, 24, 10, 3, "lgrey") + path("M13 29 H19", "none", 2)),
    ("Place", path("M16 29 C16 29 6 19 6 12 a10 10 0 0 1 20 0 C26 19 16 29 16 29 Z", "red") + circ(16, 12, 3.5, "white")),
    ("Boat", path("M3 20 H29 L25 27 H7 Z", "navy") + path("M15 3 V20", "none") + path("M15 5 L26 18 H15 Z", "paper")
     + path("M14 8 L6 18 H14 Z", "lblue")),
    ("Bicycle", circ(8, 21, 5.5) + circ(24, 21, 5.5) + path("M8 21 L13 11 H22 L24 21 M13 11 L17 21 L22 11 M11 7 H15 M21 11 L20 7 H23",
                                                              "none", 1.8)),
    ("Bus", rect(5, 4, 22, 21, "amber", rx=3) + rect(8, 8, 16, 8, "sky", rx=1) + circ(10, 20.5, 1.5, "white")
     + circ(22, 20.5, 1.5, "white") + rect(8, 25, 4, 3, "dark") + rect(20, 25, 4, 3, "dark")),
    ("Fuel", rect(5, 5, 14, 23, "green", rx=2) + rect(8, 8, 8, 6, "sky") + path("M19 12 H22 a2 2 0 0 1 2 2 V23 a2 2 0 0 0 4 0 V11 L24 7",
                                                                                    "none", 1.8)
     + line(3, 28, 21, 28, 2)),
    ("Umbrella", path("M3 16 a13 12 0 0 1 26 0 C26 14 23 14 21 16 C19 14 13 14 11 16 C9 14 6 14 3 16 Z", "teal")
     + path("M16 4 V25 a3 3 0 0 1-6 0", "none", 2)),
    ("Sun", circ(16, 16, 6.5, "yellow") + "".join(
        line(16 + 9 * __import__("math").cos(a), 16 + 9 * __import__("math").sin(a),
             16 + 13 * __import__("math").cos(a), 16 + 13 * __import__("math").sin(a), 2)
        for a in [i * 0.785398 for i in range(8)])),
    ("Nature", path("M6 26 C4 14 12 5 27 5 C27 20 18 28 6 26 Z", "green") + path("M6 26 C11 19 16 14 21 11", "none", 1.6)),
    ("Pets", ell(16, 21, 7, 6, "brown") + ell(7, 13, 2.8, 3.6, "brown") + ell(12.5, 7.5, 2.8, 3.6, "brown")
     + ell(19.5, 7.5, 2.8, 3.6, "brown") + ell(25, 13, 2.8, 3.6, "brown")),
    ("Trophy", path("M9 4 H23 V12 a7 7 0 0 1-14 0 Z", "gold") + path("M9 7 H4 C4 13 7 15 10 15 M23 7 H28 C28 13 25 15 22 15", "none")
     + rect(14, 19, 4, 5, "gold") + rect(10, 24, 12, 4, "brown", rx=1)),
    ("Flag", path("M6 3 V29", "none", 2.2) + path("M6 5 C12 2 16 8 26 5 V17 C16 20 12 14 6 17 Z", "red")),
    ("Reminder", path("M16 4 C10 4 8 9 8 13 V19 L5 23 H27 L24 19 V13 C24 9 22 4 16 4 Z", "amber")
     + path("M13 26 a3 3 0 0 0 6 0", "none", 1.8)),
    ("Cloud", path("M9 25 a6 6 0 0 1-1-12 a8 8 0 0 1 15-2 a6.5 6.5 0 0 1 1 14 Z", "sky")),
    ("Printer", rect(9, 4, 14, 8, "paper") + rect(3, 11, 26, 11, "grey", rx=2) + rect(9, 18, 14, 10, "paper")
     + circ(25, 15, 1.2, "green") + text_lines(12, 20, (22, 25), 1.2)),
    ("Television", rect(3, 7, 26, 18, "dark", rx=2) + rect(5.5, 9.5, 21, 13, "lblue") + path("M11 3 L16 7 L21 3", "none")
     + line(10, 28, 22, 28, 2)),
    ("Shop", path("M4 12 L6 5 H26 L28 12", "lgrey") + path("M4 12 H28 V14 a3 3 0 0 1-6 0 a3 3 0 0 1-6 0 a3 3 0 0 1-6 0 a3 3 0 0 1-6 0 Z", "red")
     + path("M6 17 V28 H26 V17", "paper") + rect(13, 20, 6, 8, "brown")),
    ("Ticket", path("M3 9 H29 V13 a3 3 0 0 0 0 6 V23 H3 V19 a3 3 0 0 0 0-6 Z", "orange") + path("M20 9 V23", "none", 1.2)
     + text_lines(7, 16, (14, 18), 1.4)),
    ("Access card", rect(7, 3, 18, 26, "teal", rx=3) + rect(13, 6, 6, 2, "white", rx=1) + circ(16, 16, 4.5, "none")
     + path("M13 16 a3 3 0 0 1 6 0 M11 16 a5 5 0 0 0 10 0", "none", 1.1) + line(11, 24, 21, 24)),
    ("Certificate", rect(3, 5, 26, 18, "paper", rx=1.5) + text_lines(7, 17, (10, 14, 18)) + circ(23, 19, 4, "red")
     + path("M21 22 L20 28 L23 26 L26 28 L25 22", "red")),
    ("Signature", path("M22 4 L27 9 L12 24 L6 26 L8 20 Z", "amber") + path("M19 7 L24 12", "none")
     + path("M4 29 C8 27 10 30 14 28 S20 27 27 29", "none", 1.4)),
    ("Legal", path("M16 4 V27 M9 27 H23 M5 9 H27", "none", 2) + path("M5 9 L1.5 18 H8.5 Z M27 9 L23.5 18 H30.5 Z", "none", 1.2)
     + path("M1.5 18 a3.5 3 0 0 0 7 0 Z", "gold") + path("M23.5 18 a3.5 3 0 0 0 7 0 Z", "gold")),
    ("Company", rect(4, 10, 11, 18, "lgrey") + rect(15, 4, 13, 24, "blue")
     + "".join(rect(x, y, 3, 3, "sky", sw=0.8) for x in (18, 23) for y in (8, 13, 18)) + rect(7, 14, 5, 3, "sky", sw=0.8)
     + rect(19.5, 23, 4, 5, "dark")),
    ("Coffee", path("M5 11 H23 V20 a7 7 0 0 1-7 7 H12 a7 7 0 0 1-7-7 Z", "brown") + path("M23 13 H25 a3 3 0 0 1 0 6 H23", "none", 1.8)
     + path("M10 3 C9 5 11 6 10 8 M15 3 C14 5 16 6 15 8", "none", 1.4)),
    ("Restaurant", path("M8 3 V12 a3 3 0 0 0 6 0 V3 M11 3 V29", "none", 2) + path("M22 29 V3 C18 6 18 14 22 16", "lgrey", 2)),
    ("Fitness", rect(3, 11, 4, 10, "grey", rx=1) + rect(7, 8, 4, 16, "dark", rx=1) + rect(21, 8, 4, 16, "dark", rx=1)
     + rect(25, 11, 4, 10, "grey", rx=1) + rect(11, 14.5, 10, 3, "grey")),
    ("Sport", circ(16, 16, 12, "orange") + path("M4 16 H28 M16 4 V28 M7.5 7.5 C12 12 12 20 7.5 24.5 M24.5 7.5 C20 12 20 20 24.5 24.5",
                                                  "none", 1.3)),
    ("Optician", circ(9, 18, 5.5, "sky") + circ(23, 18, 5.5, "sky") + path("M14.5 17 C15.5 15.5 16.5 15.5 17.5 17 M3.5 17 L5 10 M28.5 17 L27 10",
                                                                           "none", 1.8)),
    ("Hobbies", path("M5 5 H13 C13 2 17 2 17 5 H25 V13 C28 13 28 17 25 17 V27 H17 C17 24 13 24 13 27 H5 V17 C8 17 8 13 5 13 Z",
                     "lgreen")),
    ("Electricity", path("M18 3 L7 18 H15 L13 29 L25 13 H17 Z", "yellow")),
    ("Water", path("M16 3 C16 3 6 14 6 20 a10 10 0 0 0 20 0 C26 14 16 3 16 3 Z", "blue") + path("M11 20 a5 5 0 0 0 5 5",
                                                                                                    "none", 1.6, )),
    ("Heating", path("M16 29 C9 29 6 24 7 19 C8 14 12 12 12 6 C17 9 19 13 18 17 C20 16 21 14 21 12 C25 16 26 20 25 23 C24 27 20 29 16 29 Z",
                     "orange") + path("M16 29 C13 29 12 26 13 24 C14 22 16 21 16 18 C19 21 20 24 19 26 C18.5 28 17.5 29 16 29 Z", "yellow")),
    ("Anchor", circ(16, 6.5, 2.5) + path("M16 9 V28 M10 13 H22 M5 19 C5 25 10 28 16 28 C22 28 27 25 27 19 M3 21 L5 18 L8 21 M24 21 L27 18 L29 21",
                                         "none", 2)),
    ("Mountains", path("M2 27 L12 9 L17 17 L21 12 L30 27 Z", "grey") + path("M12 9 L9 14.5 L11 13.5 L12.5 15 L15 13.5 Z", "white", 1)
     + circ(25, 6, 2.5, "yellow")),
    ("Exchange", circ(16, 16, 13, "lgreen") + path("M7 12 H24 L19.5 7.5 M25 20 H8 L12.5 24.5", "none", 2.4)),
    ("Security", path("M16 3 L27 7 V15 C27 22 22 27 16 29 C10 27 5 22 5 15 V7 Z", "navy") + path("M10.5 16 L14.5 20 L22 12",
                                                                                                   "none", 2.6)
     + path("M10.5 16 L14.5 20 L22 12", "none", 1.2)),
    ("Barcode", rect(3, 6, 26, 20, "white", rx=2) + "".join(line(x, 10, x, 22, w) for x, w in
                                                            ((7, 1.6), (9.5, 0.8), (12, 2.2), (15, 0.8), (17, 1.6), (20, 2.2), (23, 0.8), (25, 1.6)))),
    ("VIP", path("M4 24 L3 9 L10 15 L16 6 L22 15 L29 9 L28 24 Z", "gold") + rect(4, 24, 24, 4, "amber", rx=1)
     + circ(16, 18, 1.8, "red")),
    ("Information", circ(16, 16, 12, "blue") + path("M16 14 V23", "none", 2.8) + circ(16, 9.5, 1.8, "white", 0.1)),
]

assert len(ICONS) == 93, len(ICONS)
assert ICONS[0][0] == "Form" and ICONS[1][0] == "Category" and ICONS[2][0] == "Item"
assert ICONS[15][0] == "Attached file" and ICONS[49][0] == "Archive"

# Toolbar images: 42 x 35, the glyph in a 30 x 30 box on the left-centre plus
# a small badge where the command needs one.


def badge_plus(x, y):
    return circ(x, y, 5, "green") + path(f"M{x - 2.6} {y} H{x + 2.6} M{x} {y - 2.6} V{y + 2.6}", "none", 1.6,
                                         ).replace(f'stroke-width="1.6"', 'stroke-width="1.6" stroke="#ffffff"')


def glyph(body, dx=6, dy=2, scale=0.95):
    return f'<g transform="translate({dx} {dy}) scale({scale})">{body}</g>'


def list_modes():
    return ("".join(rect(x, y, 6, 6, "blue", rx=1) for x in (7, 17, 27) for y in (5, 16))
            + rect(7, 27, 26, 3, "lgrey", rx=1))


def field_layouts():
    return (rect(6, 4, 30, 27, "paper", rx=2) + rect(9, 8, 8, 4, "lblue") + line(20, 10, 32, 10)
            + rect(9, 15, 8, 4, "lblue") + line(20, 17, 32, 17) + rect(9, 22, 8, 4, "lblue") + line(20, 24, 32, 24))


def eye(slashed):
    body = path("M5 17.5 C10 9 32 9 37 17.5 C32 26 10 26 5 17.5 Z", "white") + circ(21, 17.5, 5, "blue") + circ(21, 17.5, 2, "dark")
    if slashed:
        body += path("M8 29 L34 6", "none", 2.6)
    return body


TOOLBAR = [
    ("New item", glyph(ICONS[2][1]) + badge_plus(33, 26)),
    ("New category", glyph(ICONS[1][1]) + badge_plus(33, 26)),
    ("Save", rect(7, 3, 28, 29, "blue", rx=3) + rect(12, 3, 18, 10, "paper") + rect(24, 5, 3, 6, "dark")
     + rect(11, 18, 20, 14, "paper") + text_lines(14, 28, (23, 27), 1.2)),
    ("Up one level", glyph(ICONS[1][1]) + path("M21 27 V15 M16 20 L21 15 L26 20", "none", 2.6)),
    ("List display modes", list_modes()),
    ("Properties", rect(8, 3, 26, 29, "paper", rx=2) + rect(12, 8, 4, 4, "teal") + line(19, 10, 30, 10)
     + rect(12, 15, 4, 4, "teal") + line(19, 17, 30, 17) + rect(12, 22, 4, 4, "teal") + line(19, 24, 27, 24)),
    ("Delete", path("M11 9 H31 L29 32 H13 Z", "lgrey") + rect(8, 5, 26, 4, "red", rx=1.5) + path("M17 3 H25", "none", 2)
     + path("M17 13 V28 M21 13 V28 M25 13 V28", "none", 1.4)),
    ("Edit item", glyph(ICONS[2][1], 4, 2) + path("M31 9 L36 14 L23 27 L17 29 L19 23 Z", "amber")),
    ("Field placement", field_layouts()),
    ("Lock", glyph(ICONS[7][1])),
    ("Unlock", path("M17 16 V10 a6 6 0 0 1 12 0 V12", "none", 2.4) + rect(7, 16, 20, 15, "lgreen", rx=2.5)
     + circ(17, 22.5, 2, "dark") + line(17, 23, 17, 27, 2)),
    ("Find", circ(18, 15, 9, "sky") + path("M24.5 21.5 L33 30", "none", 3.4)),
    ("Show or hide password", eye(False)),
    ("Add file", glyph(ICONS[15][1]) + badge_plus(33, 26)),
]
assert len(TOOLBAR) == 14

APP_ICON = (rect(2, 2, 28, 28, "navy", rx=6) + path("M7 11 H22 a3 3 0 0 1 3 3 V24 a2 2 0 0 1-2 2 H9 a2 2 0 0 1-2-2 Z", "amber")
            + path("M7 11 L19 6.5 L21 11", "yellow") + rect(19, 15, 8, 6, "yellow", rx=2) + circ(22.5, 18, 1.2, "dark"))


def svg(body, w=32, h=32):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<g fill="none" stroke="{INK}" stroke-width="1.6" stroke-linejoin="round" stroke-linecap="round">'
            f'{body}</g></svg>\n')


def main():
    os.makedirs(os.path.join(OUT, "icons"), exist_ok=True)
    os.makedirs(os.path.join(OUT, "toolbar"), exist_ok=True)
    os.makedirs(os.path.join(OUT, "app"), exist_ok=True)
    files = []
    for i, (_, body) in enumerate(ICONS):
        name = f"icons/icon_{i:03d}.svg"
        open(os.path.join(OUT, name), "w").write(svg(body))
        files.append(name)
    for i, (_, body) in enumerate(TOOLBAR):
        name = f"toolbar/tb_{i:02d}.svg"
        open(os.path.join(OUT, name), "w").write(svg(body, 42, 35))
        files.append(name)
    open(os.path.join(OUT, "app", "quorvane.svg"), "w").write(svg(APP_ICON))
    files.append("app/quorvane.svg")
    with open(os.path.join(OUT, "IconNames.inc"), "w") as f:
        f.write("// Written by tools/icons/make_icons.py: the icons' names in index order.\n")
        for i, (n, _) in enumerate(ICONS):
            f.write(f'    "{n}", // {i}\n')
    with open(os.path.join(OUT, "app.qrc"), "w") as f:
        f.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/">\n')
        for n in files:
            f.write(f"  <file>{n}</file>\n")
        f.write("</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
