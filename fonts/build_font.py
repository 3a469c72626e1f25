# Builds the note font "Fonel" from the outlines below.
# Run: fontforge -lang=py -script build_font.py <output.ttf>
#
# Units: 1000 to the em; y grows upwards from the baseline. The staff view
# prints a glyph with the top of its text cell at the layout's y and the
# baseline one em below, so (at 22 pt, 440 twips to the em) a staff space of
# 120 twips is 273 units, and:
#   stem-up notes and the sharp "$" have their head centre on the baseline;
#   stem-down notes (the letter + 16, the digit + 8) and "%" have it 386 up
#     (the layout moves them 170 twips down);
#   rests are placed against the staff: its lines are at 682, 409, 136, -136
#     and -409;
#   the tie "^" stands 340 twips (773 units) below its note's head.
# The clef "ト" is printed at 35 pt (700 twips to the em): the G line is at 29.
import math
import sys

import fontforge

SPACE = 273
UP_HEAD = 0
DOWN_HEAD = 386


def ellipse(c, cx, cy, rx, ry, deg):
    """A closed ellipse contour (four cubic arcs)."""
    k = 0.5523
    a = math.radians(deg)
    ca, sa = math.cos(a), math.sin(a)

    def pt(x, y):
        return (cx + x * ca - y * sa, cy + x * sa + y * ca)

    c.moveTo(pt(rx, 0))
    c.curveTo(pt(rx, k * ry), pt(k * rx, ry), pt(0, ry))
    c.curveTo(pt(-k * rx, ry), pt(-rx, k * ry), pt(-rx, 0))
    c.curveTo(pt(-rx, -k * ry), pt(-k * rx, -ry), pt(0, -ry))
    c.curveTo(pt(k * rx, -ry), pt(rx, -k * ry), pt(rx, 0))
    c.closePath()


def rect(c, x0, y0, x1, y1):
    c.moveTo((x0, y0))
    c.lineTo((x0, y1))
    c.lineTo((x1, y1))
    c.lineTo((x1, y0))
    c.closePath()


def poly(c, pts):
    c.moveTo(pts[0])
    for p in pts[1:]:
        c.lineTo(p)
    c.closePath()


def bezier(p0, p1, p2, p3, n=16):
    out = []
    for i in range(n + 1):
        t = i / n
        u = 1 - t
        out.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return out


class Shape:
    """Filled contours plus open lines that are stroked with round ends."""

    def __init__(self):
        self.fill = []    # (function drawing closed contours on a pen, is a hole)
        self.lines = []   # (points, width)

    def add(self, f, hole=False):
        self.fill.append((f, hole))

    def line(self, pts, width=44, stroke=False):
        """A line of the given width: stroked by fontforge when it crosses
        itself, otherwise filled as the polygon between its two edges."""
        pts = list(pts)
        if stroke:
            self.lines.append((pts, width))
            return
        left, right = [], []
        h = width / 2.0
        for i, (x, y) in enumerate(pts):
            a = pts[max(i - 1, 0)]
            b = pts[min(i + 1, len(pts) - 1)]
            dx, dy = b[0] - a[0], b[1] - a[1]
            n = math.hypot(dx, dy) or 1.0
            nx, ny = -dy / n * h, dx / n * h
            left.append((x + nx, y + ny))
            right.append((x - nx, y - ny))
        outline = left + right[::-1]
        self.add(lambda p: poly(p, outline))
        # Round ends.
        self.add(lambda p: ellipse(p, pts[0][0], pts[0][1], h, h, 0))
        self.add(lambda p: ellipse(p, pts[-1][0], pts[-1][1], h, h, 0))

    def put(self, font, code, width):
        g = font.createChar(code)
        g.clear()
        layer = fontforge.layer()
        scratch = font.createChar(-1, "scratch")
        # Every filled contour turns clockwise (outer) or counter-clockwise
        # (a hole), so overlaps add up and removeOverlap merges them.
        for f, hole in self.fill:
            scratch.clear()
            pen = scratch.glyphPen()
            f(pen)
            pen = None
            for c in scratch.foreground:
                if c.isClockwise() == hole:
                    c.reverseDirection()
                layer += c
        for pts, w in self.lines:
            scratch.clear()
            p = scratch.glyphPen()
            p.moveTo(pts[0])
            for q in pts[1:]:
                p.lineTo(q)
            p.endPath()
            p = None
            scratch.stroke("circular", w, "round", "round")
            scratch.removeOverlap()
            for c in scratch.foreground:
                layer += c
        g.foreground = layer
        g.removeOverlap()
        g.correctDirection()
        g.round()
        g.width = width
        return g


# --- parts -----------------------------------------------------------------

def head(s, cy, hollow=False, whole=False):
    cx = 210 if whole else 190
    rx, ry, deg = (185, 118, 0) if whole else (148, 102, 22)
    s.add(lambda p: ellipse(p, cx, cy, rx, ry, deg))
    if hollow:
        # The hole is drawn the other way round; correctDirection keeps it a hole.
        if whole:
            s.add(lambda p: ellipse(p, cx, cy, 78, 100, -50), hole=True)
        else:
            s.add(lambda p: ellipse(p, cx, cy, 118, 50, 22), hole=True)


STEM_LEN = 800


def stem_up(s):
    s.add(lambda p: rect(p, 290, UP_HEAD + 20, 338, UP_HEAD + STEM_LEN))


def stem_down(s):
    s.add(lambda p: rect(p, 42, DOWN_HEAD - STEM_LEN, 90, DOWN_HEAD - 20))


def flags_up(s, n):
    for i in range(n):
        top = UP_HEAD + STEM_LEN - i * 175
        s.line(bezier((314, top), (330, top - 170), (520, top - 200), (450, top - 470)), 42)


def flags_down(s, n):
    for i in range(n):
        bot = DOWN_HEAD - STEM_LEN + i * 175
        s.line(bezier((66, bot), (70, bot + 170), (260, bot + 200), (190, bot + 470)), 42)


def digit(s, d, x, y, h=190):
    """A small figure 3 or 6 with its bottom left at (x, y)."""
    w = h * 0.62
    if d == 3:
        s.line(bezier((x, y + h * 0.85), (x + w * 0.3, y + h * 1.05), (x + w * 1.1, y + h), (x + w * 0.35, y + h * 0.55), 10), 30)
        s.line(bezier((x + w * 0.35, y + h * 0.55), (x + w * 1.25, y + h * 0.55), (x + w * 0.9, y - h * 0.15), (x, y + h * 0.12), 10), 30)
    else:
        s.line(bezier((x + w * 0.9, y + h * 0.95), (x + w * 0.2, y + h * 1.0), (x - w * 0.05, y + h * 0.4), (x + w * 0.2, y + h * 0.1), 12), 30)
        s.line(bezier((x + w * 0.2, y + h * 0.1), (x + w * 0.6, y - h * 0.15), (x + w * 1.1, y + h * 0.3), (x + w * 0.5, y + h * 0.5), 10), 30)
        s.line(bezier((x + w * 0.5, y + h * 0.5), (x + w * 0.2, y + h * 0.55), (x + w * 0.05, y + h * 0.4), (x + w * 0.1, y + h * 0.25), 6), 30)


def note(kind, down, tuplet=0, whole_dot=False):
    """kind: 1 whole, 2 half, 4 quarter, 8 eighth, 16 sixteenth."""
    s = Shape()
    cy = DOWN_HEAD if down else UP_HEAD
    if kind == 1:
        head(s, cy, hollow=True, whole=True)
        return s
    head(s, cy, hollow=(kind == 2))
    nflags = {8: 1, 16: 2}.get(kind, 0)
    if down:
        stem_down(s)
        flags_down(s, nflags)
        if tuplet:
            digit(s, tuplet, 110, DOWN_HEAD - STEM_LEN - 230)
    else:
        stem_up(s)
        flags_up(s, nflags)
        if tuplet:
            digit(s, tuplet, 130 if nflags == 0 else 110, UP_HEAD + STEM_LEN + 50)
    return s


def sharp(cy):
    s = Shape()
    s.add(lambda p: rect(p, 128, cy - 250, 152, cy + 230))
    s.add(lambda p: rect(p, 212, cy - 230, 236, cy + 250))
    s.add(lambda p: poly(p, [(70, cy - 110), (70, cy - 50), (294, cy + 10), (294, cy - 50)]))
    s.add(lambda p: poly(p, [(70, cy + 50), (70, cy + 110), (294, cy + 170), (294, cy + 110)]))
    return s


def dot(cy):
    s = Shape()
    s.add(lambda p: ellipse(p, 150, cy, 58, 58, 0))
    return s


MID = 136      # middle staff line
LINE4 = 409    # second line from the top


def rest(kind, tuplet=0):
    s = Shape()
    if kind == 1:
        s.add(lambda p: rect(p, 80, LINE4 - 125, 340, LINE4))
    elif kind == 2:
        s.add(lambda p: rect(p, 80, MID, 340, MID + 125))
    elif kind == 4:
        s.line([(170, 560), (290, 400), (190, 270), (300, 110)], 56)
        s.line(bezier((300, 110), (160, 110), (150, -40), (240, -150), 10), 44)
    else:
        nb = 1 if kind == 8 else 2
        top = 330
        s.line([(320, top + 20), (190, -330 if nb == 2 else -140)], 40)
        for i in range(nb):
            y = top - i * 230
            x = 320 - i * 45
            s.add(lambda p, x=x, y=y: ellipse(p, x - 150, y + 10, 52, 52, 0))
            s.line(bezier((x - 190, y - 20), (x - 120, y - 60), (x - 40, y - 40), (x, y + 10), 8), 34)
    if tuplet:
        digit(s, tuplet, 150, 660)
    return s


def tie():
    s = Shape()
    up = 773
    outer = bezier((-560, up - 170), (-420, up - 390), (160, up - 390), (300, up - 170), 24)
    inner = bezier((300, up - 170), (150, up - 320), (-410, up - 320), (-560, up - 170), 24)
    pts = outer + inner[1:]
    s.add(lambda p: poly(p, pts))
    return s


def treble_clef():
    """A G clef curling round the second line (y = 29 at 35 pt)."""
    s = Shape()
    g = 29
    pts = []
    # Spiral round the G line, from the inside out, ending on the right.
    for i in range(0, 41):
        t = i / 40
        ang = math.radians(200 - t * 430)
        r = 45 + 150 * t
        pts.append((330 + r * math.cos(ang), g + 10 + r * 1.05 * math.sin(ang)))
    # Up the right side to the top loop and down the long stroke.
    (x0, y0) = pts[-1]
    pts += bezier((x0, y0), (560, g + 280), (470, g + 500), (420, g + 650), 16)[1:]
    pts += bezier((420, g + 650), (370, g + 740), (270, g + 640), (290, g + 470), 16)[1:]
    pts += bezier((290, g + 470), (330, g + 200), (380, g - 200), (400, g - 330), 16)[1:]
    pts += bezier((400, g - 330), (420, g - 460), (240, g - 480), (250, g - 370), 12)[1:]
    s.line(pts, 48, stroke=True)
    s.add(lambda p: ellipse(p, 285, g - 365, 48, 48, 0))
    return s


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "Fonel.ttf"
    f = fontforge.font()
    f.encoding = "UnicodeFull"
    f.fontname = "Fonel"
    f.familyname = "Fonel"
    f.fullname = "Fonel"
    f.weight = "Regular"
    f.version = "1.0"
    f.copyright = "Fonel project, note symbols drawn for the program."
    f.em = 1000
    f.ascent = 800
    f.descent = 200
    # Line metrics tall enough for stems and flags in the note-text box.
    for attr, v in (("os2_winascent", 1050), ("os2_windescent", 650), ("os2_typoascent", 1050),
                    ("os2_typodescent", -650), ("hhea_ascent", 1050), ("hhea_descent", -650)):
        setattr(f, attr, v)
    for attr in ("os2_winascent_add", "os2_windescent_add", "os2_typoascent_add",
                 "os2_typodescent_add", "hhea_ascent_add", "hhea_descent_add"):
        setattr(f, attr, False)
    f.os2_typolinegap = 0
    f.hhea_linegap = 0

    f.createChar(32, "space").width = 300
    lengths = [(0, 1), (1, 2), (2, 4), (3, 8), (4, 16)]  # A..E
    for i, k in lengths:
        note(k, False).put(f, ord("A") + i, 420)
        note(k, True).put(f, ord("A") + 16 + i, 420)  # Q..U, stem down
        rest(k).put(f, ord("F") + i, 420)
    tuplets = [("2", 4, 3), ("3", 8, 3), ("5", 4, 6), ("6", 8, 6)]
    rest_codes = {"2": 0x5C, "3": 0x5D, "5": 0x5F, "6": 0x60}
    for ch, k, figure in tuplets:
        note(k, False, figure).put(f, ord(ch), 420)
        note(k, True, figure).put(f, ord(ch) + 8, 420)
        rest(k, figure).put(f, rest_codes[ch], 420)
    dot(UP_HEAD + 90).put(f, ord("."), 240)
    dot(DOWN_HEAD + 90).put(f, ord(","), 240)
    sharp(UP_HEAD).put(f, ord("$"), 364)
    sharp(DOWN_HEAD).put(f, ord("%"), 364)
    sharp(300).put(f, ord("#"), 364)
    tie().put(f, ord("^"), 420)
    treble_clef().put(f, 0x30C8, 640)  # ト

    scratch = f["scratch"] if "scratch" in f else None
    if scratch is not None:
        f.removeGlyph(scratch)
    f.generate(out)


main()
